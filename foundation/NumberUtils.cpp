/*
 * Turns texts into numbers and back, formats amounts and prices, and rounds and compares doubles.
 * The integer and float readers share the trimming and sign handling, then demand that the whole
 * rest of the text is a number. Both display formats run through one formatter, which rounds on
 * decimal digits instead of binary arithmetic. The numeric roundings further down work on scaled
 * doubles and send halves to the even neighbour, so they can differ from the displayed text.
 */
#include "foundation/NumberUtils.h"

#include "foundation/TextUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The trimmed text without its sign; negative := whether the sign was "-".
std::string_view UnsignedPart(std::string_view text, bool& negative) {
  std::string_view s = TrimView(text);
  negative = false;
  // Takes off one sign at most; a second one stays in the text for the callers to refuse.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  return s;
}

template <typename T>
bool ParseInteger(std::string_view text, T& value) {
  bool neg = false;
  std::string_view s = UnsignedPart(text, neg);
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // Catches a lone sign or a lone "$". A bare "0x" is too short for the prefix test above, so it
  // is read as decimal and fails at the "x".
  if (s.empty()) return false;
  // The magnitude is read as unsigned 64-bit for both result types, so from_chars accepts no
  // further minus sign and the range check can wait until the sign is known.
  std::uint64_t mag = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), mag, base);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  using L = std::numeric_limits<T>;
  if (neg) {
    if (mag > static_cast<std::uint64_t>(L::max()) + 1) return false;
    // The lowest value has no positive counterpart: for 32 bits, "-2147483648" gives the magnitude
    // 2147483648, which does not fit before negation, so the limit is assigned directly.
    value = mag == static_cast<std::uint64_t>(L::max()) + 1 ? L::min() : static_cast<T>(-static_cast<T>(mag));
  } else {
    // Hexadecimal does not wrap to negative numbers: "$FFFFFFFF" is refused for 32 bits.
    if (mag > static_cast<std::uint64_t>(L::max())) return false;
    value = static_cast<T>(mag);
  }
  return true;
}

}  // namespace

bool TryStrToInt(std::string_view text, std::int32_t& value) { return ParseInteger(text, value); }
bool TryStrToInt64(std::string_view text, std::int64_t& value) { return ParseInteger(text, value); }

bool TryStrToFloat(std::string_view text, double& value) {
  bool neg = false;
  const std::string_view s = UnsignedPart(text, neg);
  // For floating point from_chars takes a minus sign itself, so without this test "--5" would be
  // read as 5.
  if (s.empty() || s.front() == '-' || s.front() == '+') return false;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return false;
  value = neg ? -v : v;
  return true;
}

std::int64_t SaturateToInt64(double value) {
  if (std::isnan(value)) return 0;
  // As a double this literal is 2^63, one above the largest int64, so whatever passes both tests
  // can be cast.
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

std::int32_t SaturateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::string FloatToText(double value) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

// ===========================================================================
// Amounts and prices

namespace {

// A double rounded to a number of decimals on its decimal value: the 15
// significant digits of the double, rounded half away from zero.
struct TDecimal {
  bool Negative = false;  // only when the rounded value is not zero
  std::string Int;        // at least one digit
  std::string Frac;       // exactly the requested number of digits
};

// Works on the digits of the scientific form. For 1.005 with 2 decimals the digits are
// 100500000000000 and the exponent 0, so keep is 3; "100" is followed by a 5 and becomes "101",
// giving "1" and "01".
TDecimal RoundDecimal(double value, int decimals) {
  TDecimal r;
  std::string scaled;  // value * 10^decimals, rounded, as digits
  if (value != 0) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    std::string_view s(buf, ec == std::errc() ? static_cast<std::size_t>(p - buf) : 0);
    bool neg = false;
    if (!s.empty() && s.front() == '-') {
      neg = true;
      s.remove_prefix(1);
    }
    const std::size_t e = s.find('e');
    std::string digits;
    for (char c : s.substr(0, e))
      if (c != '.') digits += c;
    int exp10 = 0;
    // from_chars does not accept a plus sign, so the one in "e+00" has to be stepped over.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
    // digits = d1 d2 ... d15, value = d1.d2...d15 * 10^exp10: keep the digits
    // down to 10^-decimals.
    const long keep = static_cast<long>(exp10) + 1 + decimals;
    if (keep >= static_cast<long>(digits.size())) {
      scaled = digits + std::string(static_cast<std::size_t>(keep) - digits.size(), '0');
    } else if (keep >= 0) {
      // With keep 0 nothing is kept, but the first digit still decides: 0.006 with 2 decimals
      // becomes "1", shown as 0.01. A negative keep is below a tenth of the last decimal and
      // leaves the text empty, meaning zero.
      scaled = digits.substr(0, static_cast<std::size_t>(keep));
      // A carry through all nines adds a digit: 9.995 with 2 decimals goes from "999" to "1000",
      // which is 10.00.
      if (digits[static_cast<std::size_t>(keep)] >= '5') {
        // Round up in magnitude, carrying.
        long i = static_cast<long>(scaled.size()) - 1;
        while (i >= 0 && scaled[static_cast<std::size_t>(i)] == '9') scaled[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) ++scaled[static_cast<std::size_t>(i)];
        else scaled.insert(scaled.begin(), '1');
      }
    }
    r.Negative = neg && scaled.find_first_not_of('0') != std::string::npos;
  }
  // Pads so that one integer digit remains before the decimals: "5" with 2 decimals becomes "005",
  // split into "0" and "05".
  if (scaled.size() < static_cast<std::size_t>(decimals) + 1)
    scaled.insert(0, static_cast<std::size_t>(decimals) + 1 - scaled.size(), '0');
  r.Int = scaled.substr(0, scaled.size() - static_cast<std::size_t>(decimals));
  r.Frac = scaled.substr(scaled.size() - static_cast<std::size_t>(decimals));
  const std::size_t nz = r.Int.find_first_not_of('0');
  r.Int = nz == std::string::npos ? "0" : r.Int.substr(nz);
  return r;
}

std::string NonFiniteText(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

std::string FormatNumber(double value, int decimals, bool group, bool zeroEmpty, std::string_view prefix,
                         const TFormatSettings& fs, double* shown = nullptr) {
  // Tests the value before rounding, so 0.001 with 2 decimals still shows "0.00". The prefix is
  // left out as well.
  if (value == 0 && zeroEmpty) {
    if (shown) *shown = 0;
    return {};
  }
  std::string out(prefix);
  if (!std::isfinite(value)) {
    if (shown) *shown = value;
    return out + NonFiniteText(value);
  }
  // Must come before RoundDecimal, which casts the count to an unsigned size.
  decimals = std::clamp(decimals, 0, 7);
  const TDecimal d = RoundDecimal(value, decimals);
  if (shown) {
    // Built apart from the output because from_chars reads only "." and no prefix or thousands
    // separators.
    const std::string plain = (d.Negative ? "-" : "") + d.Int + (decimals ? "." + d.Frac : "");
    double v = 0;
    std::from_chars(plain.data(), plain.data() + plain.size(), v);
    *shown = v;
  }
  if (d.Negative) out += '-';
  if (group) {
    const std::size_t n = d.Int.size();
    for (std::size_t i = 0; i < n; ++i) {
      // A separator goes before a digit when a multiple of three digits is left: 1234567 gets them
      // at i = 1 and 4.
      if (i > 0 && (n - i) % 3 == 0) out += fs.ThousandSeparator;
      out += d.Int[i];
    }
  } else {
    out += d.Int;
  }
  if (decimals > 0) {
    out += fs.DecimalSeparator;
    out += d.Frac;
  }
  return out;
}

}  // namespace

std::string FormatAmount(double value, int decimals, bool zeroEmpty, std::string_view prefix,
                         const TFormatSettings& fs) {
  return FormatNumber(value, decimals, true, zeroEmpty, prefix, fs);
}

std::string FormatAmount(double value, int decimals, bool zeroEmpty, std::string_view prefix,
                         const TFormatSettings& fs, double& shown) {
  return FormatNumber(value, decimals, true, zeroEmpty, prefix, fs, &shown);
}

std::string FormatAmount(double value, int decimals, bool zeroEmpty, std::string_view prefix) {
  return FormatAmount(value, decimals, zeroEmpty, prefix, GetFormatSettings());
}

std::string FormatPrice(double value, int decimals, bool zeroEmpty, std::string_view prefix,
                        const TFormatSettings& fs) {
  return FormatNumber(value, decimals, false, zeroEmpty, prefix, fs);
}

std::string FormatPrice(double value, int decimals, bool zeroEmpty, std::string_view prefix) {
  return FormatPrice(value, decimals, zeroEmpty, prefix, GetFormatSettings());
}

int DecimalsForUnit(double unit) {
  // A unit between powers of ten takes the decimals of the lower power: 0.05 gives 500 and so 2.
  // Zero and negative units end at 4.
  const double v = unit * 10000;
  if (v >= 10000) return 0;
  if (v >= 1000) return 1;
  if (v >= 100) return 2;
  if (v >= 10) return 3;
  return 4;
}

// Truncation makes 0.0000011 and 0.0000019 agree, and tiny values on either side of zero too.
bool SameValue6(double a, double b) { return std::trunc(a * 1000000) == std::trunc(b * 1000000); }

double RoundHalfEven(double x) {
  // An infinity minus its own floor is NaN, which would defeat the comparisons below.
  if (!std::isfinite(x)) return x;
  const double f = std::floor(x);
  const double diff = x - f;
  if (diff < 0.5) return f;
  if (diff > 0.5) return f + 1;
  // floor goes downward for negatives too: -2.5 gives f = -3, which is odd, so the result is -2;
  // 2.5 also gives 2.
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

int CompareValue4(double a, double b) {
  const double ra = RoundHalfEven(a * 10000);
  const double rb = RoundHalfEven(b * 10000);
  if (ra < rb) return -1;
  if (ra > rb) return 1;
  return 0;
}

// A negative n rounds left of the decimal point: 1250 with n = -2 has factor 100, so 12.5 goes to
// 12 and the result is 1200.
double RoundToDecimals(double x, int n) {
  // A double holds no more than 15 significant decimals; a count outside
  // that range (a damaged record's Digit) must not turn the value into NaN.
  const double factor = std::pow(10.0, -std::clamp(n, -15, 15));
  const double rounded = RoundHalfEven(x / factor) * factor;
  // Near the top of the double range the scaled value overflows: a finite
  // value never becomes infinite by rounding.
  return std::isfinite(rounded) || !std::isfinite(x) ? rounded : x;
}
