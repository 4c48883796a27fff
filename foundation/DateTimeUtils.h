// Dates and times. Date-times (TDateTime) are doubles counting days since
// 1899-12-30 00:00, the fraction being the time of day; they are wall-clock
// values and are formatted without any time-zone conversion.
#pragma once

#include "foundation/FormatSettings.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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
