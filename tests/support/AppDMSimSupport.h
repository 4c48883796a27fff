// Dealing, quote and tick-centre (chart history) servers of the simulator on
// several loopback addresses (127.0.0.2, 127.0.0.3, ...), all on one dealing
// port, one quote port and one history port, so that the server groups and
// lines of a distribution record can point at different hosts. Every host has
// its own dealing book over one shared market.
#pragma once

#include "tests/support/AppDMTestSupport.h"
#include "tests/support/SimSupport.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "simulator/SimAccounts.h"
#include "simulator/SimDealing.h"
#include "simulator/SimFraming.h"
#include "simulator/SimMarket.h"
#include "simulator/SimQuoteFeed.h"
#include "simulator/SimServer.h"
#include "simulator/SimTickCentre.h"

namespace appdmtest {

// An address where nothing listens: connects are refused at once.
inline constexpr const char* kNoServer = "127.0.0.254";

// Endpoints of each host's server.
inline constexpr int kSimDealingEndpoint = 0;
inline constexpr int kSimQuoteEndpoint = 1;
inline constexpr int kSimHistoryEndpoint = 2;

struct SimHost {
  SimHost(SimMarket& market)
      : Dealing(Server, market, kSimDealingEndpoint),
        Feed(Server, market, kSimQuoteEndpoint),
        Centre(Server, market, kSimHistoryEndpoint, HistoryOptions()) {
    Server.SetHandler([this](SimServer&, const SimFrame& f) {
      if (f.Endpoint == kSimHistoryEndpoint) Centre.HandleFrame(f);
      else if (f.Endpoint == kSimDealingEndpoint) Dealing.HandleFrame(f);
    });
    Server.SetConnectionHandler([this](SimServer&, int conn, int endpoint, bool up) {
      if (endpoint == kSimDealingEndpoint) Dealing.HandleConnection(conn, up);
      else if (endpoint == kSimQuoteEndpoint) Feed.HandleConnection(conn, up);
    });
  }
  // The server's thread must be gone before the handlers' objects go.
  ~SimHost() { Server.Stop(); }

  // Frames of a message id received on the dealing port.
  int Count(std::int16_t msgId) const {
    int n = 0;
    for (const SimFrame& f : Server.Received()) {
      if (f.Endpoint != 0) continue;
      const auto m = SimParseTrade(f.Payload);
      if (m && m->MsgId == msgId) ++n;
    }
    return n;
  }
  int Probes() const { return Count(kSimMsgProbe); }
  int Logins() const { return Count(kSimMsgLogin); }

  // Every probe answered this much later, or every login refused with Code.
  void DelayProbes(int ms) {
    SimFault f;
    f.Times = 0;
    f.DelayMs = ms;
    Dealing.ScriptReply(kSimMsgProbe, f);
  }
  void RefuseLogins(int code) {
    SimFault f;
    f.Times = 0;
    f.ErrorCode = code;
    Dealing.ScriptReply(kSimMsgLogin, f);
  }

  // Ten days of history keep the tick centre quick to start.
  static SimTickCentreOptions HistoryOptions() {
    SimTickCentreOptions o;
    o.HistoryDays = 10;
    return o;
  }

  SimServer Server;
  SimDealing Dealing;
  SimQuoteFeed Feed;
  SimTickCentre Centre;
};

class SimHosts {
 public:
  // Starts a host on each address, all on the same three ports.
  bool Start(const std::vector<std::string>& addresses) {
    // The ports come from the first host; another program may hold one of
    // them on a further address, then all start again on new ports.
    for (int attempt = 0; attempt < 5; ++attempt) {
      Hosts.clear();
      bool ok = true;
      for (const std::string& a : addresses) {
        auto h = std::make_unique<SimHost>(Market);
        const QString addr = QString::fromStdString(a);
        if (!h->Server.Start({SimEndpoint{addr, TradePort, true}, SimEndpoint{addr, TickPort, true},
                              SimEndpoint{addr, HistoryPort, true}})) {
          ok = false;
          break;
        }
        TradePort = h->Server.Port(kSimDealingEndpoint);
        TickPort = h->Server.Port(kSimQuoteEndpoint);
        HistoryPort = h->Server.Port(kSimHistoryEndpoint);
        Hosts[a] = std::move(h);
      }
      if (ok) return true;
      TradePort = 0;
      TickPort = 0;
      HistoryPort = 0;
    }
    return false;
  }

  SimHost& operator[](const std::string& address) { return *Hosts.at(address); }

  // A distribution record whose groups (main and backup host each) use the
  // hosts' ports; groups not given stay empty. The chart-history hosts of
  // the two lines are group 1's main and backup hosts' tick centres.
  TSoftDistribution Distribution(const std::vector<std::pair<std::string, std::string>>& groups) const {
    TSoftDistribution d;
    d.SoftName = "Dexaro";
    std::string* mains[] = {&d.TradeHost, &d.TradeHost2, &d.TradeHost3, &d.TradeHost4, &d.TradeHost5};
    std::string* backups[] = {&d.TradeHostB, &d.TradeHost2B, &d.TradeHost3B, &d.TradeHost4B, &d.TradeHost5B};
    std::string* names[] = {&d.TradeHostName, &d.TradeHostName2, &d.TradeHostName3, &d.TradeHostName4,
                            &d.TradeHostName5};
    std::int32_t* trade[] = {&d.TradePort, &d.TradePort2, &d.TradePort3, &d.TradePort4, &d.TradePort5};
    std::int32_t* tick[] = {&d.TickPort, &d.TickPort2, &d.TickPort3, &d.TickPort4, &d.TickPort5};
    for (std::size_t g = 0; g < groups.size() && g < 5; ++g) {
      *mains[g] = groups[g].first;
      *backups[g] = groups[g].second;
      if (!groups[g].first.empty()) *names[g] = "Group " + std::to_string(g + 1);
      *trade[g] = TradePort;
      *tick[g] = TickPort;
    }
    if (!groups.empty()) {
      d.DataHost = groups[0].first;
      d.DataHost2 = groups[0].second;
    }
    d.DataPort = HistoryPort;
    return d;
  }

  // The endpoints "CntConfig.ini" names in debug mode (WriteClientConfigFile):
  // one host's dealing, quote and tick-centre servers.
  TSimEndpoints Endpoints(const std::string& address) const {
    TSimEndpoints ep;
    ep.Host = address;
    ep.TradePort = TradePort;
    ep.TickPort = TickPort;
    ep.DataPort = HistoryPort;
    return ep;
  }

  // The market outlives every host.
  SimMarket Market;
  std::map<std::string, std::unique_ptr<SimHost>> Hosts;
  quint16 TradePort = 0;
  quint16 TickPort = 0;
  quint16 HistoryPort = 0;
};

// A program folder and servers on several loopback addresses.
class AppDMSim : public AppDMFolder {
 protected:
  void TearDown() override {
    m_Hosts.Hosts.clear();
    AppDMFolder::TearDown();
  }
  void StartHosts(const std::vector<std::string>& addresses) { ASSERT_TRUE(m_Hosts.Start(addresses)); }

  SimHosts m_Hosts;
};

}  // namespace appdmtest
