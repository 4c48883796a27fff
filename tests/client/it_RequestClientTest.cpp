// The request client against the simulator: tags, replies and pushes, nested
// and late replies, time-outs, the slot pool and the line probe.
#include "tests/support/SimSupport.h"
#include "tests/support/HexBytes.h"
#include "client/UIPTrading.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

#include <atomic>
#include <vector>

namespace {


struct Push {
  std::int16_t Id;
  std::string Body;
};

// What the test server does with each message id.
enum : std::int16_t {
  kEcho = 10,        // reply: same id and body
  kEmptyReply = 11,  // reply: id 101, no body
  kReplyThenPush = 12,  // the reply and a push 700 behind it, in one write
  kPushFirst = 20,   // a tag-0 frame of the same id first, the reply later
  kSilent = 30,      // no reply
  kStale = 40,       // no reply, but remembered
  kAfterStale = 41,  // the remembered request's reply first, then its own later
  kOuter = 50,       // push 500, reply late
  kInner = 51,       // reply at once
  kFill = 60,        // push 600, never reply
  kProbe = -1,
  kWrongProbe = 61,  // the probe's reply carries this id (set per test)
};

class RequestClient : public SimTest {
 protected:
  void SetUp() override {
    StartSim();
    m_Sim.SetHandler([this](SimServer& s, const SimFrame& f) { Serve(s, f); });
    Point(m_C);
    m_C.RequestTimeout = kTestPatienceMs;
    m_C.OnRecvMessage = [this](TIPClientTrading*, std::uint32_t, std::int16_t id, const char* b, int n) {
      m_Pushes.push_back({id, std::string(b, static_cast<std::size_t>(n))});
    };
  }
  void TearDown() override { SetShuttingDown(false); }

  void Serve(SimServer& s, const SimFrame& f) {
    const auto m = SimParseTrade(f.Payload);
    if (!m) return;
    const int conn = f.Connection;
    switch (m->MsgId) {
      case kEcho: s.Send(conn, SimTradePayload(m->Tag, m->MsgId, m->Body)); break;
      case kEmptyReply: s.Send(conn, SimTradePayload(m->Tag, 101, {})); break;
      case kReplyThenPush:
        s.SendCoalesced(conn, {SimTradePayload(m->Tag, kReplyThenPush, "reply"), SimTradePayload(0, 700, "after")});
        break;
      case kPushFirst:
        s.Send(conn, SimTradePayload(0, kPushFirst, "push"));
        s.Send(conn, SimTradePayload(m->Tag, kPushFirst, "reply"), {30});
        break;
      case kStale: m_StaleTag = m->Tag; break;
      case kAfterStale:
        s.Send(conn, SimTradePayload(m_StaleTag.load(), kStale, "stale"));
        s.Send(conn, SimTradePayload(m->Tag, kAfterStale, "fresh"), {50});
        break;
      case kOuter:
        s.Send(conn, SimTradePayload(0, 500, "nest"));
        s.Send(conn, SimTradePayload(m->Tag, kOuter, "outer"), {200});
        break;
      case kInner: s.Send(conn, SimTradePayload(m->Tag, kInner, "inner")); break;
      case kFill: s.Send(conn, SimTradePayload(0, 600, {})); break;
      case kProbe: s.Send(conn, SimTradePayload(m->Tag, m_ProbeReplyId.load(), {})); break;
      default: break;
    }
  }

  // The tag of every request the server saw, in order.
  std::vector<std::uint32_t> Tags() {
    std::vector<std::uint32_t> tags;
    for (const SimFrame& f : m_Sim.Received())
      if (auto m = SimParseTrade(f.Payload)) tags.push_back(m->Tag);
    return tags;
  }

  TIPClientTrading m_C;
  std::vector<Push> m_Pushes;
  std::atomic<std::uint32_t> m_StaleTag{0};
  std::atomic<std::int16_t> m_ProbeReplyId{kProbe};
};

}  // namespace

TEST_F(RequestClient, RepliesAreMatchedByTag) {
  struct Case {
    std::int16_t Id;
    std::string Body;
    std::int16_t ReplyId;
    std::string Reply;
  };
  const Case cases[] = {
      {kEcho, "abc", kEcho, "abc"},
      {kEcho, "", kEcho, ""},
      {kEmptyReply, "xyz", 101, ""},  // a 6-byte reply: empty body
  };
  for (const Case& c : cases) {
    std::int16_t id = 77;
    const char* body = nullptr;
    int len = -1;
    ASSERT_TRUE(m_C.SendAndWait(c.Id, c.Body.data(), static_cast<int>(c.Body.size()), id, body, len));
    EXPECT_EQ(id, c.ReplyId);
    EXPECT_EQ(std::string(body, static_cast<std::size_t>(len)), c.Reply);
  }
  EXPECT_TRUE(m_Pushes.empty());

  // Each request has its own non-zero tag: slot index + 1 in the low byte.
  const auto tags = Tags();
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[0] & 0xFF, 2u);  // the first request uses slot 1
  EXPECT_EQ(tags[1] & 0xFF, 3u);
  EXPECT_EQ(tags[2] & 0xFF, 4u);
  // The head on the wire: tag, then the id, little-endian.
  EXPECT_EQ(m_Sim.Received()[0].Payload.mid(4), FromHex<QByteArray>("0a00616263"));
}

TEST_F(RequestClient, ATagZeroFrameIsAPushNeverAReply) {
  std::string reply;
  std::int16_t id = 0;
  ASSERT_TRUE(m_C.SendAndWait(kPushFirst, "q", id, reply));
  EXPECT_EQ(reply, "reply");
  ASSERT_EQ(m_Pushes.size(), 1u);
  EXPECT_EQ(m_Pushes[0].Id, kPushFirst);
  EXPECT_EQ(m_Pushes[0].Body, "push");
}

// A push the server sent after a reply is handled after the request has
// returned, so the caller applies the reply before the newer push.
TEST_F(RequestClient, APushBehindAReplyIsHandledAfterTheRequestReturns) {
  bool returned = false;
  bool handledAfterReturn = false;
  m_C.OnRecvMessage = [&](TIPClientTrading*, std::uint32_t, std::int16_t id, const char* b, int n) {
    m_Pushes.push_back({id, std::string(b, static_cast<std::size_t>(n))});
    handledAfterReturn = returned;
  };
  std::string reply;
  std::int16_t id = 0;
  ASSERT_TRUE(m_C.SendAndWait(kReplyThenPush, "q", id, reply));
  returned = true;
  EXPECT_EQ(reply, "reply");
  ASSERT_TRUE(WaitFor([&] { return m_Pushes.size() == 1; }));
  EXPECT_EQ(m_Pushes[0].Id, 700);
  EXPECT_EQ(m_Pushes[0].Body, "after");
  EXPECT_TRUE(handledAfterReturn);
}

TEST_F(RequestClient, OneWayMessagesConnectAndCarryTagZero) {
  ASSERT_FALSE(m_C.IsConnected());
  ASSERT_TRUE(m_C.SendNoReply(5301, "abc", 3));
  EXPECT_TRUE(m_C.IsConnected());
  ASSERT_TRUE(WaitFor([&] { return m_Sim.HandledCount() == 1; }));
  EXPECT_EQ(m_Sim.Received()[0].Payload, FromHex<QByteArray>("00000000b514616263"));
}

TEST_F(RequestClient, ATimeOutGivesReplyIdZero) {
  m_C.RequestTimeout = 100;
  std::int16_t id = 77;
  const char* body = "x";
  int len = 5;
  EXPECT_FALSE(m_C.SendAndWait(kSilent, nullptr, 0, id, body, len));
  EXPECT_EQ(id, 0);
  EXPECT_EQ(body, nullptr);
  EXPECT_EQ(len, 0);

  // Not connected and nothing to connect to: false at once.
  TIPClientTrading idle;
  idle.RemoteHost = "127.0.0.1";
  idle.RemotePort = 0;
  EXPECT_FALSE(idle.SendAndWait(kEcho, nullptr, 0, id, body, len));
}

TEST_F(RequestClient, ALateReplyNeverAnswersTheSlotsNextRequest) {
  m_C.RequestTimeout = 100;
  std::string reply;
  std::int16_t id = 0;
  EXPECT_FALSE(m_C.SendAndWait(kStale, "", id, reply));
  ASSERT_TRUE(WaitFor([&] { return m_StaleTag.load() != 0; }));
  // Walk the pool round so that the next request takes the same slot.
  for (int i = 0; i < kRequestSlotCount - 1; ++i) m_C.AllocSlot();
  m_C.RequestTimeout = kTestPatienceMs;
  ASSERT_TRUE(m_C.SendAndWait(kAfterStale, "", id, reply));
  EXPECT_EQ(id, kAfterStale);
  EXPECT_EQ(reply, "fresh");
  // The late reply went to the push handler with its own id.
  ASSERT_EQ(m_Pushes.size(), 1u);
  EXPECT_EQ(m_Pushes[0].Id, kStale);
  EXPECT_EQ(m_Pushes[0].Body, "stale");
  const auto tags = Tags();
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0] & 0xFF, tags[1] & 0xFF);  // same slot
  EXPECT_NE(tags[0], tags[1]);                // other tag
}

TEST_F(RequestClient, APushHandlersNestedRequestOnTheSameConnectionGetsItsReply) {
  std::string inner;
  bool innerOk = false;
  m_C.OnRecvMessage = [&](TIPClientTrading* sender, std::uint32_t, std::int16_t id, const char*, int) {
    if (id != 500) return;
    std::int16_t rid = 0;
    innerOk = sender->SendAndWait(kInner, "i", rid, inner);
  };
  std::string outer;
  std::int16_t id = 0;
  ASSERT_TRUE(m_C.SendAndWait(kOuter, "o", id, outer));
  EXPECT_TRUE(innerOk);
  EXPECT_EQ(inner, "inner");
  EXPECT_EQ(outer, "outer");
  const auto tags = Tags();
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_NE(tags[0] & 0xFF, tags[1] & 0xFF);  // each in its own slot
}

TEST_F(RequestClient, SlotsAreTakenInTurnAndTheFullPoolRefuses) {
  // Allocation starts after the last slot allocated and wraps round.
  TIPClientTrading fresh;
  std::vector<int> order;
  for (int i = 0; i < kRequestSlotCount + 1; ++i) order.push_back(fresh.AllocSlot());
  EXPECT_EQ(order.front(), 1);
  EXPECT_EQ(order[98], 99);
  EXPECT_EQ(order[99], 0);
  EXPECT_EQ(order[100], 1);

  // 100 nested requests fill the pool; the next one fails and is logged.
  m_C.RequestTimeout = 300;
  int depth = 0;
  bool overflowResult = true;
  m_C.OnRecvMessage = [&](TIPClientTrading* sender, std::uint32_t, std::int16_t id, const char*, int) {
    if (id != 600) return;
    std::int16_t rid = 0;
    std::string body;
    if (++depth <= kRequestSlotCount - 1) sender->SendAndWait(kFill, "", rid, body);
    else overflowResult = sender->SendAndWait(kFill, "", rid, body);
  };
  const qint64 log = LogSize();
  std::int16_t id = 0;
  std::string body;
  EXPECT_FALSE(m_C.SendAndWait(kFill, "", id, body));
  EXPECT_EQ(depth, kRequestSlotCount);
  EXPECT_FALSE(overflowResult);
  EXPECT_NE(LogSince(log).find("!!! Error TIPClientTrading Message pool to small"), std::string::npos);
  EXPECT_EQ(Tags().size(), static_cast<std::size_t>(kRequestSlotCount));

  // Every slot is free again.
  m_C.RequestTimeout = kTestPatienceMs;
  m_C.OnRecvMessage = nullptr;
  ASSERT_TRUE(m_C.SendAndWait(kEcho, "again", id, body));
  EXPECT_EQ(body, "again");
}

TEST_F(RequestClient, ShuttingDownEndsAWaitAtOnce) {
  QTimer::singleShot(50, [] { SetShuttingDown(true); });
  QElapsedTimer clock;
  clock.start();
  std::int16_t id = 0;
  std::string body;
  EXPECT_FALSE(m_C.SendAndWait(kSilent, "", id, body));
  EXPECT_LT(clock.elapsed(), kTestPatienceMs);
  SetShuttingDown(false);
  // The slot was given back.
  ASSERT_TRUE(m_C.SendAndWait(kEcho, "ok", id, body));
}

TEST_F(RequestClient, TheProbeTimesOneRequestAndRestoresTheEndpoint) {
  m_C.RemoteHost = "192.0.2.1";
  m_C.RemotePort = 4791;
  int ms = -1;
  ASSERT_TRUE(m_C.ProbeServer("127.0.0.1", m_Sim.Port(), ms));
  EXPECT_GE(ms, 0);
  EXPECT_FALSE(m_C.IsConnected());
  EXPECT_EQ(m_C.RemoteHost, "192.0.2.1");
  EXPECT_EQ(m_C.RemotePort, 4791);
  const auto m = SimParseTrade(m_Sim.Received().at(0).Payload);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->MsgId, -1);
  EXPECT_EQ(m->Body, QByteArray(1024, '\0'));

  // Answered with another id: false, the time is still given.
  m_ProbeReplyId = kWrongProbe;
  ms = -1;
  EXPECT_FALSE(m_C.ProbeServer("127.0.0.1", m_Sim.Port(), ms));
  EXPECT_GE(ms, 0);

  // No answer: false after the probe's own time-out.
  m_ProbeReplyId = kProbe;
  m_Sim.SetHandler(nullptr);
  m_C.ProbeTimeoutMs = 150;
  ms = -1;
  EXPECT_FALSE(m_C.ProbeServer("127.0.0.1", m_Sim.Port(), ms));
  EXPECT_GE(ms, 150);
  EXPECT_EQ(m_C.RequestTimeout, kTestPatienceMs);  // its own setting is kept

  // Nothing to probe: false without touching anything.
  const int accepted = m_Sim.AcceptedCount();
  ms = -1;
  EXPECT_FALSE(m_C.ProbeServer("", m_Sim.Port(), ms));
  EXPECT_FALSE(m_C.ProbeServer("127.0.0.1", 0, ms));
  EXPECT_EQ(ms, -1);
  EXPECT_EQ(m_Sim.AcceptedCount(), accepted);

  // A host that refuses: false, the time untouched.
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost, 0);
  const quint16 port = closed.serverPort();
  closed.close();
  EXPECT_FALSE(m_C.ProbeServer("127.0.0.1", port, ms));
  EXPECT_EQ(ms, -1);

  // A connect that never comes up (a proxy that does not answer) is given up
  // after the probe's own time-out, not the connection's.
  m_C.Proxy.Type = fwSOCKS4;
  m_C.Proxy.Host = "127.0.0.1";
  m_C.Proxy.Port = m_Sim.Port();
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(m_C.ProbeServer("127.0.0.1", 1, ms));
  EXPECT_LT(clock.elapsed(), kConnectTimeoutMs / 2);
  EXPECT_EQ(ms, -1);
  EXPECT_EQ(m_C.ConnectTimeoutMs, kConnectTimeoutMs);
}
