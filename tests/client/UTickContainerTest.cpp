// The tick store: quote frames of message 401, filing under symbols, the kept
// ticks, arrival times, and the observers in order of registration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/DateTimeUtils.h"
#include "records/UCustBills.h"
#include "records/UProducts.h"
#include "tests/client/URecordsTestUtil.h"
#include "client/UTickContainer.h"
#include "client/UTickUpdateObserver.h"
#include "client/WaitLoop.h"

#include <thread>

#include "tests/support/LockProbe.h"

using recordtest::CountLogLines;
using recordtest::Tick;

// An observer whose tick hook fails; in the global namespace, as the log
// line names its class.
class TThrowingTickObserver : public TKQCollection {
 public:
  // The base class wants a factory for its items. No item is ever added, as only the tick hook
  // matters here.
  TThrowingTickObserver() : TKQCollection(ItemFactory::Of<TKQCollectionItem>()) {}
  // Throws before it touches the changed flag, so the caller gets neither a result nor a normal
  // return.
  void DoTick(const TTickRecord&, bool&) override { throw std::runtime_error("revaluation failed"); }
};

namespace {

// A field of a packed tick by value (a reference to it would be misaligned).
template <class T>
T V(T value) {
  return value;
}

// Two ticks as a quote server writes them (hex from Python's struct module,
// "<8sddddIb"): EURUSD 1.2015/1.2017 high 1.21 low 1.19 time 1700000000 up,
// and "xauusd" 2330.5/2331 high 2350.25 low 2310.75 time 0x01020304 down (-1).
const char* const kTickEurUsd =
    "4555525553440000d34d62105839f33fb5a679c7293af33f5c8fc2f5285cf33f0ad7a3703d0af33f00f1536501";
const char* const kTickXauUsd =
    "7861757573640000000000000035a240000000000036a24000000000805ca24000000000800da24004030201ff";

// A fixed local clock: 2024-03-01 12:00:00 wall-clock time.
constexpr std::int64_t kNowSeconds = 1709294400;

// Records every tick it sees, with its name for the order checks.
class TRecordingObserver : public TKQCollection {
 public:
  // The order list is borrowed, not owned, and may be null when a test needs only Seen. Several
  // observers can share one list, which then shows in what sequence they were called.
  TRecordingObserver(std::string name, std::vector<std::string>* order)
      : TKQCollection(ItemFactory::Of<TKQCollectionItem>()), Name(std::move(name)), Order(order) {}
  // The tick and the name are noted before the hook runs, so a hook that removes observers or
  // switches the store off still leaves a trace of this call.
  void DoTick(const TTickRecord& tick, bool& changed) override {
    Seen.push_back(tick);
    if (Order) Order->push_back(Name);
    if (Hook) Hook();
    changed = true;
  }
  std::string Name;
  std::vector<std::string>* Order;
  std::vector<TTickRecord> Seen;
  // Optional action run inside the tick, used to change the store or its observers while it is
  // walking through them.
  std::function<void()> Hook;
};

// Sets up an active store with two symbols, a fixed clock and a local offset of zero, so the time
// stamped on a tick can be predicted to the second.
class TickStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock hook returns milliseconds, hence the factor of 1000.
    SetClockForTests([] { return kNowSeconds * 1000; });
    SetUtcOffsetProviderForTests([](std::int64_t) { return std::int64_t{0}; });
    m_Store.AddSymbol("EURUSD", "EURUSD_H", 0.0001, 2);
    m_Store.AddSymbol("XAUUSD", "XAUUSD", 0.01, 50);
    Activate();
  }
  void TearDown() override {
    // The clock and the offset are set through free functions and not on the store, so they would
    // outlast this test. Empty functions take the replacements out again.
    SetClockForTests({});
    SetUtcOffsetProviderForTests({});
  }

  // Active without a quote server: filing works, the connection stays down.
  void Activate() {
    // The timeout, host and port are set before the store is activated, since activating it is
    // what starts the connection. Afterwards only the connection is switched off, and the store
    // itself stays active and goes on filing.
    m_Store.Connection().ConnectTimeoutMs = 50;
    m_Store.Host = "127.0.0.1";
    m_Store.Port = 1;  // nothing listens there
    m_Store.SetTickActive(true);
    m_Store.Connection().SetActive(false);  // no retries in a unit test
  }

  // Hands a body to the store the way its connection would, so decoding, filing and the observers
  // all run without a network. Passing another msgId shows what happens to foreign messages.
  void Receive(const std::vector<uint8_t>& body, uint16_t msgId = kTickMsgId) {
    m_Store.OnIPClientRecvDataX(&m_Store.Connection(), "127.0.0.1", 1, msgId,
                                reinterpret_cast<const char*>(body.data()), static_cast<int>(body.size()));
  }

  // Returns the kept ticks, oldest first. An unknown symbol fails the test but gives an empty
  // list, so callers can go on without a null item.
  std::vector<TTickRecord> Kept(const std::string& symbol) {
    std::shared_ptr<TSymbolTicks> item;
    EXPECT_TRUE(m_Store.FindSymbol(symbol, item));
    return item ? item->Ticks() : std::vector<TTickRecord>{};
  }

  TTickContainer m_Store;
};

TEST_F(TickStoreTest, NewStoreIsIdleWithThirtyTicksAndZoneEight) {
  // A second store is needed because the fixture has already activated its own and changed its
  // connection.
  TTickContainer fresh;
  EXPECT_FALSE(fresh.Active());
  EXPECT_EQ(fresh.MaxTicks, 30);
  EXPECT_EQ(fresh.FeedTimeZone, 8);
  EXPECT_EQ(fresh.StampTimeZone, 8);
  EXPECT_TRUE(fresh.Connection().Compress);
  EXPECT_TRUE(fresh.Connection().AutoReconnect);
  EXPECT_TRUE(fresh.Connection().RetryUntilConnected);
  EXPECT_EQ(fresh.Connection().KeepAliveIntervalMs, 5000);
  // With a known symbol and usable prices, being inactive is the only reason left for the tick to
  // be missing.
  fresh.AddSymbol("EURUSD", "", 0.0001, 2);
  fresh.AddTick(Tick("EURUSD", 1.1, 1.2));
  TTickRecord t;
  EXPECT_FALSE(fresh.GetLastTick("EURUSD", t)) << "an inactive store files nothing";
}

// The number of decimals comes from the pip size: 0.0001 gives 4, 0.01 gives 2 and 0 gives 0.
// Symbols are found whatever their case, but the stored spelling stays that of the first call.
TEST_F(TickStoreTest, AddSymbolDerivesDigitsAndReturnsTheKnownItem) {
  std::shared_ptr<TSymbolTicks> eur;
  ASSERT_TRUE(m_Store.FindSymbol("eurusd", eur));
  EXPECT_EQ(eur->Symbol, "EURUSD");
  EXPECT_EQ(eur->DSymbol, "EURUSD_H");
  EXPECT_EQ(eur->Digit, 4);
  EXPECT_EQ(eur->Pips, 2);
  EXPECT_EQ(eur->MaxTicks, 30);
  // The new name, pip size and pips are ignored for a symbol that is already there. The comparison
  // is between pointers, so it must be the very same item and not an equal copy.
  EXPECT_EQ(m_Store.AddSymbol("EurUsd", "other", 1, 9), eur) << "a known symbol is returned unchanged";
  EXPECT_EQ(eur->DSymbol, "EURUSD_H");
  EXPECT_EQ(m_Store.Count(), 2);
  EXPECT_EQ(m_Store.AddSymbol("US30", "US30", 0, 3)->Digit, 0) << "no pip size, no decimals";
  EXPECT_EQ(m_Store.AddSymbol("USDJPY", "USDJPY", 0.01, 2)->Digit, 2);
}

// The order ignores case, which is why Digit stands before DSymbol. A change in this order or in a
// type changes the bytes that are written.
TEST_F(TickStoreTest, SymbolRecordIsWrittenInWireOrder) {
  std::shared_ptr<TSymbolTicks> eur;
  ASSERT_TRUE(m_Store.FindSymbol("EURUSD", eur));
  std::vector<std::string> names;
  for (const TPropInfo& p : eur->Properties().Props) names.emplace_back(p.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Digit", "DSymbol", "dUnit", "Pips", "Symbol"}));
  // Digit 4, "EURUSD_H", 0.0001, 2, "EURUSD" (Python struct, little-endian).
  const std::vector<uint8_t> golden =
      FromHex<std::vector<uint8_t>>("04000000080000004555525553445f482d431cebe2361a3f0200000006000000455552555344");
  // The buffer has exactly the size needed, 38 bytes: 4 for Digit, 4 + 8 for DSymbol, 8 for dUnit,
  // 4 for Pips and 4 + 6 for Symbol. Strings carry a 4-byte length and no terminator.
  std::vector<uint8_t> buf(golden.size());
  int64_t written = 0;
  ASSERT_TRUE(eur->WriteObjectToBuf(buf.data(), static_cast<int64_t>(buf.size()), written));
  EXPECT_EQ(written, static_cast<int64_t>(golden.size()));
  EXPECT_EQ(buf, golden);
}

// Sends both ticks in one body. The prices are compared exactly, because the doubles arrive as
// bytes and no arithmetic is done on them. The time is left out, as the store replaces it with the
// arrival time.
TEST_F(TickStoreTest, GoldenTicksAreDecodedFieldByField) {
  Receive(FromHex<std::vector<uint8_t>>(std::string(kTickEurUsd) + kTickXauUsd));
  TTickRecord eur;
  ASSERT_TRUE(m_Store.GetLastTick("EURUSD", eur));
  EXPECT_EQ(TickSymbol(eur), "EURUSD");
  EXPECT_EQ(V(eur.Bid), 1.2015);
  EXPECT_EQ(V(eur.Ask), 1.2017);
  EXPECT_EQ(V(eur.High), 1.21);
  EXPECT_EQ(V(eur.Low), 1.19);
  EXPECT_EQ(V(eur.Direction), 1);
  TTickRecord xau;
  ASSERT_TRUE(m_Store.GetLastTick("XAUUSD", xau)) << "a lower-case symbol is filed under the added one";
  EXPECT_EQ(TickSymbol(xau), "xauusd") << "the tick itself is kept as sent";
  EXPECT_EQ(V(xau.Bid), 2330.5);
  EXPECT_EQ(V(xau.Ask), 2331.0);
  EXPECT_EQ(V(xau.High), 2350.25);
  EXPECT_EQ(V(xau.Low), 2310.75);
  EXPECT_EQ(V(xau.Direction), -1);
}

// A tick takes 45 bytes: 8 for the symbol, 4 * 8 for the prices, 4 for the time and 1 for the
// direction. A body that isn't a multiple of 45 is refused as a whole, so 46 bytes don't file even
// the first tick, and one line is logged. An empty body and another message id are passed over
// without a log line.
TEST_F(TickStoreTest, QuoteFrameBodies) {
  const std::string eur = kTickEurUsd;
  const std::vector<uint8_t> two = FromHex<std::vector<uint8_t>>(eur + kTickXauUsd);
  std::vector<uint8_t> short44(two.begin(), two.begin() + 44);
  std::vector<uint8_t> long46(two.begin(), two.begin() + 46);
  const std::string failed = "TTickContainer.OnIPClientRecvDataX  Failed";
  struct Case {
    const char* Name;
    std::vector<uint8_t> Body;
    uint16_t MsgId;
    int Filed;
    int LogLines;
  } cases[] = {
      {"two ticks in 90 bytes", two, kTickMsgId, 2, 0},
      {"44 bytes", short44, kTickMsgId, 0, 1},
      {"46 bytes", long46, kTickMsgId, 0, 1},
      {"empty body", {}, kTickMsgId, 0, 0},
      {"another message", two, 402, 0, 0},
  };
  for (const Case& c : cases) {
    // Each case gets its own store and observer, so the counts belong to that case alone. The
    // setup follows the fixture's: connection settings first, then activation, then the connection
    // off.
    TTickContainer store;
    store.AddSymbol("EURUSD", "", 0.0001, 2);
    store.AddSymbol("XAUUSD", "", 0.01, 50);
    store.Connection().ConnectTimeoutMs = 50;
    store.Host = "127.0.0.1";
    store.Port = 1;
    store.SetTickActive(true);
    store.Connection().SetActive(false);
    std::vector<std::string> order;
    TRecordingObserver obs("obs", &order);
    store.AddObserver(&obs);
    // The log may already hold such lines from earlier cases, so only the increase is compared.
    const int before = CountLogLines(failed);
    store.OnIPClientRecvDataX(&store.Connection(), "h", 1, c.MsgId,
                              reinterpret_cast<const char*>(c.Body.data()), static_cast<int>(c.Body.size()));
    // The observer is called once for each filed tick, which makes its list a count of the ticks
    // accepted.
    EXPECT_EQ(static_cast<int>(obs.Seen.size()), c.Filed) << c.Name;
    EXPECT_EQ(CountLogLines(failed) - before, c.LogLines) << c.Name;
    if (c.Filed == 2) {
      EXPECT_EQ(TickSymbol(obs.Seen[0]), "EURUSD") << "ticks are filed in the order of the body";
      EXPECT_EQ(TickSymbol(obs.Seen[1]), "xauusd");
    }
  }
}

// The 31 ticks have the bids 1 to 31. The last one pushes out the first, so 2 is now the oldest
// and 31 the newest.
TEST_F(TickStoreTest, KeepsTheNewestThirtyTicks) {
  for (int i = 1; i <= 31; ++i) m_Store.AddTick(Tick("EURUSD", i, i + 0.5));
  const std::vector<TTickRecord> kept = Kept("EURUSD");
  ASSERT_EQ(kept.size(), 30u);
  EXPECT_EQ(V(kept.front().Bid), 2);
  EXPECT_EQ(V(kept.back().Bid), 31);
  TTickRecord last;
  ASSERT_TRUE(m_Store.GetLastTick("eurUSD", last));
  EXPECT_EQ(V(last.Bid), 31);
}

TEST_F(TickStoreTest, LastTickOfUnknownOrEmptySymbolLeavesTheRecordAlone) {
  // Filled with recognisable values beforehand, because a failed lookup must leave the caller's
  // record as it was and not clear it.
  TTickRecord t = Tick("KEEP", 7, 8);
  EXPECT_FALSE(m_Store.GetLastTick("XAUUSD", t)) << "added but no tick yet";
  EXPECT_FALSE(m_Store.GetLastTick("GBPUSD", t)) << "never added";
  EXPECT_EQ(TickSymbol(t), "KEEP");
  EXPECT_EQ(V(t.Bid), 7);
}

// A tick needs a finite bid other than zero, a finite ask and a symbol that was added before. An
// unknown symbol is not added on the fly.
TEST_F(TickStoreTest, UnusableTicksAreDropped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* Name;
    TTickRecord T;
  } cases[] = {
      {"zero bid", Tick("EURUSD", 0, 1.2)},          {"NaN bid", Tick("EURUSD", nan, 1.2)},
      {"infinite bid", Tick("EURUSD", -inf, 1.2)},   {"infinite ask", Tick("EURUSD", 1.2, inf)},
      {"unknown symbol", Tick("GBPUSD", 1.3, 1.31)},
  };
  TRecordingObserver obs("obs", nullptr);
  m_Store.AddObserver(&obs);
  for (const Case& c : cases) {
    m_Store.AddTick(c.T);
    EXPECT_TRUE(obs.Seen.empty()) << c.Name;
  }
  // Shows that bad ticks are rejected before filing, not merely kept from the observers.
  EXPECT_TRUE(Kept("EURUSD").empty());
}

// The time sent with the tick, 12345, is thrown away. The stamp is the local wall clock plus the
// difference between StampTimeZone and FeedTimeZone, which is zero by default, as both are 8.
TEST_F(TickStoreTest, TickTimeIsTheLocalArrivalTime) {
  TRecordingObserver obs("obs", nullptr);
  m_Store.AddObserver(&obs);
  TTickRecord sent = Tick("EURUSD", 1.1, 1.2);
  sent.Time = 12345;
  m_Store.AddTick(sent);
  // Stops here if nothing arrived, as the next lines index into Seen.
  ASSERT_EQ(obs.Seen.size(), 1u);
  EXPECT_EQ(V(obs.Seen[0].Time), static_cast<TBarTime>(kNowSeconds));
  // A local zone of +2 hours is the wall clock the store stamps.
  SetUtcOffsetProviderForTests([](std::int64_t) { return std::int64_t{7200}; });
  m_Store.AddTick(sent);
  EXPECT_EQ(V(obs.Seen[1].Time), static_cast<TBarTime>(kNowSeconds + 7200));
  // The stamps move by the difference of the two zones.
  m_Store.StampTimeZone = 9;
  // The zones are now 9 and 8, which adds one hour to the two of the local offset: 1709294400 +
  // 7200 + 3600 = 1709305200.
  m_Store.AddTick(sent);
  EXPECT_EQ(V(obs.Seen[2].Time), static_cast<TBarTime>(kNowSeconds + 7200 + 3600));
}

TEST_F(TickStoreTest, InactiveStoreFilesNothingAndCallsNoObserver) {
  TRecordingObserver obs("obs", nullptr);
  m_Store.AddObserver(&obs);
  // The symbols and the observer stay registered, so only the switch keeps the tick out.
  m_Store.SetTickActive(false);
  m_Store.AddTick(Tick("EURUSD", 1.1, 1.2));
  EXPECT_TRUE(obs.Seen.empty());
  EXPECT_TRUE(Kept("EURUSD").empty());
}

TEST_F(TickStoreTest, ObserversRunInOrderOfRegistrationOncePerTick) {
  std::vector<std::string> order;
  TRecordingObserver a("a", &order), b("b", &order), c("c", &order);
  // Registered as b, a, b, c and null. The second b neither adds an entry nor moves the first one,
  // and null is ignored, which leaves three.
  m_Store.AddObserver(&b);
  m_Store.AddObserver(&a);
  m_Store.AddObserver(&b);  // twice: still once per tick
  m_Store.AddObserver(&c);
  m_Store.AddObserver(nullptr);
  EXPECT_EQ(m_Store.ObserverCount(), 3);
  m_Store.AddTick(Tick("EURUSD", 1.1, 1.2));
  EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "c"}));
  order.clear();
  // Removing b once is enough, although it was registered twice, and the others keep their order.
  m_Store.RemoveObserver(&b);
  m_Store.AddTick(Tick("EURUSD", 1.1, 1.2));
  EXPECT_EQ(order, (std::vector<std::string>{"a", "c"}));
}

// Calls DoUpdateTick directly, because its second argument says whether the tick is unchanged. The
// flag comes from the caller here, so the same tick can be sent both ways.
TEST_F(TickStoreTest, UnchangedTicksReachOnlyObserversThatAskForThem) {
  std::vector<std::string> order;
  TRecordingObserver plain("plain", &order), wants("wants", &order);
  wants.ReceiveUnchangedTicks = true;
  m_Store.AddObserver(&plain);
  m_Store.AddObserver(&wants);
  m_Store.DoUpdateTick(Tick("EURUSD", 1.1, 1.2), true);
  EXPECT_EQ(order, (std::vector<std::string>{"wants"}));
  order.clear();
  m_Store.DoUpdateTick(Tick("EURUSD", 1.1, 1.2), false);
  EXPECT_EQ(order, (std::vector<std::string>{"plain", "wants"}));
}

// The failing observer stands between two working ones, to show that the walk goes on after the
// exception. The log line carries the class name of the observer that threw.
TEST_F(TickStoreTest, ThrowingObserverIsLoggedByClassAndTheOthersStillRun) {
  std::vector<std::string> order;
  TRecordingObserver first("first", &order), last("last", &order);
  TThrowingTickObserver thrower;
  m_Store.AddObserver(&first);
  m_Store.AddObserver(&thrower);
  m_Store.AddObserver(&last);
  const std::string line = "!!! Except TTickContainer.DoUpdateTick  TThrowingTickObserver";
  const int before = CountLogLines(line);
  m_Store.AddTick(Tick("EURUSD", 1.1, 1.2));
  EXPECT_EQ(order, (std::vector<std::string>{"first", "last"}));
  EXPECT_EQ(CountLogLines(line) - before, 1);
  TTickRecord t;
  EXPECT_TRUE(m_Store.GetLastTick("EURUSD", t)) << "the tick stays filed";
}

// The first observer removes and frees the second and registers a new one, all during one tick.
// The walk must skip the freed one without touching it, still reach the third, and leave the new
// one for the next tick.
TEST_F(TickStoreTest, ObserverRemovedAndFreedDuringATickIsNotCalled) {
  std::vector<std::string> order;
  TRecordingObserver remover("remover", &order);
  auto victim = std::make_unique<TRecordingObserver>("victim", &order);
  TRecordingObserver after("after", &order);
  TRecordingObserver added("added", &order);
  remover.Hook = [&] {
    // The hook runs again on the second tick, when the victim is already gone. It then has nothing
    // left to do.
    if (!victim) return;
    // The store must let go of the pointer before the object is freed, so these two steps can't
    // change places.
    m_Store.RemoveObserver(victim.get());
    victim.reset();  // freed while the walk is under way
    m_Store.AddObserver(&added);
  };
  m_Store.AddObserver(&remover);
  m_Store.AddObserver(victim.get());
  m_Store.AddObserver(&after);
  m_Store.AddTick(Tick("EURUSD", 1.1, 1.2));
  EXPECT_EQ(order, (std::vector<std::string>{"remover", "after"}))
      << "one added meanwhile waits for the next tick";
  order.clear();
  m_Store.AddTick(Tick("EURUSD", 1.1, 1.2));
  EXPECT_EQ(order, (std::vector<std::string>{"remover", "after", "added"}));
}

// The first observer unregisters itself during its own call, which must not make the walk skip the
// next one. The second switches the store off, so the third is not reached in this same tick.
TEST_F(TickStoreTest, ObserverRemovingItselfAndSwitchingTheStoreOff) {
  std::vector<std::string> order;
  TRecordingObserver self("self", &order), stopper("stopper", &order), never("never", &order);
  self.Hook = [&] { m_Store.RemoveObserver(&self); };
  stopper.Hook = [&] { m_Store.SetTickActive(false); };
  m_Store.AddObserver(&self);
  m_Store.AddObserver(&stopper);
  m_Store.AddObserver(&never);
  m_Store.AddTick(Tick("EURUSD", 1.1, 1.2));
  EXPECT_EQ(order, (std::vector<std::string>{"self", "stopper"})) << "switching off stops the walk at once";
  // Only self has left. Switching the store off stops the calls but unregisters nobody, so stopper
  // and never are still counted.
  EXPECT_EQ(m_Store.ObserverCount(), 2);
}

// The handler clears itself on the first tick, so the second tick finds none and seen holds a
// single entry.
TEST_F(TickStoreTest, UpdateObserverRaisesOnTick) {
  TTickUpdateObserver obs;
  std::vector<std::string> seen;
  TTickUpdateObserver* sender = nullptr;
  obs.OnTick = [&](TTickUpdateObserver& s, const TTickRecord& t) {
    sender = &s;
    seen.push_back(TickSymbol(t));
    s.OnTick = nullptr;  // a handler may clear itself while it runs
  };
  m_Store.AddObserver(&obs);
  m_Store.AddTick(Tick("EURUSD", 1.1, 1.2));
  m_Store.AddTick(Tick("EURUSD", 1.1, 1.2));
  EXPECT_EQ(seen, (std::vector<std::string>{"EURUSD"}));
  EXPECT_EQ(sender, &obs);
  bool changed = false;
  // Called directly, with no handler set any more. The observer must not report a change of its
  // own, so the flag stays false.
  obs.DoTick(Tick("EURUSD", 1, 1), changed);
  EXPECT_FALSE(changed);
}

// --- Subscriptions and handlers that run without locks -----------------------------


// A window with its tick observer and the subscription that ends with it.
struct TTickWindow {
  // Members are built in the order they are declared, so Observer already exists when it is handed
  // to Subscribe.
  explicit TTickWindow(TTickContainer& store) : Ticks(store.Subscribe(Observer)) {}
  TTickUpdateObserver Observer;
  TTickSubscription Ticks;  // after the observer: it goes first
};

// Covers three ways a subscription can end: leaving its scope, being cancelled after a move, and
// the store being destroyed first.
TEST_F(TickStoreTest, ASubscriptionEndsWithItsOwnerAndMayOutliveTheStore) {
  std::vector<std::string> order;
  TRecordingObserver a("a", &order);
  {
    // The returned object must be kept. If it were dropped, the registration would end at once and
    // the tick below would not arrive.
    const TTickSubscription sub = m_Store.Subscribe(a);
    EXPECT_TRUE(sub.Active());
    m_Store.AddTick(Tick("EURUSD", 1.1, 1.2));
  }
  m_Store.AddTick(Tick("EURUSD", 1.1, 1.2));
  EXPECT_EQ(order, (std::vector<std::string>{"a"}));
  EXPECT_EQ(m_Store.ObserverCount(), 0);

  TTickSubscription moved;
  {
    TTickSubscription first = m_Store.Subscribe(a);
    // The moved-from object is destroyed at the end of this block, and that must not cancel the
    // registration it has handed over.
    moved = std::move(first);
  }
  EXPECT_TRUE(moved.Active()) << "a moved subscription keeps the observer registered";
  moved.Cancel();
  EXPECT_EQ(m_Store.ObserverCount(), 0);

  auto store = std::make_unique<TTickContainer>();
  TTickSubscription orphan = store->Subscribe(a);
  // The subscription has to notice that the store is gone: it reports itself inactive, and
  // cancelling it is harmless.
  store.reset();
  EXPECT_FALSE(orphan.Active());
  orphan.Cancel();  // the store is gone: nothing to remove, nothing touched
}

// The handler destroys the window, and with it the subscription and the observer whose tick is
// being handled. The store must not use that observer once the call returns, and still has to
// reach the next one.
TEST_F(TickStoreTest, ATickHandlerMayDestroyTheWindowThatOwnsItsObserver) {
  auto window = std::make_unique<TTickWindow>(m_Store);
  std::vector<std::string> order;
  TRecordingObserver after("after", &order);
  const TTickSubscription afterSub = m_Store.Subscribe(after);
  int closes = 0;
  window->Observer.OnTick = [&](TTickUpdateObserver&, const TTickRecord&) {
    // Counted before the reset. The reset destroys the observer that holds this handler, so it has
    // to be the last thing the handler does.
    ++closes;
    window.reset();  // the window closes itself on this tick
  };
  m_Store.AddTick(Tick("EURUSD", 1.1, 1.2));
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(order, (std::vector<std::string>{"after"})) << "the walk goes on after the closed window";
  m_Store.AddTick(Tick("EURUSD", 1.1, 1.2));
  EXPECT_EQ(closes, 1);
  // The window's subscription has removed its observer, so only the one held by afterSub is left.
  EXPECT_EQ(m_Store.ObserverCount(), 1);
}

// A handler that runs the event loop can stay inside its call for long. If a lock were held
// meanwhile, other threads that need the store would wait for as long as the handler does.
TEST_F(TickStoreTest, AHandlerInANestedWaitHoldsNoLockOfTheStoreOrItsObserver) {
  TTickWindow window(m_Store);
  bool storeFree = false, observersFree = false, observerFree = false;
  bool waited = false;
  window.Observer.OnTick = [&](TTickUpdateObserver& sender, const TTickRecord&) {
    // The handler waits as a dialog's request would, running the event loop.
    waited = WaitUntil([] { return false; }, 2) == TWaitResult::TimedOut;
    // The three probes run inside the handler, while the walk is still under way. Once AddTick has
    // returned they would say nothing about locks held during the call.
    storeFree = FreeForOtherThreads(m_Store);
    observersFree = FreeForOtherThreads(m_Store.ObserverLock());
    observerFree = FreeForOtherThreads(sender);
  };
  m_Store.AddTick(Tick("EURUSD", 1.1, 1.2));
  EXPECT_TRUE(waited);
  EXPECT_TRUE(storeFree) << "the symbol list is not locked while observers run";
  EXPECT_TRUE(observersFree) << "the observer list is not locked while observers run";
  EXPECT_TRUE(observerFree) << "an update observer does not lock itself around its handler";
}

// The data module's registration order: products, open positions, pending
// orders, summaries, then a window. Each sees the tick's effect on those
// before it.
TEST_F(TickStoreTest, WindowObserverSeesTheDataModelAlreadyRevalued) {
  TProducts products;
  auto p = products.Add();
  p->Symbol = "EURUSD";
  p->Digit = 4;
  p->dUnit = 0.0001;
  p->itype = 1;
  TCustBills open(TCustBills::kModeOpen), pending(TCustBills::kModePending);
  // Both bill lists look up their prices in the same product list, which the tick updates first.
  open.Products = pending.Products = &products;
  // The first bill is a buy (itype 1) and the second a sell (itype 0), with the same amount and
  // opening price. That way one tick shows both sides of the quote.
  auto buy = open.AddBill("B1");
  buy->Symbol = "EURUSD";
  buy->itype = 1;
  buy->Amount = 100000;
  buy->OpenPrice = 1.2000;
  buy->dUnit = 0.0001;
  buy->State = 1;
  auto sell = open.AddBill("B2");
  sell->Symbol = "EURUSD";
  sell->itype = 0;
  sell->Amount = 100000;
  sell->OpenPrice = 1.2000;
  sell->dUnit = 0.0001;
  sell->State = 1;
  auto order = pending.AddBill("P1");
  order->Symbol = "EURUSD";
  order->itype = 0;
  order->State = 2;
  TCustBillSumms summs;
  summs.Bills = &open;
  summs.Products = &products;
  // Builds the totals once both open bills are in place, so the summary rows exist before the
  // first tick.
  summs.RecalcSumms();

  // The order matters: the summaries add up what the open bills have just worked out. Placed
  // before them, they would total the results of the tick before.
  m_Store.AddObserver(&products);
  m_Store.AddObserver(&open);
  m_Store.AddObserver(&pending);
  m_Store.AddObserver(&summs);
  TTickUpdateObserver window;
  double seenBid = 0, seenPl = 0, seenSum = 0, seenPending = 0;
  int seenPips = 0;
  // Copies the values while the tick is being handled. Reading them after the call would not show
  // whether the window came last.
  window.OnTick = [&](TTickUpdateObserver&, const TTickRecord&) {
    seenBid = p->Bid;
    seenPl = buy->MTMpl;
    seenPips = sell->pips;
    seenPending = order->ClosePrice;
    seenSum = summs.Count() > 0 ? summs.At(0).MTMplSum : 0;
  };
  m_Store.AddObserver(&window);

  // Goes in as raw bytes, so the whole path from decoding to the last observer is covered.
  std::vector<uint8_t> body = FromHex<std::vector<uint8_t>>(kTickEurUsd);  // 1.2015 / 1.2017
  Receive(body);
  EXPECT_DOUBLE_EQ(seenBid, 1.2015);
  // The buy is valued at the bid: (1.2015 - 1.2000) * 100000 = 150.
  EXPECT_NEAR(seenPl, 150, 1e-6);
  // The sell is valued at the ask: (1.2000 - 1.2017) / 0.0001 = -17 pips.
  EXPECT_EQ(seenPips, -17);
  EXPECT_DOUBLE_EQ(seenPending, 1.2015) << "a pending sell opens at the bid";
  // The row holds the buy alone. With the sell's loss of 170 mixed in, the total would be -20.
  EXPECT_NEAR(seenSum, 150, 1e-6) << "the buy row totals the revalued bill";
  EXPECT_TRUE(open.TickChanged);
}

}  // namespace
