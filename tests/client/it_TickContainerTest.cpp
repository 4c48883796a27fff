// The tick store against the simulator's quote feed over real sockets:
// streamed market steps, injected and malformed frames, and a quote server
// that comes up after the store was switched on.
#include "SimSupport.h"

#include "GbkText.h"
#include "SimMarket.h"
#include "SimQuoteFeed.h"
#include "foundation/DateTimeUtils.h"
#include "UTickContainer.h"
#include "UTickUpdateObserver.h"

#include <QTcpServer>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Short intervals for the store's connection.
constexpr int kTestRetryMs = 50;
constexpr int kTestConnectMs = 500;

// A port on 127.0.0.1 that nothing listens on right now.
quint16 FreePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0)) return 0;
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

class TickFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Store.Connection().KeepAliveIntervalMs = kTestRetryMs;
    Store.Connection().ConnectTimeoutMs = kTestConnectMs;
    for (const SimProduct& p : Market.Products()) Store.AddSymbol(p.Symbol, p.DSymbol, p.dUnit, p.Pips);
    Window.OnTick = [this](TTickUpdateObserver&, const TTickRecord& t) { Seen.push_back(t); };
    Store.AddObserver(&Window);
  }

  void TearDown() override {
    Store.SetTickActive(false);
    Market.Stop();
    Sim.Stop();  // before the feed its connection handler calls
    Feed.reset();
  }

  // The simulator's quote port on Port (0: any), streaming Market.
  void StartFeed(quint16 Port = 0) {
    Feed = std::make_unique<SimQuoteFeed>(Sim, Market, 0);
    Sim.SetConnectionHandler([this](SimServer&, int Connection, int, bool Connected) {
      Feed->HandleConnection(Connection, Connected);
    });
    ASSERT_TRUE(Sim.Start({SimEndpoint{QStringLiteral("127.0.0.1"), Port, true}}));
  }

  void Connect() {
    Store.Host = "127.0.0.1";
    Store.Port = Sim.Port();
    Store.SetTickActive(true);
    ASSERT_TRUE(WaitFor([&] { return Store.Connection().IsConnected() && !Sim.Connections().empty(); }));
  }

  // The newest tick of every symbol the observer saw.
  std::map<std::string, TTickRecord> Newest() const {
    std::map<std::string, TTickRecord> m;
    for (const TTickRecord& t : Seen) m[GbkUpperCase(TickSymbol(t))] = t;
    return m;
  }

  SimMarket Market;
  SimServer Sim;
  std::unique_ptr<SimQuoteFeed> Feed;
  TTickContainer Store;
  TTickUpdateObserver Window;
  std::vector<TTickRecord> Seen;
};

void ExpectSameQuote(const TTickRecord& t, const SimQuote& q) {
  const double bid = t.Bid, ask = t.Ask, high = t.High, low = t.Low;
  const int direction = t.Direction;
  EXPECT_EQ(bid, q.Bid) << q.Symbol;
  EXPECT_EQ(ask, q.Ask) << q.Symbol;
  EXPECT_EQ(high, q.High) << q.Symbol;
  EXPECT_EQ(low, q.Low) << q.Symbol;
  EXPECT_EQ(direction, q.Direction) << q.Symbol;
}

TEST_F(TickFeedTest, SimulatorStreamsTheMarketIntoTheStore) {
  StartFeed();
  Connect();
  // A new connection gets every current quote at once.
  const std::vector<SimQuote> start = Market.Quotes();
  ASSERT_TRUE(WaitFor([&] { return Newest().size() == start.size(); }));
  for (const SimQuote& q : start) {
    TTickRecord t;
    ASSERT_TRUE(Store.GetLastTick(q.Symbol, t)) << q.Symbol;
    ExpectSameQuote(t, q);
    const long long arrival = t.Time;
    EXPECT_LE(std::llabs(arrival - UnixNow()), 2) << "stamped with the local arrival time";
  }

  // Manual steps arrive in order, each as it was made.
  for (int step = 0; step < 3; ++step) {
    const std::vector<SimQuote> moved = Market.Step();
    ASSERT_FALSE(moved.empty());
    const std::size_t before = Seen.size();
    ASSERT_TRUE(WaitFor([&] { return Seen.size() == before + moved.size(); }));
    for (std::size_t i = 0; i < moved.size(); ++i) {
      EXPECT_EQ(TickSymbol(Seen[before + i]), moved[i].Symbol);
      ExpectSameQuote(Seen[before + i], moved[i]);
    }
  }

  // The market's own timer keeps the quotes coming.
  const std::size_t before = Seen.size();
  Market.Start(20);
  EXPECT_TRUE(WaitFor([&] { return Seen.size() >= before + 3 * Market.Products().size() / 2; }));
  Market.Stop();
}

TEST_F(TickFeedTest, InjectedAndMalformedFrames) {
  StartFeed();
  Connect();
  ASSERT_TRUE(WaitFor([&] { return Newest().size() == Market.Products().size(); }));
  const int before = static_cast<int>(Seen.size());
  const std::string failed = "TTickContainer.OnIPClientRecvDataX  Failed";
  const qint64 logStart = LogSize();

  SimQuote eur{"EURUSD", 1.2015, 1.2017, 1.21, 1.19, 0, 1};
  SimQuote jpy{"usdjpy", 155.5, 155.52, 156, 155, 0, -1};
  const QByteArray two = SimTickBody({eur, jpy});
  ASSERT_EQ(two.size(), 90);
  Feed->InjectMessage(kSimTickMsgId, two);            // two ticks, in order
  Feed->InjectMessage(kSimTickMsgId, two.first(44));  // not whole ticks: logged, dropped
  Feed->InjectMessage(kSimTickMsgId, two.first(46));
  Feed->InjectMessage(402, two);                                             // not the store's message
  Feed->InjectRaw(QByteArray("\x10\x00\x00\x00not zlib at allSendOK", 25));  // cannot be restored
  SimQuote last{"XAUUSD", 2333.25, 2333.75, 2340, 2320, 0, 1};
  Feed->InjectTicks({last});  // the connection carries on
  ASSERT_TRUE(WaitFor([&] { return static_cast<int>(Seen.size()) >= before + 3; }));
  Pump(100);
  ASSERT_EQ(static_cast<int>(Seen.size()), before + 3);
  EXPECT_EQ(TickSymbol(Seen[before]), "EURUSD");
  ExpectSameQuote(Seen[before], eur);
  EXPECT_EQ(TickSymbol(Seen[before + 1]), "usdjpy");
  TTickRecord t;
  ASSERT_TRUE(Store.GetLastTick("USDJPY", t));
  ExpectSameQuote(t, jpy);
  ExpectSameQuote(Seen[before + 2], last);

  const std::string log = LogSince(logStart);
  int lines = 0;
  for (std::size_t at = log.find(failed); at != std::string::npos; at = log.find(failed, at + 1)) ++lines;
  // One line for each of the two broken bodies (the unit tests count them
  // exactly; another run of this program may write the same text meanwhile).
  EXPECT_GE(lines, 2);
}

TEST_F(TickFeedTest, QuoteServerThatStartsLateIsPickedUp) {
  const quint16 port = FreePort();
  ASSERT_NE(port, 0);
  Store.Host = "127.0.0.1";
  Store.Port = port;
  Store.SetTickActive(true);
  EXPECT_FALSE(Store.Connection().IsConnected()) << "nothing listens yet";
  Pump(3 * kTestRetryMs);

  StartFeed(port);
  ASSERT_TRUE(WaitFor([&] { return Store.Connection().IsConnected(); })) << "the store keeps trying";
  ASSERT_TRUE(WaitFor([&] { return Newest().size() == Market.Products().size(); }));

  // A dropped connection comes back as well.
  const int accepted = Sim.AcceptedCount();
  Sim.CloseAll();
  ASSERT_TRUE(WaitFor([&] { return Sim.AcceptedCount() > accepted && Store.Connection().IsConnected(); }));
  const std::size_t before = Seen.size();
  Market.Step();
  EXPECT_TRUE(WaitFor([&] { return Seen.size() > before; }));
}

TEST_F(TickFeedTest, SwitchedOffStoreStopsTrying) {
  const quint16 port = FreePort();
  ASSERT_NE(port, 0);
  Store.Host = "127.0.0.1";
  Store.Port = port;
  Store.SetTickActive(true);
  Pump(2 * kTestRetryMs);
  Store.SetTickActive(false);
  StartFeed(port);
  Pump(6 * kTestRetryMs);
  EXPECT_EQ(Sim.AcceptedCount(), 0);
  EXPECT_FALSE(Store.Connection().IsConnected());
}

}  // namespace
