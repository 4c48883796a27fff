/*
 * Converts between TDateTime day counts, Unix seconds, calendar fields and formatted text, and
 * supplies the current time. A TDateTime holds the day in its whole part and the time of day in
 * its fraction; kUnixDateDelta shifts it to and from the 1970 epoch. The current time flows from
 * UtcNowMillis through LocalUtcOffsetSeconds into NowDateTime and UnixNow, so both report local
 * wall-clock time. Replacements for the clock and the offset share one mutex. For text,
 * DecodeDateTime splits the value once, then AppendFormatted walks the format and calls itself for
 * formats taken from the settings.
 */
#include "foundation/DateTimeUtils.h"

#include "foundation/GbkText.h"
#include "foundation/NumberUtils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

namespace {

// A function-local static is built on first use, so the clock also works when called during
// another source file's static initialisation.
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

// The calendar's range: 0001-01-01 to the end of 9999-12-31.
constexpr double kMinDateTime = -693593.0;
// Exclusive bound: the midnight after the last day, so times during 9999-12-31 still fit.
constexpr double kMaxDateTime = 2958466.0;

std::int64_t RealUtcOffset(std::int64_t utcSeconds) {
  const std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm tm{};
  ::tzset();
  // The offset is the one in force at that moment, daylight saving included; 0 is the fallback
  // when the conversion fails.
  if (!::localtime_r(&t, &tm)) return 0;
  return tm.tm_gmtoff;
}

}  // namespace

std::int64_t LocalUtcOffsetSeconds(std::int64_t utcSeconds) {
  std::function<std::int64_t(std::int64_t)> provider;
  {
    std::lock_guard<std::mutex> lock(TimeMutex());
    // Copied under the lock but called after its release, so a provider may itself call these
    // functions without deadlocking on the non-recursive mutex.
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
  // Rounds down, where plain division would round towards zero: -1 ms gives -(1000 / 1000) = -1,
  // and -1001 ms gives -(2000 / 1000) = -2.
  const std::int64_t sec = utc >= 0 ? utc / 1000 : -((-utc + 999) / 1000);
  return utc + LocalUtcOffsetSeconds(sec) * 1000;
}

}  // namespace

TDateTime NowDateTime() {
  return static_cast<double>(LocalNowMillis()) / (kSecondsPerDay * 1000.0) + kUnixDateDelta;
}

std::int64_t UnixNow() {
  // The added half second turns the floor division into rounding to nearest: 1499 becomes 1999 and
  // yields 1, 1500 becomes 2000 and yields 2.
  const std::int64_t ms = LocalNowMillis() + 500;
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

int LocalTimeZoneHours() {
  // The standard offset is the smaller one around the year: daylight saving
  // only ever moves the clock forward.
  const std::int64_t now = UtcNowMillis() / 1000;
  constexpr std::int64_t kHalfYear = 182 * kSecondsPerDay;
  // With an offset of 7200 now and 3600 half a year away, the minimum of 3600 gives 1 hour.
  const std::int64_t offset = std::min({LocalUtcOffsetSeconds(now), LocalUtcOffsetSeconds(now - kHalfYear),
                                        LocalUtcOffsetSeconds(now + kHalfYear)});
  const std::int64_t minutes = offset / 60;
  // Part hours are dropped towards zero: 19800 seconds are 330 minutes and give 5, -12600 seconds
  // give -3.
  return static_cast<int>(minutes / 60);
}

TDateTime ShiftTimeZone(int fromHours, int toHours, TDateTime value) {
  // Going from zone 0 to zone 8 adds 8 / 24, a third of a day.
  return value + (static_cast<double>(toHours) - static_cast<double>(fromHours)) / 24.0;
}

bool EncodeDate(int year, int month, int day, TDateTime& out) {
  // The bounds come before the casts, which would turn a negative month into a large unsigned
  // number. The later ok() rejects days the month lacks, such as 30 February; out is written only
  // on success.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return false;
  out = static_cast<double>(std::chrono::sys_days{date}.time_since_epoch().count()) + kUnixDateDelta;
  return true;
}

bool EncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return false;
  // 12:30 gives 45000000 / 86400000, about 0.5208; the result is always below 1.
  out = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
  return true;
}

bool DecodeDateTime(TDateTime value, TDateTimeParts& parts) {
  // Tested first because converting NaN or an infinity to an integer is undefined.
  if (!std::isfinite(value) || value < kMinDateTime || value >= kMaxDateTime) return false;
  std::int64_t day = static_cast<std::int64_t>(std::trunc(value));
  // The fraction counts forward from midnight for negative values too: -1.25 is day -1 at 06:00,
  // from 0.25 * 86400000 = 21600000 ms.
  std::int64_t ms = std::llround(std::fabs(value - std::trunc(value)) * 86400000.0);
  // Rounding can reach a full 86400000 ms; without the carry, Hour would come out as 24.
  if (ms >= 86400000) {
    ms -= 86400000;
    ++day;
  }
  // The carry may have moved the last valid day out of range.
  if (static_cast<double>(day) >= kMaxDateTime) return false;
  // Calendar dates are those of the proleptic Gregorian calendar.
  const std::chrono::sys_days date{std::chrono::days{day - static_cast<std::int64_t>(kUnixDateDelta)}};
  const std::chrono::year_month_day ymd{date};
  parts.Year = static_cast<int>(ymd.year());
  parts.Month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  parts.Day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  parts.Hour = static_cast<int>(ms / 3600000);
  parts.Minute = static_cast<int>(ms / 60000 % 60);
  parts.Second = static_cast<int>(ms / 1000 % 60);
  parts.MSec = static_cast<int>(ms % 1000);
  // c_encoding is 0 for Sunday, so DayOfWeek runs from 1 (Sunday) to 7 (Saturday) and the day name
  // tables are indexed with one less.
  parts.DayOfWeek = static_cast<int>(std::chrono::weekday{date}.c_encoding()) + 1;
  return true;
}

TDateTime UnixToDateTime(std::int64_t seconds) {
  return static_cast<double>(seconds) / static_cast<double>(kSecondsPerDay) + kUnixDateDelta;
}

std::int64_t DateTimeToUnix(TDateTime value) {
  // Most seconds have no exact double as a fraction of a day, so truncating could land one second
  // short.
  return SaturateToInt64(std::round((value - kUnixDateDelta) * static_cast<double>(kSecondsPerDay)));
}

namespace {

constexpr const char* kShortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kLongMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kShortDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

bool StartsWithNoCase(std::string_view s, std::size_t pos, std::string_view what) {
  // pos must not exceed s.size(), or the unsigned subtraction wraps.
  if (s.size() - pos < what.size()) return false;
  for (std::size_t i = 0; i < what.size(); ++i)
    if (AsciiUpper(s[pos + i]) != AsciiUpper(what[i])) return false;
  return true;
}

// Width is a minimum: at width 2, 7 becomes 07 while 2024 stays whole.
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
  if (level > 2) return;  // formats that name each other end here
  // Decided for each format text separately, so a marker in the outer format does not change the
  // hours of a nested one.
  const bool twelve = UsesAmPm(f);
  char last = 0;  // the last letter token, to tell minutes from months
  std::size_t i = 0;
  while (i < f.size()) {
    const char c = f[i];
    // The second byte of a GBK character can equal an ASCII letter, so the pair is copied whole
    // before it could be taken for a token.
    if (IsGbkLeadByte(static_cast<unsigned char>(c)) && i + 1 < f.size()) {
      out.append(f.substr(i, 2));
      i += 2;
      continue;
    }
    if (c == '\'' || c == '"') {
      const std::size_t end = f.find(c, i + 1);
      // An unclosed quote makes the rest of the format literal text.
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
    char token = AsciiUpper(c);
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
      last = 'A';
      continue;
    }
    if (token < 'A' || token > 'Z') {
      out += c;
      ++i;
      continue;
    }
    // Separators, quoted text and other non-letters leave last alone, so mm in hh:mm means
    // minutes. In yyyy-mm it means the month, as it does in ss:mm, because only a directly
    // preceding hour token counts.
    if (token == 'M' && last == 'H') token = 'N';
    last = token;
    // The run is matched against c, not token, which may just have changed from M to N.
    std::size_t count = 1;
    while (i + count < f.size() && AsciiUpper(f[i + count]) == AsciiUpper(c)) ++count;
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
        // On the 12-hour clock 0 and 12 both show as 12, and 13 shows as 1.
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
        // 5 ms gives 5 for z or zz, and 005 for zzz.
        AppendNumber(out, t.MSec, count >= 3 ? 3 : 1);
        break;
      case 'T':
        AppendFormatted(out, count >= 2 ? fs.LongTimeFormat : fs.ShortTimeFormat, t, fs, level + 1);
        break;
      case 'C':
        AppendFormatted(out, fs.ShortDateFormat, t, fs, level + 1);
        // Milliseconds are not considered, so half a second past midnight still prints the date
        // alone.
        if (t.Hour != 0 || t.Minute != 0 || t.Second != 0) {
          out += ' ';
          AppendFormatted(out, fs.LongTimeFormat, t, fs, level + 1);
        }
        break;
      default:
        out.append(f.substr(i, count));
        break;
    }
    i += count;
  }
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs) {
  TDateTimeParts parts;
  // A value outside the calendar's range gives an empty string.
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
  // Exactly 0 counts as no time and gives empty text; 0.5 has no day part and uses timeOnlyFormat.
  if (value == 0) return {};
  TFormatSettings fs = GetFormatSettings();
  // Changes only the local copy of the settings; an empty separator keeps the configured one.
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
  // No zone offset is applied. Zero seconds prints as 1970-01-01 rather than empty text, since it
  // converts to kUnixDateDelta, not 0.
  return FormatTimeText(format, dateSeparator, UnixToDateTime(seconds));
}
