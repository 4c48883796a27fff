/*
 * Compares whole results of SafeFormat, which fills printf-like conversions from a list of typed
 * values. The first two tests run tables of FormatCase rows through one loop each, and the last
 * two call SafeFormat directly with GBK bytes, unknown sequences and extreme sizes. No state is
 * shared, so the tests can run in any order.
 */
#include "foundation/SafeFormat.h"

#include "foundation/GbkText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

struct FormatCase {
  const char* format;
  std::vector<TFormatArg> args;
  std::string expected;
};

// An index also moves the running position: "%1:s %0:s %s" takes "b", then "a", and the plain %s
// goes on with argument 1, "b". Width counts the sign, so -42 in "%08d" has seven characters after
// the minus. "%f" without a precision gives two decimals, not the six of printf.
TEST(SafeFormat, FillsConversionsLiterally) {
  const std::vector<FormatCase> cases = {
      {"%s;%s", {"a", "b"}, "a;b"},
      {"%s  %s  Not enough buf  Count: %d  maxlen: %d)", {"TMails", "WriteToBuf", 3, 100},
       "TMails  WriteToBuf  Not enough buf  Count: 3  maxlen: 100)"},
      {"%d.%d.%d.%d", {1, 0, 0, 12}, "1.0.0.12"},
      {"%d.%.2d.%.2d", {2024, 3, 5}, "2024.03.05"},
      {"%08d", {42}, "00000042"},
      {"%08d", {-42}, "-0000042"},
      {"%-5d|", {42}, "42   |"},
      {"%5s|", {"ab"}, "   ab|"},
      {"%.3s", {"abcdef"}, "abc"},
      {"%7.3f", {3.14159}, "  3.142"},
      {"%5.1f%% %6.3f", {12.345, 1.5}, " 12.3%  1.500"},
      {"%.2f", {2}, "2.00"},
      {"%f", {1.0}, "1.00"},
      {"%x %X", {255, 255}, "ff FF"},
      {"%x", {-1}, "ffffffff"},
      {"%u", {std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
      {"%d", {std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%%d", {7}, "%d"},
      {"100%", {}, "100%"},
      {"@_%d_%d", {3, 4}, "@_3_4"},
      {"%s:=%d;", {"N", 5}, "N:=5;"},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(SafeFormat(c.format, c.args), c.expected) << c.format;
}

// 2.25 is exact in binary, so "%.1f" meets a true tie and gives the even digit, 2.2.
TEST(SafeFormat, ToleratesWrongCountAndWrongKinds) {
  const std::vector<FormatCase> cases = {
      {"%s|%s", {"x"}, "x|"},           // missing text: empty
      {"%d|%x|%.2f", {}, "0|0|0.00"},   // missing numbers: zero
      {"%s", {"a", "b", 3}, "a"},       // extra arguments ignored
      {"%s", {42}, "42"},               // number for text
      {"%s", {1.5}, "1.5"},
      {"%d", {"12"}, "12"},             // text holding a number
      {"%d", {"abc"}, "abc"},           // text for a number: as it is
      {"%.1f", {"2.25"}, "2.2"},
      {"%d", {3.9}, "3"},               // float for an integer: truncated
      {"%d", {1e30}, "9223372036854775807"},  // saturated, never undefined
      {"%d", {true}, "1"},
      {"%5:s|", {"a"}, "|"},            // index beyond the list
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(SafeFormat(c.format, c.args), c.expected) << c.format;
}

TEST(SafeFormat, LeavesUnknownSequencesAndGbkTextAlone) {
  // "%" before a GBK character, and sequences printf would act on.
  const std::string& gbk = "已用保证金%："_gbk;
  EXPECT_EQ(SafeFormat(gbk, {1}), gbk);
  // The star takes no width from the list; the sequence stays as text.
  EXPECT_EQ(SafeFormat("%n%p%*d%", {1, 2}), "%n%p%*d%");
  EXPECT_EQ(SafeFormat("%-", {}), "%-");
  // Precision on a text never splits a double-byte character.
  const std::string& two = "中文"_gbk;
  // The text is four bytes, two per character. Precision 3 would end inside the second character,
  // so only the first two bytes stay.
  EXPECT_EQ(SafeFormat("%.3s", {two}), "中"_gbk);
}

TEST(SafeFormat, CapsHostileWidthAndPrecision) {
  EXPECT_EQ(SafeFormat("%999999999d", {1}).size(), static_cast<std::size_t>(kSafeFormatMaxWidth));
  // The 2 stands for "1." before the decimals.
  EXPECT_EQ(SafeFormat("%.999999999f", {1.0}).size(), 2u + kSafeFormatMaxPrecision);
  // The explicit length keeps the zero byte; built from the literal alone, the string would end
  // after "a".
  const std::string bytes("a\0b", 3);
  EXPECT_EQ(SafeFormat("[%s]", {bytes}), "[" + bytes + "]");
}

}  // namespace
