/*
 * Answers history requests with price bars made of generated past minutes and live quotes. The
 * constructor fixes an anchor minute and a price per product; from there LegChunk draws a random
 * walk backwards one day at a time, while OnQuotes collects the minutes from the anchor onwards.
 * History joins both, newest first, into bars of the wanted period, and Reply turns them into
 * bytes with the distortions the request's script asks for. Separate mutexes guard the live
 * minutes, the generated chunks, and the scripts with the request records.
 */
#include "simulator/SimTickCentre.h"

#include "foundation/GbkText.h"
#include "simulator/SimFraming.h"
#include "simulator/SimServer.h"
#include "foundation/DateTimeUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

constexpr std::int64_t kMinutesPerDay = 1440;
constexpr std::int64_t kSecondsPerMinute = 60;
// Whole days (since 1899-12-30) of 1970-01-01, and of Sunday 2012-03-04 from
// which weeks are counted.
constexpr std::int64_t kUnixDays = 25569;
constexpr std::int64_t kWeekOrigin = 40972;
constexpr std::int32_t kWeekPeriod = 10080;
constexpr std::int32_t kMonthPeriod = 43200;
// Old bars of a script lie this many days back and further.
constexpr std::int64_t kOldBarDays = 6 * 366;

// Rounds towards minus infinity, where C++ division rounds towards zero: FloorDiv(-1, 60) has q =
// 0 and a remainder of -1, the signs differ, and the result is -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Mixes a number so that neighbouring inputs, such as two days in a row, give unrelated seeds; the
// arithmetic is unsigned, so overflow simply wraps.
std::uint64_t SplitMix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// Hashes the upper-cased name, so the case a symbol is written in does not change its generated
// history.
std::uint64_t SymbolHash(std::string_view symbol) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : GbkUpperCase(symbol)) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return h;
}

double Uniform(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

// The start (seconds) of the bucket of a period that holds the moment T;
// nothing for a period the centre does not aggregate.
std::optional<std::int64_t> BucketStart(std::int32_t period, std::int64_t t) {
  // Periods of a day or less must divide a day evenly, so that buckets restart at midnight: 5
  // minutes gives a span of 300 and puts t = 1000 at 900, while 7 is refused because 1440 % 7 is
  // 5.
  if (period > 0 && period <= kMinutesPerDay && kMinutesPerDay % period == 0) {
    const std::int64_t span = std::int64_t{period} * kSecondsPerMinute;
    return FloorDiv(t, span) * span;
  }
  const std::int64_t day = FloorDiv(t, 86400);
  if (period == kWeekPeriod) {
    // Day 40975 lies 3 days after the origin, so week is 0 and the bucket starts at 40972; day
    // 40971 gives -1 / 7, floored to -1, and starts at 40965.
    const std::int64_t week = FloorDiv(day + kUnixDays - kWeekOrigin, 7);
    return (kWeekOrigin + week * 7 - kUnixDays) * 86400;
  }
  if (period == kMonthPeriod) {
    TDateTimeParts parts;
    TDateTime first = 0;
    if (!DecodeDateTime(static_cast<double>(day + kUnixDays), parts) || !EncodeDate(parts.Year, parts.Month, 1, first))
      return std::nullopt;
    return (static_cast<std::int64_t>(first) - kUnixDays) * 86400;
  }
  return std::nullopt;
}

}  // namespace

QByteArray SimEncodeHistoryBar(const SimHistoryBar& bar) {
  QByteArray out;
  out.reserve(kSimHistoryBarSize);
  SimPutLE(out, bar.Time);
  SimPutLE(out, bar.Open);
  SimPutLE(out, bar.Low);
  SimPutLE(out, bar.High);
  SimPutLE(out, bar.Close);
  SimPutLE(out, bar.Extra);
  return out;
}

// One minute (or, for the live part, the quotes of one minute).
struct SimTickCentre::Minute {
  std::int64_t Time = 0;  // seconds, the minute's start
  double Open = 0, High = 0, Low = 0, Close = 0;
  double Steps = 0;
};

// One chunk of generated history summed up.
struct SimTickCentre::Day {
  // Stays true for a chunk without minutes, such as chunk 0 when the anchor is exactly midnight,
  // or a cross whose legs were not found; History skips it.
  bool Empty = true;
  std::int64_t Time = 0;
  double Open = 0, High = 0, Low = 0, Close = 0;
  double Steps = 0;
};

// The generated history of one product. Chunk K is the day K days before the
// anchor's day (chunk 0: that day's minutes before the anchor).
struct SimTickCentre::Symbol {
  SimProduct Product;
  int LegA = -1, LegB = -1;  // a cross: indexes of its legs
  double AnchorBid = 0;
  // The walk per minute: x(m-1) = Mean + Phi * (x(m) - Mean) + Sd * N(0, 1).
  double Mean = 0, Phi = 0, Sd = 0, Wick = 0, MinPrice = 0, StepsPerMinute = 1;
  std::uint64_t Seed = 0;
  // EndClose[K]: the close of chunk K's last minute; Days[K]: its summary.
  std::vector<double> EndClose;
  // For a walked product EndClose is one longer than Days, as each recorded chunk also supplies
  // the end close of the next older one. A cross fills Days only.
  std::vector<Day> Days;

  // RoundToDecimals with its power of ten worked out once (nearbyint rounds
  // halves to even, as RoundHalfEven does).
  double Unit = 1;
  double Round(double x) const { return std::nearbyint(x / Unit) * Unit; }
};

SimTickCentre::SimTickCentre(SimServer& server, SimMarket& market, int endpoint, SimTickCentreOptions options)
    : m_Server(server),
      m_Market(market),
      m_Endpoint(endpoint),
      m_Options(options),
      m_AnchorMinute(FloorDiv(UnixNow(), kSecondsPerMinute)) {
  const std::vector<SimProduct>& products = m_Market.Products();
  const double interval = std::max(1, m_Options.MarketIntervalMs);
  // At least one step a minute: an interval of 500 ms gives 120 steps, one of 120000 ms would give
  // 0.5 and is raised to 1.
  const double steps = std::max(1.0, 60000.0 / interval);
  const double keep = 1.0 - kSimWalkReversion;
  for (const SimProduct& p : products) {
    auto s = std::make_unique<Symbol>();
    s->Product = p;
    SimQuote q;
    s->AnchorBid = m_Market.Quote(p.Symbol, q) ? q.Bid : p.StartBid;
    s->Mean = p.StartBid;
    s->StepsPerMinute = steps;
    // The walk of one step is x' = x + s N + k (mean - x); over n steps the
    // pull compounds to (1 - k)^n and the variance to s^2 (1 - phi^2) / (1 - (1 - k)^2).
    const double step = p.StepPips * p.dUnit;
    s->Phi = std::pow(keep, steps);
    // With one step a minute the fraction is 1 and Sd equals step, the spread of a single market
    // step.
    s->Sd = step * std::sqrt((1.0 - s->Phi * s->Phi) / (1.0 - keep * keep));
    s->Wick = s->Sd / 2;
    s->Unit = std::pow(10.0, -p.Digit);
    s->MinPrice = p.dUnit > 0 ? p.dUnit : s->Unit;
    s->Seed = SplitMix(m_Options.Seed ^ SymbolHash(p.Symbol));
    // Chunk 0 ends where the live part begins, so the generated close meets the anchor bid.
    s->EndClose.push_back(s->AnchorBid);
    m_Symbols.push_back(std::move(s));
  }
  // A cross is built on two walks; a leg that is itself a cross is not
  // followed (the cross then has no generated history).
  const auto walkIndex = [&](const std::string& symbol) {
    for (std::size_t i = 0; i < products.size(); ++i)
      if (GbkSameText(products[i].Symbol, symbol) && products[i].LegA.empty()) return static_cast<int>(i);
    return -1;
  };
  for (auto& s : m_Symbols) {
    if (s->Product.LegA.empty()) continue;
    s->LegA = walkIndex(s->Product.LegA);
    s->LegB = walkIndex(s->Product.LegB);
  }
  m_Live.resize(products.size());
  for (std::size_t i = 0; i < products.size(); ++i) {
    const double bid = m_Symbols[i]->AnchorBid;
    // Every list starts with the anchor minute, because OnQuotes takes minutes.back() without
    // checking for an empty list; the subscription below therefore has to come last.
    m_Live[i].push_back(Minute{m_AnchorMinute * kSecondsPerMinute, bid, bid, bid, bid, 1});
  }
  m_Subscription = m_Market.Subscribe([this](const std::vector<SimQuote>& quotes) { OnQuotes(quotes); });
}

SimTickCentre::~SimTickCentre() { m_Market.Unsubscribe(m_Subscription); }

void SimTickCentre::OnQuotes(const std::vector<SimQuote>& quotes) {
  std::lock_guard lock(m_LiveMu);
  for (const SimQuote& q : quotes) {
    const SimProduct* p = m_Market.FindProduct(q.Symbol);
    if (!p || !std::isfinite(q.Bid) || q.Bid <= 0) continue;
    // The index comes from pointer arithmetic, so FindProduct has to return a pointer into the
    // Products() vector itself; m_Live and m_Symbols use that same order.
    std::vector<Minute>& minutes = m_Live[static_cast<std::size_t>(p - m_Market.Products().data())];
    // A quote stamped before the anchor counts for the anchor minute, as earlier minutes belong to
    // the generated chunks.
    const std::int64_t t = std::max(FloorDiv(q.Time, kSecondsPerMinute), m_AnchorMinute) * kSecondsPerMinute;
    Minute& last = minutes.back();
    if (t > last.Time) {
      minutes.push_back(Minute{t, q.Bid, q.Bid, q.Bid, q.Bid, 1});
      continue;
    }
    // The current minute (or one from a clock set back): it moves the last.
    last.High = std::max(last.High, q.Bid);
    last.Low = std::min(last.Low, q.Bid);
    last.Close = q.Bid;
    last.Steps += 1;
  }
}

int SimTickCentre::IndexOfHistorySymbol(std::string_view historySymbol) const {
  const std::vector<SimProduct>& products = m_Market.Products();
  for (std::size_t i = 0; i < products.size(); ++i)
    if (GbkSameText(products[i].DSymbol, historySymbol)) return static_cast<int>(i);
  return -1;
}

std::int64_t SimTickCentre::ChunkStart(int k) const {
  // In minutes, not seconds. With an anchor of 144030, chunk 0 runs from 144000 up to the anchor,
  // 30 minutes, and chunk 1 from 142560 to 144000; the end is exclusive, so chunks and live part
  // meet without overlap.
  return (FloorDiv(m_AnchorMinute, kMinutesPerDay) - k) * kMinutesPerDay;
}

std::int64_t SimTickCentre::ChunkEnd(int k) const { return k == 0 ? m_AnchorMinute : ChunkStart(k - 1); }

// Draws chunk K of a leg backwards from its end close (EndClose[K] must be
// known); the first time, records its summary and the close before it.
void SimTickCentre::LegChunk(Symbol& s, int k, std::vector<Minute>* bars) {
  const std::int64_t start = ChunkStart(k);
  const std::int64_t n = ChunkEnd(k) - start;
  // Seeding by the day makes a chunk repeatable: with the same end close and the same order of
  // draws below, a later call gives the same minutes, whether or not bars was passed the first
  // time.
  std::mt19937_64 rng(SplitMix(s.Seed ^ SplitMix(static_cast<std::uint64_t>(start / kMinutesPerDay))));
  std::normal_distribution<double> normal(0.0, 1.0);
  // True only when k is the next chunk not yet summed up; redrawing an older one must not append
  // to Days and EndClose again.
  const bool record = static_cast<std::size_t>(k) == s.Days.size();
  Day day;
  if (bars) bars->resize(static_cast<std::size_t>(n));
  double x = s.EndClose[static_cast<std::size_t>(k)];
  for (std::int64_t i = n - 1; i >= 0; --i) {
    // The minute's open is drawn from its close, running the walk backwards in time, then rounded
    // to the product's digits and held at MinPrice or above.
    const double prev = std::max(s.Round(s.Mean + s.Phi * (x - s.Mean) + s.Sd * normal(rng)), s.MinPrice);
    Minute m;
    m.Time = (start + i) * kSecondsPerMinute;
    m.Open = prev;
    m.Close = x;
    // Rounding may pull the high below the body, so it is held at the larger of open and close;
    // the low is treated the mirrored way and kept from dropping under MinPrice.
    m.High = std::max(s.Round(std::max(prev, x) + s.Wick * Uniform(rng)), std::max(prev, x));
    m.Low = std::max(std::min(s.Round(std::min(prev, x) - s.Wick * Uniform(rng)), std::min(prev, x)), s.MinPrice);
    m.Steps = s.StepsPerMinute;
    if (bars) (*bars)[static_cast<std::size_t>(i)] = m;
    if (record) {
      if (day.Empty) {
        day = Day{false, start * kSecondsPerMinute, m.Open, m.High, m.Low, m.Close, m.Steps};
      } else {
        day.Open = m.Open;
        day.High = std::max(day.High, m.High);
        day.Low = std::min(day.Low, m.Low);
        day.Steps += m.Steps;
      }
    }
    // The open becomes the close of the minute before, so bars join without gaps; after the loop x
    // is the end close of chunk k + 1.
    x = prev;
  }
  if (record) {
    s.Days.push_back(day);
    s.EndClose.push_back(x);
  }
}

// The minutes of chunk K of a product, oldest first. m_GenMu held.
void SimTickCentre::ChunkBars(int index, int k, std::vector<Minute>& bars) {
  Symbol& s = *m_Symbols[static_cast<std::size_t>(index)];
  // A walked product is drawn in order, because LegChunk needs EndClose[k], which recording chunk
  // k - 1 supplies. The second call records chunk k if it is new and otherwise just redraws it.
  if (s.Product.LegA.empty()) {
    while (s.Days.size() < static_cast<std::size_t>(k)) LegChunk(s, static_cast<int>(s.Days.size()), nullptr);
    LegChunk(s, k, &bars);
    return;
  }
  bars.clear();
  if (s.LegA < 0 || s.LegB < 0) return;
  std::vector<Minute> b;
  // The recursion is one level deep, since walkIndex gives only legs that are no crosses. Times
  // and steps of the result stay those of the first leg.
  ChunkBars(s.LegA, k, bars);
  ChunkBars(s.LegB, k, b);
  if (b.size() != bars.size()) return;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    Minute& m = bars[i];
    m.Open = s.Round(m.Open * b[i].Open);
    m.Close = s.Round(m.Close * b[i].Close);
    m.High = std::max(s.Round(m.High * b[i].High), std::max(m.Open, m.Close));
    m.Low = std::min(s.Round(m.Low * b[i].Low), std::min(m.Open, m.Close));
  }
}

// The summary of chunk K of a product. m_GenMu held.
const SimTickCentre::Day& SimTickCentre::DayOf(int index, int k) {
  Symbol& s = *m_Symbols[static_cast<std::size_t>(index)];
  std::vector<Minute> bars;
  while (s.Days.size() <= static_cast<std::size_t>(k)) {
    // The next chunk to sum up, hiding the parameter k: asking for day 5 with two days known adds
    // chunks 2, 3, 4 and 5 in turn.
    const int k = static_cast<int>(s.Days.size());
    if (s.Product.LegA.empty()) {
      LegChunk(s, k, nullptr);
      continue;
    }
    ChunkBars(index, k, bars);
    Day day;
    for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
      if (day.Empty) {
        day = Day{false, ChunkStart(k) * kSecondsPerMinute, it->Open, it->High, it->Low, it->Close, it->Steps};
      } else {
        day.Open = it->Open;
        day.High = std::max(day.High, it->High);
        day.Low = std::min(day.Low, it->Low);
        day.Steps += it->Steps;
      }
    }
    s.Days.push_back(day);
  }
  // A reference into Days, valid only until the vector grows; History is done with it before its
  // next call.
  return s.Days[static_cast<std::size_t>(k)];
}

std::vector<SimHistoryBar> SimTickCentre::History(std::string_view historySymbol, std::int32_t period) {
  const int index = IndexOfHistorySymbol(historySymbol);
  if (index < 0 || !BucketStart(period, 0) || m_Options.MaxBars <= 0) return {};
  const std::size_t maxBars = static_cast<std::size_t>(m_Options.MaxBars);

  // Buckets newest first, fed with minutes (or days) newest first.
  std::vector<SimHistoryBar> out;
  std::int64_t current = 0;
  const auto feed = [&](std::int64_t t, double open, double high, double low, double close, double steps) {
    const std::int64_t start = *BucketStart(period, t);
    if (out.empty() || start != current) {
      // The limit is checked only when a new bucket opens, so the last bar allowed still takes in
      // its older minutes. A start below 0 would not fit the unsigned Time.
      if (out.size() == maxBars || start < 0) return false;
      current = start;
      out.push_back(SimHistoryBar{static_cast<std::uint32_t>(start), open, low, high, close, steps});
      return true;
    }
    SimHistoryBar& bar = out.back();
    // Data arrives newest first, so older minutes move the open back while the close stays as
    // first set.
    bar.Open = open;
    bar.High = std::max(bar.High, high);
    bar.Low = std::min(bar.Low, low);
    bar.Extra += steps;
    return true;
  };

  std::vector<Minute> live;
  {
    std::lock_guard lock(m_LiveMu);
    live = m_Live[static_cast<std::size_t>(index)];
  }
  bool more = true;
  for (auto it = live.rbegin(); more && it != live.rend(); ++it)
    more = feed(it->Time, it->Open, it->High, it->Low, it->Close, it->Steps);

  std::lock_guard lock(m_GenMu);
  // From a day upwards the day summaries suffice, as each chunk starts at midnight and falls into
  // one bucket; shorter periods need the minutes.
  const bool intraday = period < kMinutesPerDay;
  std::vector<Minute> bars;
  for (int k = 0; more && k < m_Options.HistoryDays; ++k) {
    if (intraday) {
      ChunkBars(index, k, bars);
      for (auto it = bars.rbegin(); more && it != bars.rend(); ++it)
        more = feed(it->Time, it->Open, it->High, it->Low, it->Close, it->Steps);
    } else {
      const Day& d = DayOf(index, k);
      if (!d.Empty) more = feed(d.Time, d.Open, d.High, d.Low, d.Close, d.Steps);
    }
  }
  std::reverse(out.begin(), out.end());
  return out;
}

void SimTickCentre::Script(const SimHistoryScript& s) {
  std::lock_guard lock(m_ScriptMu);
  m_Scripts.push_back(s);
}

void SimTickCentre::ClearScripts() {
  std::lock_guard lock(m_ScriptMu);
  m_Scripts.clear();
}

std::vector<QByteArray> SimTickCentre::Requests() const {
  std::lock_guard lock(m_ScriptMu);
  return m_Requests;
}

int SimTickCentre::RepliesSent() const {
  std::lock_guard lock(m_ScriptMu);
  return m_Replies;
}

QByteArray SimTickCentre::Reply(const QByteArray& request, const SimHistoryScript& s) {
  QByteArray echo = request.mid(4, kSimHistoryRequestSize);
  const QByteArray field = echo.mid(kSimHistorySymbolOffset, kSimHistorySymbolSize);
  const std::string symbol = field.left(field.indexOf('\0') < 0 ? field.size() : field.indexOf('\0')).toStdString();
  const std::int32_t period = qFromLittleEndian<qint32>(echo.constData() + kSimHistoryPeriodOffset);

  std::vector<SimHistoryBar> bars = History(symbol, period);
  if (!s.EchoSymbol.empty()) {
    QByteArray other = QByteArray::fromStdString(s.EchoSymbol).left(kSimHistorySymbolSize);
    other.append(kSimHistorySymbolSize - other.size(), '\0');
    echo.replace(kSimHistorySymbolOffset, kSimHistorySymbolSize, other);
  }
  if (s.EchoPeriod) qToLittleEndian<qint32>(*s.EchoPeriod, echo.data() + kSimHistoryPeriodOffset);

  if (s.ZeroPriceBars > 0) {
    // Each one a copy of a real bar a second later with one price zero.
    const std::size_t real = bars.size();
    const SimHistoryBar base = real ? bars.front() : SimHistoryBar{static_cast<std::uint32_t>(UnixNow()), 1, 1, 1, 1, 0};
    std::vector<SimHistoryBar> mixed;
    for (int i = 0; i < s.ZeroPriceBars; ++i) {
      // Spreads the picks over the real bars: 10 bars and 4 copies take bars 0, 2, 5 and 7. The
      // zeroed price goes round open, low, high and close.
      SimHistoryBar z =
          real ? bars[static_cast<std::size_t>(i) * real / static_cast<std::size_t>(s.ZeroPriceBars)] : base;
      z.Time += 1;
      double* fields[] = {&z.Open, &z.Low, &z.High, &z.Close};
      *fields[i % 4] = 0;
      mixed.push_back(z);
    }
    bars.insert(bars.end(), mixed.begin(), mixed.end());
    std::stable_sort(bars.begin(), bars.end(), [](const auto& a, const auto& b) { return a.Time < b.Time; });
  }
  if (s.OldBars > 0) {
    const std::int64_t newest = (FloorDiv(UnixNow(), 86400) - kOldBarDays) * 86400;
    const SimHistoryBar like = bars.empty() ? SimHistoryBar{0, 1, 1, 1, 1, 0} : bars.front();
    std::vector<SimHistoryBar> old;
    // Counts down so that the oldest comes first: 3 old bars lie at newest minus two days, minus
    // one day and newest.
    for (int i = s.OldBars - 1; i >= 0; --i) {
      SimHistoryBar b = like;
      b.Time = static_cast<std::uint32_t>(std::max<std::int64_t>(0, newest - std::int64_t{i} * 86400));
      old.push_back(b);
    }
    bars.insert(bars.begin(), old.begin(), old.end());
  }
  if (s.Unsorted) std::reverse(bars.begin(), bars.end());

  QByteArray reply = echo;
  reply.reserve(reply.size() + static_cast<qsizetype>(bars.size()) * kSimHistoryBarSize + kSimHistoryBarSize);
  for (const SimHistoryBar& b : bars) reply.append(SimEncodeHistoryBar(b));
  // Capped one byte short of a bar, so the tail alone cannot pass for a whole one.
  if (s.TrailingBytes > 0) reply.append(std::min(s.TrailingBytes, kSimHistoryBarSize - 1), '\x11');
  // Cuts last, counted from the start of the echo, so the reply can end inside the echo or in the
  // middle of a bar.
  if (s.CutTo >= 0) reply.truncate(s.CutTo);
  return reply;
}

void SimTickCentre::HandleFrame(const SimFrame& frame) {
  const QByteArray& p = frame.Payload;
  if (p.size() < 4 + kSimHistoryRequestSize || qFromLittleEndian<qint32>(p.constData()) != kSimHistoryCommand) return;
  SimHistoryScript script;
  {
    std::lock_guard lock(m_ScriptMu);
    m_Requests.push_back(p);
    // Each matching request uses up one script, in the order they were added; with none left a
    // default-constructed one applies.
    if (!m_Scripts.empty()) {
      script = m_Scripts.front();
      m_Scripts.pop_front();
    }
  }
  if (script.Drop) {
    m_Server.Close(frame.Connection);
    return;
  }
  if (script.Silent) return;
  const QByteArray reply = Reply(p, script);
  {
    std::lock_guard lock(m_ScriptMu);
    // Counted before the send is posted, so a peer that has the reply also finds it in
    // RepliesSent.
    ++m_Replies;
  }
  m_Server.Send(frame.Connection, reply, SimSendOptions{script.DelayMs, SimWriteMode::Whole});
}
