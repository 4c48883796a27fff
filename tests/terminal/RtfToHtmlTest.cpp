// The bounded reader of the agreement's rich text.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "terminal/RtfToHtml.h"

namespace {

// The agreements of tests/fixtures/agreement (also the seeds of the reader's
// fuzz target). "agreement.rtf" is a small one as a word processor writes it:
// tables, a generator destination, GBK bytes, a Unicode character with its
// fallback, formatting.
std::string Fixture(const char* name) {
  // Binary mode keeps the GBK bytes and line ends as stored. A file that cannot be opened yields
  // an empty string, which the agreement tests catch with their checks for emptiness.
  std::ifstream in(std::string(DEXARO_FIXTURES) + "/agreement/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Read once while the program's static objects are built, before the tests run.
const std::string kAgreement = Fixture("agreement.rtf");

TEST(RtfToHtml, Table) {
  struct Case {
    const char* name;
    const char* rtf;
    const char* html;  // UTF-8
  };
  const std::vector<Case> cases = {
      {"plain text", "{\\rtf1 Hello}", "Hello"},
      {"paragraphs and lines", "{\\rtf1 a\\par b\\line c}", "a<br>\nb<br>\nc"},
      {"bold and italic nest and close with their group", "{\\rtf1 x{\\b bold {\\i both}} {\\i0 n}\\b0 y}",
       "x<b>bold </b><b><i>both</i></b> ny"},
      {"off forms", "{\\rtf1\\b on\\b0 off\\ul u\\ulnone n}", "<b>on</b>off<u>u</u>n"},
      {"GBK bytes", "{\\rtf1 \\'d6\\'d0\\'ce\\'c4}", "中文"},
      {"Unicode with fallback", "{\\rtf1 \\u20013?\\u25991?}", "中文"},
      {"negative Unicode", "{\\rtf1 \\u-200?}", "\xEF\xBC\xB8"},  // 65336: U+FF38
      {"two fallback bytes", "{\\rtf1\\uc2 \\u20013\\'d6\\'d0 x}", "中 x"},
      {"skipped destinations",
       "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}{\\stylesheet{\\s0 Normal;}}{\\*\\generator G;}"
       "{\\info{\\title T}}{\\pict 0a0b}{\\object x}Body}",
       "Body"},
      {"escaped braces and backslash", "{\\rtf1 \\{a\\}\\\\}", "{a}\\"},
      {"HTML special characters", "{\\rtf1 a<b & \"c\">}", "a&lt;b &amp; &quot;c&quot;&gt;"},
      {"tab and non-breaking space", "{\\rtf1 a\\tab b\\~c}",
       "a&nbsp;&nbsp;&nbsp;&nbsp;b\xC2\xA0"
       "c"},
      {"control word delimiter", "{\\rtf1\\fs20 x\\fs24y}", "xy"},
  };
  // toStdString returns UTF-8, the encoding of the expected strings, whatever the RTF used for its
  // characters.
  for (const Case& c : cases) EXPECT_EQ(RtfToHtml(c.rtf).toStdString(), c.html) << c.name;
}

TEST(RtfToHtml, Agreement) {
  ASSERT_FALSE(kAgreement.empty());
  const QString html = RtfToHtml(kAgreement);
  EXPECT_TRUE(html.startsWith(QString::fromUtf8("<b>入市协议</b><br>\n第一条 <i>risk</i> 中<br>\n")))
      << html.toStdString();
  EXPECT_TRUE(html.contains("a &lt; b &amp; c")) << html.toStdString();
  EXPECT_FALSE(html.contains("Msftedit"));
}

TEST(RtfToHtml, FormattedAgreement) {
  const std::string rtf = Fixture("formatted.rtf");
  ASSERT_FALSE(rtf.empty());
  const QString html = RtfToHtml(rtf);
  for (const char* shown : {"入市协议", "第二条 交易风险提示：杠杆交易可能导致损失超过初始保证金。<br>", "link",
                            "&lt;tag&gt; &amp; end", "{ } \\"})
    EXPECT_TRUE(html.contains(QString::fromUtf8(shown))) << shown << "\n" << html.toStdString();
  // The visible word of the link has to appear, while HYPERLINK, the field's instruction, must
  // not.
  for (const char* skipped : {"Arial", "Normal", "Agreement", "listid", "0102", "HYPERLINK"})
    EXPECT_FALSE(html.contains(QString::fromUtf8(skipped))) << skipped << "\n" << html.toStdString();
}

TEST(RtfToHtml, BrokenInputEndsCleanly) {
  const std::string agreement = kAgreement;
  // Trying each prefix, from nothing to the whole text, cuts the input inside its escapes, control
  // words and groups. The results are discarded; the test passes if each call returns.
  for (std::size_t n = 0; n <= agreement.size(); ++n) (void)RtfToHtml(std::string_view(agreement).substr(0, n));
  const std::vector<std::string> odd = {
      "\\",   "\\'",   "\\'d", "\\'zz", "\\u",
      "\\u-", "}}}}a", "{{{{", "\\b-",  std::string(100, 'b').insert(0, "\\") + "99999999999999999999 x"};
  for (const std::string& s : odd) (void)RtfToHtml(s);
  // Surplus closing braces and a group left open do not cost the text between them.
  EXPECT_EQ(RtfToHtml("}}}x{").toStdString(), "x");
}

TEST(RtfToHtml, MutatedAgreementsNeverFault) {
  // The fixed seed gives the same mutations in each run, so a failing round can be repeated.
  std::mt19937 random(20240517);
  const std::string agreement = kAgreement;
  const char specials[] = {'{', '}', '\\', '\'', '*', ' ', '0', '-', '\x80', '\xd6'};
  for (int round = 0; round < 3000; ++round) {
    std::string s = agreement;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
      // Needs a string that is not empty, as a remainder by 0 is undefined; the last line of the
      // loop puts a brace back when an erase has removed everything.
      const std::size_t at = random() % s.size();
      switch (random() % 3) {
        case 0: s[at] = static_cast<char>(random() % 256); break;
        case 1: s.insert(at, 1, specials[random() % sizeof(specials)]); break;
        default: s.erase(at, 1 + random() % 4); break;
      }
      if (s.empty()) s = "{";
    }
    (void)RtfToHtml(s);
  }
}

TEST(RtfToHtml, BoundedDepthAndLength) {
  // Nesting this deep must neither exhaust the stack nor lose the text: the bold word after 100000
  // open groups still comes out.
  std::string deep(100000, '{');
  deep += "\\b deep";
  deep += std::string(100000, '}');
  EXPECT_EQ(RtfToHtml(deep).toStdString(), "<b>deep</b>");
  std::string big(kAgreementMaxBytes, 'a');
  big += "TAIL";
  const QString html = RtfToHtml(big);
  // One plain letter gives one character of output, so the length shows that reading stopped
  // exactly at kAgreementMaxBytes and the four bytes after it were left out.
  EXPECT_EQ(html.size(), static_cast<qsizetype>(kAgreementMaxBytes));
  EXPECT_FALSE(html.endsWith("TAIL"));
}

}  // namespace
