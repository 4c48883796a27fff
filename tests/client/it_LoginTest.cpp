// The login's choice of server group and line against dealing servers on
// several loopback addresses: probes and their timing, the remembered line,
// the fall-back of live accounts over the groups, the group the trader
// chose, and the debug switch.
#include "tests/support/AppDMSimSupport.h"

#include "foundation/FrameCompression.h"
#include "simulator/SimBook.h"
#include "client/UClientConfig.h"
#include "client/UClientTrading.h"
#include "records/UCustomers.h"

using namespace appdmtest;

namespace {

const std::string kA = "127.0.0.2";
const std::string kB = "127.0.0.3";
const std::string kC = "127.0.0.4";
const std::string kD = "127.0.0.5";

class Login : public AppDMSim {
 protected:
  // Logs in with the demo account of the type; false with the text.
  bool LogIn(TAppDM& dm, int accountType, int& line, int& group, std::string& err, const char* password = nullptr) {
    const bool live = accountType == kAccountLive;
    const char* id = live ? kSimLiveCustId : kSimPracticeCustId;
    if (!password) password = live ? kSimLivePassword : kSimPracticePassword;
    return dm.Login(id, password, accountType, line, group, err);
  }
  // The text the terminal shows for a code of a refused login.
  static std::string Text(TAppDM& dm, int code) { return dm.ClientTrading().ErrorText(code, LoginFailedText()); }
};

TEST_F(Login, ChooseLineTakesTheFasterHostAndProbesOnlyWhenTheHostsDiffer) {
  StartHosts({kA, kB});
  WriteDistribution(m_Hosts.Distribution({{kA, kB}}));
  TAppDM dm;
  const int port = m_Hosts.TradePort;
  int line = -1;
  // The same host twice: the main line, no probe.
  EXPECT_TRUE(dm.ChooseLine(kA, kA, line, port));
  EXPECT_EQ(line, kLineMain);
  EXPECT_EQ(m_Hosts[kA].Probes(), 0);

  struct Case {
    int DelayA, DelayB;
    std::string HostA, HostB;
    bool Ok;
    int Line;
  };
  const Case cases[] = {
      {500, 0, kA, kB, true, kLineBackup},   // the backup answers faster
      {0, 500, kA, kB, true, kLineMain},     // the main host answers faster
      {0, 0, kNoServer, kB, true, kLineBackup},  // only the backup answers
      {0, 0, kA, kNoServer, true, kLineMain},    // only the main host answers
      {0, 0, kNoServer, "127.0.0.253", false, kLineAuto},
  };
  for (const Case& c : cases) {
    m_Hosts[kA].Dealing.ClearScript();
    m_Hosts[kB].Dealing.ClearScript();
    if (c.DelayA) m_Hosts[kA].DelayProbes(c.DelayA);
    if (c.DelayB) m_Hosts[kB].DelayProbes(c.DelayB);
    const int probesA = m_Hosts[kA].Probes();
    const int probesB = m_Hosts[kB].Probes();
    line = -1;
    EXPECT_EQ(dm.ChooseLine(c.HostA, c.HostB, line, port), c.Ok) << c.HostA << " " << c.HostB;
    EXPECT_EQ(line, c.Line) << c.DelayA << " " << c.DelayB;
    // Both hosts are always probed.
    if (c.HostA == kA) {
      EXPECT_TRUE(WaitFor([&] { return m_Hosts[kA].Probes() == probesA + 1; }));
    }
    if (c.HostB == kB) {
      EXPECT_TRUE(WaitFor([&] { return m_Hosts[kB].Probes() == probesB + 1; }));
    }
  }
  EXPECT_TRUE(dm.ProbeHost(kB, port));
  EXPECT_FALSE(dm.ProbeHost(kNoServer, port));
  // Probes use connections of their own: the dealing connection stays down.
  EXPECT_FALSE(dm.ClientTrading().IsTradingConnected());
}

TEST_F(Login, AutomaticLineIsProbedOnceAndThenRemembered) {
  StartHosts({kA, kB});
  WriteDistribution(m_Hosts.Distribution({{kA, kB}}));
  m_Hosts[kA].DelayProbes(500);
  TAppDM dm;
  int line = kLineAuto, group = 0;
  std::string err;
  ASSERT_TRUE(LogIn(dm, kAccountPractice, line, group, err)) << err;
  EXPECT_EQ(line, kLineBackup);
  EXPECT_EQ(group, 1);
  EXPECT_EQ(dm.RememberedLine(), kLineBackup);
  // Pointed at the backup line: its host and the backup tick centre.
  const TClientConfig& cfg = dm.ClientConfig();
  EXPECT_EQ(cfg.ZQV_Host, kB);
  EXPECT_EQ(cfg.Trade_Port, m_Hosts.TradePort);
  EXPECT_EQ(cfg.Tick_Port, m_Hosts.TickPort);
  EXPECT_EQ(cfg.TickCenter_Host, kB);
  EXPECT_EQ(cfg.TickCenter_Port, m_Hosts.HistoryPort);
  EXPECT_TRUE(dm.ClientTrading().IsTradingConnected());
  EXPECT_TRUE(dm.ClientTrading().CustomerLoggedIn());
  EXPECT_EQ(dm.Customer().bOnline, 1);
  EXPECT_EQ(dm.Customer().itype, kAccountPractice);
  EXPECT_EQ(dm.Customer().password, PasswordHash(kSimPracticePassword));
  EXPECT_EQ(m_Hosts[kB].Logins(), 1);
  EXPECT_EQ(m_Hosts[kA].Logins(), 0);

  // The next automatic login of the run probes nothing.
  const int probes = m_Hosts[kA].Probes() + m_Hosts[kB].Probes();
  line = kLineAuto;
  group = 0;
  ASSERT_TRUE(LogIn(dm, kAccountPractice, line, group, err)) << err;
  EXPECT_EQ(line, kLineBackup);
  EXPECT_EQ(m_Hosts[kA].Probes() + m_Hosts[kB].Probes(), probes);
}

// A chosen line whose host does not answer: the group search runs and the
// line it finds is used.
TEST_F(Login, ChosenLineThatDoesNotAnswerFallsBackToTheSearch) {
  StartHosts({kA});
  WriteDistribution(m_Hosts.Distribution({{kA, kNoServer}}));
  TAppDM dm;
  int line = kLineBackup, group = 0;
  std::string err;
  ASSERT_TRUE(LogIn(dm, kAccountPractice, line, group, err)) << err;
  EXPECT_EQ(line, kLineMain);
  EXPECT_EQ(dm.ClientConfig().ZQV_Host, kA);
  EXPECT_EQ(dm.ClientConfig().TickCenter_Host, kA);
  // A chosen line is not remembered.
  EXPECT_EQ(dm.RememberedLine(), kLineAuto);
}

// Live accounts start at group 2 and go on past groups that do not know the
// account; an empty group is passed over, a group 5 host of four characters
// or fewer is never tried.
TEST_F(Login, LiveAccountFallsBackOverTheGroups) {
  StartHosts({kA, kB, kC});
  m_Hosts[kB].RefuseLogins(kSimErrAccountMissing);
  struct Case {
    std::vector<std::pair<std::string, std::string>> Groups;
    bool Ok;
    int Group;
    int LoginsB;
  };
  const Case cases[] = {
      // 20003 on group 2, group 3 empty: group 4.
      {{{kA, kA}, {kB, kB}, {"", ""}, {kC, kC}}, true, 4, 1},
      // Groups 2 to 4 refuse; group 5's host "::1" is too short to be tried.
      {{{kA, kA}, {kB, kB}, {kB, kB}, {kB, kB}, {"::1", "::1"}}, false, 0, 3},
      // A longer group 5 host is tried.
      {{{kA, kA}, {kB, kB}, {kB, kB}, {kB, kB}, {kC, kC}}, true, 5, 3},
      // Without group 2 a live account logs in on group 1.
      {{{kC, kC}}, true, 1, 0},
  };
  for (const Case& c : cases) {
    WriteDistribution(m_Hosts.Distribution(c.Groups));
    m_Hosts[kB].Server.ClearReceived();
    TAppDM dm;
    int line = kLineAuto, group = 0;
    std::string err;
    EXPECT_EQ(LogIn(dm, kAccountLive, line, group, err), c.Ok) << err;
    EXPECT_EQ(m_Hosts[kB].Logins(), c.LoginsB);
    if (c.Ok) {
      EXPECT_EQ(group, c.Group);
      EXPECT_EQ(line, kLineMain);
    } else {
      EXPECT_EQ(err, Text(dm, kSimErrAccountMissing));
    }
  }
  // Group 1 never served a live account while group 2 existed.
  EXPECT_EQ(m_Hosts[kA].Logins(), 0);
}

// A live account refused on group 2 for another reason (a wrong password)
// goes no further.
TEST_F(Login, OtherRefusalsEndTheLogin) {
  StartHosts({kB, kC});
  WriteDistribution(m_Hosts.Distribution({{kC, kC}, {kB, kB}, {kC, kC}}));
  TAppDM dm;
  int line = kLineAuto, group = 0;
  std::string err;
  EXPECT_FALSE(LogIn(dm, kAccountLive, line, group, err, "wrong"));
  EXPECT_EQ(err, Text(dm, kSimErrWrongPassword));
  EXPECT_EQ(m_Hosts[kB].Logins(), 1);
  EXPECT_EQ(m_Hosts[kC].Logins(), 0);
  EXPECT_FALSE(dm.ClientTrading().CustomerLoggedIn());
}

// The group the trader picked is tried first; when it does not know the
// account or is out of reach, the automatic search follows; a refusal such as
// a wrong password is final. Practice accounts stay on group 1.
TEST_F(Login, ChosenGroupIsTriedFirst) {
  StartHosts({kA, kB, kC, kD});
  WriteDistribution(m_Hosts.Distribution({{kA, kA}, {kB, kB}, {kC, kC}, {kD, kNoServer}}));
  struct Case {
    const char* What;
    int AccountType;
    int Chosen;
    int RefuseOnC;  // login refusal code of group 3's host, 0 none
    const char* Password;
    bool Ok;
    int Group;
    int Line;
    int LoginsB, LoginsC;
  };
  const Case cases[] = {
      {"chosen group 3", kAccountLive, 3, 0, nullptr, true, 3, kLineMain, 0, 1},
      {"group 3 lacks the account", kAccountLive, 3, kSimErrAccountMissing, nullptr, true, 2, kLineMain, 1, 1},
      {"wrong password on group 3", kAccountLive, 3, 0, "wrong", false, 0, 0, 0, 1},
      {"group 4: its main host answers", kAccountLive, 4, 0, nullptr, true, 4, kLineMain, 0, 0},
      {"a group without hosts", kAccountLive, 5, 0, nullptr, true, 2, kLineMain, 1, 0},
      {"practice account", kAccountPractice, 3, 0, nullptr, true, 1, kLineMain, 0, 0},
  };
  for (const Case& c : cases) {
    for (const std::string& h : {kA, kB, kC, kD}) {
      m_Hosts[h].Dealing.ClearScript();
      m_Hosts[h].Server.ClearReceived();
    }
    if (c.RefuseOnC) m_Hosts[kC].RefuseLogins(c.RefuseOnC);
    TAppDM dm;
    int line = kLineAuto, group = c.Chosen;
    std::string err;
    EXPECT_EQ(LogIn(dm, c.AccountType, line, group, err, c.Password), c.Ok) << c.What << ": " << err;
    if (c.Ok) {
      EXPECT_EQ(group, c.Group) << c.What;
      EXPECT_EQ(line, c.Line) << c.What;
    } else {
      EXPECT_EQ(err, Text(dm, kSimErrWrongPassword)) << c.What;
    }
    EXPECT_EQ(m_Hosts[kB].Logins(), c.LoginsB) << c.What;
    EXPECT_EQ(m_Hosts[kC].Logins(), c.LoginsC) << c.What;
  }
}

TEST_F(Login, NoGroupAnsweringFailsWithTheNetworkText) {
  // Group 2 empty: the search ends after group 1 and the login tries the
  // backup host (line 0), which refuses too.
  WriteDistribution(m_Hosts.Distribution({{kNoServer, "127.0.0.253"}}));
  TAppDM dm;
  dm.ClientTrading().RequestTimeout = 200;
  int line = kLineAuto, group = 0;
  std::string err;
  EXPECT_FALSE(dm.Login(kSimPracticeCustId, kSimPracticePassword, kAccountPractice, line, group, err));
  EXPECT_EQ(err, Text(dm, kErrNetwork));
  // Five groups, none answering: three passes, then the network text.
  std::vector<std::pair<std::string, std::string>> groups(5, {kNoServer, "127.0.0.253"});
  WriteDistribution(m_Hosts.Distribution(groups));
  TAppDM dm5;
  err.clear();
  EXPECT_FALSE(dm5.Login(kSimPracticeCustId, kSimPracticePassword, kAccountPractice, line, group, err));
  EXPECT_EQ(err, dm5.ClientTrading().ErrorText(kErrNetwork, DefaultCodeText(kErrNetwork)));
  EXPECT_FALSE(dm5.ClientTrading().IsTradingConnected());
}

// In debug mode the endpoint of "CntConfig.ini" is used as it is: no probe,
// line 0, group 1.
TEST_F(Login, DebugModeUsesTheEndpointOfTheClientConfiguration) {
  StartHosts({kA, kB});
  WriteDistribution(m_Hosts.Distribution({{kB, kB}, {kB, kB}}));
  const TSimEndpoints ep = m_Hosts.Endpoints(kA);
  ASSERT_TRUE(WriteClientConfigFile(File(kClientConfigFile), ep, false));
  SetDebugMode(true);
  TAppDM dm;
  int line = kLineBackup, group = 3;
  std::string err;
  ASSERT_TRUE(dm.Login(kSimLiveCustId, kSimLivePassword, kAccountLive, line, group, err)) << err;
  EXPECT_EQ(line, kLineAuto);
  EXPECT_EQ(group, 1);
  EXPECT_EQ(m_Hosts[kA].Logins(), 1);
  EXPECT_EQ(m_Hosts[kA].Probes() + m_Hosts[kB].Probes(), 0);
  EXPECT_EQ(m_Hosts[kB].Logins(), 0);
  // A refusal shows the server's text.
  TAppDM again;
  EXPECT_FALSE(again.Login(kSimLiveCustId, "wrong", kAccountLive, line, group, err));
  EXPECT_EQ(err, Text(again, kSimErrWrongPassword));
}

TEST_F(Login, RegistrationConnectsToTheFasterLineOfGroupOne) {
  StartHosts({kA, kB});
  WriteDistribution(m_Hosts.Distribution({{kA, kB}, {kNoServer, kNoServer}}));
  m_Hosts[kB].DelayProbes(500);
  TAppDM dm;
  std::string err;
  ASSERT_TRUE(dm.ConnectForRegistration(err)) << err;
  EXPECT_EQ(dm.ClientConfig().ZQV_Host, kA);
  EXPECT_EQ(dm.ClientConfig().TickCenter_Host, kA);
  EXPECT_TRUE(dm.ClientTrading().IsTradingConnected());
  // The remembered line is neither used nor set here.
  EXPECT_EQ(dm.RememberedLine(), kLineAuto);

  WriteDistribution(m_Hosts.Distribution({{kNoServer, "127.0.0.253"}}));
  TAppDM unreachable;
  EXPECT_FALSE(unreachable.ConnectForRegistration(err));
  EXPECT_EQ(err, unreachable.ClientTrading().ErrorText(kErrNetwork, DefaultCodeText(kErrNetwork)));
}

}  // namespace
