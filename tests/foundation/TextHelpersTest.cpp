/*
 * Runs the text, number and path helpers over small tables and single calls, comparing exact
 * results. The fetch helpers cut a piece from the front of the text they are given and change that
 * text in place, so each row checks both the piece and what remains. Output arguments often start
 * with old content, which shows that a helper replaces it even when the result is empty. The path
 * checks use GBK bytes as well, because the second byte of a GBK character can equal a backslash.
 */
#include "foundation/TextUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/FileUtil.h"

#include "tests/support/FoundationTestSupport.h"
#include "foundation/GbkText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct TokenCase {
  std::string text;
  std::string expectedToken;
  std::string expectedRest;
};

// Blanks are trimmed from the outside of both results only: " 1 , 2 ,3" is cut at its first comma
// into "1" and "2 ,3", and the blank before the second comma stays.
TEST(TextHelpers, FetchToken) {
  const TokenCase cases[] = {
      {"a, b", "a", "b"},
      {"abc", "abc", ""},
      {" 1 , 2 ,3", "1", "2 ,3"},
      {",x", "", "x"},
      {"", "", ""},
  };
  for (const TokenCase& c : cases) {
    // The helper eats its input, so it works on a copy and the row stays intact for the failure
    // message.
    std::string text = c.text;
    std::string token = "old";
    FetchToken(text, ',', token);
    EXPECT_EQ(token, c.expectedToken) << c.text;
    EXPECT_EQ(text, c.expectedRest) << c.text;
  }
}

// A delimiter at the very start is skipped here: ":=x" gives the token "x" and no rest, while
// FetchToken turns ",x" into an empty token and the rest "x".
TEST(TextHelpers, FetchTokenStr) {
  const TokenCase cases[] = {
      {"MA5:=MA(CLOSE,5)", "MA5", "MA(CLOSE,5)"},
      {":=x", "x", ""},
      {"abc", "abc", ""},
      {" N := 3 ; ", "N", "3 ;"},
      {":=", "", ""},
  };
  for (const TokenCase& c : cases) {
    std::string text = c.text;
    std::string token;
    FetchTokenStr(text, ":=", token);
    EXPECT_EQ(token, c.expectedToken) << c.text;
    EXPECT_EQ(text, c.expectedRest) << c.text;
  }
  std::string text = "a b";
  std::string token;
  FetchTokenStr(text, "", token);  // an empty delimiter never occurs
  EXPECT_EQ(token, "a b");
  EXPECT_EQ(text, "");
}

// Text before the start mark is dropped, as the N of "N(1,2,3)" shows. With only the end mark
// present, the token runs from the beginning of the text. With only the start mark, the token is
// empty but the mark is still consumed. With neither, the text stays whole.
TEST(TextHelpers, FetchBetween) {
  struct Case {
    std::string text, start, end, token, rest;
  };
  const Case cases[] = {
      {"N(1,2,3)", "(", ")", "1,2,3", ""},
      {"abc", "(", ")", "", "abc"},
      {"MA5:=MA(C,5); rest", ":=", ";", "MA(C,5)", "rest"},
      {"no start) tail", "(", ")", "no start", "tail"},
      {"(open only", "(", ")", "", "open only"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    std::string token = "old";
    FetchBetween(text, c.start, c.end, token);
    EXPECT_EQ(token, c.token) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

// keepEmpty keeps empty parts at the front and in the middle, but a delimiter at the end adds
// none: ",a,,b," gives four parts, not five.
TEST(TextHelpers, SplitText) {
  struct Case {
    std::string text, delimiter;
    bool keepEmpty;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {",a,,b,", ",", false, {"a", "b"}},
      {",a,,b,", ",", true, {"", "a", "", "b"}},
      {"a::b::", "::", true, {"a", "b"}},
      {"a,b", "", true, {"a,b"}},
      {"", ",", true, {}},
      {" a ; b ", ";", false, {" a ", " b "}},  // parts are not trimmed
  };
  for (const Case& c : cases) {
    std::vector<std::string> list = {"stale"};
    SplitText(c.text, c.delimiter, list, c.keepEmpty);
    EXPECT_EQ(list, c.parts) << c.text;
  }
}

TEST(TextHelpers, SplitTextLinesAtEveryBreak) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n", {"a"}},               // a break at the end adds no empty line
      {"a\n\nb", {"a", "", "b"}},     // blank lines inside stay
      {"\r\r\n", {"", ""}},          // CR, then CR LF
      {"", {}},
      {"no break", {"no break"}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(SplitTextLines(text), lines) << text;
}

TEST(TextHelpers, SmallTextOperations) {
  EXPECT_EQ(LeftText("abcdef", 3), "abc");
  EXPECT_EQ(LeftText("ab", 5), "ab");
  EXPECT_EQ(LeftText("ab", -1), "");
  // The length 8 is given because a string built from the bare literal would end at the first NUL
  // and leave nothing to cut.
  EXPECT_EQ(TrimAtNul(std::string("EURUSD\0\0", 8)), "EURUSD");
  EXPECT_EQ(TrimAtNul("plain"), "plain");
  EXPECT_EQ(IfThenStr(true, "a", "b"), "a");
  EXPECT_EQ(IfThenStr(false, "a", "b"), "b");
  // Control characters count as blanks, so the 0x01 byte goes together with the tab and line ends.
  EXPECT_EQ(Trim(std::string("\x01\t x \r\n", 7)), "x");
}

TEST(TextHelpers, NumberTexts) {
  std::int32_t i = 0;
  EXPECT_TRUE(TryStrToInt(" -2147483648 ", i));
  // 2147483648 does not fit a 32-bit int, so the minimum is written as a subtraction that stays in
  // range.
  EXPECT_EQ(i, -2147483647 - 1);
  EXPECT_FALSE(TryStrToInt("2147483648", i));
  EXPECT_FALSE(TryStrToInt("1.5", i));
  EXPECT_FALSE(TryStrToInt("", i));
  // A leading $ marks hexadecimal: ff is 15 * 16 + 15 = 255.
  EXPECT_TRUE(TryStrToInt("$ff", i));
  EXPECT_EQ(i, 255);
  double d = 0;
  EXPECT_TRUE(TryStrToFloat("-.5", d));
  EXPECT_EQ(d, -0.5);
  EXPECT_TRUE(TryStrToFloat("1e3", d));
  EXPECT_EQ(d, 1000);
  EXPECT_FALSE(TryStrToFloat("1,000", d));
  EXPECT_FALSE(TryStrToFloat("nan", d));
  EXPECT_FALSE(TryStrToFloat("--1", d));
  EXPECT_EQ(FloatToText(0.1), "0.1");
  // Converting an out-of-range double to an integer is undefined in C++, so these helpers clamp to
  // the nearest limit first. Fractions are cut toward zero and NaN becomes 0.
  EXPECT_EQ(SaturateToInt64(1e30), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(SaturateToInt64(-1e30), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(SaturateToInt32(-3.9), -3);
  EXPECT_EQ(SaturateToInt32(3e9), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(SaturateToInt32(std::nan("")), 0);
}

TEST(PathHelpers, BackslashFormForServerNames) {
  EXPECT_EQ(DropTrailingBackslash("C:\\app\\"), "C:\\app");
  EXPECT_EQ(DropTrailingBackslash("C:\\app"), "C:\\app");
  EXPECT_EQ(DropTrailingBackslash(""), "");
  // 0x81 0x5C is one GBK character whose second byte is a backslash.
  EXPECT_EQ(DropTrailingBackslash(FromHex("41 815c")), FromHex("41 815c"));
  // The first 5C belongs to the character 815C and stays; only the second is a real trailing
  // backslash.
  EXPECT_EQ(DropTrailingBackslash(FromHex("815c 5c")), FromHex("815c"));

  EXPECT_EQ(NormalizeSlashes("a/b//c\\\\\\d"), "a\\b\\c\\\\d");  // three in a row give two
  EXPECT_EQ(NormalizeSlashes("data/Chart.ind"), "data\\Chart.ind");
  // Taking the 5C inside the character for a separator would merge it with the next one and damage
  // the text.
  EXPECT_EQ(NormalizeSlashes(FromHex("815c 5c 41")), FromHex("815c 5c 41"));
}

TEST(PathHelpers, JoinPathBuildsSlashPaths) {
  EXPECT_EQ(JoinPath({"C:\\app", "data/", "x.dat"}), "C:/app/data/x.dat");
  EXPECT_EQ(JoinPath({"/opt/app/", "\\user.cfg"}), "/opt/app/user.cfg");
  EXPECT_EQ(JoinPath({"/opt/app", "sub\\dir\\f.txt"}), "/opt/app/sub/dir/f.txt");
  EXPECT_EQ(JoinPath({"rel", "", "x"}), "rel/x");  // an empty part adds nothing
  // The root keeps its slash, although a slash at the end of a part is otherwise merged with the
  // join.
  EXPECT_EQ(JoinPath({"/"}), "/");
  EXPECT_EQ(JoinPath({}), "");
  const std::vector<std::string> parts = {GetAppDir(), "Distribution.dst"};
  EXPECT_EQ(JoinPath(parts), GetAppDir() + "/Distribution.dst");
}

}  // namespace
