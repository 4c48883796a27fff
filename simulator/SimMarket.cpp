/*
 * Keeps one quote per product and moves them by a seeded random walk or by a price the caller
 * sets. Step and SetQuote both write through Settle, recompute crosses through Derive, and hand
 * the changed quotes to Notify. Quotes lie in the same order as the products, so one index serves
 * both. The step lock is taken first and held through notification, while the quote lock is
 * released before it, so subscribers can read quotes. Start runs Step from a timer on a separate
 * thread until Stop.
 */
#include "simulator/SimMarket.h"

#include "foundation/GbkText.h"
#include "simulator/SimThread.h"
#include "foundation/NumberUtils.h"
#include "foundation/DateTimeUtils.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {

// A walk never goes below this share of its start.
constexpr double kFloorShare = 0.5;

// Quote times are 32-bit: a clock at or before 1970 gives 0, and one past the range stays at the
// maximum instead of wrapping.
std::uint32_t WallClockNow() {
  const std::int64_t now = UnixNow();
  if (now <= 0) return 0;
  if (now > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(now);
}

// Fields not passed here keep SimProduct's defaults, such as a lot of 100000 and 10-pip least
// distances; callers override them afterwards.
SimProduct Pair(const char* symbol, const std::string& name, const char* base, const char* quote, int digit,
                double unit, int pips, double start, double stepPips, int itype, int seq) {
  SimProduct p;
  p.Symbol = symbol;
  p.DSymbol = symbol;
  p.Name = name;
  p.Currency = base;
  p.DesCurency = quote;
  p.Digit = digit;
  p.dUnit = unit;
  p.Pips = pips;
  p.StartBid = start;
  p.StepPips = stepPips;
  p.itype = itype;
  p.Seq = seq;
  return p;
}

}  // namespace

std::vector<SimProduct> SimMarket::DefaultProducts() {
  std::vector<SimProduct> v;
  v.push_back(Pair("EURUSD", "欧元美元"_gbk, "EUR", "USD", 4, 0.0001, 2, 1.0850, 0.8, kSimQuotedInUsd, 1));
  v.push_back(Pair("USDJPY", "美元日元"_gbk, "USD", "JPY", 2, 0.01, 2, 155.20, 1.0, kSimBaseIsUsd, 2));
  v.push_back(Pair("GBPUSD", "英镑美元"_gbk, "GBP", "USD", 4, 0.0001, 3, 1.2700, 1.0, kSimQuotedInUsd, 3));
  v.push_back(Pair("AUDUSD", "澳元美元"_gbk, "AUD", "USD", 4, 0.0001, 2, 0.6650, 0.6, kSimQuotedInUsd, 4));
  v.push_back(Pair("USDCHF", "美元瑞郎"_gbk, "USD", "CHF", 4, 0.0001, 3, 0.9050, 0.7, kSimBaseIsUsd, 5));
  // The step size is 0 because a cross does not walk. Its start agrees with its legs: 1.0850 *
  // 155.20 = 168.392, rounded to 168.39.
  SimProduct cross = Pair("EURJPY", "欧元日元"_gbk, "EUR", "JPY", 2, 0.01, 3, 168.39, 0, kSimCross, 6);
  cross.LegA = "EURUSD";
  cross.LegB = "USDJPY";
  cross.RefSymbol = "USDJPY";
  cross.CurrRefSymbol = "EURUSD";
  v.push_back(cross);
  SimProduct gold = Pair("XAUUSD", "伦敦金"_gbk, "XAU", "USD", 2, 0.01, 50, 2330.00, 15, kSimUsdContract, 7);
  gold.DAmount = 100;
  // With a pip of 0.01, 100 pips are 1.00 in price, twice gold's spread of 50 pips.
  gold.StopPips = gold.LimitPips = gold.HangPips = 100;
  v.push_back(gold);
  SimProduct index = Pair("US30", "道琼斯指数"_gbk, "US30", "USD", 0, 1, 3, 38500, 3, kSimUsdContract, 8);
  index.DAmount = 10;
  v.push_back(index);
  SimProduct usdx =
      Pair("USDX", "美元指数"_gbk, "USD", "USD", 2, 0.01, 0, 104.50, 1.5, kSimQuotedInUsd, kSimReferenceSeq);
  usdx.Tradable = false;
  v.push_back(usdx);
  SimProduct cny =
      Pair("USDCNY", "美元人民币"_gbk, "USD", "CNY", 4, 0.0001, 20, 7.2400, 1.0, kSimBaseIsUsd, kSimReferenceSeq + 1);
  cny.Tradable = false;
  v.push_back(cny);
  return v;
}

// The market's timer, on a thread of its own.
struct SimMarket::Ticker {
  SimThread Thread;
  QTimer* Timer = nullptr;  // lives on Thread, owned by the core
};

SimMarket::SimMarket(std::vector<SimProduct> products, std::uint64_t seed)
    : m_Products(std::move(products)), m_Rng(seed) {
  const std::uint32_t now = WallClockNow();
  m_Quotes.resize(m_Products.size());
  for (std::size_t i = 0; i < m_Products.size(); ++i) {
    m_Quotes[i].Symbol = m_Products[i].Symbol;
    // Crosses get their own StartBid here too, which stands if a leg is unknown.
    Settle(i, m_Products[i].StartBid, now);
    // Settle saw a rise from 0, so the session's range and direction are reset to a neutral
    // opening.
    m_Quotes[i].High = m_Quotes[i].Low = m_Quotes[i].Bid;
    m_Quotes[i].Direction = 0;
  }
  for (std::size_t i = 0; i < m_Products.size(); ++i)
    if (!m_Products[i].LegA.empty()) {
      // A second pass, since a leg may stand after its cross in the list.
      Derive(i, now);
      m_Quotes[i].High = m_Quotes[i].Low = m_Quotes[i].Bid;
      m_Quotes[i].Direction = 0;
    }
}

// The timer's callback uses this object, so the ticker is stopped before the members go.
SimMarket::~SimMarket() { Stop(); }

// Needs no lock: the product list is const after construction. The result is also the index into
// m_Quotes.
int SimMarket::IndexOf(std::string_view symbol) const {
  for (std::size_t i = 0; i < m_Products.size(); ++i)
    if (GbkSameText(m_Products[i].Symbol, symbol)) return static_cast<int>(i);
  return -1;
}

const SimProduct* SimMarket::FindProduct(std::string_view symbol) const {
  const int i = IndexOf(symbol);
  return i < 0 ? nullptr : &m_Products[static_cast<std::size_t>(i)];
}

bool SimMarket::Quote(std::string_view symbol, SimQuote& out) const {
  const int i = IndexOf(symbol);
  if (i < 0) return false;
  std::lock_guard lock(m_Mu);
  out = m_Quotes[static_cast<std::size_t>(i)];
  return true;
}

std::vector<SimQuote> SimMarket::Quotes() const {
  std::lock_guard lock(m_Mu);
  return m_Quotes;
}

std::uint64_t SimMarket::StepCount() const {
  std::lock_guard lock(m_Mu);
  return m_Steps;
}

// Sets the bid of product i (rounded to its digits, kept positive) with the
// ask at the spread, the session's high and low and the direction. m_Mu held.
void SimMarket::Settle(std::size_t index, double bid, std::uint32_t now) {
  const SimProduct& p = m_Products[index];
  SimQuote& q = m_Quotes[index];
  const double rounded = RoundToDecimals(bid, p.Digit);
  // Compares with the old bid, so it must precede the assignment below. It uses the rounded value:
  // a move too small to change the last digit counts as unchanged.
  q.Direction = static_cast<std::int8_t>(rounded > q.Bid ? 1 : (rounded < q.Bid ? -1 : 0));
  q.Bid = rounded;
  // EURUSD at 1.0850 with 2 pips of 0.0001 gives an ask of 1.0852.
  q.Ask = RoundToDecimals(rounded + p.Pips * p.dUnit, p.Digit);
  q.High = std::max(q.High, rounded);
  // A low of 0 means no price has been recorded yet; a plain minimum would stay at 0.
  q.Low = q.Low == 0 ? rounded : std::min(q.Low, rounded);
  q.Time = now;
}

// A cross from the bids of its legs. m_Mu held.
void SimMarket::Derive(std::size_t index, std::uint32_t now) {
  const SimProduct& p = m_Products[index];
  const int a = IndexOf(p.LegA);
  const int b = IndexOf(p.LegB);
  // With a leg missing the cross keeps the quote it has.
  if (a < 0 || b < 0) return;
  // Only the bid comes from the legs; Settle adds the cross's own spread. EURJPY at 168.39 with 3
  // pips of 0.01 asks 168.42.
  Settle(index, m_Quotes[static_cast<std::size_t>(a)].Bid * m_Quotes[static_cast<std::size_t>(b)].Bid, now);
}

std::vector<SimQuote> SimMarket::Step() {
  // Held until Notify returns, so batches reach subscribers one at a time and in the order they
  // were made.
  std::lock_guard stepLock(m_Step);
  std::vector<SimQuote> changed;
  {
    std::lock_guard lock(m_Mu);
    const std::uint32_t now = WallClockNow();
    std::normal_distribution<double> move(0.0, 1.0);
    std::vector<SimQuote> before = m_Quotes;
    for (std::size_t i = 0; i < m_Products.size(); ++i) {
      const SimProduct& p = m_Products[i];
      // Crosses draw no random number; they follow once all walking products have moved.
      if (!p.LegA.empty()) continue;
      const double bid = m_Quotes[i].Bid;
      // A random move scaled to the product's pips plus a pull towards the start. EURUSD at
      // 1.0950, 0.0100 above its start, is pulled down by 0.002 * 0.0100 = 0.00002, a fifth of a
      // pip.
      double next = bid + move(m_Rng) * p.StepPips * p.dUnit + kSimWalkReversion * (p.StartBid - bid);
      if (next < p.StartBid * kFloorShare) next = p.StartBid * kFloorShare;
      Settle(i, next, now);
    }
    for (std::size_t i = 0; i < m_Products.size(); ++i)
      if (!m_Products[i].LegA.empty()) Derive(i, now);
    ++m_Steps;
    // Settle renews the time of unmoved quotes as well, so only bid and ask decide what is
    // reported. The batch can be shorter than the product list, or empty.
    for (std::size_t i = 0; i < m_Products.size(); ++i)
      if (m_Quotes[i].Bid != before[i].Bid || m_Quotes[i].Ask != before[i].Ask) changed.push_back(m_Quotes[i]);
  }
  return Notify(std::move(changed));
}

// The price holds until the next step walks on from it; one set on a cross is replaced by its
// legs' product at the next derivation. Not counted in StepCount.
bool SimMarket::SetQuote(std::string_view symbol, double bid) {
  const int index = IndexOf(symbol);
  if (index < 0 || !std::isfinite(bid) || bid <= 0) return false;
  std::lock_guard stepLock(m_Step);
  std::vector<SimQuote> changed;
  {
    std::lock_guard lock(m_Mu);
    const std::uint32_t now = WallClockNow();
    const std::size_t i = static_cast<std::size_t>(index);
    Settle(i, bid, now);
    // Reported even when the bid equals the old one, so the call still reaches subscribers.
    changed.push_back(m_Quotes[i]);
    for (std::size_t k = 0; k < m_Products.size(); ++k)
      if (GbkSameText(m_Products[k].LegA, symbol) || GbkSameText(m_Products[k].LegB, symbol)) {
        // Setting USDJPY to 156.00 with EURUSD at 1.0850 moves EURJPY to 169.26 in the same batch.
        Derive(k, now);
        changed.push_back(m_Quotes[k]);
      }
  }
  Notify(std::move(changed));
  return true;
}

// Called with m_Step held and m_Mu free.
std::vector<SimQuote> SimMarket::Notify(std::vector<SimQuote> quotes) {
  if (quotes.empty()) return quotes;
  std::vector<std::pair<int, Subscriber>> subs;
  {
    std::lock_guard lock(m_SubMu);
    // Works on a copy, so callbacks run without m_SubMu and may subscribe or unsubscribe. One
    // added during a batch gets its first quotes with the next.
    subs = m_Subs;
  }
  for (const auto& [id, fn] : subs) {
    {
      // A subscriber that an earlier one removed is not called any more.
      std::lock_guard lock(m_SubMu);
      if (std::none_of(m_Subs.begin(), m_Subs.end(), [id = id](const auto& s) { return s.first == id; })) continue;
    }
    // An exception is logged and dropped here, so the remaining subscribers still get the batch.
    try {
      fn(quotes);
    } catch (const std::exception& e) {
      qWarning("dexaro-sim: market subscriber failed: %s", e.what());
    } catch (...) {
      qWarning("dexaro-sim: market subscriber failed");
    }
  }
  return quotes;
}

int SimMarket::Subscribe(Subscriber fn) {
  std::lock_guard lock(m_SubMu);
  const int id = m_NextSub++;
  m_Subs.emplace_back(id, std::move(fn));
  return id;
}

void SimMarket::Unsubscribe(int id) {
  // Waits for a step in progress on another thread.
  std::lock_guard stepLock(m_Step);
  // Taken after m_Step, the same order as in a step, so the two cannot deadlock.
  std::lock_guard lock(m_SubMu);
  std::erase_if(m_Subs, [id](const auto& s) { return s.first == id; });
}

void SimMarket::Start(int intervalMs) {
  // A QTimer with interval 0 fires whenever its event loop is idle, so the least is 1 ms.
  const int interval = std::max(1, intervalMs);
  std::lock_guard lock(m_TickerMu);
  if (m_Ticker) {
    QTimer* timer = m_Ticker->Timer;
    // A QTimer may only be started from the thread it lives on, hence the detour through Run.
    m_Ticker->Thread.Run([timer, interval] { timer->start(interval); });
    return;
  }
  auto t = std::make_unique<Ticker>();
  auto* core = new QObject;
  // The callback needs a plain pointer, because t itself is moved into m_Ticker below.
  Ticker* raw = t.get();
  t->Thread.Start(core, QStringLiteral("dexaro-sim-market"), [this, core, raw, interval] {
    raw->Timer = new QTimer(core);
    QObject::connect(raw->Timer, &QTimer::timeout, core, [this] { Step(); });
    raw->Timer->start(interval);
    return true;
  });
  m_Ticker = std::move(t);
}

void SimMarket::Stop() {
  std::unique_ptr<Ticker> t;
  {
    std::lock_guard lock(m_TickerMu);
    // Taken out under the lock but stopped after it, so a subscriber in a last step can still call
    // Running, which now returns false. A second Stop finds nothing and returns.
    t = std::move(m_Ticker);
  }
  if (!t) return;
  QTimer* timer = t->Timer;
  t->Thread.Stop([timer] {
    if (timer) timer->stop();
  });
}

bool SimMarket::Running() const {
  std::lock_guard lock(m_TickerMu);
  return m_Ticker != nullptr;
}
