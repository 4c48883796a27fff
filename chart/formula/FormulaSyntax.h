// Text scanning shared by the formula compiler and executor. Every search
// walks the text character by character (a GBK double-byte character is one
// step, so its second byte never matches) and skips quoted text ('...'; an
// unterminated quote runs to the end).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formula_syntax {

inline constexpr std::size_t npos = std::string_view::npos;

// & * + - / < = > ^ |
bool IsOperatorChar(char c);
// One of the operator tokens: the characters above, "<=" or ">=".
bool IsOperatorToken(std::string_view token);

// First occurrence of the pattern at or after `from`, outside quotes; npos.
std::size_t FindOutside(std::string_view text, std::string_view pattern, std::size_t from = 0);
// Last occurrence of the character before `before`, outside quotes; npos.
std::size_t FindLastOutsideBefore(std::string_view text, char c, std::size_t before);

// The target operator of a statement or instruction: the first ":=", else the
// first ":", else the first "=" not preceded by "<" or ">". With parenRule
// the "=" counts only when the text has a "(" after it. Gives its position
// and length (npos and 0 when there is none).
std::size_t FindTargetOperator(std::string_view text, bool parenRule, std::size_t& length);

// The "," that starts the attributes: the first one after the last ")", or
// the first one when there is no ")"; npos when none.
std::size_t FindAttributeComma(std::string_view text);

// Whether parentheses outside quotes nest properly (never more ")" than "("
// so far, equal at the end).
bool ParenthesesBalanced(std::string_view text);

// Replaces every occurrence outside quotes, comparing ASCII letters without
// regard to case.
std::string ReplaceOutsideNoCase(std::string_view text, std::string_view from, std::string_view to);
// ASCII letters outside quotes lower-cased; quoted text stays as written.
std::string LowerCaseOutsideQuotes(std::string_view text);
// Replaces every occurrence (plain bytes).
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Whether the text is a number the engine reads as such: only "0" to "9", "-"
// and ".", converted whole as a decimal number.
bool ParseNumberText(std::string_view text, double& value);
// A finite value as a plain decimal text that ParseNumberText reads back
// exactly (no exponent).
std::string FormatNumberText(double value);

// The full name of a lower-case short price name ("c" gives "close"); other
// names as they are.
std::string_view FullPriceName(std::string_view lowerName);


// The names an expression reads: its runs of characters between operators,
// parentheses and commas (outside quotes) that are not numbers.
std::vector<std::string> ReferencedNames(std::string_view expression);

// Replaces every whole occurrence of the name (ASCII case ignored) outside
// quotes by the replacement: a run of name characters (anything but
// operators, parentheses, commas, ";", ":", blanks and quotes) that equals the
// name, and is not followed by "(" (a call of a function of that name).
std::string RenameWholeName(std::string_view text, std::string_view name, std::string_view replacement);

}  // namespace formula_syntax
