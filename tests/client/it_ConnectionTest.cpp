// Connections against the simulator: framing however the bytes arrive, quote
// frames, frames that cannot be restored, keep-alive and reconnect, errors,
// the receive cap and the connect wait.
#include "tests/support/SimSupport.h"
#include "tests/support/HexBytes.h"
#include "client/UIPServer.h"

#include <QTcpServer>
#include <QTimer>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Everything a connection reports.
struct Events {
  std::vector<std::string> Frames;
  int Connects = 0;
  int Disconnects = 0;
  std::string Host;
  int Port = 0;

  void Attach(TIPClientBase& c) {
    c.OnRecvData = [this](TIPClientBase*, const std::string&, int, const char* d, int n) {
      Frames.emplace_back(d, static_cast<std::size_t>(n));
    };
    c.OnClientConnected = [this](TIPClientBase*, const std::string& h, int p) {
      ++Connects;
      Host = h;
      Port = p;
    };
    c.OnClientDisconnected = [this](TIPClientBase*, const std::string&, int) { ++Disconnects; };
  }
};


// A port on which nothing listens.
quint16 ClosedPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  const quint16 p = s.serverPort();
  s.close();
  return p;
}

class Connection : public SimTest {
 protected:
  void SetUp() override { StartSim(); }

  // A compressing connection, connected, with its simulator connection id.
  int Connect(TIPClientBase& c, Events& ev, bool compress = true) {
    Point(c, compress);
    ev.Attach(c);
    c.SetActive(true);
    EXPECT_TRUE(c.IsConnected());
    return LastConnection();
  }

  // Points a connection through a SOCKS4 "proxy" that never answers (the
  // simulator): the TCP connect succeeds but the connection never comes up.
  void PointAtSilentProxy(TIPClientBase& c, int connectTimeoutMs) {
    c.RemoteHost = "127.0.0.1";
    c.RemotePort = 1;
    c.Proxy.Type = fwSOCKS4;
    c.Proxy.Host = "127.0.0.1";
    c.Proxy.Port = m_Sim.Port();
    c.ConnectTimeoutMs = connectTimeoutMs;
  }
};

}  // namespace

TEST_F(Connection, FramesArriveWholeHoweverTheBytesAreWritten) {
  TIPClientBase c;
  Events ev;
  const int conn = Connect(c, ev);
  EXPECT_EQ(ev.Connects, 1);
  EXPECT_EQ(ev.Host, "127.0.0.1");
  EXPECT_EQ(ev.Port, m_Sim.Port());

  m_Sim.SetPieceGapMs(2);
  const std::pair<SimWriteMode, QByteArray> cases[] = {
      {SimWriteMode::Whole, "whole frame"},
      {SimWriteMode::ByteByByte, "sent one byte at a time"},
      {SimWriteMode::SplitTerminator, "terminator split across writes"},
  };
  for (const auto& [mode, payload] : cases) {
    ev.Frames.clear();
    m_Sim.Send(conn, payload, {0, mode});
    ASSERT_TRUE(WaitFor([&] { return !ev.Frames.empty(); })) << payload.constData();
    Pump(30);
    EXPECT_EQ(ev.Frames, std::vector<std::string>{payload.toStdString()});
  }

  // Two frames in one write are two frames, in order.
  ev.Frames.clear();
  m_Sim.SendCoalesced(conn, {"first", "second", QByteArray(3000, 'z')});
  ASSERT_TRUE(WaitFor([&] { return ev.Frames.size() == 3; }));
  EXPECT_EQ(ev.Frames[0], "first");
  EXPECT_EQ(ev.Frames[1], "second");
  EXPECT_EQ(ev.Frames[2], std::string(3000, 'z'));
}

TEST_F(Connection, RestoresHandWrittenCompressedBytesAndDropsBrokenFrames) {
  TIPClientBase c;
  Events ev;
  const int conn = Connect(c, ev);
  const qint64 log = LogSize();
  // "hello" as a compressed payload: raw length 5, then a zlib stream.
  const QByteArray hello = FromHex<QByteArray>("05000000789ccb48cdc9c90700062c0215");
  m_Sim.SendRaw(conn, FromHex<QByteArray>("64000000789ccb48cdc9c90700062c0215") + "SendOK");  // declares 100 bytes
  m_Sim.SendRaw(conn, "SendOK");                                                              // empty frame
  m_Sim.SendRaw(conn, FromHex<QByteArray>("05000000000102030405060708") + "SendOK");          // not a zlib stream
  m_Sim.SendRaw(conn, hello + "SendOK");
  ASSERT_TRUE(WaitFor([&] { return !ev.Frames.empty(); }));
  Pump(30);
  EXPECT_EQ(ev.Frames, std::vector<std::string>{"hello"});
  EXPECT_TRUE(c.IsConnected());
  EXPECT_NE(LogSince(log).find("dropped"), std::string::npos);

  // The sending side: the simulator restores what the connection compressed,
  // and the wire starts with the raw length.
  const std::string payload = "payload of the client";
  ASSERT_TRUE(c.SendFrame(payload.data(), static_cast<int>(payload.size())));
  ASSERT_TRUE(WaitFor([&] { return m_Sim.HandledCount() == 1; }));
  const SimFrame f = m_Sim.Received().back();
  EXPECT_EQ(f.Payload.toStdString(), payload);
  EXPECT_EQ(f.Wire.left(4), FromHex<QByteArray>("15000000"));
}

TEST_F(Connection, PlainFramesAreSentAsTheyAre) {
  m_Sim.Stop();
  StartSim(false);
  TIPClientBase c;
  Events ev;
  const int conn = Connect(c, ev, false);
  ASSERT_TRUE(c.SendFrame("\x01\x02zz", 4));
  ASSERT_TRUE(WaitFor([&] { return m_Sim.HandledCount() == 1; }));
  EXPECT_EQ(m_Sim.Received().back().Wire, FromHex<QByteArray>("01027a7a"));

  // A payload holding the terminator cannot be framed: refused, not split.
  const qint64 log = LogSize();
  EXPECT_FALSE(c.SendFrame("aSendOKb", 8));
  EXPECT_NE(LogSince(log).find("Send Data failed"), std::string::npos);

  m_Sim.SendRaw(conn, "SendOK");  // an empty plain frame is a frame
  ASSERT_TRUE(WaitFor([&] { return ev.Frames.size() == 1; }));
  EXPECT_EQ(ev.Frames[0], "");
}

TEST_F(Connection, QuoteFramesSplitTheFiveByteHead) {
  TIPClientX c;
  Events ev;
  struct Quote {
    std::uint16_t Id;
    std::string Body;
  };
  std::vector<Quote> quotes;
  bool raise = false;
  c.OnRecvDataX = [&](TIPClientX*, const std::string&, int, std::uint16_t id, const char* b, int n) {
    quotes.push_back({id, std::string(b, static_cast<std::size_t>(n))});
    if (raise) throw std::runtime_error("boom");
  };
  const int conn = Connect(c, ev);
  m_Sim.Send(conn, FromHex<QByteArray>("91010000"));                             // 4 bytes: nothing
  m_Sim.Send(conn, FromHex<QByteArray>("9101000000"));                           // 5 bytes: empty body
  m_Sim.Send(conn, FromHex<QByteArray>("ffff414243") + QByteArray(45, '\x07'));  // id 65535, head bytes ignored
  ASSERT_TRUE(WaitFor([&] { return quotes.size() == 2; }));
  Pump(30);
  ASSERT_EQ(quotes.size(), 2u);
  EXPECT_EQ(quotes[0].Id, 401);
  EXPECT_EQ(quotes[0].Body, "");
  EXPECT_EQ(quotes[1].Id, 65535);
  EXPECT_EQ(quotes[1].Body, std::string(45, '\x07'));
  EXPECT_TRUE(ev.Frames.empty());  // quote frames do not raise OnRecvData

  // A handler that throws is logged; the connection goes on.
  const qint64 log = LogSize();
  raise = true;
  m_Sim.Send(conn, FromHex<QByteArray>("9101000000") + "x");
  m_Sim.Send(conn, FromHex<QByteArray>("9101000000") + "y");
  ASSERT_TRUE(WaitFor([&] { return quotes.size() == 4; }));
  EXPECT_NE(LogSince(log).find("TIPClientX.DoClientRevData Failed boom"), std::string::npos);
  EXPECT_TRUE(c.IsConnected());
}

TEST_F(Connection, ADroppedConnectionIsAnnouncedOnceAndReconnectedOnce) {
  TIPClientBase c;
  c.AutoReconnect = true;
  c.KeepAliveIntervalMs = 40;
  Events ev;
  const int first = Connect(c, ev);

  // An idle connection sends keep-alives: a carriage return, not compressed.
  ASSERT_TRUE(WaitFor([&] { return m_Sim.KeepAliveCount() >= 2; }));
  for (const SimFrame& f : m_Sim.Received()) {
    if (f.KeepAlive) {
      EXPECT_EQ(f.Wire, QByteArray("\r"));
    }
  }

  m_Sim.Close(first);
  ASSERT_TRUE(WaitFor([&] { return ev.Connects == 2; }));
  Pump(200);
  EXPECT_EQ(ev.Disconnects, 1);
  EXPECT_EQ(ev.Connects, 2);
  EXPECT_EQ(m_Sim.AcceptedCount(), 2);
  EXPECT_TRUE(c.IsConnected());

  // SetActive(true) on a live connection does nothing.
  c.SetActive(true);
  EXPECT_EQ(ev.Connects, 2);
  EXPECT_EQ(m_Sim.AcceptedCount(), 2);

  // Deactivated: closed, and the timer brings nothing back.
  c.SetActive(false);
  EXPECT_FALSE(c.IsConnected());
  EXPECT_FALSE(c.WasConnected());
  ASSERT_TRUE(WaitFor([&] { return m_Sim.Connections().empty(); }));
  Pump(200);
  EXPECT_EQ(m_Sim.AcceptedCount(), 2);
  c.SetActive(false);  // idle: nothing
  EXPECT_EQ(ev.Disconnects, 2);
}

TEST_F(Connection, WithoutAFirstConnectOnlyTheRetryOptionKeepsTrying) {
  m_Sim.RefuseConnections(0, 300);
  TIPClientBase plain, retrying;
  Events evPlain, evRetry;
  for (TIPClientBase* c : {&plain, &retrying}) {
    Point(*c);
    c->AutoReconnect = true;
    c->KeepAliveIntervalMs = 40;
  }
  retrying.RetryUntilConnected = true;
  evPlain.Attach(plain);
  evRetry.Attach(retrying);
  plain.SetActive(true);
  retrying.SetActive(true);
  EXPECT_FALSE(plain.IsConnected());
  EXPECT_FALSE(retrying.IsConnected());

  ASSERT_TRUE(WaitFor([&] { return evRetry.Connects == 1; }));
  Pump(200);
  EXPECT_EQ(evRetry.Connects, 1);
  EXPECT_EQ(evPlain.Connects, 0);
  EXPECT_EQ(m_Sim.AcceptedCount(), 1);
}

TEST_F(Connection, ErrorsAreLoggedWithTheirCodeExceptNotConnected) {
  TIPClientBase c;
  c.RemoteHost = "127.0.0.1";
  c.RemotePort = ClosedPort();
  Events ev;
  ev.Attach(c);
  const qint64 log = LogSize();

  // Sending on a connection that is not up: error 10057, which is never logged.
  EXPECT_FALSE(c.SendFrame("abc", 3));
  EXPECT_TRUE(c.ErrorRaised());
  c.SetActive(true);
  EXPECT_FALSE(c.IsConnected());
  EXPECT_TRUE(c.ErrorRaised());
  EXPECT_EQ(ev.Connects, 0);
  const std::string text = LogSince(log);
  EXPECT_NE(text.find("!!Error: 10061"), std::string::npos) << text;
  EXPECT_EQ(text.find("10057"), std::string::npos) << text;
}

TEST_F(Connection, AFrameAboveTheCapDropsTheConnection) {
  TIPClientBase c;
  c.MaxFrameBytes = 4096;
  Events ev;
  const int conn = Connect(c, ev);
  const qint64 log = LogSize();
  m_Sim.SendRaw(conn, QByteArray(3000, 'a'));
  m_Sim.SendRaw(conn, QByteArray(3000, 'b'));
  ASSERT_TRUE(WaitFor([&] { return !c.IsConnected(); }));
  EXPECT_EQ(ev.Disconnects, 1);
  EXPECT_TRUE(ev.Frames.empty());
  EXPECT_NE(LogSince(log).find("without a frame end from 127.0.0.1:" + std::to_string(m_Sim.Port())),
            std::string::npos);
}

TEST_F(Connection, AConnectStillPendingWhenTheWaitEndsIsAbandoned) {
  // A nested activation waits for the running attempt instead of starting
  // another.
  TIPClientBase c;
  PointAtSilentProxy(c, 300);
  Events ev;
  ev.Attach(c);
  bool nestedDone = false;
  QTimer::singleShot(50, [&] {
    c.SetActive(true);
    nestedDone = true;
  });
  c.SetActive(true);
  EXPECT_TRUE(nestedDone);
  EXPECT_FALSE(c.IsConnected());
  EXPECT_EQ(ev.Connects, 0);
  EXPECT_EQ(m_Sim.AcceptedCount(), 1);
  EXPECT_TRUE(WaitFor([&] { return m_Sim.Connections().empty(); }));  // closed by the client
  EXPECT_EQ(ev.Disconnects, 0);
}

TEST_F(Connection, ARestartInsideAConnectWaitReachesTheNewEndpoint) {
  // The first attempt hangs at a proxy that never answers. Inside its wait
  // the owner switches the connection off, points it at the server and
  // switches it on again, as a new login does: that activation makes a
  // connect of its own, which comes up and is announced once.
  TIPClientBase c;
  PointAtSilentProxy(c, 3000);
  c.Compress = true;
  Events ev;
  ev.Attach(c);
  bool nestedUp = false;
  QTimer::singleShot(50, [&] {
    c.SetActive(false);
    c.Proxy.Type = fwNone;
    c.RemotePort = m_Sim.Port();
    c.SetActive(true);
    nestedUp = c.IsConnected();
  });
  c.SetActive(true);
  EXPECT_TRUE(nestedUp);
  EXPECT_TRUE(c.IsConnected());
  EXPECT_EQ(ev.Connects, 1);
  EXPECT_EQ(ev.Disconnects, 0);
  ASSERT_TRUE(c.SendFrame("up", 2));
  ASSERT_TRUE(WaitFor([&] { return m_Sim.HandledCount() == 1; }));
  EXPECT_EQ(m_Sim.Received().back().Payload, QByteArray("up"));
}

TEST_F(Connection, ACompressedPayloadHoldingTheFrameEndIsCarriedOrRefused) {
  TIPClientBase c;
  Events ev;
  Connect(c, ev);
  // Compressed, a payload full of "SendOK" no longer holds the six bytes.
  std::string text;
  for (int i = 0; i < 50; ++i) text += "SendOK";
  ASSERT_TRUE(c.SendFrame(text.data(), static_cast<int>(text.size())));
  ASSERT_TRUE(WaitFor([&] { return m_Sim.HandledCount() == 1; }));
  EXPECT_EQ(m_Sim.Received().back().Payload.toStdString(), text);

  // Bytes that do not compress are stored as they are at every level, so
  // the terminator stays in the frame: refused and logged, nothing sent.
  std::string noise;
  std::uint32_t x = 12345;
  for (int i = 0; i < 4000; ++i) {
    x = x * 1103515245u + 12345u;
    noise.push_back(static_cast<char>(x >> 24));
  }
  noise.insert(2000, "SendOK");
  const qint64 log = LogSize();
  EXPECT_FALSE(c.SendFrame(noise.data(), static_cast<int>(noise.size())));
  EXPECT_NE(LogSince(log).find("every compressed form of the payload holds the frame end"), std::string::npos);
  ASSERT_TRUE(c.SendFrame("next", 4));
  ASSERT_TRUE(WaitFor([&] { return m_Sim.HandledCount() == 2; }));
  EXPECT_EQ(m_Sim.Received().back().Payload, QByteArray("next"));
}
