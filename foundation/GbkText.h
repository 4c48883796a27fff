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

#include <string>
#include <string_view>

QString GbkToQString(std::string_view gbk);
std::string QStringToGbk(const QString& text);

// For Chinese literals written in UTF-8 in the source.
std::string Utf8ToGbk(std::string_view utf8);
// For paths and other texts that leave the model as UTF-8.
std::string GbkToUtf8(std::string_view gbk);

// Whether b starts a double-byte GBK character (0x81 to 0xFE).
inline bool IsGbkLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Byte length of the character that starts at pos (1 or 2; 1 at the end).
inline std::size_t GbkCharLength(std::string_view s, std::size_t pos) {
  return (pos + 1 < s.size() && IsGbkLeadByte(static_cast<unsigned char>(s[pos]))) ? 2 : 1;
}

// ASCII-only upper-casing that leaves the second byte of a double-byte
// character alone.
std::string GbkUpperCase(std::string_view s);
// Comparison ignoring ASCII letter case, character-aware as GbkUpperCase;
// < 0, 0, > 0 comparing the upper-cased bytes as unsigned values.
int GbkCompareText(std::string_view a, std::string_view b);
// Case folding keeps every byte's place, so texts of different lengths are
// never the same; the length check spares the walk on the tick path.
inline bool GbkSameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && GbkCompareText(a, b) == 0;
}
