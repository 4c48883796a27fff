// The simulator's tick centre: bar bytes pinned by hand, every period the
// aggregate of the same minutes, the past joined to the market's price and
// followed by its quotes, crosses built from their legs.
#include "simulator/SimTickCentre.h"

#include "simulator/SimServer.h"
#include "foundation/NumberUtils.h"
#include "foundation/DateTimeUtils.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <vector>

namespace {

// 2024-03-14 10:37:20 wall-clock time (the local clock is pinned to UTC).
constexpr std::int64_t kStart = 1710412640;
std::atomic<std::int64_t> g_now{kStart};

// The start of a bucket by Qt's calendar, apart from the centre's arithmetic.
std::int64_t Bucket(std::int32_t period, std::int64_t t) {
  if (period <= 1440) return t - t % (std::int64_t{period} * 60);
  const QDate d = QDateTime::fromSecsSinceEpoch(t, Qt::UTC).date();
  const QDate first = period == 10080 ? d.addDays(-(d.dayOfWeek() % 7)) : QDate(d.year(), d.month(), 1);
  return first.startOfDay(Qt::UTC).toSecsSinceEpoch();
}

std::vector<SimHistoryBar> Aggregate(const std::vector<SimHistoryBar>& minutes, std::int32_t period) {
  std::vector<SimHistoryBar> out;
  for (const SimHistoryBar& m : minutes) {
    const auto start = static_cast<std::uint32_t>(Bucket(period, m.Time));
    if (out.empty() || out.back().Time != start) {
      out.push_back(m);
      out.back().Time = start;
      continue;
    }
    SimHistoryBar& b = out.back();
    b.High = std::max(b.High, m.High);
    b.Low = std::min(b.Low, m.Low);
    b.Close = m.Close;
    b.Extra += m.Extra;
  }
  return out;
}

bool SameBars(const std::vector<SimHistoryBar>& a, const std::vector<SimHistoryBar>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].Time != b[i].Time || a[i].Open != b[i].Open || a[i].High != b[i].High || a[i].Low != b[i].Low ||
        a[i].Close != b[i].Close || a[i].Extra != b[i].Extra)
      return false;
  return true;
}

class SimTickCentreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = kStart;
    SetClockForTests([] { return g_now.load() * 1000; });
    // The wall clock equals UTC whatever zone the machine is in.
    SetUtcOffsetProviderForTests([](std::int64_t) { return std::int64_t{0}; });
  }
  void TearDown() override {
    SetUtcOffsetProviderForTests({});
    SetClockForTests({});
  }

  static SimTickCentreOptions Options(int days, int maxBars) {
    SimTickCentreOptions o;
    o.HistoryDays = days;
    o.MaxBars = maxBars;
    return o;
  }

  SimServer m_Server;  // never started: History() needs no connection
};

}  // namespace

TEST(SimHistoryBars, AreTheFortyFourBytesOfTheProtocol) {
  // Python: struct.pack('<Iddddd', 1710374400, 1.0851, 1.0843, 1.0866, 1.0859, 42.5)
  EXPECT_EQ(SimEncodeHistoryBar({1710374400, 1.0851, 1.0843, 1.0866, 1.0859, 42.5}).toHex(),
            "003ef265cd3b4ed1915cf13f45d8f0f44a59f13f6d567daeb662f13f569fabadd85ff13f0000000000404540");
}

TEST_F(SimTickCentreTest, EveryPeriodIsMadeOfTheSameMinutesAndEndsAtTheMarketPrice) {
  SimMarket market;
  SimTickCentre centre(m_Server, market, 0, Options(40, 100000));
  SimQuote now;
  ASSERT_TRUE(market.Quote("EURUSD", now));

  const std::vector<SimHistoryBar> minutes = centre.History("eurusd", 1);
  // 39 whole days and the anchor day up to 10:37, the anchor minute included.
  ASSERT_EQ(minutes.size(), 39u * 1440 + 10 * 60 + 37 + 1);
  EXPECT_EQ(minutes.back().Time, kStart - kStart % 60);
  EXPECT_EQ(minutes.back().Close, now.Bid);
  EXPECT_EQ(centre.AnchorTime(), minutes.back().Time);
  for (std::size_t i = 0; i < minutes.size(); ++i) {
    const SimHistoryBar& m = minutes[i];
    ASSERT_TRUE(m.Low > 0 && m.Low <= std::min(m.Open, m.Close) && m.High >= std::max(m.Open, m.Close)) << i;
    // Minute after minute, each opening where the last one closed.
    if (i > 0) {
      ASSERT_EQ(m.Time, minutes[i - 1].Time + 60) << i;
      ASSERT_EQ(m.Open, minutes[i - 1].Close) << i;
    }
    // Near the walk's centre.
    ASSERT_LT(std::fabs(m.Close - 1.0850), 0.05) << i;
  }
  // The walk moves: not a flat line.
  const auto [lo, hi] = std::minmax_element(minutes.begin(), minutes.end(),
                                            [](const auto& a, const auto& b) { return a.Close < b.Close; });
  EXPECT_GT(hi->Close - lo->Close, 0.0005);

  for (std::int32_t period : {5, 15, 30, 60, 120, 240, 1440, 10080, 43200})
    EXPECT_TRUE(SameBars(centre.History("EURUSD", period), Aggregate(minutes, period))) << "period " << period;

  // A reply holds the newest MaxBars bars.
  SimTickCentre small(m_Server, market, 0, Options(40, 7));
  const std::vector<SimHistoryBar> h1 = small.History("EURUSD", 60);
  const std::vector<SimHistoryBar> all = Aggregate(minutes, 60);
  ASSERT_EQ(h1.size(), 7u);
  EXPECT_TRUE(SameBars(h1, std::vector<SimHistoryBar>(all.end() - 7, all.end())));

  // Unknown symbols and periods that are no divisor of a day, a week or a month.
  EXPECT_TRUE(centre.History("EURUSDX", 1).empty());
  for (std::int32_t period : {0, -1, 7, 2880, 10081}) EXPECT_TRUE(centre.History("EURUSD", period).empty()) << period;
}

TEST_F(SimTickCentreTest, TheSameSeedGivesTheSameHistoryAndCrossesFollowTheirLegs) {
  SimMarket market;
  SimTickCentre a(m_Server, market, 0, Options(10, 100000));
  SimTickCentre b(m_Server, market, 0, Options(10, 100000));
  SimTickCentreOptions other = Options(10, 100000);
  other.Seed = 7;
  SimTickCentre c(m_Server, market, 0, other);
  EXPECT_TRUE(SameBars(a.History("GBPUSD", 1440), b.History("GBPUSD", 1440)));
  EXPECT_FALSE(SameBars(a.History("GBPUSD", 1440), c.History("GBPUSD", 1440)));

  const auto eur = a.History("EURUSD", 1);
  const auto jpy = a.History("USDJPY", 1);
  const auto cross = a.History("EURJPY", 1);
  ASSERT_EQ(cross.size(), eur.size());
  ASSERT_EQ(cross.size(), jpy.size());
  for (std::size_t i = 0; i < cross.size(); ++i) {
    ASSERT_EQ(cross[i].Close, RoundToDecimals(eur[i].Close * jpy[i].Close, 2)) << i;
    ASSERT_TRUE(cross[i].Low <= std::min(cross[i].Open, cross[i].Close)) << i;
    ASSERT_TRUE(cross[i].High >= std::max(cross[i].Open, cross[i].Close)) << i;
  }
}

TEST_F(SimTickCentreTest, TheMarketsQuotesContinueTheHistory) {
  SimMarket market;
  SimTickCentre centre(m_Server, market, 0, Options(3, 100000));
  const std::uint32_t anchor = centre.AnchorTime();
  ASSERT_TRUE(market.SetQuote("EURUSD", 1.2000));
  ASSERT_TRUE(market.SetQuote("EURUSD", 1.0700));
  auto m1 = centre.History("EURUSD", 1);
  EXPECT_EQ(m1.back().Time, anchor);
  EXPECT_EQ(m1.back().High, 1.2000);
  EXPECT_EQ(m1.back().Low, 1.0700);
  EXPECT_EQ(m1.back().Close, 1.0700);

  g_now = kStart + 60;
  market.Step();  // every product moves: a new minute for each
  ASSERT_TRUE(market.SetQuote("EURUSD", 1.1990));
  m1 = centre.History("EURUSD", 1);
  ASSERT_EQ(m1.back().Time, anchor + 60);
  EXPECT_EQ(m1.back().Close, 1.1990);
  const auto d1 = centre.History("EURUSD", 1440);
  EXPECT_EQ(d1.back().Close, 1.1990);
  EXPECT_GE(d1.back().High, 1.2000);
  EXPECT_TRUE(SameBars(d1, Aggregate(m1, 1440)));

  // The cross moved with its leg.
  SimQuote cross;
  ASSERT_TRUE(market.Quote("EURJPY", cross));
  EXPECT_EQ(centre.History("EURJPY", 1).back().Close, cross.Bid);
}
