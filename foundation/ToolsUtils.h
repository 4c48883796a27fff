// Text, path, number, time and lot-list helpers shared by the whole system.
//
// Texts are GBK byte strings: positions and lengths count bytes, searches are
// case-sensitive byte searches, and "trim" removes leading and trailing bytes
// up to 0x20. File-system paths are UTF-8 and joined with "/".
//
// Date-times (TDateTime) are doubles counting days since 1899-12-30 00:00, the
// fraction being the time of day; they are wall-clock values and are formatted
// without any time-zone conversion.
#pragma once

#include "FileUtil.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Texts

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
// Paths and files (GetAppFileName and GetAppDir are in FileUtil.h)

// The path without its last character when that character is a backslash;
// the last character is taken as a whole (GBK), so the second byte of a
// double-byte character is never taken for one.
std::string DropTrailingBackslash(std::string_view path);
// Every "/" becomes "\", then every pair "\\" becomes "\" in one left-to-right
// pass (GBK-aware). This is the form of names sent to the update server.
std::string NormalizeSlashes(std::string_view path);
// A file-system path from parts: "\" counts as "/" (a name with "\" is split
// into folders), the parts are joined with "/", runs of "/" become one and a
// trailing "/" is dropped: "/opt/app/", "\user.cfg" -> "/opt/app/user.cfg".
std::string JoinPath(std::initializer_list<std::string_view> parts);
std::string JoinPath(std::span<const std::string> parts);

// The Boolean value of an ini key (an integer, non-zero is true), the default
// when the file or the key is missing (fileName: UTF-8 path).
bool IniReadBool(const std::string& fileName, std::string_view section, std::string_view key, bool def);

// ---------------------------------------------------------------------------
// Locale: separators and date/time formats of number and time texts.

struct TFormatSettings {
  std::string ThousandSeparator = ",";
  std::string DecimalSeparator = ".";
  std::string DateSeparator = "-";      // put in for "/" in date formats
  std::string TimeSeparator = ":";      // put in for ":" in time formats
  std::string ShortDateFormat = "yyyy/mm/dd";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string ShortTimeFormat = "hh:nn";
};

// The separators of the user's locale (Qt's system locale), with the formats
// above.
TFormatSettings SystemFormatSettings();
// The settings in force (the system's unless set).
TFormatSettings GetFormatSettings();
void SetFormatSettings(const TFormatSettings& settings);
// Back to the system's settings.
void ResetFormatSettings();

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

// ---------------------------------------------------------------------------
// Lot lists: the entries of a quantity combo box. Each entry keeps its number
// beside its text, so a text with digit grouping ("1,000") is never parsed
// back.

struct TLotEntry {
  std::string Text;
  double Value = 0;
  bool operator==(const TLotEntry&) const = default;
};
using TLotList = std::vector<TLotEntry>;

// The values as decimal texts, in order; with a maximum other than 0 only the
// values before the first one above it.
void FillIntList(std::span<const int> values, TLotList& list, int maximum);
// FillIntList, then each x becomes v = factor * x, written by FormatAmount
// with 2 decimals for v < 0.1, none for v > 9, else 1; the entry's value is the
// number its text shows.
void FillLotList(std::span<const int> values, TLotList& list, double factor, int maximum);
// The numbers of a delimited text (SplitText): all of them with maximum 0;
// else those before the first one above the maximum, with the maximum put in
// front when it is not among them. Empty parts and parts that are not numbers
// are skipped (the latter logged).
void FillIntListFromText(std::string_view text, std::string_view delimiter, TLotList& list, int maximum);
// FillIntListFromText, then each entry scaled and written as in FillLotList.
void FillLotListFromText(std::string_view text, std::string_view delimiter, TLotList& list, double factor,
                         int maximum);
// Index of the first entry whose value equals the value within
// kLotValueTolerance relative (1e-12 absolute near zero), so that a quantity
// computed as 3 * 0.1 finds the entry "0.3"; else 0 for a non-empty list, -1
// for an empty one.
inline constexpr double kLotValueTolerance = 1e-9;
int IndexOfValue(const TLotList& list, double value);

// ---------------------------------------------------------------------------
// Times

using TDateTime = double;
// Days from 1899-12-30 to 1970-01-01.
inline constexpr double kUnixDateDelta = 25569.0;
inline constexpr std::int64_t kSecondsPerDay = 86400;

// The local offset from UTC at an instant (seconds since 1970 UTC), in seconds
// east of UTC, daylight saving included: from the C library under the
// process's TZ, unless a test set a provider.
std::int64_t LocalUtcOffsetSeconds(std::int64_t utcSeconds);
void SetUtcOffsetProviderForTests(std::function<std::int64_t(std::int64_t)> provider);  // empty: real one
// The current time as milliseconds since 1970 UTC, unless a test set a clock.
std::int64_t UtcNowMillis();
void SetClockForTests(std::function<std::int64_t()> utcMillis);  // empty: real clock

// The current local date and time.
TDateTime NowDateTime();
// The current local date and time as seconds since 1970-01-01 00:00 (wall
// clock, no time-zone conversion), rounded.
std::int64_t UnixNow();
// Hours of the local standard time offset (daylight saving not applied),
// truncated toward zero: UTC+8 -> 8, UTC+5:30 -> 5, UTC-3:30 -> -3.
int LocalTimeZoneHours();
// value + (toHours - fromHours) hours.
TDateTime ShiftTimeZone(int fromHours, int toHours, TDateTime value);

// Calendar conversions. EncodeDate/EncodeTime give false for invalid fields.
bool EncodeDate(int year, int month, int day, TDateTime& out);
bool EncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
struct TDateTimeParts {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, MSec = 0;
  int DayOfWeek = 0;  // 1 = Sunday ... 7 = Saturday
};
// false for a value outside 0001-01-01 to 9999-12-31 or not finite.
bool DecodeDateTime(TDateTime value, TDateTimeParts& parts);
// 1970-01-01 00:00 plus the seconds, as a wall-clock date-time.
TDateTime UnixToDateTime(std::int64_t seconds);
// The inverse, rounded to whole seconds.
std::int64_t DateTimeToUnix(TDateTime value);

// Formats a date-time by a format of letters (case-insensitive): d dd ddd dddd
// ddddd (short date); m mm mmm mmmm (minutes right after an hour); yy yyyy;
// h hh; n nn; s ss; z zzz; t (short time) tt (long time); c (short date, and
// long time unless midnight); am/pm a/p ampm (12-hour clock); "/" the date
// separator; ":" the time separator; '...' and "..." literal text; anything
// else as it is. A value outside the calendar gives "".
std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs);
std::string FormatDateTime(std::string_view format, TDateTime value);
// Short date, then " " and the long time unless the time is exactly midnight.
std::string DateTimeToStr(TDateTime value);

// "" for exactly 0; "hh:nn:ss" for values below 1 (also negative ones); else
// the value by the format with the date separator (the settings' one when the
// separator is empty).
std::string FormatTimeText(std::string_view format, std::string_view dateSeparator, TDateTime value);
// The same with "hh:nn" for values below 1.
std::string FormatTimeTextShort(std::string_view format, std::string_view dateSeparator, TDateTime value);
// UnixToDateTime, then FormatTimeText.
std::string FormatUnixTimeText(std::int64_t seconds, std::string_view format, std::string_view dateSeparator);
