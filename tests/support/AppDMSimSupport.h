// Dealing, quote and tick-centre (chart history) servers of the simulator on
// several loopback addresses (127.0.0.2, 127.0.0.3, ...), all on one dealing
// port, one quote port and one history port, so that the server groups and
// lines of a distribution record can point at different hosts. Every host has
// its own dealing book over one shared market.
#pragma once

#include "AppDMTestSupport.h"
#include "SimSupport.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SimAccounts.h"
#include "SimDealing.h"
#include "SimFraming.h"
#include "SimMarket.h"
#include "SimQuoteFeed.h"
#include "SimServer.h"
#include "SimTickCentre.h"

namespace appdmtest {

// An address where nothing listens: connects are refused at once.
inline constexpr const char* kNoServer = "127.0.0.254";

// Endpoints of each host's server.
inline constexpr int kSimDealingEndpoint = 0;
inline constexpr int kSimQuoteEndpoint = 1;
inline constexpr int kSimHistoryEndpoint = 2;

struct SimHost {
  SimHost(SimMarket& Market)
      : Dealing(Server, Market, kSimDealingEndpoint),
        Feed(Server, Market, kSimQuoteEndpoint),
        Centre(Server, Market, kSimHistoryEndpoint, HistoryOptions()) {
    Server.SetHandler([this](SimServer&, const SimFrame& F) {
      if (F.Endpoint == kSimHistoryEndpoint) Centre.HandleFrame(F);
      else if (F.Endpoint == kSimDealingEndpoint) Dealing.HandleFrame(F);
    });
    Server.SetConnectionHandler([this](SimServer&, int Conn, int Endpoint, bool Up) {
      if (Endpoint == kSimDealingEndpoint) Dealing.HandleConnection(Conn, Up);
      else if (Endpoint == kSimQuoteEndpoint) Feed.HandleConnection(Conn, Up);
    });
  }
  // The server's thread must be gone before the handlers' objects go.
  ~SimHost() { Server.Stop(); }

  // Frames of a message id received on the dealing port.
  int Count(std::int16_t MsgId) const {
    int n = 0;
    for (const SimFrame& f : Server.Received()) {
      if (f.Endpoint != 0) continue;
      const auto m = SimParseTrade(f.Payload);
      if (m && m->MsgId == MsgId) ++n;
    }
    return n;
  }
  int Probes() const { return Count(kSimMsgProbe); }
  int Logins() const { return Count(kSimMsgLogin); }

  // Every probe answered this much later, or every login refused with Code.
  void DelayProbes(int Ms) {
    SimFault f;
    f.Times = 0;
    f.DelayMs = Ms;
    Dealing.ScriptReply(kSimMsgProbe, f);
  }
  void RefuseLogins(int Code) {
    SimFault f;
    f.Times = 0;
    f.ErrorCode = Code;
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
  bool Start(const std::vector<std::string>& Addresses) {
    // The ports come from the first host; another program may hold one of
    // them on a further address, then all start again on new ports.
    for (int attempt = 0; attempt < 5; ++attempt) {
      Hosts.clear();
      bool ok = true;
      for (const std::string& a : Addresses) {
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

  SimHost& operator[](const std::string& Address) { return *Hosts.at(Address); }

  // A distribution record whose groups (main and backup host each) use the
  // hosts' ports; groups not given stay empty. The chart-history hosts of
  // the two lines are group 1's main and backup hosts' tick centres.
  TSoftDistribution Distribution(const std::vector<std::pair<std::string, std::string>>& Groups) const {
    TSoftDistribution d;
    d.SoftName = "Dexaro";
    std::string* mains[] = {&d.TradeHost, &d.TradeHost2, &d.TradeHost3, &d.TradeHost4, &d.TradeHost5};
    std::string* backups[] = {&d.TradeHostB, &d.TradeHost2B, &d.TradeHost3B, &d.TradeHost4B, &d.TradeHost5B};
    std::string* names[] = {&d.TradeHostName, &d.TradeHostName2, &d.TradeHostName3, &d.TradeHostName4,
                            &d.TradeHostName5};
    std::int32_t* trade[] = {&d.TradePort, &d.TradePort2, &d.TradePort3, &d.TradePort4, &d.TradePort5};
    std::int32_t* tick[] = {&d.TickPort, &d.TickPort2, &d.TickPort3, &d.TickPort4, &d.TickPort5};
    for (std::size_t g = 0; g < Groups.size() && g < 5; ++g) {
      *mains[g] = Groups[g].first;
      *backups[g] = Groups[g].second;
      if (!Groups[g].first.empty()) *names[g] = "Group " + std::to_string(g + 1);
      *trade[g] = TradePort;
      *tick[g] = TickPort;
    }
    if (!Groups.empty()) {
      d.DataHost = Groups[0].first;
      d.DataHost2 = Groups[0].second;
    }
    d.DataPort = HistoryPort;
    return d;
  }

  // The endpoints "CntConfig.ini" names in debug mode (WriteClientConfigFile):
  // one host's dealing, quote and tick-centre servers.
  TSimEndpoints Endpoints(const std::string& Address) const {
    TSimEndpoints ep;
    ep.Host = Address;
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
  void StartHosts(const std::vector<std::string>& Addresses) { ASSERT_TRUE(m_Hosts.Start(Addresses)); }

  SimHosts m_Hosts;
};

}  // namespace appdmtest
