// Connections through each kind of proxy, end to end: the simulator's
// loopback proxy relays to the simulator, and records the tunnel it opened.
#include "simulator/SimProxy.h"
#include "tests/support/SimSupport.h"
#include "client/UIPTrading.h"

namespace {

// Puts a trading client behind a loopback proxy that relays to the simulator, which echoes each
// trade request, so one round trip proves both directions of the tunnel. The simulator is up
// before a test body runs; the test starts the proxy itself, after setting any login it demands
// and before routing a client.
class Proxy : public SimTest {
 protected:
  void SetUp() override {
    StartSim();
    m_Sim.SetHandler([](SimServer& s, const SimFrame& f) {
      if (auto m = SimParseTrade(f.Payload)) s.Send(f.Connection, SimTradePayload(m->Tag, m->MsgId, m->Body));
    });
  }

  // Reads the proxy's port, so the proxy must already be started. The host given here replaces the
  // one Point set; the simulator's port stays.
  void Route(TIPClientTrading& c, int type, const std::string& host = "127.0.0.1") {
    Point(c);
    c.RemoteHost = host;
    c.Proxy.Type = type;
    c.Proxy.Host = "127.0.0.1";
    c.Proxy.Port = m_P.Port();
    c.RequestTimeout = kTestPatienceMs;
  }

  static bool Echoes(TIPClientTrading& c) {
    std::int16_t id = 0;
    std::string body;
    return c.SendAndWait(7, "through the proxy", id, body) && id == 7 && body == "through the proxy";
  }

  SimProxy m_P;
};

}  // namespace

TEST_F(Proxy, EachKindCarriesFrames) {
  ASSERT_TRUE(m_P.Start());
  struct Case {
    int Type;
    SimProxyKind Kind;
    std::string Host;
  };
  const Case cases[] = {
      {fwTunnel, SimProxyKind::Http, "127.0.0.1"},
      {fwSOCKS4, SimProxyKind::Socks4, "127.0.0.1"},
      {fwSOCKS4, SimProxyKind::Socks4, "localhost"},  // by name (4a)
      {fwSOCKS5, SimProxyKind::Socks5, "127.0.0.1"},
  };
  // The proxy outlives the loop's clients and its tunnel list grows, so each case must add exactly
  // one: 1, 2, 3, 4.
  std::size_t n = 0;
  for (const Case& k : cases) {
    TIPClientTrading c;
    Route(c, k.Type, k.Host);
    c.Proxy.User = "trader";
    c.SetActive(true);
    ASSERT_TRUE(c.IsConnected()) << k.Type << " " << k.Host;
    EXPECT_TRUE(Echoes(c)) << k.Type;
    const auto tunnels = m_P.Tunnels();
    ASSERT_EQ(tunnels.size(), ++n);
    EXPECT_EQ(tunnels.back().Kind, k.Kind);
    // Compared as text: "localhost" must reach the proxy unresolved, not as 127.0.0.1.
    EXPECT_EQ(tunnels.back().Host.toStdString(), k.Host);
    EXPECT_EQ(tunnels.back().Port, m_Sim.Port());
  }
  EXPECT_EQ(m_P.Rejected(), 0);
}

TEST_F(Proxy, LoginsArePassedAndRefusalsLeaveTheConnectionDown) {
  m_P.RequireLogin("trader", "s3cret");
  ASSERT_TRUE(m_P.Start());
  // SOCKS4 is left out because its request has no password field.
  for (int type : {fwTunnel, fwSOCKS5}) {
    TIPClientTrading c;
    Route(c, type);
    c.Proxy.User = "trader";
    c.Proxy.Password = "s3cret";
    c.SetActive(true);
    ASSERT_TRUE(c.IsConnected()) << type;
    EXPECT_TRUE(Echoes(c)) << type;
    EXPECT_EQ(m_P.Tunnels().back().User, QStringLiteral("trader"));
  }
  for (int type : {fwTunnel, fwSOCKS4, fwSOCKS5}) {
    TIPClientTrading c;
    Route(c, type);
    c.Proxy.User = "intruder";
    c.Proxy.Password = "guess";
    c.ConnectTimeoutMs = 2000;
    // Taken anew for each type, so an earlier refusal's error line cannot satisfy the check.
    const qint64 log = LogSize();
    c.SetActive(true);
    EXPECT_FALSE(c.IsConnected()) << type;
    EXPECT_TRUE(c.ErrorRaised()) << type;
    EXPECT_NE(LogSince(log).find("!!Error: "), std::string::npos) << type;
  }
  // Both from the accepted logins; the three refused attempts opened none.
  EXPECT_EQ(m_P.Tunnels().size(), 2u);
}
