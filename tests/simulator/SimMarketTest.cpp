// The simulator's market: its products, the seeded walk, injected prices,
// subscribers and the timer.
#include "simulator/SimMarket.h"

#include "foundation/NumberUtils.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Waits on the calling thread (the market steps on its own) until Cond holds.
template <typename F>
bool WaitOn(F cond, int ms = 10000) {
  // The condition is tested before the clock, so one that already holds returns at once without
  // sleeping. After ms milliseconds the result is false, which lets the caller's ASSERT fail
  // instead of hanging the run.
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > ms) return false;
    QThread::msleep(2);
  }
  return true;
}

TEST(SimMarket, ProductsAreConsistentWithHowTheTerminalReadsThem) {
  SimMarket m;
  std::set<std::string> symbols;
  for (const SimProduct& p : m.Products()) {
    symbols.insert(p.Symbol);
    // Eight characters is the width of the symbol field in a tick, and the encoder cuts longer
    // names, so a longer symbol would reach the client truncated.
    EXPECT_LE(p.Symbol.size(), 8u) << p.Symbol;
    EXPECT_EQ(p.Digit, DecimalsForUnit(p.dUnit))
        << p.Symbol << ": the terminal derives the digits from the pip";
    EXPECT_GT(p.StartBid, 0) << p.Symbol;
    // Comparing the two booleans checks both directions: a product at or above the reference
    // sequence must not be tradable, and one below it must be.
    EXPECT_EQ(p.Seq >= kSimReferenceSeq, !p.Tradable)
        << p.Symbol << ": reference symbols sit on their own board";
    // A cross needs four other products to exist: its two legs, a reference that has USD on one
    // side, and a currency reference quoted in USD. The ASSERTs guard the dereferences that follow
    // them.
    if (p.itype == kSimCross) {
      EXPECT_NE(m.FindProduct(p.LegA), nullptr) << p.Symbol;
      EXPECT_NE(m.FindProduct(p.LegB), nullptr) << p.Symbol;
      const SimProduct* ref = m.FindProduct(p.RefSymbol);
      ASSERT_NE(ref, nullptr) << p.Symbol;
      EXPECT_TRUE(ref->itype == kSimQuotedInUsd || ref->itype == kSimBaseIsUsd) << p.Symbol;
      const SimProduct* cur = m.FindProduct(p.CurrRefSymbol);
      ASSERT_NE(cur, nullptr) << p.Symbol;
      EXPECT_EQ(cur->itype, kSimQuotedInUsd) << p.Symbol;
    }
  }
  for (const char* s : {"EURUSD", "USDJPY", "GBPUSD", "AUDUSD", "USDCHF", "XAUUSD", "US30", "USDX", "USDCNY"})
    EXPECT_EQ(symbols.count(s), 1u) << s;
  EXPECT_EQ(m.FindProduct("xauusd"), m.FindProduct("XAUUSD"));
  EXPECT_EQ(m.FindProduct("NOPE"), nullptr);
}

// Markets a and b share the default seed and must agree bid for bid after 50 steps, while c
// differs only in its seed. Quotes are compared by index, which relies on all three listing the
// same products in the same order.
TEST(SimMarket, TheSeedDecidesTheWalk) {
  SimMarket a, b, c(SimMarket::DefaultProducts(), kSimMarketDefaultSeed + 1);
  for (int i = 0; i < 50; ++i) {
    a.Step();
    b.Step();
    c.Step();
  }
  bool differs = false;
  const auto qa = a.Quotes(), qb = b.Quotes(), qc = c.Quotes();
  for (std::size_t i = 0; i < qa.size(); ++i) {
    EXPECT_EQ(qa[i].Bid, qb[i].Bid) << qa[i].Symbol;
    // One differing symbol is enough, because rounded bids from two seeds may still coincide on
    // some of them.
    differs = differs || qa[i].Bid != qc[i].Bid;
  }
  EXPECT_TRUE(differs);
  EXPECT_EQ(a.StepCount(), 50u);
}

TEST(SimMarket, QuotesStayRealisticOverALongRun) {
  SimMarket m;
  std::vector<SimQuote> previous = m.Quotes();
  for (int step = 0; step < 3000; ++step) {
    const std::vector<SimQuote> moved = m.Step();
    for (const SimQuote& q : moved) {
      const SimProduct& p = *m.FindProduct(q.Symbol);
      ASSERT_TRUE(std::isfinite(q.Bid) && q.Bid > 0) << q.Symbol;
      ASSERT_EQ(q.Bid, RoundToDecimals(q.Bid, p.Digit)) << q.Symbol;
      // The subtraction of two doubles is rarely exact, so a tenth of the price unit is allowed; a
      // spread wrong by one whole unit still fails.
      ASSERT_NEAR(q.Ask - q.Bid, p.Pips * p.dUnit, p.dUnit / 10) << q.Symbol;
      ASSERT_LE(q.Low, q.Bid) << q.Symbol;
      ASSERT_GE(q.High, q.Bid) << q.Symbol;
      ASSERT_LT(std::fabs(q.Bid / p.StartBid - 1), 0.2) << q.Symbol << " wandered off";
      // The pointer difference turns the found product into its index. This needs FindProduct to
      // point into the vector that Products returns, and Quotes to keep the same order.
      const SimQuote& before = previous[static_cast<std::size_t>(&p - m.Products().data())];
      ASSERT_EQ(q.Direction, q.Bid > before.Bid ? 1 : (q.Bid < before.Bid ? -1 : 0)) << q.Symbol;
    }
    previous = m.Quotes();
  }
  // A cross is the product of its legs.
  SimQuote cross, a, b;
  ASSERT_TRUE(m.Quote("EURJPY", cross));
  ASSERT_TRUE(m.Quote("EURUSD", a));
  ASSERT_TRUE(m.Quote("USDJPY", b));
  // The cross is built from the legs' rounded bids and then rounded itself: legs of 1.2 and 150.12
  // give 180.144, so 180.14.
  EXPECT_DOUBLE_EQ(cross.Bid, RoundToDecimals(a.Bid * b.Bid, 2));
}

TEST(SimMarket, SetQuoteMovesTheSymbolAndItsCrosses) {
  SimMarket m;
  std::vector<std::vector<SimQuote>> got;
  m.Subscribe([&](const std::vector<SimQuote>& q) { got.push_back(q); });
  // The lower-case name finds the product, and 150.123 is rounded to the symbol's two digits
  // before anything is derived from it. The bid becomes 150.12 and the ask 150.14.
  ASSERT_TRUE(m.SetQuote("usdjpy", 150.123));
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].size(), 2u);
  EXPECT_EQ(got[0][0].Symbol, "USDJPY");
  EXPECT_DOUBLE_EQ(got[0][0].Bid, 150.12);
  EXPECT_DOUBLE_EQ(got[0][0].Ask, 150.14);
  EXPECT_EQ(got[0][0].Direction, -1);
  EXPECT_EQ(got[0][1].Symbol, "EURJPY");
  SimQuote eur;
  ASSERT_TRUE(m.Quote("EURUSD", eur));
  // The cross arrives in the same batch, after its leg, and is computed from the stored 150.12
  // rather than the 150.123 passed in.
  EXPECT_DOUBLE_EQ(got[0][1].Bid, RoundToDecimals(eur.Bid * 150.12, 2));
  SimQuote now;
  ASSERT_TRUE(m.Quote("USDJPY", now));
  EXPECT_DOUBLE_EQ(now.Bid, 150.12);
  EXPECT_DOUBLE_EQ(now.Low, 150.12);

  // NaN has its own case because each ordered comparison with it is false, so a check such as "bid
  // <= 0" alone would let it through.
  for (double bad :
       {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    EXPECT_FALSE(m.SetQuote("USDJPY", bad)) << bad;
  EXPECT_FALSE(m.SetQuote("NOPE", 1.0));
  EXPECT_EQ(got.size(), 1u) << "a refused price notifies nobody";
}

TEST(SimMarket, SubscribersMayUnsubscribeDuringAStep) {
  SimMarket m;
  std::vector<std::string> calls;
  int second = 0;
  // The callback captures both ids by reference, as neither is known yet when the lambda is
  // created. They are set by the time Step first calls it.
  int first = m.Subscribe([&](const std::vector<SimQuote>&) {
    calls.push_back("first");
    m.Unsubscribe(second);
    m.Unsubscribe(first);
  });
  second = m.Subscribe([&](const std::vector<SimQuote>&) { calls.push_back("second"); });
  m.Subscribe([&](const std::vector<SimQuote>&) { throw std::runtime_error("broken subscriber"); });
  m.Subscribe([&](const std::vector<SimQuote>&) { calls.push_back("last"); });
  m.Step();
  m.Step();
  // In the first step "first" removes "second" before its turn, and the exception from the third
  // subscriber does not keep "last" from running. The second step reaches "last" again, while
  // "first" has removed itself.
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "last", "last"}));
}

TEST(SimMarket, TimerStepsOnItsOwnThreadUntilStopped) {
  SimMarket m;
  // Atomic because the callback runs on the market's thread while the test reads the count from
  // its own.
  std::atomic<int> batches{0};
  m.Subscribe([&](const std::vector<SimQuote>&) { ++batches; });
  m.Start(5);
  EXPECT_TRUE(m.Running());
  ASSERT_TRUE(WaitOn([&] { return m.StepCount() >= 5; }));
  m.Start(1);  // a new rate
  const std::uint64_t at = m.StepCount();
  ASSERT_TRUE(WaitOn([&] { return m.StepCount() >= at + 5; }));
  m.Stop();
  EXPECT_FALSE(m.Running());
  const std::uint64_t stopped = m.StepCount();
  // Thirty milliseconds would hold many steps at the 1 ms rate, so an unchanged count shows that
  // the timer has really ended.
  QThread::msleep(30);
  EXPECT_EQ(m.StepCount(), stopped);
  EXPECT_GT(batches.load(), 0);
}

}  // namespace
