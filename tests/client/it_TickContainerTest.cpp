// The tick store against the simulator's quote feed over real sockets:
// streamed market steps, injected and malformed frames, and a quote server
// that comes up after the store was switched on.
#include "tests/support/SimSupport.h"

#include "foundation/GbkText.h"
#include "simulator/SimMarket.h"
#include "simulator/SimQuoteFeed.h"
#include "foundation/DateTimeUtils.h"
#include "client/UTickContainer.h"
#include "client/UTickUpdateObserver.h"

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
    m_Store.Connection().KeepAliveIntervalMs = kTestRetryMs;
    m_Store.Connection().ConnectTimeoutMs = kTestConnectMs;
    for (const SimProduct& p : m_Market.Products()) m_Store.AddSymbol(p.Symbol, p.DSymbol, p.dUnit, p.Pips);
    m_Window.OnTick = [this](TTickUpdateObserver&, const TTickRecord& t) { m_Seen.push_back(t); };
    m_Store.AddObserver(&m_Window);
  }

  void TearDown() override {
    m_Store.SetTickActive(false);
    m_Market.Stop();
    m_Sim.Stop();  // before the feed its connection handler calls
    m_Feed.reset();
  }

  // The simulator's quote port on Port (0: any), streaming Market.
  void StartFeed(quint16 port = 0) {
    m_Feed = std::make_unique<SimQuoteFeed>(m_Sim, m_Market, 0);
    m_Sim.SetConnectionHandler(
        [this](SimServer&, int connection, int, bool connected) { m_Feed->HandleConnection(connection, connected); });
    ASSERT_TRUE(m_Sim.Start({SimEndpoint{QStringLiteral("127.0.0.1"), port, true}}));
  }

  void Connect() {
    m_Store.Host = "127.0.0.1";
    m_Store.Port = m_Sim.Port();
    m_Store.SetTickActive(true);
    ASSERT_TRUE(WaitFor([&] { return m_Store.Connection().IsConnected() && !m_Sim.Connections().empty(); }));
  }

  // The newest tick of every symbol the observer saw.
  std::map<std::string, TTickRecord> Newest() const {
    std::map<std::string, TTickRecord> m;
    for (const TTickRecord& t : m_Seen) m[GbkUpperCase(TickSymbol(t))] = t;
    return m;
  }

  SimMarket m_Market;
  SimServer m_Sim;
  std::unique_ptr<SimQuoteFeed> m_Feed;
  TTickContainer m_Store;
  TTickUpdateObserver m_Window;
  std::vector<TTickRecord> m_Seen;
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
  const std::vector<SimQuote> start = m_Market.Quotes();
  ASSERT_TRUE(WaitFor([&] { return Newest().size() == start.size(); }));
  for (const SimQuote& q : start) {
    TTickRecord t;
    ASSERT_TRUE(m_Store.GetLastTick(q.Symbol, t)) << q.Symbol;
    ExpectSameQuote(t, q);
    const long long arrival = t.Time;
    EXPECT_LE(std::llabs(arrival - UnixNow()), 2) << "stamped with the local arrival time";
  }

  // Manual steps arrive in order, each as it was made.
  for (int step = 0; step < 3; ++step) {
    const std::vector<SimQuote> moved = m_Market.Step();
    ASSERT_FALSE(moved.empty());
    const std::size_t before = m_Seen.size();
    ASSERT_TRUE(WaitFor([&] { return m_Seen.size() == before + moved.size(); }));
    for (std::size_t i = 0; i < moved.size(); ++i) {
      EXPECT_EQ(TickSymbol(m_Seen[before + i]), moved[i].Symbol);
      ExpectSameQuote(m_Seen[before + i], moved[i]);
    }
  }

  // The market's own timer keeps the quotes coming.
  const std::size_t before = m_Seen.size();
  m_Market.Start(20);
  EXPECT_TRUE(WaitFor([&] { return m_Seen.size() >= before + 3 * m_Market.Products().size() / 2; }));
  m_Market.Stop();
}

TEST_F(TickFeedTest, InjectedAndMalformedFrames) {
  StartFeed();
  Connect();
  ASSERT_TRUE(WaitFor([&] { return Newest().size() == m_Market.Products().size(); }));
  const int before = static_cast<int>(m_Seen.size());
  const std::string failed = "TTickContainer.OnIPClientRecvDataX  Failed";
  const qint64 logStart = LogSize();

  SimQuote eur{"EURUSD", 1.2015, 1.2017, 1.21, 1.19, 0, 1};
  SimQuote jpy{"usdjpy", 155.5, 155.52, 156, 155, 0, -1};
  const QByteArray two = SimTickBody({eur, jpy});
  ASSERT_EQ(two.size(), 90);
  m_Feed->InjectMessage(kSimTickMsgId, two);            // two ticks, in order
  m_Feed->InjectMessage(kSimTickMsgId, two.first(44));  // not whole ticks: logged, dropped
  m_Feed->InjectMessage(kSimTickMsgId, two.first(46));
  m_Feed->InjectMessage(402, two);                                             // not the store's message
  m_Feed->InjectRaw(QByteArray("\x10\x00\x00\x00not zlib at allSendOK", 25));  // cannot be restored
  SimQuote last{"XAUUSD", 2333.25, 2333.75, 2340, 2320, 0, 1};
  m_Feed->InjectTicks({last});  // the connection carries on
  ASSERT_TRUE(WaitFor([&] { return static_cast<int>(m_Seen.size()) >= before + 3; }));
  Pump(100);
  ASSERT_EQ(static_cast<int>(m_Seen.size()), before + 3);
  EXPECT_EQ(TickSymbol(m_Seen[before]), "EURUSD");
  ExpectSameQuote(m_Seen[before], eur);
  EXPECT_EQ(TickSymbol(m_Seen[before + 1]), "usdjpy");
  TTickRecord t;
  ASSERT_TRUE(m_Store.GetLastTick("USDJPY", t));
  ExpectSameQuote(t, jpy);
  ExpectSameQuote(m_Seen[before + 2], last);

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
  m_Store.Host = "127.0.0.1";
  m_Store.Port = port;
  m_Store.SetTickActive(true);
  EXPECT_FALSE(m_Store.Connection().IsConnected()) << "nothing listens yet";
  Pump(3 * kTestRetryMs);

  StartFeed(port);
  ASSERT_TRUE(WaitFor([&] { return m_Store.Connection().IsConnected(); })) << "the store keeps trying";
  ASSERT_TRUE(WaitFor([&] { return Newest().size() == m_Market.Products().size(); }));

  // A dropped connection comes back as well.
  const int accepted = m_Sim.AcceptedCount();
  m_Sim.CloseAll();
  ASSERT_TRUE(WaitFor([&] { return m_Sim.AcceptedCount() > accepted && m_Store.Connection().IsConnected(); }));
  const std::size_t before = m_Seen.size();
  m_Market.Step();
  EXPECT_TRUE(WaitFor([&] { return m_Seen.size() > before; }));
}

TEST_F(TickFeedTest, SwitchedOffStoreStopsTrying) {
  const quint16 port = FreePort();
  ASSERT_NE(port, 0);
  m_Store.Host = "127.0.0.1";
  m_Store.Port = port;
  m_Store.SetTickActive(true);
  Pump(2 * kTestRetryMs);
  m_Store.SetTickActive(false);
  StartFeed(port);
  Pump(6 * kTestRetryMs);
  EXPECT_EQ(m_Sim.AcceptedCount(), 0);
  EXPECT_FALSE(m_Store.Connection().IsConnected());
}

}  // namespace
