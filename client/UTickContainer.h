// The tick store: receives the live quotes of the terminal on the quote
// connection, keeps the newest ticks of every known symbol and hands every
// accepted tick to its observers (the data model's record lists, then the
// windows' own observers), in the order they registered.
//
// Message 401 of the quote connection carries a batch of 45-byte tick records.
// A tick is filed under the symbol it names (letter case ignored) with its
// time replaced by the local arrival time; ticks of unknown symbols, and ticks
// whose bid is zero or whose prices are not finite numbers, are dropped.
//
// Everything runs on the user-interface thread. Locks exist all the same (the
// store's symbol list, a symbol's tick list, the observer list); each is
// released before any observer runs: the store takes a snapshot of the
// observers and calls them without holding a lock of its own, so an observer
// may wait, file ticks, subscribe, unsubscribe or even destroy itself.
//
// A window observes with a subscription that ends with it:
//
//   TTickUpdateObserver m_Observer;
//   TTickSubscription m_Ticks = store.Subscribe(m_Observer);  // after the observer
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/CollectionEx.h"
#include "foundation/KQCollection.h"
#include "foundation/TickRecord.h"
#include "client/UIPServer.h"

// The quote message that carries ticks.
inline constexpr std::uint16_t kTickMsgId = 401;
// Ticks kept per symbol.
inline constexpr int kDefaultMaxTicks = 30;
// The hours the feed and the arrival stamps are expressed in.
inline constexpr int kDefaultFeedTimeZone = 8;
// While the store is active and its quote connection down, a connect is tried
// this often, from activation on, also when the first connect failed.
inline constexpr int kTickRetryIntervalMs = 5000;

class TSymbolTicks : public TCollectionItemEx {
 public:
  int32_t Digit = 0;    // decimals of the price, derived from dUnit
  std::string DSymbol;  // the symbol under which the tick centre keeps its history
  double dUnit = 0;     // one pip
  int32_t Pips = 0;     // the product's spread in pips
  std::string Symbol;   // the key under which ticks are filed

  // Ticks to keep; 0 or below keeps all.
  int MaxTicks = 0;

  // Matched when the tick names this symbol (letter case ignored); the tick is
  // then appended and Unchanged is false. Otherwise Matched false, Unchanged true.
  void UpdateFromTick(const TTickRecord& tick, bool& matched, bool& unchanged);
  // Appends a copy; past MaxTicks the oldest tick goes in the same step.
  void AppendTick(const TTickRecord& tick);
  // The newest tick; false when none was kept yet (Tick untouched).
  bool LastTick(TTickRecord& tick) const;
  // The kept ticks, oldest first.
  std::vector<TTickRecord> Ticks() const;
  int TickCount() const;

  DX_PROPERTIES(TSymbolTicks)

 private:
  friend class TTickContainer;
  // UpdateFromTick with the tick's symbol already read.
  void UpdateFromTick(const TTickRecord& tick, std::string_view tickSym, bool& matched, bool& unchanged);

  mutable std::recursive_mutex m_Lock;
  std::deque<TTickRecord> m_Ticks;
};

DX_DEFINE_PROPERTIES(TSymbolTicks, TCollectionItemEx, DX_PROP(TSymbolTicks, Digit),
                     DX_PROP(TSymbolTicks, DSymbol), DX_PROP(TSymbolTicks, dUnit),
                     DX_PROP(TSymbolTicks, Pips), DX_PROP(TSymbolTicks, Symbol))

struct TTickObserverList;

// An observer's registration with the tick store: removes the observer when
// it goes (or is cancelled). Safe when the store went first. Move-only.
class TTickSubscription {
 public:
  TTickSubscription() = default;
  TTickSubscription(TTickSubscription&& other) noexcept;
  TTickSubscription& operator=(TTickSubscription&& other) noexcept;
  TTickSubscription(const TTickSubscription&) = delete;
  TTickSubscription& operator=(const TTickSubscription&) = delete;
  ~TTickSubscription();

  // Removes the observer now; it is not called again, also when this
  // happens during a tick.
  void Cancel();
  // Whether the observer is registered through this subscription.
  bool Active() const;

 private:
  friend class TTickContainer;
  TTickSubscription(std::weak_ptr<TTickObserverList> list, TKQCollection* observer)
      : m_List(std::move(list)), m_Observer(observer) {}
  std::weak_ptr<TTickObserverList> m_List;
  TKQCollection* m_Observer = nullptr;
};

class TTickContainer : public TCollectionExT<TSymbolTicks> {
 public:
  // Idle: MaxTicks 30, both time zones 8, not active, connection not started.
  TTickContainer();
  // Switches off, then frees the connection and forgets the observers (they
  // belong to others), then the symbols.
  ~TTickContainer() override;

  // The quote endpoint and proxy, copied into the connection on every start.
  std::string Host;
  int Port = 0;
  TProxySettings Proxy;

  int MaxTicks = kDefaultMaxTicks;  // given to every symbol added
  int FeedTimeZone = kDefaultFeedTimeZone;
  int StampTimeZone = kDefaultFeedTimeZone;

  bool Active() const { return m_Active; }
  // false: stops filing and notifying at once and closes the connection (no
  // more retries). true: starts filing; when the connection is not up, copies
  // the endpoint and proxy into it and connects. A connect that fails is
  // retried every kTickRetryIntervalMs, and a dropped connection restored,
  // until the store is switched off.
  void SetTickActive(bool active);

  // The symbol's item; a new one (Digit from dUnit, MaxTicks from the store)
  // when the symbol is not known yet.
  std::shared_ptr<TSymbolTicks> AddSymbol(std::string_view symbol, std::string_view dSymbol, double dUnit,
                                          int32_t pips);
  // The first symbol equal to the text, letter case ignored.
  bool FindSymbol(std::string_view symbol, std::shared_ptr<TSymbolTicks>& item);
  // Files one tick and notifies the observers; see the .cpp.
  void AddTick(const TTickRecord& tick);
  // A copy of the symbol's newest tick; false (Tick untouched) when the symbol
  // is unknown or has no tick yet.
  bool GetLastTick(std::string_view symbol, TTickRecord& tick);

  // Observers are called in the order they were added; each at most once per
  // tick. Not owned. Adding and removing from inside a tick hook is safe: an
  // observer removed during a tick is not called any more, one added during a
  // tick gets the next one.
  //
  // Subscribe registers an observer for as long as the subscription lives
  // (the way for windows); AddObserver and RemoveObserver are for the data
  // model's own lists, which the store never outlives.
  [[nodiscard]] TTickSubscription Subscribe(TKQCollection& observer);
  void AddObserver(TKQCollection* observer);
  void RemoveObserver(TKQCollection* observer);
  int ObserverCount() const;

  // The quote frames of the connection.
  void OnIPClientRecvDataX(TIPClientX* sender, const std::string& host, int port, std::uint16_t msgId, const char* body,
                           int bodyLength);

  // The quote connection, owned by the store (tests shorten its intervals).
  TIPClientX& Connection() { return *m_Connection; }

  // Calls the observers in order with a filed tick, holding no lock while
  // any of them runs.
  virtual void DoUpdateTick(const TTickRecord& tick, bool unchanged);

  // The lock of the observer list (tests check that it is free while an
  // observer runs).
  std::recursive_mutex& ObserverLock();

 private:
  std::unique_ptr<TIPClientX> m_Connection;
  bool m_Active = false;
  std::shared_ptr<TTickObserverList> m_Observers;
};
