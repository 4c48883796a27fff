// Number texts read and written the same whatever the locale, amounts and
// prices formatted for display, and the comparisons and roundings of prices.
#pragma once

#include "foundation/FormatSettings.h"

#include <cstdint>
#include <string>
#include <string_view>

// Number texts, read the same whatever the locale (surrounding bytes up to
// 0x20 are ignored). Integers: an optional sign, then decimal digits or
// hexadecimal after "$" or "0x"; false when the text is not one or does not
// fit. Floats: an optional sign, digits with "." as decimal separator and an
// optional exponent; false for anything else, also "nan" and "inf".
bool TryStrToInt(std::string_view text, std::int32_t& value);
bool TryStrToInt64(std::string_view text, std::int64_t& value);
bool TryStrToFloat(std::string_view text, double& value);
// The shortest text that reads back as the same double ("0.1", "1e+300").
std::string FloatToText(double value);
// A double truncated toward zero to an integer, saturating at the type's
// limits; NaN gives 0. Every double-to-integer conversion of the model uses
// these, so an out-of-range value can never be undefined behaviour.
std::int64_t SaturateToInt64(double value);
std::int32_t SaturateToInt32(double value);

// ---------------------------------------------------------------------------
// Amounts and prices

// The prefix and the value with thousands separators, at least one integer
// digit and exactly `decimals` decimals (0 to 7; below 0 counts as 0, above 7
// as 7). The decimal value of the double (its 15 significant digits) is
// rounded half away from zero: 0.125 -> "0.13", 1.005 -> "1.01". A result that
// rounds to zero carries no minus sign. Exactly 0 with zeroEmpty gives "".
std::string FormatAmount(double value, int decimals, bool zeroEmpty = false, std::string_view prefix = {});
std::string FormatAmount(double value, int decimals, bool zeroEmpty, std::string_view prefix,
                         const TFormatSettings& fs);
// The same, also giving the value the text shows as a double (0 for an empty
// text, the value itself when it is not finite).
std::string FormatAmount(double value, int decimals, bool zeroEmpty, std::string_view prefix,
                         const TFormatSettings& fs, double& shown);
// The same without thousands separators.
std::string FormatPrice(double value, int decimals, bool zeroEmpty = false, std::string_view prefix = {});
std::string FormatPrice(double value, int decimals, bool zeroEmpty, std::string_view prefix,
                        const TFormatSettings& fs);

// Decimals implied by a pip size: 0.01 -> 2, 0.0001 -> 4, 1 -> 0 (at most 4).
int DecimalsForUnit(double unit);
// Whether a and b agree in their first six decimals (each times 10^6,
// truncated toward zero); compared as doubles, so huge values never overflow.
bool SameValue6(double a, double b);
// -1, 0 or 1 comparing a and b rounded to four decimals (times 10^4, halves to
// the even neighbour); compared as doubles.
int CompareValue4(double a, double b);
// Rounds to the nearest integer, halves to the even neighbour.
double RoundHalfEven(double x);
// x rounded to n decimals: x / 10^-n, RoundHalfEven, times 10^-n; n is kept
// within -15..15 (what a double holds), and a finite x never rounds to an
// infinite value.
double RoundToDecimals(double x, int n);
