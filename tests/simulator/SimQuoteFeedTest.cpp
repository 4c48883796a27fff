// The simulator's quote feed: tick bytes pinned by hand, and the frames a
// quote connection receives.
#include "simulator/SimQuoteFeed.h"

#include "simulator/SimFraming.h"
#include "simulator/SimServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpSocket>

#include <memory>
#include <optional>
#include <vector>

namespace {

// The ticks of the terminal's tests, from Python's struct module ("<8sddddIb").
const char* const kTickEurUsd =
    "4555525553440000d34d62105839f33fb5a679c7293af33f5c8fc2f5285cf33f0ad7a3703d0af33f00f1536501";
const char* const kTickXauUsd =
    "7861757573640000000000000035a240000000000036a24000000000805ca24000000000800da24004030201ff";

// A tick is 8 bytes of symbol, four 8-byte doubles, a 4-byte time and a signed direction byte: 8 +
// 32 + 4 + 1 = 45. Shorter symbols are padded with zeros, and a body is the ticks joined with
// nothing between them.
TEST(SimQuoteFeed, TicksAreTheFortyFiveBytesOfTheProtocol) {
  EXPECT_EQ(SimEncodeTick({"EURUSD", 1.2015, 1.2017, 1.21, 1.19, 1700000000, 1}).toHex(), kTickEurUsd);
  EXPECT_EQ(SimEncodeTick({"xauusd", 2330.5, 2331.0, 2350.25, 2310.75, 0x01020304, -1}).toHex(), kTickXauUsd);
  const QByteArray longName = SimEncodeTick({"ABCDEFGHIJ", 1, 1, 1, 1, 0, 0});
  EXPECT_EQ(longName.size(), kSimTickSize);
  EXPECT_EQ(longName.left(8), QByteArray("ABCDEFGH"));
  EXPECT_EQ(SimTickBody({{"EURUSD", 1.2015, 1.2017, 1.21, 1.19, 1700000000, 1},
                         {"xauusd", 2330.5, 2331.0, 2350.25, 2310.75, 0x01020304, -1}})
                .toHex(),
            QByteArray(kTickEurUsd) + kTickXauUsd);
}

// A plain socket on the quote port that collects restored payloads.
class FeedClient {
 public:
  // The connect only begins here; Connected waits for it to finish.
  explicit FeedClient(quint16 port) { Socket.connectToHost(QStringLiteral("127.0.0.1"), port); }
  bool Connected() { return Socket.waitForConnected(5000); }
  // The next payload, or nothing within Ms.
  std::optional<QByteArray> Next(int ms = 5000) {
    QElapsedTimer t;
    t.start();
    QByteArray wire;
    // The splitter is asked before the socket, since one read may bring several frames and a later
    // call must find those left over. The time limit covers the whole call, not each read.
    while (!Split.Next(wire)) {
      const int left = ms - static_cast<int>(t.elapsed());
      if (left <= 0 || !Socket.waitForReadyRead(left)) return std::nullopt;
      Split.Feed(Socket.readAll());
    }
    return SimRestore(wire);
  }
  QTcpSocket Socket;
  SimFrameSplitter Split;
};

class SimQuoteFeedTest : public ::testing::Test {
 protected:
  // The feed is created before the server starts because the connection handler dereferences it.
  // Port 0 lets the system choose a free port, which the test reads back with Port().
  void SetUp() override {
    m_Feed = std::make_unique<SimQuoteFeed>(m_Sim, m_Market, 0);
    m_Sim.SetConnectionHandler([this](SimServer&, int c, int, bool up) { m_Feed->HandleConnection(c, up); });
    ASSERT_TRUE(m_Sim.Start({SimEndpoint{QStringLiteral("127.0.0.1"), 0, true}}));
  }
  void TearDown() override {
    // The server stops first, as its handler must not run once the feed is gone.
    m_Sim.Stop();
    m_Feed.reset();
  }
  SimMarket m_Market;
  SimServer m_Sim;
  std::unique_ptr<SimQuoteFeed> m_Feed;
};

TEST_F(SimQuoteFeedTest, ConnectionGetsTheQuotesThenEveryStep) {
  FeedClient client(m_Sim.Port());
  ASSERT_TRUE(client.Connected());
  const auto snapshot = client.Next();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->left(5).toHex(), "9101000000") << "message 401, then three zero bytes";
  // The market's timer is never started here, so the quotes read now are still those sent on
  // connecting.
  const std::vector<SimQuote> all = m_Market.Quotes();
  EXPECT_EQ(snapshot->mid(5), SimTickBody(all));

  const std::vector<SimQuote> moved = m_Market.Step();
  const auto step = client.Next();
  ASSERT_TRUE(step);
  EXPECT_EQ(step->mid(5), SimTickBody(moved));

  // Paused, the market's steps stay home; injected ticks still go out.
  m_Feed->SetStreaming(false);
  // Had this step been sent, its frame would arrive before the injected one and the comparison
  // below would fail.
  m_Market.Step();
  const SimQuote one{"EURUSD", 1.1, 1.1002, 1.2, 1.0, 5, 1};
  m_Feed->InjectTicks({one});
  const auto injected = client.Next();
  ASSERT_TRUE(injected);
  EXPECT_EQ(injected->mid(5), SimEncodeTick(one));
  m_Feed->InjectMessage(402, QByteArray(3, 'x'));
  const auto other = client.Next();
  ASSERT_TRUE(other);
  EXPECT_EQ(other->toHex(), "9201000000787878");
  // The client has read four payloads by now, yet the count is 3, so the counter does not cover
  // every payload sent.
  EXPECT_EQ(m_Feed->FramesSent(), 3);
}

}  // namespace
