/*
 * Converts between raw values and the byte texts shown or stored for them: splitting and trimming,
 * number parsing and formatting, path joining, lot lists and calendar arithmetic. Text entry
 * points mostly reduce to TrimView or SplitText. Amounts, prices and lot entries all go through
 * FormatNumber, which rounds in RoundDecimal on decimal digits rather than in binary. Date texts
 * go through DecodeDateTime and then AppendFormatted, which walks the format letter by letter. The
 * shared state is the format settings, guarded by SettingsMutex, and the replaceable clock and UTC
 * offset, guarded by TimeMutex; readers take a copy under the lock and work on that.
 */
#include "ToolsUtils.h"

#include "DebugLog.h"
#include "GbkText.h"
#include "IniFile.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>

// ===========================================================================
// Texts

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}

// TrimView's result points into the caller's bytes, while this copy owns its text. That is what
// lets the Fetch functions assign a trimmed part of text back to text itself.
std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

// "a, b, c" cut at ',' gives token "a" and leaves "b, c", so repeated calls walk a list until text
// is empty. A leading delimiter gives an empty token. The two strings must be different objects,
// because token is written while text is still needed.
void FetchToken(std::string& text, char delimiter, std::string& token) {
  const std::size_t p = text.find(delimiter);
  if (p == std::string::npos) {
    token = Trim(text);
    text.clear();
    return;
  }
  token = Trim(std::string_view(text).substr(0, p));
  text = Trim(std::string_view(text).substr(p + 1));
}

void FetchTokenStr(std::string& text, std::string_view delimiter, std::string& token) {
  // An empty delimiter would be found at position 0 and cut nothing, so it counts as not found and
  // the whole text becomes the token.
  const std::size_t p = delimiter.empty() ? std::string::npos : text.find(delimiter);
  if (p == std::string::npos) {
    token = Trim(text);
    text.clear();
  } else {
    token = Trim(std::string_view(text).substr(0, p));
    text = Trim(std::string_view(text).substr(p + delimiter.size()));
  }
  if (token.empty()) {
    token = std::move(text);
    // A moved-from string has unspecified content, so the text has to be emptied explicitly.
    text.clear();
  }
}

void FetchBetween(std::string& text, std::string_view startMarker, std::string_view endMarker,
                  std::string& token) {
  // "a<b>c" with "<" and ">" gives token "b" and text "c". A missing or empty start marker drops
  // nothing, and the search for the end marker then starts at the beginning of the text.
  const std::size_t s = startMarker.empty() ? std::string::npos : text.find(startMarker);
  if (s != std::string::npos) text.erase(0, s + startMarker.size());
  // Searched after the erase, so an end marker standing before the start marker is not taken.
  // Without an end marker, what was dropped up to the start marker stays dropped.
  const std::size_t e = endMarker.empty() ? std::string::npos : text.find(endMarker);
  if (e != std::string::npos) {
    token = text.substr(0, e);
    text.erase(0, e + endMarker.size());
  } else {
    token.clear();
  }
  token = Trim(token);
  text = Trim(text);
}

void SplitText(std::string_view text, std::string_view delimiter, std::vector<std::string>& list,
               bool keepEmpty) {
  // The list is cleared before the text is read, so text must not point into one of the list's own
  // strings.
  list.clear();
  // An empty delimiter matches at 0 and removes nothing, so without this test the loop would not
  // end.
  if (!delimiter.empty()) {
    std::size_t p;
    while ((p = text.find(delimiter)) != std::string_view::npos) {
      // "a,,b" gives "a" and "b", or "a", "" and "b" with keepEmpty. Parts are not trimmed here.
      if (p > 0 || keepEmpty) list.emplace_back(text.substr(0, p));
      text.remove_prefix(p + delimiter.size());
    }
  }
  if (!text.empty()) list.emplace_back(text);
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // Steps over the LF of a CR LF pair, which would otherwise count as a second break and add an
    // empty line. "a\r\nb\n\nc" gives "a", "b", "" and "c".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string LeftText(std::string_view text, int n) {
  // Must come before the cast: a negative n would turn into a huge unsigned count and return the
  // whole text.
  if (n <= 0) return {};
  return std::string(text.substr(0, static_cast<std::size_t>(n)));
}

// Without a NUL, find returns npos, and substr then takes everything.
std::string TrimAtNul(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

std::string IfThenStr(bool condition, std::string_view ifTrue, std::string_view ifFalse) {
  return std::string(condition ? ifTrue : ifFalse);
}

// ===========================================================================
// Number texts

namespace {

// Reads the magnitude as an unsigned 64-bit number and applies the sign afterwards, so that the
// type's lowest value can be read although its magnitude does not fit in T. On failure value is
// left as it was.
template <typename T>
bool ParseInteger(std::string_view text, T& value) {
  std::string_view s = TrimView(text);
  bool neg = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    // The sign stands before the base prefix: "-$10" is -16. A bare "$" leaves nothing to parse
    // and fails, and a bare "0x" is read as decimal and fails at the "x".
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  std::uint64_t mag = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), mag, base);
  // Parsing must reach the end of the text, so "12a" and "1 2" are refused. A second sign is
  // refused too, because from_chars takes no sign for an unsigned type.
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  using L = std::numeric_limits<T>;
  if (neg) {
    if (mag > static_cast<std::uint64_t>(L::max()) + 1) return false;
    // For 32 bits, "-2147483648" has the magnitude 2147483648, which is max + 1. Negating it after
    // a cast to T would go wrong, so this one case is mapped to min directly.
    value = mag == static_cast<std::uint64_t>(L::max()) + 1 ? L::min() : static_cast<T>(-static_cast<T>(mag));
  } else {
    if (mag > static_cast<std::uint64_t>(L::max())) return false;
    value = static_cast<T>(mag);
  }
  return true;
}

}  // namespace

bool TryStrToInt(std::string_view text, std::int32_t& value) { return ParseInteger(text, value); }
bool TryStrToInt64(std::string_view text, std::int64_t& value) { return ParseInteger(text, value); }

bool TryStrToFloat(std::string_view text, double& value) {
  std::string_view s = TrimView(text);
  bool neg = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  // from_chars accepts a minus sign itself, so without this test "+-5" would be read as -5.
  if (s.empty() || s.front() == '-' || s.front() == '+') return false;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // from_chars also understands "inf" and "nan", which is why the result is checked for being
  // finite. The output is written only after every check has passed.
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return false;
  value = neg ? -v : v;
  return true;
}

std::int64_t SaturateToInt64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 - 1 has no exact double, so the literal becomes 2^63. With >= each double that reaches
  // the cast below fits the type.
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

std::int32_t SaturateToInt32(double value) {
  if (std::isnan(value)) return 0;
  // This limit is exact as a double, and values such as 2147483647.5 would truncate to it anyway.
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
// Paths

std::string DropTrailingBackslash(std::string_view path) {
  std::size_t last = std::string_view::npos;
  // Walks whole characters from the start, because a byte of 0x5C at the end can be the second
  // half of a double-byte character. Afterwards last is the start of the final character, or npos
  // for an empty path. GbkCharLength must return at least 1 for the loop to advance.
  for (std::size_t i = 0; i < path.size(); i += GbkCharLength(path, i)) last = i;
  if (last != std::string_view::npos && last == path.size() - 1 && path[last] == '\\')
    return std::string(path.substr(0, last));
  return std::string(path);
}

std::string NormalizeSlashes(std::string_view path) {
  std::string slashed;
  slashed.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    const std::size_t len = GbkCharLength(path, i);
    if (len == 1 && path[i] == '/') slashed += '\\';
    else slashed.append(path.substr(i, len));
    i += len;
  }
  // The second pass needs the slashes already converted, so that "a//b" and "a/\b" also collapse
  // to a single backslash. A pair is consumed as a unit: three backslashes in a row leave two.
  std::string out;
  out.reserve(slashed.size());
  for (std::size_t i = 0; i < slashed.size();) {
    const std::size_t len = GbkCharLength(slashed, i);
    if (len == 1 && slashed[i] == '\\' && i + 1 < slashed.size() && slashed[i + 1] == '\\') {
      out += '\\';
      i += 2;
      continue;
    }
    out.append(slashed, i, len);
    i += len;
  }
  return out;
}

namespace {

// Works byte by byte, which suits UTF-8: the bytes of a multi-byte character are all 0x80 or above
// and cannot be mistaken for a slash.
template <typename Range>
std::string JoinPathParts(const Range& parts) {
  std::string joined;
  for (const auto& part : parts) {
    const std::string_view p(part);
    if (p.empty()) continue;  // an empty part never turns a relative path absolute
    joined.append(p);
    joined += '/';
  }
  std::string out;
  out.reserve(joined.size());
  for (char c : joined) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  // The size test keeps a lone "/" as the root folder. When all parts are empty the result is "".
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

std::string JoinPath(std::initializer_list<std::string_view> parts) { return JoinPathParts(parts); }
std::string JoinPath(std::span<const std::string> parts) { return JoinPathParts(parts); }

bool IniReadBool(const std::string& fileName, std::string_view section, std::string_view key, bool def) {
  return TIniFile(fileName).ReadBool(section, key, def);
}

// ===========================================================================
// Locale

namespace {

// A function-local static is built on the first call, so the lock exists even when a static
// initialiser elsewhere asks for the settings early.
std::mutex& SettingsMutex() {
  static std::mutex m;
  return m;
}

// Holds the settings in force, whether set by a caller or cached from the system; empty means they
// have yet to be read. Access it only with SettingsMutex held.
std::optional<TFormatSettings>& SettingsOverride() {
  static std::optional<TFormatSettings> s;
  return s;
}

// A separator of the locale as GBK, or the fallback when GBK cannot hold it.
std::string LocaleSeparator(const QString& sep, const char* fallback) {
  if (sep.isEmpty()) return fallback;
  const std::string gbk = QStringToGbk(sep);
  // A '?' that the locale's own text does not contain is taken as the mark of a character that
  // could not be converted.
  if (gbk.empty() || (gbk.find('?') != std::string::npos && !sep.contains(QLatin1Char('?')))) return fallback;
  return gbk;
}

}  // namespace

// Reads just three separators from the locale. The time separator and the date and time formats
// keep the defaults of TFormatSettings.
TFormatSettings SystemFormatSettings() {
  TFormatSettings fs;
  const QLocale loc = QLocale::system();
  fs.ThousandSeparator = LocaleSeparator(loc.groupSeparator(), " ");
  fs.DecimalSeparator = LocaleSeparator(loc.decimalPoint(), ".");
  // The first separator of the locale's short date; "-" (the default) when
  // it has none of the usual ones.
  const QString dateFormat = loc.dateFormat(QLocale::ShortFormat);
  for (QChar c : dateFormat) {
    if (c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.')) {
      fs.DateSeparator = std::string(1, c.toLatin1());
      break;
    }
  }
  return fs;
}

// The system's settings are read once and then kept, so a later locale change shows only after
// ResetFormatSettings. The copy is made under the lock, and callers format with it after the lock
// is released.
TFormatSettings GetFormatSettings() {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  if (!SettingsOverride()) SettingsOverride() = SystemFormatSettings();
  return *SettingsOverride();
}

void SetFormatSettings(const TFormatSettings& settings) {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  SettingsOverride() = settings;
}

void ResetFormatSettings() {
  std::lock_guard<std::mutex> lock(SettingsMutex());
  SettingsOverride().reset();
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

// 1.005 with 2 decimals: the digits are "100500000000000" and exp10 is 0, so keep is 3. "100" is
// kept, the next digit 5 rounds it up to "101", and the split gives "1" and "01". Rounding the
// binary value would give 1.00, since the double lies slightly below 1.005. The value must be
// finite and decimals not negative.
TDecimal RoundDecimal(double value, int decimals) {
  TDecimal r;
  std::string scaled;  // value * 10^decimals, rounded, as digits
  if (value != 0) {
    char buf[64];
    // Precision 14 puts 14 digits after the point, 15 in all.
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
    // from_chars does not accept a leading plus, so the one in "e+05" is skipped.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
    // digits = d1 d2 ... d15, value = d1.d2...d15 * 10^exp10: keep the digits
    // down to 10^-decimals.
    const long keep = static_cast<long>(exp10) + 1 + decimals;
    // Large values need more digits than the 15 at hand, and the rest is filled with zeros: 1e20
    // without decimals keeps 21 digits, six of them added here.
    if (keep >= static_cast<long>(digits.size())) {
      scaled = digits + std::string(static_cast<std::size_t>(keep) - digits.size(), '0');
    } else if (keep >= 0) {
      scaled = digits.substr(0, static_cast<std::size_t>(keep));
      if (digits[static_cast<std::size_t>(keep)] >= '5') {
        // Round up in magnitude, carrying.
        long i = static_cast<long>(scaled.size()) - 1;
        while (i >= 0 && scaled[static_cast<std::size_t>(i)] == '9') scaled[static_cast<std::size_t>(i--)] = '0';
        // When all kept digits were 9 the carry runs off the front: 9.995 with 2 decimals turns
        // "999" into "000" and then "1000", which is 10.00.
        if (i >= 0) ++scaled[static_cast<std::size_t>(i)];
        else scaled.insert(scaled.begin(), '1');
      }
    }
    // -0.001 with 2 decimals leaves only zeros, and the sign is dropped so that "-0.00" does not
    // appear.
    r.Negative = neg && scaled.find_first_not_of('0') != std::string::npos;
  }
  // Guarantees one integer digit in front of the decimals, so the two cuts below stay in range.
  // This also covers a value of 0, for which scaled is still empty.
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

// When shown is given, it receives the number the text stands for after rounding. The prefix goes
// before the minus sign: "$" and -5 give "$-5.00".
std::string FormatNumber(double value, int decimals, bool group, bool zeroEmpty, std::string_view prefix,
                         const TFormatSettings& fs, double* shown = nullptr) {
  // Tests the value before rounding: 0.001 with 2 decimals still gives "0.00". The prefix is left
  // out as well.
  if (value == 0 && zeroEmpty) {
    if (shown) *shown = 0;
    return {};
  }
  std::string out(prefix);
  if (!std::isfinite(value)) {
    if (shown) *shown = value;
    return out + NonFiniteText(value);
  }
  decimals = std::clamp(decimals, 0, 7);
  const TDecimal d = RoundDecimal(value, decimals);
  if (shown) {
    // Built with a plain "." and no grouping, so that it reads back correctly whatever separators
    // the settings use.
    const std::string plain = (d.Negative ? "-" : "") + d.Int + (decimals ? "." + d.Frac : "");
    double v = 0;
    std::from_chars(plain.data(), plain.data() + plain.size(), v);
    *shown = v;
  }
  if (d.Negative) out += '-';
  if (group) {
    const std::size_t n = d.Int.size();
    for (std::size_t i = 0; i < n; ++i) {
      // A separator goes in wherever the number of digits still to come is a multiple of 3: for
      // "1234567" before the 2 and before the 5.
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

// Compares against whole powers of ten after scaling, which avoids testing inexact fractions such
// as 0.01. A unit of 0.05 gives 500 and so 2 decimals; anything whose scaled value is below 10,
// zero included, gives 4.
int DecimalsForUnit(double unit) {
  const double v = unit * 10000;
  if (v >= 10000) return 0;
  if (v >= 1000) return 1;
  if (v >= 100) return 2;
  if (v >= 10) return 3;
  return 4;
}

bool SameValue6(double a, double b) { return std::trunc(a * 1000000) == std::trunc(b * 1000000); }

// Written out by hand, so the result does not follow the process's floating-point rounding mode.
// 2.5 gives 2 and 3.5 gives 4; -2.5 has the floor -3, which is odd, and so gives -2.
double RoundHalfEven(double x) {
  if (!std::isfinite(x)) return x;
  const double f = std::floor(x);
  const double diff = x - f;
  if (diff < 0.5) return f;
  if (diff > 0.5) return f + 1;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

// 1.00004 scales to 10000.4 and compares equal to 1, while 1.00006 rounds to 10001 and compares
// greater.
int CompareValue4(double a, double b) {
  const double ra = RoundHalfEven(a * 10000);
  const double rb = RoundHalfEven(b * 10000);
  if (ra < rb) return -1;
  if (ra > rb) return 1;
  return 0;
}

double RoundToDecimals(double x, int n) {
  // A double holds no more than 15 significant decimals; a count outside
  // that range (a damaged record's Digit) must not turn the value into NaN.
  const double factor = std::pow(10.0, -std::clamp(n, -15, 15));
  const double rounded = RoundHalfEven(x / factor) * factor;
  // Near the top of the double range the scaled value overflows: a finite
  // value never becomes infinite by rounding.
  return std::isfinite(rounded) || !std::isfinite(x) ? rounded : x;
}

// ===========================================================================
// Lot lists

namespace {

// The decimals are chosen from v before rounding, and Value is then set to what the text shows:
// 0.123 becomes "0.1" with the value 0.1, and 9.5 becomes "10" with the value 10. Exactly 0 gets
// an empty text.
TLotEntry LotEntry(double v) {
  const int d = v < 0.1 ? 2 : (v > 9 ? 0 : 1);
  TLotEntry e;
  e.Text = FormatNumber(v, d, true, true, {}, GetFormatSettings(), &e.Value);
  return e;
}

// Rewrites each text even when the factor is 1: an entry "5" becomes "5.0".
void ScaleLots(TLotList& list, double factor) {
  for (TLotEntry& e : list) e = LotEntry(factor * e.Value);
}

}  // namespace

void FillIntList(std::span<const int> values, TLotList& list, int maximum) {
  list.clear();
  for (int v : values) {
    // Stops instead of filtering, so the order of the values matters: 1, 5, 20, 10 with a maximum
    // of 10 gives just 1 and 5.
    if (maximum != 0 && v > maximum) break;
    list.push_back({std::to_string(v), static_cast<double>(v)});
  }
}

// The maximum applies to the values before scaling: 1, 5, 10 with factor 0.01 and maximum 5 gives
// "0.01" and "0.05".
void FillLotList(std::span<const int> values, TLotList& list, double factor, int maximum) {
  FillIntList(values, list, maximum);
  ScaleLots(list, factor);
}

void FillIntListFromText(std::string_view text, std::string_view delimiter, TLotList& list, int maximum) {
  list.clear();
  std::vector<std::string> parts;
  SplitText(text, delimiter, parts, false);
  for (const std::string& part : parts) {
    const std::string t = Trim(part);
    if (t.empty()) continue;
    double v = 0;
    if (!TryStrToFloat(t, v)) {
      WriteLogFmt("Lot list: \"%s\" is not a number, skipped", t);
      continue;
    }
    if (maximum != 0 && v > maximum) break;
    // Keeps the entry's trimmed spelling, so "1.50" is shown as written until ScaleLots replaces
    // it.
    list.push_back({t, v});
  }
  // "1,5,20" with a maximum of 10 gives 10, 1, 5, and an empty text gives 10 alone. Exact
  // comparison is enough here, since "10" and "10.0" parse to the same double as the integer.
  if (maximum != 0) {
    const double m = maximum;
    if (std::none_of(list.begin(), list.end(), [&](const TLotEntry& e) { return e.Value == m; }))
      list.insert(list.begin(), {std::to_string(maximum), m});
  }
}

void FillLotListFromText(std::string_view text, std::string_view delimiter, TLotList& list, double factor,
                         int maximum) {
  FillIntListFromText(text, delimiter, list, maximum);
  ScaleLots(list, factor);
}

int IndexOfValue(const TLotList& list, double value) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const double a = list[i].Value;
    // The tolerance is relative to the smaller magnitude, so a large value cannot widen it for a
    // small one. The absolute floor takes over near zero, where a relative tolerance would shrink
    // to nothing.
    const double eps = std::max(std::min(std::fabs(a), std::fabs(value)) * kLotValueTolerance, 1e-12);
    if (std::fabs(a - value) <= eps) return static_cast<int>(i);
  }
  // The fallback to 0 means a caller cannot tell a match on the first entry from no match.
  return list.empty() ? -1 : 0;
}

// ===========================================================================
// Times

namespace {

// Guards both OffsetProvider and ClockOverride.
std::mutex& TimeMutex() {
  static std::mutex m;
  return m;
}

std::function<std::int64_t(std::int64_t)>& OffsetProvider() {
  static std::function<std::int64_t(std::int64_t)> f;
  return f;
}

std::function<std::int64_t()>& ClockOverride() {
  static std::function<std::int64_t()> f;
  return f;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end of the year, so January and
  // February belong to the year before. For 1970-01-01 that gives year 1969, era 4, day of year
  // 306 and day of era 135080; 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  // Subtracting 399 first makes the division round down for negative years, which keeps yoe within
  // 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years and 400-year eras of 146097 days.
// Day 0 gives era 4, yoe 369, doy 306 and mp 10, which maps back to 1 January, and the last line
// adds the year that January and February had lost.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be within 1 to 12, since it indexes the table.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The calendar's range: 0001-01-01 to the end of 9999-12-31.
constexpr double kMinDateTime = -693593.0;
// Exclusive: 2958465 is 9999-12-31, and this is the day after.
constexpr double kMaxDateTime = 2958466.0;

// localtime_r is not required to look at TZ, so tzset is called first to pick up a changed zone.
// An instant that the C library cannot convert gives an offset of 0.
std::int64_t RealUtcOffset(std::int64_t utcSeconds) {
  const std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm tm{};
  ::tzset();
  if (!::localtime_r(&t, &tm)) return 0;
  return tm.tm_gmtoff;
}

}  // namespace

std::int64_t LocalUtcOffsetSeconds(std::int64_t utcSeconds) {
  std::function<std::int64_t(std::int64_t)> provider;
  {
    // The provider is copied under the lock and called after its release, so it may itself call
    // functions that take TimeMutex without deadlocking.
    std::lock_guard<std::mutex> lock(TimeMutex());
    provider = OffsetProvider();
  }
  return provider ? provider(utcSeconds) : RealUtcOffset(utcSeconds);
}

void SetUtcOffsetProviderForTests(std::function<std::int64_t(std::int64_t)> provider) {
  std::lock_guard<std::mutex> lock(TimeMutex());
  OffsetProvider() = std::move(provider);
}

std::int64_t UtcNowMillis() {
  std::function<std::int64_t()> clock;
  {
    std::lock_guard<std::mutex> lock(TimeMutex());
    clock = ClockOverride();
  }
  if (clock) return clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void SetClockForTests(std::function<std::int64_t()> utcMillis) {
  std::lock_guard<std::mutex> lock(TimeMutex());
  ClockOverride() = std::move(utcMillis);
}

namespace {

// Local wall-clock milliseconds since 1970 at this moment.
std::int64_t LocalNowMillis() {
  const std::int64_t utc = UtcNowMillis();
  // Rounds down rather than toward zero, so that -1 ms belongs to second -1 and the offset is
  // asked for the right second before 1970.
  const std::int64_t sec = utc >= 0 ? utc / 1000 : -((-utc + 999) / 1000);
  return utc + LocalUtcOffsetSeconds(sec) * 1000;
}

}  // namespace

TDateTime NowDateTime() {
  return static_cast<double>(LocalNowMillis()) / (kSecondsPerDay * 1000.0) + kUnixDateDelta;
}

std::int64_t UnixNow() {
  // Adding half a second and rounding down rounds to the nearest second: 1499 ms gives 1 and 1500
  // ms gives 2. The second branch keeps the rounding downward for negative times.
  const std::int64_t ms = LocalNowMillis() + 500;
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

int LocalTimeZoneHours() {
  // The standard offset is the smaller one around the year: daylight saving
  // only ever moves the clock forward.
  const std::int64_t now = UtcNowMillis() / 1000;
  constexpr std::int64_t kHalfYear = 182 * kSecondsPerDay;
  // Probing half a year to either side reaches standard time in both hemispheres. In summer at
  // UTC+1 the three offsets are 7200, 3600 and 3600, so the minimum is 3600.
  const std::int64_t offset = std::min({LocalUtcOffsetSeconds(now), LocalUtcOffsetSeconds(now - kHalfYear),
                                        LocalUtcOffsetSeconds(now + kHalfYear)});
  const std::int64_t minutes = offset / 60;
  return static_cast<int>(minutes / 60);
}

TDateTime ShiftTimeZone(int fromHours, int toHours, TDateTime value) {
  return value + (static_cast<double>(toHours) - static_cast<double>(fromHours)) / 24.0;
}

bool EncodeDate(int year, int month, int day, TDateTime& out) {
  // The month is tested before DaysInMonth runs, so the table lookup stays in range. On failure
  // out is left unchanged.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  out = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) +
        kUnixDateDelta;
  return true;
}

bool EncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return false;
  // The result is a fraction of a day below 1, so noon is 0.5.
  out = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
  return true;
}

bool DecodeDateTime(TDateTime value, TDateTimeParts& parts) {
  if (!std::isfinite(value) || value < kMinDateTime || value >= kMaxDateTime) return false;
  // Before 1899-12-30 the whole part counts backward but the fraction still counts forward from
  // midnight: -1.25 is 1899-12-29 at 06:00. Hence the truncation toward zero and the absolute
  // fraction.
  std::int64_t day = static_cast<std::int64_t>(std::trunc(value));
  std::int64_t ms = std::llround(std::fabs(value - std::trunc(value)) * 86400000.0);
  // Rounding to milliseconds can reach a full day, as for a value just short of midnight. The time
  // then becomes 00:00 of the next day instead of hour 24.
  if (ms >= 86400000) {
    ms -= 86400000;
    ++day;
  }
  // Checked again because the carry may have moved past 9999-12-31.
  if (static_cast<double>(day) >= kMaxDateTime) return false;
  CivilFromDays(day - static_cast<std::int64_t>(kUnixDateDelta), parts.Year, parts.Month, parts.Day);
  parts.Hour = static_cast<int>(ms / 3600000);
  parts.Minute = static_cast<int>(ms / 60000 % 60);
  parts.Second = static_cast<int>(ms / 1000 % 60);
  parts.MSec = static_cast<int>(ms % 1000);
  // Day 0, 1899-12-30, was a Saturday: (0 + 7 + 6) % 7 + 1 is 7. The added 7 keeps the remainder
  // from being negative for earlier days.
  parts.DayOfWeek = static_cast<int>(((day % 7) + 7 + 6) % 7) + 1;
  return true;
}

TDateTime UnixToDateTime(std::int64_t seconds) {
  return static_cast<double>(seconds) / static_cast<double>(kSecondsPerDay) + kUnixDateDelta;
}

std::int64_t DateTimeToUnix(TDateTime value) {
  // Seconds are not exact as fractions of a day, so the product is rounded, not truncated;
  // otherwise a round trip through UnixToDateTime could lose a second.
  return SaturateToInt64(std::round((value - kUnixDateDelta) * static_cast<double>(kSecondsPerDay)));
}

namespace {

constexpr const char* kShortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kLongMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kShortDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool StartsWithNoCase(std::string_view s, std::size_t pos, std::string_view what) {
  // pos must not exceed the length of s, as the unsigned subtraction would wrap.
  if (s.size() - pos < what.size()) return false;
  for (std::size_t i = 0; i < what.size(); ++i)
    if (Upper(s[pos + i]) != Upper(what[i])) return false;
  return true;
}

// Pads but does not shorten: year 7 with width 4 gives "0007", and a number wider than width is
// written in full.
void AppendNumber(std::string& out, int v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) out.append(static_cast<std::size_t>(width) - s.size(), '0');
  out += s;
}

// Whether the format asks for a 12-hour clock (an am/pm marker outside quotes).
bool UsesAmPm(std::string_view f) {
  char quote = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (quote) {
      if (f[i] == quote) quote = 0;
      continue;
    }
    if (f[i] == '\'' || f[i] == '"') {
      quote = f[i];
      continue;
    }
    if (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") || StartsWithNoCase(f, i, "ampm"))
      return true;
  }
  return false;
}

void AppendFormatted(std::string& out, std::string_view f, const TDateTimeParts& t, const TFormatSettings& fs,
                     int level) {
  // The formats in fs may contain letters that lead back to themselves, such as "c" inside
  // ShortDateFormat. Levels 0 to 2 are written and deeper ones add nothing.
  if (level > 2) return;  // formats that name each other end here
  const bool twelve = UsesAmPm(f);
  char last = 0;  // the last letter token, to tell minutes from months
  std::size_t i = 0;
  while (i < f.size()) {
    const char c = f[i];
    // Copies both bytes of a double-byte character together, since the second byte may have the
    // value of a letter and would be taken for a token.
    if (IsGbkLeadByte(static_cast<unsigned char>(c)) && i + 1 < f.size()) {
      out.append(f.substr(i, 2));
      i += 2;
      continue;
    }
    if (c == '\'' || c == '"') {
      const std::size_t end = f.find(c, i + 1);
      // A quote that is not closed makes the rest of the format literal.
      const std::size_t stop = end == std::string_view::npos ? f.size() : end;
      out.append(f.substr(i + 1, stop - i - 1));
      i = end == std::string_view::npos ? f.size() : end + 1;
      continue;
    }
    if (c == '/') {
      out += fs.DateSeparator;
      ++i;
      continue;
    }
    if (c == ':') {
      out += fs.TimeSeparator;
      ++i;
      continue;
    }
    char token = Upper(c);
    // The marker is consumed whole; otherwise its "/" would become the date separator and its "m"
    // a month. For "am/pm" and "a/p" the case of the first letter sets the case of the output,
    // while "ampm" gives capitals.
    if (token == 'A') {
      const int h = t.Hour;
      if (StartsWithNoCase(f, i, "am/pm")) {
        const bool lower = f[i] == 'a';
        out += h < 12 ? (lower ? "am" : "AM") : (lower ? "pm" : "PM");
        i += 5;
      } else if (StartsWithNoCase(f, i, "a/p")) {
        const bool lower = f[i] == 'a';
        out += h < 12 ? (lower ? "a" : "A") : (lower ? "p" : "P");
        i += 3;
      } else if (StartsWithNoCase(f, i, "ampm")) {
        out += h < 12 ? "AM" : "PM";
        i += 4;
      } else {
        out += c;
        ++i;
      }
      // An "m" after a marker is a month again, because the hour is no longer the last token.
      last = 'A';
      continue;
    }
    if (token < 'A' || token > 'Z') {
      out += c;
      ++i;
      continue;
    }
    // Punctuation does not change last, so in "hh:mm" the "mm" still follows the hour and means
    // minutes. It then sets last to 'N', so another "mm" after it is a month.
    if (token == 'M' && last == 'H') token = 'N';
    last = token;
    std::size_t count = 1;
    while (i + count < f.size() && Upper(f[i + count]) == Upper(c)) ++count;
    switch (token) {
      case 'Y':
        if (count <= 2) AppendNumber(out, t.Year % 100, 2);
        else AppendNumber(out, t.Year, 4);
        break;
      case 'M':
        if (count == 1) AppendNumber(out, t.Month, 1);
        else if (count == 2) AppendNumber(out, t.Month, 2);
        else if (count == 3) out += kShortMonthNames[t.Month - 1];
        else out += kLongMonthNames[t.Month - 1];
        break;
      case 'D':
        if (count == 1) AppendNumber(out, t.Day, 1);
        else if (count == 2) AppendNumber(out, t.Day, 2);
        else if (count == 3) out += kShortDayNames[t.DayOfWeek - 1];
        else if (count == 4) out += kLongDayNames[t.DayOfWeek - 1];
        else AppendFormatted(out, fs.ShortDateFormat, t, fs, level + 1);
        break;
      case 'H': {
        int h = t.Hour;
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        if (twelve) {
          h %= 12;
          if (h == 0) h = 12;
        }
        AppendNumber(out, h, count >= 2 ? 2 : 1);
        break;
      }
      case 'N':
        AppendNumber(out, t.Minute, count >= 2 ? 2 : 1);
        break;
      case 'S':
        AppendNumber(out, t.Second, count >= 2 ? 2 : 1);
        break;
      case 'Z':
        AppendNumber(out, t.MSec, count >= 3 ? 3 : 1);
        break;
      case 'T':
        AppendFormatted(out, count >= 2 ? fs.LongTimeFormat : fs.ShortTimeFormat, t, fs, level + 1);
        break;
      case 'C':
        AppendFormatted(out, fs.ShortDateFormat, t, fs, level + 1);
        if (t.Hour != 0 || t.Minute != 0 || t.Second != 0) {
          out += ' ';
          AppendFormatted(out, fs.LongTimeFormat, t, fs, level + 1);
        }
        break;
      default:
        // Letters without a meaning are copied as a whole run, in their original case.
        out.append(f.substr(i, count));
        break;
    }
    i += count;
  }
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs) {
  TDateTimeParts parts;
  if (!DecodeDateTime(value, parts)) return {};
  std::string out;
  AppendFormatted(out, format, parts, fs, 0);
  return out;
}

std::string FormatDateTime(std::string_view format, TDateTime value) {
  return FormatDateTime(format, value, GetFormatSettings());
}

std::string DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }

namespace {

std::string FormatTimeTextWith(std::string_view format, std::string_view dateSeparator, TDateTime value,
                               std::string_view timeOnlyFormat) {
  if (value == 0) return {};
  // The settings are a copy, so the separator set here applies to this call alone.
  TFormatSettings fs = GetFormatSettings();
  if (!dateSeparator.empty()) fs.DateSeparator = std::string(dateSeparator);
  return FormatDateTime(value < 1 ? timeOnlyFormat : format, value, fs);
}

}  // namespace

std::string FormatTimeText(std::string_view format, std::string_view dateSeparator, TDateTime value) {
  return FormatTimeTextWith(format, dateSeparator, value, "hh:nn:ss");
}

std::string FormatTimeTextShort(std::string_view format, std::string_view dateSeparator, TDateTime value) {
  return FormatTimeTextWith(format, dateSeparator, value, "hh:nn");
}

std::string FormatUnixTimeText(std::int64_t seconds, std::string_view format, std::string_view dateSeparator) {
  // 0 seconds becomes 25569.0, not 0, so it is written as a date in 1970 and does not give the
  // empty text.
  return FormatTimeText(format, dateSeparator, UnixToDateTime(seconds));
}
