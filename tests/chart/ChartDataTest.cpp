// Chart data: the history records to the byte, calendar arithmetic on bar
// times, the bucket rules of every period, taking history replies and
// building bars from live ticks.
#include "tests/support/ChartDataTestSupport.h"
#include "tests/support/HexBytes.h"
#include "simulator/SimTickCentre.h"
#include "chart/UChartData.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <random>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {


// Bar time of a wall-clock text "yyyy-MM-dd hh:mm:ss", read by Qt as UTC
// (independent of the code under test).
TBarTime At(const char* text) {
  QDateTime dt = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  dt.setTimeSpec(Qt::UTC);
  EXPECT_TRUE(dt.isValid()) << text;
  return static_cast<TBarTime>(dt.toSecsSinceEpoch());
}

std::string Text(TBarTime t) {
  return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
}

// The 148-byte echo of a request for a symbol and period.
std::string Echo(const char* symbol, std::int32_t period) {
  const THistoryRequest r = HistoryRequestFor(symbol, period);
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

struct Bar {
  TBarTime time;
  double open, low, high, close, extra;
};

// Bars as the simulator writes them, apart from the terminal's record type.
std::string BarBytes(const Bar& b) {
  return SimEncodeHistoryBar({b.time, b.open, b.low, b.high, b.close, b.extra}).toStdString();
}

TTickRecord Tick(const char* symbol, double bid, TBarTime time, double ask = 0) {
  TTickRecord t;
  SetTickSymbol(t, symbol);
  t.Bid = bid;
  t.Ask = ask != 0 ? ask : bid + 0.0002;
  t.Time = time;
  return t;
}

// A container asking for EURUSD history with the clock at 2024-03-15 12:00,
// counting its events.
class ChartData : public ::testing::Test {
 protected:
  void SetUp() override {
    Ask(kPeriodM15);
    m_C.Symbol = "EURUSD";
    m_C.DayBarOffset = kTradingDayStart;
    m_C.SetClock([] { return std::int64_t{At("2024-03-15 12:00:00")}; });
    QObject::connect(&m_C, &TChartDataContainer::OnLoaded, [this](TChartDataContainer* s) {
      EXPECT_EQ(s, &m_C);
      ++m_Loaded;
    });
    QObject::connect(&m_C, &TChartDataContainer::OnBarChanged,
                     [this](TChartDataContainer*, const TTickRecord& t, bool isNew, const TChartData& bar) {
                       m_Changes.push_back({t, isNew, bar});
                     });
  }

  void Ask(TChartPeriod period, const char* symbol = "EURUSD") {
    m_C.SetHistoryRequest(HistoryRequestFor(symbol, period));
  }

  void Reply(const std::string& echo, const std::vector<Bar>& bars, const std::string& tail = {}) {
    std::string data = echo;
    for (const Bar& b : bars) data += BarBytes(b);
    data += tail;
    m_C.HistoryReceived(&m_C.Connection(), "127.0.0.1", 1, data.data(), static_cast<int>(data.size()));
  }

  std::vector<TBarTime> Times() const {
    std::vector<TBarTime> t;
    for (const TChartData& b : m_C.Bars()) t.push_back(b.Time);
    return t;
  }

  struct Change {
    TTickRecord tick;
    bool isNew;
    TChartData bar;
  };
  TChartDataContainer m_C;
  int m_Loaded = 0;
  std::vector<Change> m_Changes;
};

}  // namespace

// ---------------------------------------------------------------------------
// Records

TEST(HistoryRecords, RequestAndBarMatchTheWireLayout) {
  THistoryRequest r;
  r.SetSymbol("EURUSD");
  r.Period = 15;
  r.Digits = 4;
  r.TimeZone = 8;
  // 68 zero bytes, "EURUSD" zero padded to 12, 15, 4, 8, then 56 zero bytes.
  const QByteArray expected = FromHex<QByteArray>(
      "0000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000"
      "00000000"
      "455552555344000000000000"
      "0f000000"
      "04000000"
      "08000000"
      "0000000000000000000000000000000000000000000000000000000000000000"
      "000000000000000000000000000000000000000000000000");
  ASSERT_EQ(expected.size(), 148);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&r), sizeof r), expected);

  // A 12-character symbol fills the field without a terminating zero; a
  // 13-character one is cut; a shorter symbol written over a longer one
  // leaves no byte of it behind; a negative time zone.
  r.SetSymbol("XAUUSD.MINI1");
  r.Period = 1440;
  r.Digits = 2;
  r.TimeZone = -5;
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&r) + 68, 24),
            FromHex<QByteArray>("5841555553442e4d494e4931a005000002000000fbffffff"));
  EXPECT_EQ(r.Symbol(), "XAUUSD.MINI1");
  r.SetSymbol("XAUUSD.MINI1X");
  EXPECT_EQ(r.Symbol(), "XAUUSD.MINI1");
  r.SetSymbol("GBPUSD");
  EXPECT_EQ(QByteArray(r.HistorySymbol, 12), FromHex<QByteArray>("474250555344000000000000"));

  // 2024-03-14 00:00, open 1.0851, low 1.0843, high 1.0866, close 1.0859,
  // fifth value 42.5 (Python: struct.pack('<Iddddd', ...)).
  const QByteArray bar = FromHex<QByteArray>(
      "003ef265cd3b4ed1915cf13f45d8f0f44a59f13f6d567daeb662f13f569fabadd85ff13f0000000000404540");
  ASSERT_EQ(bar.size(), 44);
  THistoryBar b;
  std::memcpy(&b, bar.constData(), sizeof b);
  // Packed fields are read by value.
  const TBarTime time = b.Time;
  EXPECT_EQ(time, At("2024-03-14 00:00:00"));
  EXPECT_EQ(std::vector<double>({b.Open, b.Low, b.High, b.Close, b.Extra}),
            std::vector<double>({1.0851, 1.0843, 1.0866, 1.0859, 42.5}));
}

// ---------------------------------------------------------------------------
// Calendar arithmetic

TEST(BarTimes, ConvertWithoutAnyTimeZone) {
  const TBarDateTime p = DecodeBarTime(At("2024-02-29 23:59:58"));
  EXPECT_EQ(std::vector<int>({p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second}),
            std::vector<int>({2024, 2, 29, 23, 59, 58}));
  TBarTime t = 0;
  ASSERT_TRUE(EncodeBarTime({2106, 2, 7, 6, 28, 15}, t));
  EXPECT_EQ(t, std::numeric_limits<TBarTime>::max());
  EXPECT_FALSE(EncodeBarTime({2106, 2, 7, 6, 28, 16}, t));
  EXPECT_FALSE(EncodeBarTime({1969, 12, 31, 23, 59, 59}, t));
  EXPECT_FALSE(EncodeBarTime({2023, 2, 29, 0, 0, 0}, t));

  // Date-time values: 25569 + seconds / 86400, back rounded to whole seconds.
  EXPECT_EQ(BarTimeToDateTime(0), 25569.0);
  EXPECT_EQ(BarTimeToDateTime(43200), 25569.5);
  EXPECT_EQ(DateTimeToBarTime(25569.5), 43200u);
  EXPECT_EQ(DateTimeToBarTime(25569.0 + 0.4 / 86400), 0u);
  EXPECT_EQ(DateTimeToBarTime(25569.0 + 1.6 / 86400), 2u);
  EXPECT_EQ(DateTimeToBarTime(BarTimeToDateTime(1710374399)), 1710374399u);
  EXPECT_EQ(DateTimeToBarTime(1.0), 0u);
  EXPECT_EQ(DateTimeToBarTime(std::nan("")), 0u);
  EXPECT_EQ(DateTimeToBarTime(1e12), std::numeric_limits<TBarTime>::max());

  // Five years back: 29 February becomes the 28th; before 1970 gives 0.
  EXPECT_EQ(Text(BarTimeYearsBack(At("2024-02-29 12:34:56"), 5)), "2019-02-28 12:34:56");
  EXPECT_EQ(Text(BarTimeYearsBack(At("2024-03-15 00:00:00"), 5)), "2019-03-15 00:00:00");
  EXPECT_EQ(BarTimeYearsBack(At("1974-06-01 00:00:00"), 5), 0u);
}

// The bucket rules of every period (the cases the terminal's charts rely on),
// run once in UTC and once under a zone with daylight saving: no bar moves.
TEST(BarTimes, BucketRulesOfEveryPeriod) {
  struct Case {
    TChartPeriod period;
    const char* bar;
    const char* tick;
    bool same;
    const char* start;  // BarStartTime of the tick
  };
  const Case cases[] = {
      {1, "2024-03-14 10:30:00", "2024-03-14 10:30:59", true, "2024-03-14 10:30:00"},
      {1, "2024-03-14 10:30:00", "2024-03-14 10:31:00", false, "2024-03-14 10:31:00"},
      {5, "2024-03-14 10:55:00", "2024-03-14 10:59:59", true, "2024-03-14 10:55:00"},
      {5, "2024-03-14 10:55:00", "2024-03-14 11:00:00", false, "2024-03-14 11:00:00"},
      {15, "2024-03-14 10:30:00", "2024-03-14 10:44:59", true, "2024-03-14 10:30:00"},
      {15, "2024-03-14 10:30:00", "2024-03-14 10:45:00", false, "2024-03-14 10:45:00"},
      {15, "2024-03-14 10:30:00", "2024-03-15 10:31:00", false, "2024-03-15 10:30:00"},  // next day
      {30, "2024-03-10 02:00:00", "2024-03-10 02:29:59", true, "2024-03-10 02:00:00"},   // a skipped local hour
      {60, "2024-03-14 13:00:00", "2024-03-14 13:59:59", true, "2024-03-14 13:00:00"},
      {60, "2024-03-14 13:00:00", "2024-03-14 14:00:00", false, "2024-03-14 14:00:00"},
      {240, "2024-03-14 12:00:00", "2024-03-14 13:59:00", true, "2024-03-14 12:00:00"},
      {240, "2024-03-14 12:00:00", "2024-03-14 16:00:00", false, "2024-03-14 16:00:00"},
      {240, "2024-03-14 20:00:00", "2024-03-15 00:00:00", false, "2024-03-15 00:00:00"},
      {1440, "2024-03-14 00:00:00", "2024-03-15 05:59:59", true, "2024-03-15 00:00:00"},
      {1440, "2024-03-14 00:00:00", "2024-03-15 06:00:00", false, "2024-03-15 00:00:00"},
      {1440, "2024-03-14 00:00:00", "2024-03-13 23:59:59", false, "2024-03-13 00:00:00"},
      {1440, "2024-10-27 00:00:00", "2024-10-27 23:00:00", true, "2024-10-27 00:00:00"},  // a 25-hour local day
      {10080, "2024-03-10 00:00:00", "2024-03-16 23:59:59", true, "2024-03-10 00:00:00"},   // Saturday
      {10080, "2024-03-10 00:00:00", "2024-03-17 00:00:00", false, "2024-03-17 00:00:00"},  // Sunday
      // Weeks before Sunday 2012-03-04 are whole weeks too (floor division):
      // Thursday 2012-03-01 lies in the week from 2012-02-26, not in the next.
      {10080, "2012-02-26 00:00:00", "2012-03-03 12:00:00", true, "2012-02-26 00:00:00"},
      {10080, "2012-03-01 00:00:00", "2012-03-05 00:00:00", false, "2012-03-04 00:00:00"},
      {10080, "1970-01-04 00:00:00", "1970-01-02 00:00:00", false, "1970-01-01 00:00:00"},
      {43200, "2024-03-01 00:00:00", "2024-03-31 23:59:59", true, "2024-03-01 00:00:00"},
      {43200, "2024-03-01 00:00:00", "2024-04-01 00:00:00", false, "2024-04-01 00:00:00"},
      {43200, "2023-04-01 00:00:00", "2024-04-15 00:00:00", false, "2024-04-01 00:00:00"},
      {120, "2024-03-14 10:00:00", "2024-03-14 10:00:00", false, "2024-03-14 10:00:00"},
      {120, "2024-03-14 10:00:00", "2024-03-14 10:17:23", false, "2024-03-14 10:17:23"},
      {0, "2024-03-14 10:00:00", "2024-03-14 10:00:01", false, "2024-03-14 10:00:01"},
  };
  const char* saved = std::getenv("TZ");
  const std::string savedTz = saved ? saved : "";
  for (const char* zone : {"UTC", "America/New_York"}) {
    setenv("TZ", zone, 1);
    tzset();
    for (const Case& c : cases) {
      const std::int64_t offset = 6 * 3600;
      EXPECT_EQ(IsSameBarOf(c.period, offset, At(c.bar), At(c.tick)), c.same)
          << zone << " period " << c.period << " bar " << c.bar << " tick " << c.tick;
      EXPECT_EQ(Text(BarStartTimeOf(c.period, At(c.tick))), c.start) << zone << " period " << c.period << " tick " << c.tick;
    }
  }
  if (saved) setenv("TZ", savedTz.c_str(), 1); else unsetenv("TZ");
  tzset();
}

// ---------------------------------------------------------------------------
// History replies

TEST_F(ChartData, ReplyGivesEveryCompleteBarAndIgnoresTheTrailingPart) {
  const std::vector<Bar> bars = {{At("2024-03-15 10:00:00"), 1.0851, 1.0843, 1.0866, 1.0859, 42.5},
                                 {At("2024-03-15 10:15:00"), 1.0859, 1.0850, 1.0861, 1.0855, 0},
                                 {At("2024-03-15 10:30:00"), 1.0855, 1.0855, 1.0870, 1.0868, -1}};
  Reply(Echo("EURUSD", 15), bars, std::string(10, '\x7f'));
  EXPECT_EQ(m_Loaded, 1);
  ASSERT_EQ(m_C.BarCount(), 3);
  const TChartData& b = *m_C.GetBar(0);
  EXPECT_EQ(std::vector<double>({b.Open, b.Low, b.High, b.Close, b.Extra, b.Bid, b.Ask}),
            std::vector<double>({1.0851, 1.0843, 1.0866, 1.0859, 42.5, 0, 0}));
  EXPECT_EQ(b.Time, At("2024-03-15 10:00:00"));
  EXPECT_EQ(m_C.LastBar(), m_C.GetBar(2));
  EXPECT_EQ(m_C.GetBar(2)->Extra, -1);
  EXPECT_EQ(m_C.GetBar(3), nullptr);
  EXPECT_EQ(m_C.GetBar(-1), nullptr);

  // Exactly the echo: the bars are cleared and the load is still reported.
  Reply(Echo("EURUSD", 15), {});
  EXPECT_EQ(m_Loaded, 2);
  EXPECT_EQ(m_C.BarCount(), 0);
  EXPECT_EQ(m_C.LastBar(), nullptr);
}

TEST_F(ChartData, RepliesThatDoNotMatchTheRequestAreIgnored) {
  const std::vector<Bar> one = {{At("2024-03-15 10:00:00"), 1.1, 1.0, 1.2, 1.15, 0}};
  Reply(Echo("EURUSD", 15), one);
  ASSERT_EQ(m_Loaded, 1);

  const std::string tooShort = Echo("EURUSD", 15).substr(0, 147);
  m_C.HistoryReceived(&m_C.Connection(), "", 0, tooShort.data(), static_cast<int>(tooShort.size()));
  m_C.HistoryReceived(&m_C.Connection(), "", 0, nullptr, 0);
  Reply(Echo("EURUSD", 30), {});   // another period
  Reply(Echo("GBPUSD", 15), {});   // another symbol
  Reply(Echo("EURUSDX", 15), {});  // a longer symbol
  Reply(Echo("EURUS", 15), {});    // a shorter one
  EXPECT_EQ(m_Loaded, 1);
  EXPECT_EQ(m_C.BarCount(), 1);

  Reply(Echo("eurUSD", 15), {});  // letter case ignored
  EXPECT_EQ(m_Loaded, 2);
  EXPECT_EQ(m_C.BarCount(), 0);

  // A 12-character history symbol is echoed without a terminating zero.
  Ask(kPeriodD1, "XAUUSD.MINI1");
  Reply(Echo("xauusd.mini1", 1440), one);
  EXPECT_EQ(m_Loaded, 3);
  EXPECT_EQ(m_C.BarCount(), 1);
}

TEST_F(ChartData, BadAndOldBarsAreDroppedAndTheRestSorted) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Clock 2024-03-15 12:00: five years back is 2019-03-15 12:00.
  const std::vector<Bar> bars = {
      {At("2024-03-15 10:30:00"), 1.3, 1.2, 1.4, 1.35, 0},
      {At("2019-03-15 12:00:00"), 1.1, 1.0, 1.2, 1.15, 0},  // exactly at the cut-off: kept
      {At("2019-03-15 11:59:59"), 1.1, 1.0, 1.2, 1.15, 0},  // older: dropped
      {At("2024-03-15 10:00:00"), 0, 1.0, 1.2, 1.15, 0},
      {At("2024-03-15 10:00:00"), 1.1, 0, 1.2, 1.15, 0},
      {At("2024-03-15 10:00:00"), 1.1, 1.0, 0, 1.15, 0},
      {At("2024-03-15 10:00:00"), 1.1, 1.0, 1.2, 0, 0},
      {At("2024-03-15 10:00:00"), nan, 1.0, 1.2, 1.15, 0},
      {At("2024-03-15 10:00:00"), 1.1, 1.0, inf, 1.15, 0},
      {At("2024-03-15 10:15:00"), 1.2, 1.1, 1.3, 1.25, 0},
      {At("2024-03-15 09:45:00"), 1.2, 1.1, 1.3, 1.25, 0},
  };
  Reply(Echo("EURUSD", 15), bars);
  EXPECT_EQ(m_Loaded, 1);
  EXPECT_EQ(Times(), std::vector<TBarTime>({At("2019-03-15 12:00:00"), At("2024-03-15 09:45:00"),
                                            At("2024-03-15 10:15:00"), At("2024-03-15 10:30:00")}));

  // The clock decides: a year later the 2019 bar is too old.
  m_C.SetClock([] { return std::int64_t{At("2025-03-15 12:00:00")}; });
  Reply(Echo("EURUSD", 15), bars);
  EXPECT_EQ(m_C.BarCount(), 3);
}

// ---------------------------------------------------------------------------
// Live ticks

TEST_F(ChartData, TicksBeforeTheHistoryOrOfOtherSymbolsAreIgnored) {
  m_C.ApplyTick(Tick("EURUSD", 1.1, At("2024-03-15 10:31:00")));
  EXPECT_TRUE(m_Changes.empty());
  EXPECT_EQ(m_C.BarCount(), 0);

  Reply(Echo("EURUSD", 15), {{At("2024-03-15 10:30:00"), 1.1, 1.0, 1.2, 1.15, 7}});
  m_C.ApplyTick(Tick("GBPUSD", 1.3, At("2024-03-15 10:31:00")));
  m_C.ApplyTick(Tick("EURUSD", std::numeric_limits<double>::quiet_NaN(), At("2024-03-15 10:31:00")));
  EXPECT_TRUE(m_Changes.empty());
  m_C.ApplyTick(Tick("eurusd", 1.16, At("2024-03-15 10:31:00")));
  ASSERT_EQ(m_Changes.size(), 1u);
  EXPECT_FALSE(m_Changes[0].isNew);
  EXPECT_EQ(m_Changes[0].bar.Close, 1.16);
  EXPECT_EQ(m_Changes[0].bar.Extra, 7);
  EXPECT_EQ(TickSymbol(m_Changes[0].tick), "eurusd");
}

TEST_F(ChartData, LiveTicksMoveTheLastBarByTheLowAndHighRules) {
  struct Step {
    double bid;
    double open, low, high, close;
  };
  // Bar 10:30 from history: open 1.10 low 1.05 high 1.20 close 1.15.
  const Step steps[] = {
      {1.05, 1.10, 1.05, 1.20, 1.05},  // equal to the low: low kept
      {1.04, 1.10, 1.04, 1.20, 1.04},  // below: lowered
      {1.20, 1.10, 1.04, 1.20, 1.20},  // equal to the high: kept
      {1.21, 1.10, 1.04, 1.21, 1.21},  // above: raised
      {1.12, 1.10, 1.04, 1.21, 1.12},
  };
  Reply(Echo("EURUSD", 15), {{At("2024-03-15 10:15:00"), 1, 1, 1, 1, 0}, {At("2024-03-15 10:30:00"), 1.10, 1.05, 1.20, 1.15, 0}});
  TBarTime t = At("2024-03-15 10:31:00");
  for (const Step& s : steps) {
    m_C.ApplyTick(Tick("EURUSD", s.bid, t++, s.bid + 0.0003));
    const TChartData& b = *m_C.LastBar();
    EXPECT_EQ(std::vector<double>({b.Open, b.Low, b.High, b.Close, b.Bid, b.Ask}),
              std::vector<double>({s.open, s.low, s.high, s.close, s.bid, s.bid + 0.0003}))
        << "bid " << s.bid;
    EXPECT_FALSE(m_Changes.back().isNew);
    EXPECT_EQ(m_Changes.back().bar.Close, s.bid);
  }
  EXPECT_EQ(m_C.BarCount(), 2);

  // 10:45 opens a new bar at the bucket's start.
  m_C.ApplyTick(Tick("EURUSD", 1.14, At("2024-03-15 10:47:12"), 1.1403));
  ASSERT_EQ(m_C.BarCount(), 3);
  const TChartData& n = *m_C.LastBar();
  EXPECT_TRUE(m_Changes.back().isNew);
  EXPECT_EQ(Text(n.Time), "2024-03-15 10:45:00");
  EXPECT_EQ(std::vector<double>({n.Open, n.Low, n.High, n.Close, n.Bid, n.Ask, n.Extra}),
            std::vector<double>({1.14, 1.14, 1.14, 1.14, 1.14, 1.1403, 0}));
  EXPECT_EQ(m_Changes.back().bar.Time, n.Time);

  // A bar whose low is 0 (opened by a tick without a price) takes the next
  // bid as its low.
  m_C.ApplyTick(Tick("EURUSD", 0, At("2024-03-15 11:00:00")));
  ASSERT_EQ(m_C.LastBar()->Low, 0);
  m_C.ApplyTick(Tick("EURUSD", 1.13, At("2024-03-15 11:01:00")));
  EXPECT_EQ(m_C.LastBar()->Low, 1.13);
  EXPECT_EQ(m_C.LastBar()->High, 1.13);
}

TEST_F(ChartData, ATickFromBeforeTheLastBarMovesItInsteadOfStartingAnEarlierBar) {
  Reply(Echo("EURUSD", 15), {{At("2024-03-15 10:30:00"), 1.10, 1.05, 1.20, 1.15, 0}});
  m_C.ApplyTick(Tick("EURUSD", 1.30, At("2024-03-15 10:10:00")));
  ASSERT_EQ(m_C.BarCount(), 1);
  EXPECT_FALSE(m_Changes.back().isNew);
  EXPECT_EQ(m_C.LastBar()->Time, At("2024-03-15 10:30:00"));
  EXPECT_EQ(m_C.LastBar()->High, 1.30);
  EXPECT_EQ(m_C.LastBar()->Close, 1.30);

  // Periods without a bucket rule: a tick at or after the last bar's time
  // appends a bar at its own time, an earlier one moves the last bar.
  Ask(120);
  Reply(Echo("EURUSD", 120), {{At("2024-03-15 10:00:00"), 1.10, 1.05, 1.20, 1.15, 0}});
  m_C.ApplyTick(Tick("EURUSD", 1.11, At("2024-03-15 10:00:00")));
  m_C.ApplyTick(Tick("EURUSD", 1.12, At("2024-03-15 10:07:31")));
  m_C.ApplyTick(Tick("EURUSD", 1.13, At("2024-03-15 10:05:00")));
  EXPECT_EQ(Times(), std::vector<TBarTime>({At("2024-03-15 10:00:00"), At("2024-03-15 10:00:00"),
                                            At("2024-03-15 10:07:31")}));
  EXPECT_EQ(m_C.LastBar()->Close, 1.13);
}

TEST_F(ChartData, AfterAPeriodChangeTheHeldBarsKeepTheirOwnPeriodUntilTheNewHistory) {
  Ask(kPeriodM1);
  Reply(Echo("EURUSD", 1), {{At("2024-03-15 10:30:00"), 1.10, 1.05, 1.20, 1.15, 0}});
  Ask(kPeriodH1);  // the new history has not come yet
  EXPECT_EQ(m_C.Period(), kPeriodH1);
  EXPECT_EQ(m_C.BarsPeriod(), kPeriodM1);
  m_C.ApplyTick(Tick("EURUSD", 1.16, At("2024-03-15 10:31:10")));
  ASSERT_EQ(m_C.BarCount(), 2);
  EXPECT_EQ(Text(m_C.LastBar()->Time), "2024-03-15 10:31:00");  // a one-minute bar, not an hour's

  Reply(Echo("EURUSD", 60), {{At("2024-03-15 10:00:00"), 1.10, 1.05, 1.20, 1.15, 0}});
  EXPECT_EQ(m_C.BarsPeriod(), kPeriodH1);
  m_C.ApplyTick(Tick("EURUSD", 1.17, At("2024-03-15 10:59:59")));
  EXPECT_EQ(m_C.BarCount(), 1);
  m_C.ApplyTick(Tick("EURUSD", 1.18, At("2024-03-15 11:00:00")));
  EXPECT_EQ(Times(), std::vector<TBarTime>({At("2024-03-15 10:00:00"), At("2024-03-15 11:00:00")}));
}

TEST_F(ChartData, DailyBarsTakeTicksUpToTheTradingDayStart) {
  Ask(kPeriodD1);
  Reply(Echo("EURUSD", 1440), {{At("2024-03-14 00:00:00"), 1.10, 1.05, 1.20, 1.15, 0}});
  m_C.ApplyTick(Tick("EURUSD", 1.16, At("2024-03-15 05:59:59")));
  EXPECT_EQ(m_C.BarCount(), 1);
  m_C.ApplyTick(Tick("EURUSD", 1.17, At("2024-03-15 06:00:00")));
  EXPECT_EQ(Times(), std::vector<TBarTime>({At("2024-03-14 00:00:00"), At("2024-03-15 00:00:00")}));

  // Without the offset the day ends at midnight.
  m_C.DayBarOffset = 0;
  m_C.ApplyTick(Tick("EURUSD", 1.18, At("2024-03-16 00:00:00")));
  EXPECT_EQ(m_C.BarCount(), 3);
}

// Bars and ticks with any values a server may send (noise in every field,
// times at the ends of their range, prices that are not numbers) in every
// period: no crash, no arithmetic overflow, and the container ends with its
// bars in time order and a live bar never dated before the one it follows.
TEST_F(ChartData, NoiseInRepliesAndTicksNeverBreaksTheBars) {
  std::mt19937 rng(20261217);
  const double odd[] = {
      0.0,   -1.0, 1e308, -1e308, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
      1.0850};
  const TBarTime oddTimes[] = {0, 1, 0x80000000u, std::numeric_limits<TBarTime>::max(), At("2024-03-15 10:00:00")};
  auto anyTime = [&] { return rng() % 3 ? static_cast<TBarTime>(rng()) : oddTimes[rng() % std::size(oddTimes)]; };
  auto anyPrice = [&] {
    return rng() % 2 ? odd[rng() % std::size(odd)] : static_cast<double>(rng() % 100000) / 10000.0;
  };
  for (const TChartPeriod period : kOfferedPeriods) {
    Ask(period);
    for (int round = 0; round < 20; ++round) {
      std::vector<Bar> bars(rng() % 30);
      for (Bar& b : bars) b = {anyTime(), anyPrice(), anyPrice(), anyPrice(), anyPrice(), anyPrice()};
      std::string tail(rng() % 50, '\0');
      for (char& c : tail) c = static_cast<char>(rng());
      Reply(Echo("EURUSD", period), bars, tail);
      for (int t = 0; t < 30; ++t) m_C.ApplyTick(Tick("EURUSD", anyPrice(), anyTime(), anyPrice()));
      const std::vector<TBarTime> times = Times();
      EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << "period " << period << " round " << round;
    }
  }
}

// Several windows follow the container's events: each while it lives, and
// one that unsubscribes inside an event is not called again.
TEST_F(ChartData, EveryFollowerIsCalledWhileItLives) {
  const std::vector<Bar> bars = {{At("2024-03-15 10:00:00"), 1.0851, 1.0843, 1.0866, 1.0859, 0}};
  struct Case {
    const char* Name;
    std::function<QMetaObject::Connection(QObject*, std::function<void()>)> Follow;
    std::function<void()> Fire;
  };
  const std::vector<Case> cases = {
      {"OnLoaded",
       [&](QObject* w, std::function<void()> f) {
         return QObject::connect(&m_C, &TChartDataContainer::OnLoaded, w,
                                 [f = std::move(f)](TChartDataContainer*) { f(); });
       },
       [&] { Reply(Echo("EURUSD", 15), bars); }},
      {"OnBarChanged",
       [&](QObject* w, std::function<void()> f) {
         return QObject::connect(
             &m_C, &TChartDataContainer::OnBarChanged, w,
             [f = std::move(f)](TChartDataContainer*, const TTickRecord&, bool, const TChartData&) { f(); });
       },
       [&] { m_C.ApplyTick(Tick("EURUSD", 1.0860, At("2024-03-15 10:05:00"))); }},
  };
  Reply(Echo("EURUSD", 15), bars);
  for (const Case& c : cases) {
    QObject first, second;
    auto closed = std::make_unique<QObject>();
    int firstCalls = 0, secondCalls = 0, closedCalls = 0;
    c.Follow(&first, [&] { ++firstCalls; });
    QMetaObject::Connection self;
    self = c.Follow(&second, [&] {
      ++secondCalls;
      QObject::disconnect(self);
    });
    c.Follow(closed.get(), [&] { ++closedCalls; });
    closed.reset();
    c.Fire();
    c.Fire();
    EXPECT_EQ(firstCalls, 2) << c.Name;
    EXPECT_EQ(secondCalls, 1) << c.Name;
    EXPECT_EQ(closedCalls, 0) << c.Name;
  }
}
