/*
 * Checks the table of interface texts: its built-in defaults, its language files and the lookups
 * that translate captions. A text is found by class and resource id, ignoring letter case, and a
 * lookup that misses adds its default to the table, which is why many tests watch the count.
 * Loading a file replaces the content, lets the file's texts win, fills in the missing defaults
 * and sorts the result. Expected bytes are written out in hex, so that the file format is checked
 * independently of the code that writes it.
 */
#include "records/USYSResources.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/GbkText.h"

namespace {

// Spaces and line breaks only group the digits. Each pair of digits becomes one byte, and a single
// digit left at the end is dropped.
std::string Hex(std::string_view hex) {
  std::string out;
  std::string digits;
  for (char c : hex)
    if (c != ' ' && c != '\n') digits += c;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return out;
}

// A language file written by hand: TResItem records (ClassId, ResID, Resource),
// each a 4-byte little-endian count and the GBK bytes.
const std::string kLanguageFile =
    Hex("08000000 66726d4c6f67696e 05000000 62746e4f6b 04000000 c8b7b6a8"  // frmLogin / btnOk / 确定
        "00000000 04000000 53656c6c 04000000 53656c6c"                     // "" / Sell / Sell
        "08000000 66726d4c6f67696e 07000000 43617074696f6e 00000000"       // frmLogin / Caption / ""
        "00000000 03000000 616263 01000000 78"                             // "" / abc / x
        "00000000 03000000 414243 01000000 79");                           // "" / ABC / y

// Copies the rows in table order, so that the tests can check the sorting.
std::vector<std::tuple<std::string, std::string, std::string>> Records(const TSYSResources& t) {
  std::vector<std::tuple<std::string, std::string, std::string>> out;
  for (int i = 0; i < t.Count(); ++i) out.emplace_back(t.At(i).ClassId, t.At(i).ResID, t.At(i).Resource);
  return out;
}

class USYSResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_Tmp.isValid()); }
  std::string PathOf(const char* name) const { return m_Tmp.path().toStdString() + "/" + name; }
  std::string WriteFile(const char* name, const std::string& bytes) const {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(PathOf(name), std::ios::binary | std::ios::trunc) << bytes;
    return PathOf(name);
  }
  QTemporaryDir m_Tmp;
};

// 74 in all. The first 29, at index 0 to 28, have names as ids; the numeric codes start at index
// 29.
constexpr int kDefaultCount = 29 + 37 + 8;

TEST_F(USYSResourcesTest, BuiltInDefaults) {
  TSYSResources t;
  ASSERT_EQ(t.Count(), kDefaultCount);
  // Added in their own order, not sorted.
  EXPECT_EQ(t.At(0).ResID, "PRACTICE");
  EXPECT_EQ(t.At(28).ResID, "RegistCustSuccess");
  EXPECT_EQ(t.At(29).ResID, "10001");
  EXPECT_EQ(t.At(kDefaultCount - 1).ResID, "60009");
  for (int i = 0; i < t.Count(); ++i) EXPECT_TRUE(t.At(i).ClassId.empty());

  // GBK bytes, pinned independently of the converter.
  EXPECT_EQ(t.GetText("", "Sell", "?"), Hex("c2f4b3f6"));
  EXPECT_EQ(t.GetText("", "ConfirmSymbolCloseAll2", "?"), Hex("c6bdb2d6cbf9d3d0bfaab2d625732573b2d6cebb3f"));
  EXPECT_EQ(t.GetCodeText("", 20002, "?"), "帐号为空，操作失败."_gbk);
  EXPECT_EQ(t.GetCodeText("", 10002, "?"), "网络连接无效或操作超时网络连接无效或操作超时"_gbk);
  EXPECT_EQ(t.GetCodeText("", 40000, "?"), "Stop Trading");
  EXPECT_EQ(t.GetCodeText("", 60005, "?"), "60005");
  EXPECT_EQ(t.Count(), kDefaultCount) << "lookups of known keys add nothing";

  // Every default survives the conversion: no character fell outside GBK.
  for (int i = 0; i < t.Count(); ++i) {
    const std::string utf8 = GbkToUtf8(t.At(i).Resource);
    EXPECT_EQ(Utf8ToGbk(utf8), t.At(i).Resource) << t.At(i).ResID;
    EXPECT_EQ(utf8.find('?') == std::string::npos, t.At(i).Resource.find('?') == std::string::npos)
        << t.At(i).ResID;
  }
}

TEST_F(USYSResourcesTest, GetTextAddsMissingPairsOnce) {
  TSYSResources t;
  EXPECT_EQ(t.GetText("frmMain", "btnGo", "Go"), "Go");
  ASSERT_EQ(t.Count(), kDefaultCount + 1);
  EXPECT_EQ(t.At(kDefaultCount).ClassId, "frmMain");
  EXPECT_EQ(t.GetText("FRMMAIN", "BTNGO", "Other default"), "Go") << "keys ignore letter case";
  EXPECT_EQ(t.GetText("", "sell", "?"), "卖出"_gbk);
  EXPECT_EQ(t.GetCodeText("", 99999, "fallback"), "fallback");
  // Two rows were added: btnGo and the code 99999. "sell" matched the built-in "Sell" and added
  // nothing.
  EXPECT_EQ(t.Count(), kDefaultCount + 2);

  // With false an existing text is kept; with true, as below, it is replaced. Neither adds a
  // second row for a key that differs only in case.
  t.SetText("frmmain", "BtnGo", false, "ignored");
  EXPECT_EQ(t.GetText("frmMain", "btnGo", ""), "Go");
  t.SetText("frmmain", "BtnGo", true, "Los");
  EXPECT_EQ(t.GetText("frmMain", "btnGo", ""), "Los");
  EXPECT_EQ(t.Count(), kDefaultCount + 2);
}

TEST_F(USYSResourcesTest, FileTextsWinAndTheTableIsSorted) {
  TSYSResources t;
  t.CollectionFile = WriteFile("English.lng", kLanguageFile);
  EXPECT_TRUE(t.LoadFromFile());
  // Five records from the file and 74 defaults, less the one for "Sell", make 78. "abc" and "ABC"
  // both stay as rows, although a lookup treats them as the same key.
  EXPECT_EQ(t.Count(), 5 + kDefaultCount - 1);  // "Sell" came from the file
  EXPECT_EQ(t.GetText("", "Sell", "?"), "Sell");
  EXPECT_EQ(t.GetText("", "Buy", "?"), "买入"_gbk);
  EXPECT_EQ(t.GetText("frmLogin", "btnOk", "?"), "确定"_gbk);
  EXPECT_EQ(t.GetText("frmLogin", "Caption", "?"), "") << "an empty text in the file is a text";

  const auto recs = Records(t);
  for (std::size_t i = 1; i < recs.size(); ++i) {
    const auto& [c0, r0, t0] = recs[i - 1];
    const auto& [c1, r1, t1] = recs[i];
    // Rows are ordered by class and then by id, comparing bytes, so capitals come before small
    // letters.
    EXPECT_TRUE(c0 < c1 || (c0 == c1 && r0 <= r1)) << c0 << "/" << r0 << " before " << c1 << "/" << r1;
  }
  EXPECT_EQ(std::get<0>(recs.front()), "");
  EXPECT_EQ(std::get<0>(recs.back()), "frmLogin");
  // Capitals sort first: "ABC" is found before "abc" by a lookup in table order.
  EXPECT_EQ(t.GetText("", "abc", "?"), "y");
  EXPECT_EQ(t.LanguageCode(), 0);

  // Reloading replaces the whole content.
  EXPECT_TRUE(t.LoadFromFile());
  EXPECT_EQ(t.Count(), 5 + kDefaultCount - 1);
}

TEST_F(USYSResourcesTest, MissingOrDamagedFile) {
  TSYSResources t;
  // This row must be gone after the load: a missing file still resets the table to the defaults.
  t.GetText("frmX", "a", "b");
  t.CollectionFile = PathOf("Simplified.lng");
  EXPECT_FALSE(t.LoadFromFile());
  EXPECT_EQ(t.Count(), kDefaultCount);
  EXPECT_EQ(std::get<1>(Records(t).front()), "10001") << "sorted: digits before letters";

  // The third record is cut short: the first two stay, the defaults fill in.
  const std::string cut = kLanguageFile.substr(0, 29 + 20 + 10);
  t.CollectionFile = WriteFile("Traditional.lng", cut);
  EXPECT_FALSE(t.LoadFromFile());
  EXPECT_EQ(t.GetText("frmLogin", "btnOk", "?"), "确定"_gbk);
  EXPECT_EQ(t.GetText("", "Sell", "?"), "Sell");
  // Two whole records and 74 defaults, less "Sell", make 75.
  EXPECT_EQ(t.Count(), 2 + kDefaultCount - 1);
}

TEST_F(USYSResourcesTest, SaveAndLoadRoundTrip) {
  TSYSResources t;
  t.CollectionFile = PathOf("Simplified.lng");
  t.GetText("frmOrder", "lblPrice", "价格"_gbk);
  ASSERT_TRUE(t.SaveToFile());

  std::ifstream in(t.CollectionFile, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();
  // The first record as written: "" / "PRACTICE" / 模拟账户 in GBK.
  EXPECT_EQ(bytes.substr(0, 28), Hex("00000000 08000000 5052414354494345 08000000") + "模拟账户"_gbk);
  // Searched for anywhere in the file, since the position of an added row is not what is tested
  // here.
  EXPECT_NE(
      bytes.find(Hex("08000000 66726d4f72646572 08000000 6c626c5072696365 04000000") + "价格"_gbk),
      std::string::npos);

  TSYSResources back;
  back.CollectionFile = t.CollectionFile;
  EXPECT_TRUE(back.LoadFromFile());
  // Equal counts show that the defaults already in the file are not added a second time.
  EXPECT_EQ(back.Count(), t.Count());
  EXPECT_EQ(back.GetText("frmOrder", "lblPrice", "?"), "价格"_gbk);
  EXPECT_EQ(back.LanguageCode(), 1);
}

TEST_F(USYSResourcesTest, LanguageCodeFromFileName) {
  // Only the file name decides, not a directory of the same name, and letter case matters:
  // "simplified.lng" gets 2 like other names that are neither English nor Simplified.
  const std::pair<const char*, int> cases[] = {
      {"/opt/dexaro/Simplified.lng", 1},
      {"/opt/dexaro/English.lng", 0},
      {"/opt/dexaro/Traditional.lng", 2},
      {"/opt/English/Simplified.lng", 1},
      {"/opt/Simplified/English.lng", 0},
      {"/opt/dexaro/simplified.lng", 2},
      {"", 2},
  };
  TSYSResources t;
  for (const auto& [file, code] : cases) {
    t.CollectionFile = file;
    EXPECT_EQ(t.LanguageCode(), code) << file;
  }
}

TEST_F(USYSResourcesTest, PlaceholdersAreFilledSafely) {
  TSYSResources t;
  EXPECT_EQ(t.FormatText("", "ResSigoffSysConfirmMessage", "", {"Dexaro"}), "你确定退出 Dexaro ?"_gbk);
  // A language file may carry more placeholders than the program passes.
  t.SetText("", "RegistCustSuccess", true, "user %s pass %s %d %n %s");
  // One value is passed: the first %s takes it, later %s become empty, %d becomes 0 and %n stays
  // as plain text.
  EXPECT_EQ(t.FormatText("", "RegistCustSuccess", "", {"u1"}), "user u1 pass  0 %n ");
}

TEST_F(USYSResourcesTest, TranslationLookups) {
  TSYSResources t;
  t.SetText("frmA", "Caption", true, "");
  t.SetText("frmA", "btnEmpty", true, "");
  // Counted after the two SetText calls, which add rows themselves.
  const int before = t.Count();
  EXPECT_EQ(t.TranslateFormCaption("frmA", "Form A"), "") << "an empty text empties the form caption";
  // Unlike a form caption, a component keeps its own caption when the stored text is empty.
  EXPECT_EQ(t.TranslateComponentCaption("frmA", "btnEmpty", "Keep"), "Keep");
  EXPECT_EQ(t.TranslateComponentCaption("frmA", "N1", "-"), "-");
  EXPECT_EQ(t.TranslateComponentCaption("frmA", "", "Nameless"), "Nameless");
  EXPECT_EQ(t.TranslateComponentCaption("frmA", "lblEmpty", ""), "");
  EXPECT_EQ(t.Count(), before) << "separators, nameless and empty captions never reach the table";
  // The first lookup stores the caption as the text of this key. After it is changed below, the
  // same lookup gives the new text.
  EXPECT_EQ(t.TranslateComponentCaption("frmA", "btnNew", "New"), "New");
  EXPECT_EQ(t.Count(), before + 1);
  t.SetText("frmA", "btnNew", true, "Neu");
  EXPECT_EQ(t.TranslateComponentCaption("frmA", "btnNew", "New"), "Neu");
}

// The order of the properties is the order of the fields in a record, so changing it would make
// existing language files unreadable.
TEST(WireOrder, TResItem) {
  std::vector<std::string> names;
  for (const TPropInfo& p : TResItem::ClassProperties().Props) {
    names.emplace_back(p.Name);
    EXPECT_EQ(p.Kind, TPropKind::AnsiString) << p.Name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ClassId", "ResID", "Resource"}));
}

}  // namespace
