#include "foundation/GbkText.h"

#include "tests/support/FoundationTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(GbkText, ChineseRoundTripsThroughGbkBytes) {
  const std::string gbk = Utf8ToGbk("信息询问");
  EXPECT_EQ(gbk, FromHex("d0c5cfa2d1afceca"));
  EXPECT_EQ(GbkToQString(gbk), QString::fromUtf8("信息询问"));
  EXPECT_EQ(QStringToGbk(QString::fromUtf8("信息询问")), gbk);
  EXPECT_EQ(GbkToUtf8(gbk), "信息询问");
  const std::string mixed = Utf8ToGbk("账户 ABC-123 余额：1,000.00");
  EXPECT_EQ(Utf8ToGbk(GbkToUtf8(mixed)), mixed);
  EXPECT_TRUE(GbkToQString("").isEmpty());
  // A literal held as GBK is converted once and then kept.
  EXPECT_EQ("信息询问"_gbk, gbk);
  EXPECT_EQ(&"信息询问"_gbk, &"信息询问"_gbk);
}

TEST(GbkText, BadBytesAndUnmappableCharactersDoNotBreakConversion) {
  EXPECT_EQ(GbkToQString(FromHex("81 20 41")), QString::fromUtf8("\xEF\xBF\xBD A"));  // invalid pair
  EXPECT_EQ(QStringToGbk(QString::fromUtf8("a😀b")), "a?b");
  // A double-byte character cut at the end is dropped, and is not carried into
  // the next conversion.
  EXPECT_EQ(GbkToQString(FromHex("41 d6")), QString::fromUtf8("A"));
  EXPECT_TRUE(GbkToQString(FromHex("d0")).isEmpty());  // not "中" (d6 d0)
  EXPECT_EQ(GbkToQString(Utf8ToGbk("中")), QString::fromUtf8("中"));
}

TEST(GbkText, ConvertsOnAnotherThread) {
  QString fromThread;
  std::thread t([&] { fromThread = GbkToQString(FromHex("d6d0cec4")); });
  t.join();
  EXPECT_EQ(fromThread, QString::fromUtf8("中文"));
}

TEST(GbkText, CaseFoldingLeavesSecondBytesAlone) {
  // 0x81 0x61 is one character whose second byte looks like "a".
  EXPECT_EQ(GbkUpperCase(FromHex("61 62 81 61 63")), FromHex("41 42 81 61 43"));
  EXPECT_EQ(GbkLowerCase(FromHex("41 42 81 41 43")), FromHex("61 62 81 41 63"));
  EXPECT_TRUE(GbkSameText("UserList", "USERLIST"));
  EXPECT_FALSE(GbkSameText(FromHex("81 61"), FromHex("81 41")));
  // An ASCII start, then a double-byte character: the walk takes over there.
  EXPECT_TRUE(GbkSameText(FromHex("61 81 61 62"), FromHex("41 81 61 42")));
  EXPECT_FALSE(GbkSameText(FromHex("61 81 61 62"), FromHex("41 81 41 42")));
  EXPECT_FALSE(GbkSameText("EURUSD", "EURUSD "));
  EXPECT_LT(GbkCompareText("abc", "ABD"), 0);
  EXPECT_GT(GbkCompareText("abcd", "ABC"), 0);
  EXPECT_GT(GbkCompareText(FromHex("b0a1"), "z"), 0);  // bytes compare unsigned
}

}  // namespace
