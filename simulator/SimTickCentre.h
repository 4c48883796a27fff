// The simulator's tick centre: answers history requests with the bars of the
// asked symbol and period.
//
// A request is one frame: the 32-bit command 100 (little-endian) and a
// 148-byte record naming the history symbol (bytes 68..79, zero padded) and
// the period in minutes (bytes 80..83). The reply is one frame: the 148 bytes
// echoed as received, then 44-byte bars (time, open, low, high, close and a
// fifth value: the number of market steps the bar spans), oldest first.
//
// The history is the past of the market's own walk, so a chart continues
// seamlessly into the quote feed: from the minute the tick centre starts (the
// anchor), every quote the market makes is folded into one-minute bars; the
// minutes before it are drawn backwards from the anchor price by the walk's
// own law (a step-sized random move pulled towards the product's start
// price; the stationary walk is the same run backwards), a whole day at a
// time from a seed of the day, the symbol and the centre's seed. A cross is
// the product of its legs, as in the market. Every period is aggregated from
// the same one-minute bars, so a daily bar is exactly its day's minutes and
// the newest bar of every period ends at the market's current price.
//
// For tests the centre can be scripted reply by reply: another symbol or
// period in the echo, a reply cut short, trailing bytes, bars with zero prices,
// bars older than five years, unsorted bars, a late reply, a dropped
// connection or no reply at all.
//
// Every public operation may be called from any thread; HandleFrame runs on
// the server's thread, the market's quotes arrive on the thread that steps it.
#pragma once

#include "simulator/SimMarket.h"

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SimServer;
struct SimFrame;

inline constexpr std::int32_t kSimHistoryCommand = 100;
inline constexpr int kSimHistoryRequestSize = 148;
inline constexpr int kSimHistoryBarSize = 44;
inline constexpr int kSimHistorySymbolOffset = 68;
inline constexpr int kSimHistorySymbolSize = 12;
inline constexpr int kSimHistoryPeriodOffset = 80;
// Bars of one reply at most (a chart shows up to 1501), and days of generated
// history (the daily bars of one reply, short of the terminal's five-year
// cut-off).
inline constexpr int kSimDefaultHistoryBars = 1500;
inline constexpr int kSimDefaultHistoryDays = 1500;

struct SimHistoryBar {
  std::uint32_t Time = 0;  // wall-clock seconds since 1970-01-01 00:00, the bar's start
  double Open = 0;
  double Low = 0;
  double High = 0;
  double Close = 0;
  double Extra = 0;  // market steps the bar spans
};

// The 44 bytes of one bar, little-endian, written field by field.
QByteArray SimEncodeHistoryBar(const SimHistoryBar& bar);

struct SimTickCentreOptions {
  std::uint64_t Seed = kSimMarketDefaultSeed;
  int MaxBars = kSimDefaultHistoryBars;
  int HistoryDays = kSimDefaultHistoryDays;
  // The rate at which the market steps, which sets the walk's law per minute.
  int MarketIntervalMs = kSimMarketDefaultIntervalMs;
};

// How one reply departs from the normal one.
struct SimHistoryScript {
  std::string EchoSymbol;                  // non-empty: the echo names this history symbol
  std::optional<std::int32_t> EchoPeriod;  // the echo names this period
  int CutTo = -1;                          // >= 0: only the first CutTo bytes of the reply go out
  int TrailingBytes = 0;                   // 1..43 bytes of a partial bar appended
  int ZeroPriceBars = 0;                   // bars with one zero price put among the real ones
  int OldBars = 0;                         // daily bars more than six years old put in front
  bool Unsorted = false;                   // the bars newest first
  int DelayMs = 0;                         // the reply goes out this late
  bool Drop = false;                       // the connection is closed instead of a reply
  bool Silent = false;                     // no reply at all
};

class SimTickCentre {
 public:
  // Answers the history requests of Server's Endpoint from the history of
  // Market's products (Server's handler passes their frames to HandleFrame).
  // The anchor is the current minute. Server and Market must outlive it.
  SimTickCentre(SimServer& server, SimMarket& market, int endpoint, SimTickCentreOptions options = {});
  ~SimTickCentre();
  SimTickCentre(const SimTickCentre&) = delete;
  SimTickCentre& operator=(const SimTickCentre&) = delete;

  int Endpoint() const { return m_Endpoint; }
  // Wall-clock seconds of the anchor minute: bars from it on are the market's
  // quotes.
  std::uint32_t AnchorTime() const { return static_cast<std::uint32_t>(m_AnchorMinute * 60); }

  // To be called from the server's handler for frames of the centre's
  // endpoint: a history request is answered (or scripted), anything else
  // ignored.
  void HandleFrame(const SimFrame& frame);

  // The bars an unscripted reply for the history symbol (letter case
  // ignored) and period carries now, oldest first; none for an unknown symbol
  // or a period that is not a divisor of a day, a week (10080) or a month
  // (43200).
  std::vector<SimHistoryBar> History(std::string_view historySymbol, std::int32_t period);

  // Queues a script for the next reply that has none yet.
  void Script(const SimHistoryScript& s);
  void ClearScripts();

  // The restored payloads of the history requests received so far.
  std::vector<QByteArray> Requests() const;
  int RepliesSent() const;

 private:
  struct Minute;
  struct Day;
  struct Symbol;
  void OnQuotes(const std::vector<SimQuote>& quotes);
  int IndexOfHistorySymbol(std::string_view historySymbol) const;
  std::int64_t ChunkStart(int k) const;
  std::int64_t ChunkEnd(int k) const;
  void LegChunk(Symbol& s, int k, std::vector<Minute>* bars);
  void ChunkBars(int index, int k, std::vector<Minute>& bars);
  const Day& DayOf(int index, int k);
  QByteArray Reply(const QByteArray& request, const SimHistoryScript& s);

  SimServer& m_Server;
  SimMarket& m_Market;
  const int m_Endpoint;
  const SimTickCentreOptions m_Options;
  const std::int64_t m_AnchorMinute;
  int m_Subscription = 0;

  // Generated history, per product (in the market's order).
  std::mutex m_GenMu;
  std::vector<std::unique_ptr<Symbol>> m_Symbols;
  // Minutes of the market's quotes since the anchor, per product.
  mutable std::mutex m_LiveMu;
  std::vector<std::vector<Minute>> m_Live;

  mutable std::mutex m_ScriptMu;
  std::deque<SimHistoryScript> m_Scripts;
  std::vector<QByteArray> m_Requests;
  int m_Replies = 0;
};
