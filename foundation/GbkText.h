// GBK text: the model's strings are GBK byte strings (std::string); they turn
// into QString only at the widget edge, through this one helper pair.
//
// Qt does not know GBK by its encoding enum; the converters are made by the
// name "GBK" (through ICU) and are stateless, so every call converts a whole
// buffer. Bytes that are not valid GBK become U+FFFD (a double-byte
// character cut off at the very end is dropped); characters that GBK cannot
// hold become "?".
#pragma once

#include <QString>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

QString GbkToQString(std::string_view gbk);
std::string QStringToGbk(const QString& text);

// UTF-8 to GBK, for texts that arrive as UTF-8 (literals use _gbk below).
std::string Utf8ToGbk(std::string_view utf8);
// For paths and other texts that leave the model as UTF-8.
std::string GbkToUtf8(std::string_view gbk);

// Whether b starts a double-byte GBK character (0x81 to 0xFE).
inline bool IsGbkLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Byte length of the character that starts at pos (1 or 2; 1 at the end).
inline std::size_t GbkCharLength(std::string_view s, std::size_t pos) {
  return (pos + 1 < s.size() && IsGbkLeadByte(static_cast<unsigned char>(s[pos]))) ? 2 : 1;
}

// The system's one case folding: ASCII letters only, byte by byte.
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// ASCII-only upper- and lower-casing that leaves the second byte of a
// double-byte character alone.
std::string GbkUpperCase(std::string_view s);
std::string GbkLowerCase(std::string_view s);
// Comparison ignoring ASCII letter case, character-aware as GbkUpperCase;
// < 0, 0, > 0 comparing the upper-cased bytes as unsigned values.
int GbkCompareText(std::string_view a, std::string_view b);
// Whether two texts are the same ignoring ASCII letter case. Case folding
// keeps every byte's place, so texts of different lengths are never the same;
// plain ASCII texts (the codes the tick observers compare on every tick) are
// compared here without the character walk.
inline bool GbkSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i];
    const char y = b[i];
    if ((static_cast<unsigned char>(x) | static_cast<unsigned char>(y)) >= 0x80)
      return GbkCompareText(a.substr(i), b.substr(i)) == 0;
    if (AsciiUpper(x) != AsciiUpper(y)) return false;
  }
  return true;
}

// A Chinese literal, written in UTF-8 in the source and held as GBK:
// "买入"_gbk is converted once, on first use, and is the same string from
// then on.
template <std::size_t N>
struct TUtf8Literal {
  char Bytes[N]{};
  constexpr TUtf8Literal(const char (&text)[N]) { std::copy_n(text, N, Bytes); }
  constexpr std::string_view View() const { return {Bytes, N - 1}; }
};

template <TUtf8Literal Utf8>
const std::string& operator""_gbk() {
  static const std::string text = Utf8ToGbk(Utf8.View());
  return text;
}
