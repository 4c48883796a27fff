/*
 * Checks zone offsets, the wall clock and date texts against fixed instants, so results do not
 * depend on the machine's own zone or time. Scope objects set the zone, clock and format settings
 * before the helpers are called. The zone checks use one instant in March and one in July, which
 * puts either hemisphere in daylight saving once. Dates are doubles: whole days from 1899-12-30
 * plus a fraction for the time of day.
 */
#include "foundation/DateTimeUtils.h"

#include "tests/support/FoundationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// 2024-03-05 14:07:09.250 UTC (winter in the north, summer in the south).
constexpr std::int64_t kMarchMs = 1709647629250;
// 2024-07-15 12:00:00 UTC (summer in the north, winter in the south).
constexpr std::int64_t kJulyMs = 1721044800000;

// Adds the day number and the day fraction. A date that cannot be encoded marks the calling test
// as failed but does not stop it.
TDateTime Date(int y, int m, int d, int hh = 0, int nn = 0, int ss = 0, int ms = 0) {
  TDateTime date = 0;
  TDateTime time = 0;
  EXPECT_TRUE(EncodeDate(y, m, d, date));
  EXPECT_TRUE(EncodeTime(hh, nn, ss, ms, time));
  return date + time;
}

TEST(TimeZone, StandardHoursIgnoreDaylightSaving) {
  // POSIX zone rules, so no time-zone database is needed.
  struct Case {
    // POSIX writes the offset with the opposite sign, so "CST-8" lies 8 hours east of UTC.
    const char* tz;
    // Whole standard hours, positive to the east and cut toward zero: 5:30 gives 5 and -3:30 gives
    // -3.
    int hours;
    // Unlike hours, this includes daylight saving: -3:30 plus one hour is -2:30, or -9000 seconds.
    std::int64_t julyOffset;  // seconds east of UTC at kJulyMs
  };
  const Case cases[] = {
      {"UTC0", 0, 0},
      {"CST-8", 8, 8 * 3600},
      {"IST-5:30", 5, 19800},
      {"NST3:30NDT,M3.2.0,M11.1.0", -3, -2 * 3600 - 1800},
      {"EST5EDT,M3.2.0,M11.1.0", -5, -4 * 3600},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", 10, 10 * 3600},
      {"NZST-12NZDT,M9.5.0,M4.1.0/3", 12, 12 * 3600},
  };
  for (const Case& c : cases) {
    ScopedTimeZone tz(c.tz);
    // Both instants must give the same hours; for EST5EDT that is -5 even in July, when the real
    // offset is -4.
    for (std::int64_t now : {kMarchMs, kJulyMs}) {
      ScopedClock clock(now);
      EXPECT_EQ(LocalTimeZoneHours(), c.hours) << c.tz << " at " << now;
    }
    EXPECT_EQ(LocalUtcOffsetSeconds(kJulyMs / 1000), c.julyOffset) << c.tz;
  }
}

TEST(TimeZone, NowIsLocalWallClockWithoutConversion) {
  ScopedTimeZone tz("CST-8");
  ScopedClock clock(kMarchMs);
  EXPECT_EQ(UnixNow(), kMarchMs / 1000 + 8 * 3600);  // .250 rounds down
  // 14:07 UTC plus 8 hours is 22:07, and the milliseconds that UnixNow rounds away are kept here.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", NowDateTime()), "2024-03-05 22:07:09.250");
  SetClockForTests([] { return kMarchMs + 500; });  // .750 rounds up
  EXPECT_EQ(UnixNow(), kMarchMs / 1000 + 8 * 3600 + 1);
}

TEST(TimeZone, InjectedOffsetProvider) {
  SetUtcOffsetProviderForTests([](std::int64_t) { return std::int64_t{-9000}; });
  ScopedClock clock(kMarchMs);
  EXPECT_EQ(LocalTimeZoneHours(), -2);  // -2:30 truncated toward zero
  EXPECT_EQ(UnixNow(), kMarchMs / 1000 - 9000);
  // No scope object holds the injected provider, so it is cleared by hand before other tests run.
  SetUtcOffsetProviderForTests({});
}

TEST(TimeZone, ShiftTimeZoneMovesByWholeHours) {
  const TDateTime t = Date(2024, 3, 5, 14, 0, 0);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", ShiftTimeZone(8, 0, t)), "2024-03-05 06:00");
  // The arguments are the source zone, then the target: from -5 to 8 adds 13 hours, so 14:00
  // becomes 03:00 the next day.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", ShiftTimeZone(-5, 8, t)), "2024-03-06 03:00");
}

TEST(DateTimeFormat, FormatLettersTheSystemUses) {
  ScopedFormatSettings fs;
  const TDateTime t = Date(2024, 3, 5, 14, 7, 9, 25);
  struct Case {
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {"yyyy.mm.dd hh:nn", "2024.03.05 14:07"},
      {"YYYYMMDD", "20240305"},
      {"hhnn", "1407"},
      {"HH:NN:SS", "14:07:09"},
      {"hh:mm", "14:07"},  // m right after an hour is minutes
      {"yy/m/d", "24-3-5"},
      {"h:mm am/pm", "2:07 pm"},
      {"hh AMPM", "02 PM"},
      {"dddd d mmmm, ddd mmm", "Tuesday 5 March, Tue Mar"},
      {"'at' hh\"h\"", "at 14h"},
      {"s.z zzz", "9.25 025"},
      {"c", "2024-03-05 14:07:09"},
      {"ddddd t", "2024-03-05 14:07"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, t), c.expected) << c.format;
  // At exactly midnight "c" leaves the time out.
  EXPECT_EQ(FormatDateTime("c", Date(2024, 3, 5)), "2024-03-05");
  EXPECT_EQ(DateTimeToStr(Date(1999, 12, 31, 23, 59, 59)), "1999-12-31 23:59:59");
}

TEST(DateTimeFormat, FormatTimeTextRules) {
  ScopedFormatSettings fs;
  const TDateTime t = Date(2024, 3, 5, 14, 7, 9);
  EXPECT_EQ(FormatTimeText("yyyy/mm/dd hh:nn", ".", t), "2024.03.05 14:07");
  EXPECT_EQ(FormatTimeText("yyyy/mm/dd hh:nn", "", t), "2024-03-05 14:07");  // the settings' separator
  EXPECT_EQ(FormatTimeText("yyyy.mm.dd hh:nn", ".", 0), "");
  EXPECT_EQ(FormatTimeText("yyyy.mm.dd hh:nn", ".", 0.5), "12:00:00");
  // When the day part is zero or negative only the time is shown, taken from the size of the
  // fraction: 0.25 * 24 is 6 o'clock, and -1.75 gives 18.
  EXPECT_EQ(FormatTimeText("yyyy.mm.dd hh:nn", ".", -0.25), "06:00:00");
  EXPECT_EQ(FormatTimeText("yyyy.mm.dd hh:nn", ".", -1.75), "18:00:00");
  EXPECT_EQ(FormatTimeTextShort("yyyy.mm.dd hh:nn", ".", 0.5), "12:00");
  EXPECT_EQ(FormatTimeTextShort("yyyy.mm.dd hh:nn", ".", t), "2024.03.05 14:07");
  EXPECT_EQ(FormatUnixTimeText(1709647629, "yyyy.mm.dd hh:nn", "."), "2024.03.05 14:07");
  // Unix time 0 is a real date far from day zero, so it is not treated as the empty value 0 above.
  EXPECT_EQ(FormatUnixTimeText(0, "yyyy.mm.dd hh:nn", "."), "1970.01.01 00:00");
  // Values the calendar cannot hold give no text instead of failing.
  EXPECT_EQ(FormatTimeText("yyyy", ".", 1e12), "");
  EXPECT_EQ(FormatTimeText("yyyy", ".", std::nan("")), "");
}

TEST(DateTimeFormat, CalendarConversions) {
  TDateTime d = 0;
  EXPECT_FALSE(EncodeDate(2023, 2, 29, d));
  EXPECT_TRUE(EncodeDate(2024, 2, 29, d));
  EXPECT_TRUE(EncodeDate(1899, 12, 30, d));
  EXPECT_EQ(d, 0);
  EXPECT_TRUE(EncodeDate(1970, 1, 1, d));
  EXPECT_EQ(d, kUnixDateDelta);
  EXPECT_FALSE(EncodeTime(24, 0, 0, 0, d));

  TDateTimeParts p;
  ASSERT_TRUE(DecodeDateTime(Date(2000, 2, 29, 23, 59, 59, 999), p));
  // Packing the fields into one decimal number checks all three at once: 2000 * 10000 + 2 * 100 +
  // 29.
  EXPECT_EQ(p.Year * 10000 + p.Month * 100 + p.Day, 20000229);
  EXPECT_EQ(p.Hour * 10000 + p.Minute * 100 + p.Second, 235959);
  EXPECT_EQ(p.MSec, 999);
  // Days count from Sunday as 1 to Saturday as 7.
  EXPECT_EQ(p.DayOfWeek, 3);  // Tuesday
  ASSERT_TRUE(DecodeDateTime(0, p));
  EXPECT_EQ(p.DayOfWeek, 7);  // 1899-12-30 was a Saturday
  // A time that rounds up to midnight moves to the next day.
  ASSERT_TRUE(DecodeDateTime(Date(2024, 3, 5) + 0.9999999999, p));
  // The time is under 0.01 ms before midnight, so it rounds to day 6, hour 0, which packs to 600.
  EXPECT_EQ(p.Day * 100 + p.Hour, 600);
  EXPECT_FALSE(DecodeDateTime(Date(9999, 12, 31) + 1, p));

  // Most seconds are not exact binary fractions of a day, so the way back has to round; cutting
  // off could lose a second. -86399 covers times before 1970.
  for (std::int64_t s : {std::int64_t{0}, std::int64_t{1709647629}, std::int64_t{-86399}, std::int64_t{4102444800}})
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(s)), s);
  EXPECT_EQ(DateTimeToUnix(std::nan("")), 0);
}

}  // namespace
