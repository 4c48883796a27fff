// Text helpers over GBK byte strings: positions and lengths count bytes,
// searches are case-sensitive byte searches, and "trim" removes leading and
// trailing bytes up to 0x20.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::string_view TrimView(std::string_view s);
std::string Trim(std::string_view s);

// Cuts the text at the first delimiter: token := the trimmed part before it,
// text := the trimmed rest after it. Without the delimiter: token := the
// trimmed text, text := "".
void FetchToken(std::string& text, char delimiter, std::string& token);
// The same with a delimiter text; afterwards an empty token takes the whole
// remaining text (and the text becomes empty), so ":=x" gives the token "x".
void FetchTokenStr(std::string& text, std::string_view delimiter, std::string& token);
// Drops the text up to and including the first start marker (when present);
// token := the part before the first end marker ("" without one), and text :=
// the part after it (unchanged without one); both trimmed.
void FetchBetween(std::string& text, std::string_view startMarker, std::string_view endMarker,
                  std::string& token);

// Fills list (cleared first) with the parts of the text between delimiters;
// empty parts only when keepEmpty; a last part ending in the delimiter adds no
// empty entry; an empty delimiter gives the whole text as the only entry.
void SplitText(std::string_view text, std::string_view delimiter, std::vector<std::string>& list,
               bool keepEmpty);
// The lines of a text that ends its lines with CR LF, LF or CR; a break at
// the very end adds no empty last line.
std::vector<std::string> SplitTextLines(std::string_view text);

// The first n bytes (all of them when n exceeds the length; "" for n <= 0).
std::string LeftText(std::string_view text, int n);
// The text up to its first NUL byte.
std::string TrimAtNul(std::string_view text);
std::string IfThenStr(bool condition, std::string_view ifTrue, std::string_view ifFalse);
