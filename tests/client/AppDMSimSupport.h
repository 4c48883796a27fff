// Dealing and quote servers of the simulator on several loopback addresses
// (127.0.0.2, 127.0.0.3, ...), all on one dealing port and one quote port, so
// that the server groups and lines of a distribution record can point at
// different hosts. Every host has its own dealing book over one shared market.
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

namespace appdmtest {

// An address where nothing listens: connects are refused at once.
inline constexpr const char* kNoServer = "127.0.0.254";

struct SimHost {
  SimHost(SimMarket& Market) : Dealing(Server, Market, 0), Feed(Server, Market, 1) {
    Server.SetHandler([this](SimServer&, const SimFrame& F) { Dealing.HandleFrame(F); });
    Server.SetConnectionHandler([this](SimServer&, int Conn, int Endpoint, bool Up) {
      if (Endpoint == 0) Dealing.HandleConnection(Conn, Up);
      else Feed.HandleConnection(Conn, Up);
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

  SimServer Server;
  SimDealing Dealing;
  SimQuoteFeed Feed;
};

class SimHosts {
 public:
  // Starts a host on each address, all on the same two ports.
  bool Start(const std::vector<std::string>& Addresses) {
    // The ports come from the first host; another program may hold one of
    // them on a further address, then all start again on new ports.
    for (int attempt = 0; attempt < 5; ++attempt) {
      Hosts.clear();
      bool ok = true;
      for (const std::string& a : Addresses) {
        auto h = std::make_unique<SimHost>(Market);
        const QString addr = QString::fromStdString(a);
        if (!h->Server.Start({SimEndpoint{addr, TradePort, true}, SimEndpoint{addr, TickPort, true}})) {
          ok = false;
          break;
        }
        TradePort = h->Server.Port(0);
        TickPort = h->Server.Port(1);
        Hosts[a] = std::move(h);
      }
      if (ok) return true;
      TradePort = 0;
      TickPort = 0;
    }
    return false;
  }

  SimHost& operator[](const std::string& Address) { return *Hosts.at(Address); }

  // A distribution record whose groups (main and backup host each) use the
  // hosts' ports; groups not given stay empty.
  TSoftDistribution Distribution(const std::vector<std::pair<std::string, std::string>>& Groups) const {
    TSoftDistribution d;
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
    d.DataHost = "data-main.example";
    d.DataHost2 = "data-backup.example";
    d.DataPort = 4799;
    return d;
  }

  // The market outlives every host.
  SimMarket Market;
  std::map<std::string, std::unique_ptr<SimHost>> Hosts;
  quint16 TradePort = 0;
  quint16 TickPort = 0;
};

// A program folder and servers on several loopback addresses.
class AppDMSim : public AppDMFolder {
 protected:
  void TearDown() override {
    Hosts.Hosts.clear();
    AppDMFolder::TearDown();
  }
  void StartHosts(const std::vector<std::string>& Addresses) { ASSERT_TRUE(Hosts.Start(Addresses)); }

  SimHosts Hosts;
};

}  // namespace appdmtest
