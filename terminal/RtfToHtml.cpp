#include "terminal/RtfToHtml.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "foundation/GbkText.h"

namespace {

constexpr std::size_t kMaxWordLength = 32;
// Ten digits give at most 9999999999, which fits long long, so a number of any length cannot
// overflow param.
constexpr std::size_t kMaxParamDigits = 10;

struct TRtfFormat {
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool operator==(const TRtfFormat&) const = default;
};

// The state a closing brace restores. An inner group starts as a copy of its parent, so Skip also
// covers groups nested in a skipped one.
struct TRtfGroup {
  TRtfFormat Format;
  int FallbackChars = 1;  // \ucN
  bool Skip = false;      // a destination whose text is not shown
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class TRtfReader {
 public:
  // Keeps a view, not a copy: the caller's bytes must stay alive until Run returns. The base group
  // pushed here is never popped, so Group() always has an element.
  explicit TRtfReader(std::string_view rtf) : m_Text(rtf.substr(0, std::min(rtf.size(), kAgreementMaxBytes))) {
    m_Groups.push_back({});
  }

  QString Run() {
    while (m_Pos < m_Text.size()) Step();
    FlushRun();
    return m_Html;
  }

 private:
  TRtfGroup& Group() { return m_Groups.back(); }

  void Step() {
    const char c = m_Text[m_Pos];
    switch (c) {
      case '{':
        ++m_Pos;
        OpenGroup();
        return;
      case '}':
        ++m_Pos;
        CloseGroup();
        return;
      case '\\':
        ++m_Pos;
        ControlWord();
        return;
      // A bare line end is no text. It leaves m_GroupStart set, so a \* on the line after a brace
      // still marks a destination.
      case '\r':
      case '\n': ++m_Pos; return;
      default: ++m_Pos; TextByte(c);
    }
  }

  void OpenGroup() {
    m_Skipping = 0;
    // The base group counts in the size: with 65 entries 64 groups are open, and the next brace is
    // only counted.
    if (static_cast<int>(m_Groups.size()) > kRtfMaxDepth) {
      ++m_Excess;
      return;
    }
    TRtfGroup inner = Group();
    m_Groups.push_back(inner);
    m_GroupStart = true;
  }

  void CloseGroup() {
    m_Skipping = 0;
    m_GroupStart = false;
    // Excess groups are the innermost, so they close first; popping here would end their parent
    // too early.
    if (m_Excess > 0) {
      --m_Excess;
      return;
    }
    if (m_Groups.size() <= 1) return;  // an unbalanced "}" closes nothing
    m_Groups.pop_back();
  }

  void ControlWord() {
    // Taken before the flag is cleared, because \* has its meaning only as the first token of a
    // group.
    const bool groupStart = m_GroupStart;
    m_GroupStart = false;
    if (m_Pos >= m_Text.size()) return;
    const char c = m_Text[m_Pos];
    if (!IsLetter(c)) {
      ++m_Pos;
      ControlSymbol(c, groupStart);
      return;
    }
    const std::size_t start = m_Pos;
    while (m_Pos < m_Text.size() && IsLetter(m_Text[m_Pos]) && m_Pos - start < kMaxWordLength) ++m_Pos;
    const std::string_view word = m_Text.substr(start, m_Pos - start);
    // Letters past the cap are part of no word we know.
    while (m_Pos < m_Text.size() && IsLetter(m_Text[m_Pos])) ++m_Pos;
    bool hasParam = false;
    bool negative = false;
    long long param = 0;
    // A minus belongs to the number only when a digit follows; in \b-x the hyphen stays text.
    if (m_Pos < m_Text.size() && m_Text[m_Pos] == '-' && m_Pos + 1 < m_Text.size() && IsDigit(m_Text[m_Pos + 1])) {
      negative = true;
      ++m_Pos;
    }
    std::size_t digits = 0;
    while (m_Pos < m_Text.size() && IsDigit(m_Text[m_Pos])) {
      // Digits past the cap are still consumed, otherwise they would appear as text.
      if (digits < kMaxParamDigits) param = param * 10 + (m_Text[m_Pos] - '0');
      ++digits;
      ++m_Pos;
      hasParam = true;
    }
    if (negative) param = -param;
    if (m_Pos < m_Text.size() && m_Text[m_Pos] == ' ') ++m_Pos;  // the delimiter belongs to the word
    Word(word, hasParam, param);
  }

  void ControlSymbol(char c, bool groupStart) {
    switch (c) {
      case '\\':
      case '{':
      case '}': TextByte(c); return;
      case '~': AppendChar(QChar(0x00A0)); return;
      case '_': TextByte('-'); return;
      case '\'': HexByte(); return;
      case '*':
        // {\* ...}: a destination a reader may ignore.
        if (groupStart) Group().Skip = true;
        return;
      // With a backslash before CR LF this takes the CR and Step drops the LF, so one break
      // results.
      case '\r':
      case '\n': Break(QStringLiteral("<br>\n")); return;
      default: return;  // \- and unknown symbols show nothing
    }
  }

  void HexByte() {
    if (m_Pos + 1 >= m_Text.size()) {
      m_Pos = m_Text.size();
      return;
    }
    const int hi = HexValue(m_Text[m_Pos]);
    const int lo = HexValue(m_Text[m_Pos + 1]);
    if (hi < 0 || lo < 0) {
      ++m_Pos;  // not a byte: skip the first character, read on
      return;
    }
    m_Pos += 2;
    // \'d6 gives 13 * 16 + 6 = 214. It goes in as a plain text byte, so a following \'d0 joins it
    // as the second half of one GBK character.
    TextByte(static_cast<char>(hi * 16 + lo));
  }

  void Word(std::string_view word, bool hasParam, long long param) {
    static constexpr std::array<std::string_view, 6> kSkipped = {"fonttbl", "colortbl", "stylesheet",
                                                                 "info",    "pict",     "object"};
    if (std::find(kSkipped.begin(), kSkipped.end(), word) != kSkipped.end()) {
      Group().Skip = true;
      return;
    }
    // \b and \b1 switch on, \b0 switches off.
    const bool on = !hasParam || param != 0;
    if (word == "par" || word == "line") {
      Break(QStringLiteral("<br>\n"));
    } else if (word == "tab") {
      Break(QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
    } else if (word == "b") {
      SetFormat([on](TRtfFormat& f) { f.Bold = on; });
    } else if (word == "i") {
      SetFormat([on](TRtfFormat& f) { f.Italic = on; });
    } else if (word == "ul") {
      SetFormat([on](TRtfFormat& f) { f.Underline = on; });
    } else if (word == "ulnone") {
      SetFormat([](TRtfFormat& f) { f.Underline = false; });
    } else if (word == "plain") {
      SetFormat([](TRtfFormat& f) { f = {}; });
    } else if (word == "uc") {
      Group().FallbackChars = static_cast<int>(std::clamp<long long>(hasParam ? param : 1, 0, 16));
    } else if (word == "u" && hasParam) {
      long long code = param;
      if (code < 0) code += 65536;
      if (code >= 0 && code <= 0xFFFF) AppendChar(QChar(static_cast<char16_t>(code)));
      // Set after the character is stored. TextByte counts it down, a \'hh using up one; a brace
      // or a break cancels the rest.
      m_Skipping = Group().FallbackChars;
    }
  }

  // Changes the group only. StartRun notices the difference at the next character, so a format
  // without text leaves no empty tags.
  template <class F>
  void SetFormat(F&& change) {
    change(Group().Format);
  }

  // A byte of text: collected, so that the two bytes of a GBK character
  // (each possibly written as \'hh) are decoded together.
  void TextByte(char c) {
    m_GroupStart = false;
    if (Group().Skip) return;
    if (m_Skipping > 0) {
      --m_Skipping;
      return;
    }
    StartRun();
    m_Bytes.push_back(c);
  }

  void AppendChar(QChar c) {
    if (Group().Skip) return;
    StartRun();
    // Earlier bytes must be decoded first, or this character would land ahead of them.
    FlushBytes();
    m_Run.append(c);
  }

  void Break(const QString& html) {
    if (Group().Skip) return;
    m_Skipping = 0;
    // Ending the run first puts the break behind the earlier text and outside its tags.
    FlushRun();
    m_Html += html;
  }

  // A run of text shares one format; a new format ends the run.
  void StartRun() {
    if (m_HaveRun && m_RunFormat == Group().Format) return;
    FlushRun();
    m_RunFormat = Group().Format;
    m_HaveRun = true;
  }

  void FlushBytes() {
    if (m_Bytes.empty()) return;
    m_Run += GbkToQString(m_Bytes);
    m_Bytes.clear();
  }

  void FlushRun() {
    // Bytes are collected only inside a run, so this comes before the test of m_HaveRun and leaves
    // none for the next format.
    FlushBytes();
    if (!m_HaveRun) return;
    m_HaveRun = false;
    if (m_Run.isEmpty()) return;
    QString open;
    // Prepending closes the tags in reverse: bold italic text opens b, then i, and closes i, then
    // b.
    QString close;
    if (m_RunFormat.Bold) {
      open += QStringLiteral("<b>");
      close.prepend(QStringLiteral("</b>"));
    }
    if (m_RunFormat.Italic) {
      open += QStringLiteral("<i>");
      close.prepend(QStringLiteral("</i>"));
    }
    if (m_RunFormat.Underline) {
      open += QStringLiteral("<u>");
      close.prepend(QStringLiteral("</u>"));
    }
    // Only the text is escaped, before the tags are joined to it, so a "<" in the input is shown
    // and not read as markup.
    m_Html += open + m_Run.toHtmlEscaped() + close;
    m_Run.clear();
  }

  std::string_view m_Text;
  std::size_t m_Pos = 0;
  std::vector<TRtfGroup> m_Groups;
  int m_Excess = 0;           // groups opened beyond the depth cap
  int m_Skipping = 0;         // fallback characters after \uN still to skip
  bool m_GroupStart = false;  // the last token opened a group
  std::string m_Bytes;        // text bytes not yet decoded
  QString m_Run;              // decoded text of the current run
  TRtfFormat m_RunFormat;
  bool m_HaveRun = false;
  QString m_Html;
};

}  // namespace

QString RtfToHtml(std::string_view rtf) { return TRtfReader(rtf).Run(); }
