// The simulator's market: the products it offers and their prices.
//
// Every product follows a seeded random walk of its bid (a cross is derived
// from its two legs), with the ask a fixed spread above it and the highs and
// lows of the session. One step of the market moves every product once and
// hands the new quotes, as one batch, to every subscriber. Steps come from a
// timer on a thread of the market's own (Start) or from the caller (Step,
// SetQuote), so tests decide every price they need.
//
// The same market serves the quote feed and the dealing logic, so both always
// speak of the same prices. Every public operation may be called from any
// thread. Subscribers run on the thread that made the step, one step at a
// time; they may read quotes and subscribe or unsubscribe, but must not step
// the market or wait for another thread that does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// Conversion kinds of a product (how a price difference becomes US dollars).
inline constexpr int kSimQuotedInUsd = 1;  // EURUSD: profit already in USD
inline constexpr int kSimBaseIsUsd = 2;    // USDJPY: profit divided by the ask
inline constexpr int kSimCross = 3;        // EURJPY: through a reference symbol
inline constexpr int kSimUsdContract = 4;  // gold, index: priced in USD

// The market's timer rate unless told otherwise, and the seed of its walk.
inline constexpr int kSimMarketDefaultIntervalMs = 500;
// Each step pulls the bid back towards its start by this share of the gap, so
// a long demo run stays near realistic prices (the tick centre's generated
// history follows the same rule).
inline constexpr double kSimWalkReversion = 0.002;
inline constexpr std::uint64_t kSimMarketDefaultSeed = 20240601;
// Quotes sit on the reference board from this board position on.
inline constexpr int kSimReferenceSeq = 1000;

struct SimProduct {
  std::string Symbol;      // key, upper case, at most 8 characters
  std::string DSymbol;     // the symbol of its history at the tick centre
  std::string Name;        // display name, GBK
  std::string Currency;    // base currency
  std::string DesCurency;  // quote currency
  int Digit = 4;           // decimals of its prices
  double dUnit = 0.0001;   // one pip
  int Pips = 2;            // spread in pips
  double StartBid = 1;     // the walk starts and reverts here
  double StepPips = 1;     // typical move of one step, in pips
  int itype = kSimQuotedInUsd;
  std::string RefSymbol;      // kSimCross: the symbol whose USD price gives the rate
  std::string CurrRefSymbol;  // kSimCross: the symbol whose mid price gives the margin rate
  std::string LegA, LegB;     // a cross is LegA's bid times LegB's bid
  int DAmount = 100000;       // amount of one lot
  int StopPips = 10;          // least distance of a stop-loss
  int LimitPips = 10;         // least distance of a take-profit
  int HangPips = 10;          // least distance of a pending entry
  int Seq = 1;                // position on the quote board (kSimReferenceSeq and up: reference board)
  bool Tradable = true;       // false for the reference symbols
};

struct SimQuote {
  std::string Symbol;
  double Bid = 0;
  double Ask = 0;
  double High = 0;
  double Low = 0;
  std::uint32_t Time = 0;     // wall-clock seconds since 1970-01-01 00:00
  std::int8_t Direction = 0;  // 1 the bid rose, -1 it fell, 0 unchanged
};

class SimMarket {
 public:
  // One step's quotes, in the order of the products.
  using Subscriber = std::function<void(const std::vector<SimQuote>& quotes)>;

  // FX pairs (EURUSD, USDJPY, GBPUSD, AUDUSD, USDCHF), a cross (EURJPY), gold
  // (XAUUSD), an index (US30) and the reference symbols USDX and USDCNY.
  static std::vector<SimProduct> DefaultProducts();

  explicit SimMarket(std::vector<SimProduct> products = DefaultProducts(), std::uint64_t seed = kSimMarketDefaultSeed);
  ~SimMarket();
  SimMarket(const SimMarket&) = delete;
  SimMarket& operator=(const SimMarket&) = delete;

  const std::vector<SimProduct>& Products() const { return m_Products; }
  // The product of a symbol (letter case ignored); nullptr when unknown.
  const SimProduct* FindProduct(std::string_view symbol) const;

  // The current quote of a symbol (letter case ignored); false when unknown.
  bool Quote(std::string_view symbol, SimQuote& out) const;
  // Every current quote, in the order of the products.
  std::vector<SimQuote> Quotes() const;
  // Steps made so far.
  std::uint64_t StepCount() const;

  // Subscribers get every step from now on; the id serves to unsubscribe.
  // Once Unsubscribe returns, the subscriber is not running and is not
  // called again (also when called from inside a subscriber).
  int Subscribe(Subscriber fn);
  void Unsubscribe(int id);

  // Moves every product one step and notifies the subscribers; returns the
  // step's quotes.
  std::vector<SimQuote> Step();
  // Sets a product's bid (the ask follows at the spread; crosses built on it
  // follow too) and notifies the subscribers of the changed quotes. False for
  // an unknown symbol or a bid that is not a finite positive number.
  bool SetQuote(std::string_view symbol, double bid);

  // Steps every IntervalMs milliseconds on the market's own thread until
  // Stop. Starting again changes the rate.
  void Start(int intervalMs = kSimMarketDefaultIntervalMs);
  void Stop();
  bool Running() const;

 private:
  struct Ticker;
  std::vector<SimQuote> Notify(std::vector<SimQuote> quotes);
  int IndexOf(std::string_view symbol) const;
  void Derive(std::size_t index, std::uint32_t now);
  void Settle(std::size_t index, double bid, std::uint32_t now);

  const std::vector<SimProduct> m_Products;
  // Held for a whole step, notification included; recursive so that a
  // subscriber may unsubscribe.
  mutable std::recursive_mutex m_Step;
  // Guards the quotes and the random walk.
  mutable std::mutex m_Mu;
  std::vector<SimQuote> m_Quotes;
  std::mt19937_64 m_Rng;
  std::uint64_t m_Steps = 0;
  // Guards the subscribers.
  mutable std::mutex m_SubMu;
  std::vector<std::pair<int, Subscriber>> m_Subs;
  int m_NextSub = 1;
  std::unique_ptr<Ticker> m_Ticker;
  mutable std::mutex m_TickerMu;
};
