// The data module end to end against the simulator: the login as the login
// window runs it, the nine steps of the load with their progress callbacks,
// the account data in the module afterwards, then quotes reaching the
// products; and a load whose step never answers.
#include "tests/support/AppDMSimSupport.h"

#include <QTimer>

#include <cmath>

#include "foundation/FrameCompression.h"
#include "simulator/SimBook.h"
#include "client/UClientConfig.h"
#include "client/UClientTrading.h"
#include "records/UCompParams.h"
#include "records/UCompanys.h"
#include "records/UCustBills.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"
#include "records/USYSParams.h"
#include "client/UTickContainer.h"

using namespace appdmtest;

namespace {

const std::string kA = "127.0.0.2";
const std::string kB = "127.0.0.3";
const std::string kC = "127.0.0.4";

// What the progress callbacks saw, in order: "start 9", "step 1", ... "done".
struct Progress {
  std::vector<std::string> Events;
  TAppDM* Sender = nullptr;
  bool SenderOk = true;

  TAppDM::TLoadStartEvent Start() {
    return [this](TAppDM* s, int max) { Note(s, "start " + std::to_string(max)); };
  }
  TAppDM::TLoadStepEvent Step() {
    return [this](TAppDM* s, int n) { Note(s, "step " + std::to_string(n)); };
  }
  TAppDM::TLoadDoneEvent Done() {
    return [this](TAppDM* s) { Note(s, "done"); };
  }
  // Follows the data module's signals, with Window as context.
  void Follow(TAppDM& dm, QObject* window) {
    QObject::connect(&dm, &TAppDM::OnStart, window, Start());
    QObject::connect(&dm, &TAppDM::OnStep, window, Step());
    QObject::connect(&dm, &TAppDM::OnDone, window, Done());
  }
  void Note(TAppDM* s, std::string e) {
    SenderOk = SenderOk && s == Sender;
    Events.push_back(std::move(e));
  }
};

class AppDMSession : public AppDMSim {};

TEST_F(AppDMSession, LogsInAndLoadsTheAccountAsTheLoginWindowDoes) {
  StartHosts({kA, kB, kC});
  // Group 1 serves practice accounts; group 2 is the live group, reached
  // faster on its backup line.
  const TSoftDistribution dist = m_Hosts.Distribution({{kA, kA}, {kB, kC}});
  WriteDistribution(dist);
  m_Hosts[kB].DelayProbes(500);
  m_Hosts[kC].Dealing.SetCompParam("US30", false);
  const qint64 logStart = LogSize();

  TAppDM dm;
  TClientConfig& cfg = dm.ClientConfig();
  // The window's choices: a live account, automatic line, automatic server.
  int line = kLineAuto;
  int group = ServerListGroups(dist).at(0);
  std::string err;
  ASSERT_TRUE(dm.Login(kSimLiveCustId, kSimLivePassword, kAccountLive, line, group, err)) << err;
  EXPECT_EQ(group, 2);
  EXPECT_EQ(line, kLineBackup);
  // It saves the choices, then runs the load.
  cfg.Language = "English";
  cfg.LastUserType = kAccountLive;
  cfg.LastUser = kSimLiveCustId;
  cfg.LastServer = group;
  cfg.LastNet = line;
  ASSERT_TRUE(cfg.SaveUserConfig());

  Progress p;
  p.Sender = &dm;
  // Windows follow the same progress through the signals; one closed before
  // the load hears nothing.
  QObject window;
  Progress followed;
  followed.Sender = &dm;
  followed.Follow(dm, &window);
  Progress closedFollower;
  auto closed = std::make_unique<QObject>();
  closedFollower.Follow(dm, closed.get());
  closed.reset();
  ASSERT_TRUE(dm.LoadSessionData(err, p.Start(), p.Done(), p.Step())) << err;
  const std::vector<std::string> expected = {"start 9", "step 1", "step 2", "step 3", "step 4", "step 5",
                                             "step 6",  "step 7", "step 8", "step 9", "done"};
  EXPECT_EQ(p.Events, expected);
  EXPECT_TRUE(p.SenderOk);
  EXPECT_EQ(followed.Events, expected);
  EXPECT_TRUE(followed.SenderOk);
  EXPECT_TRUE(closedFollower.Events.empty());

  // The account data are in the data module.
  const TCustomerItem& c = dm.Customer();
  EXPECT_EQ(c.CustId, kSimLiveCustId);
  EXPECT_EQ(c.CompId, kSimOwnCompId);
  EXPECT_DOUBLE_EQ(c.Balance, kSimLiveStartBalance);
  EXPECT_EQ(c.bOnline, 1);
  EXPECT_EQ(dm.RootCompany().CompId, kSimRootCompId);
  EXPECT_EQ(dm.OwnCompany().CompId, kSimOwnCompId);
  EXPECT_GT(dm.SYSParams().Count(), 0);
  EXPECT_TRUE(dm.BatchCloseAll());
  EXPECT_GT(dm.CompParams().Count(), 0);
  EXPECT_EQ(dm.CustBills().Count(), 0);
  EXPECT_EQ(dm.PendBills().Count(), 0);
  // Every product but the forbidden one, each known to the tick store.
  std::shared_ptr<TProductItem> product;
  EXPECT_FALSE(dm.Products().FindBySymbol("US30", product));
  EXPECT_EQ(dm.Products().Count(), static_cast<int>(m_Hosts.Market.Products().size()) - 1);
  std::shared_ptr<TProductItem> eurusd;
  ASSERT_TRUE(dm.Products().FindBySymbol("EURUSD", eurusd));
  std::shared_ptr<TSymbolTicks> symbol;
  EXPECT_TRUE(dm.TickContainer().FindSymbol("EURUSD", symbol));
  EXPECT_TRUE(dm.ClientTrading().AccountLoaded);
  // A products push of later is filtered the same way.
  int productPushes = 0;
  auto counting = QObject::connect(&dm.ClientTrading(), &TClientTrading::OnProductsChange,
                                   [&](TClientTrading*) { ++productPushes; });
  m_Hosts[kC].Dealing.PushProducts();
  ASSERT_TRUE(WaitFor([&] { return productPushes == 1; }));
  QObject::disconnect(counting);
  EXPECT_FALSE(dm.Products().FindBySymbol("US30", product));

  // One log line with the time the load took; the password never appears.
  const std::string log = LogSince(logStart);
  EXPECT_NE(log.find(";0000000   "), std::string::npos) << log;
  EXPECT_EQ(log.find(kSimLivePassword), std::string::npos);
  EXPECT_EQ(log.find(PasswordHash(kSimLivePassword)), std::string::npos);

  // The saved choices keep the group number.
  TClientConfig saved;
  saved.LoadUserConfig();
  EXPECT_EQ(saved.LastServer, 2);
  EXPECT_EQ(saved.LastNet, kLineBackup);

  // The main window's start-up: observers, then quotes from the same host.
  dm.RegisterTickObservers();
  dm.SetQuotesActive(true);
  ASSERT_TRUE(WaitFor([&] { return dm.TickContainer().Connection().IsConnected(); }));
  ASSERT_TRUE(m_Hosts.Market.SetQuote("EURUSD", 1.2345));
  // Looked up again: the products push replaced the records.
  EXPECT_TRUE(WaitFor([&] {
    std::shared_ptr<TProductItem> live;
    return dm.Products().FindBySymbol("EURUSD", live) && std::abs(live->Bid - 1.2345) < 1e-9;
  }));
  dm.SetQuotesActive(false);
  EXPECT_FALSE(dm.TickContainer().Active());

  // The refresh command asks the server for fresh pushes.
  const int refreshes = m_Hosts[kC].Count(kSimMsgAccountRefresh);
  EXPECT_TRUE(dm.RefreshAccount(err)) << err;
  EXPECT_TRUE(WaitFor([&] { return m_Hosts[kC].Count(kSimMsgAccountRefresh) == refreshes + 1; }));
}

// A step whose request is never answered fails after three tries: the load
// stops there, without calling OnDone, and the error text is the network's.
// A request lost once or twice is simply tried again.
TEST_F(AppDMSession, StepThatNeverAnswersEndsTheLoad) {
  StartHosts({kA});
  WriteDistribution(m_Hosts.Distribution({{kA, kA}}));
  SimFault lost;
  lost.Silent = true;
  lost.Times = 2;
  m_Hosts[kA].Dealing.ScriptReply(kSimMsgSysParams, lost);
  lost.Times = 0;
  m_Hosts[kA].Dealing.ScriptReply(kSimMsgCompParams, lost);

  TAppDM dm;
  dm.ClientTrading().RequestTimeout = 200;
  int line = kLineAuto, group = 0;
  std::string err;
  ASSERT_TRUE(dm.Login(kSimPracticeCustId, kSimPracticePassword, kAccountPractice, line, group, err)) << err;
  Progress p;
  p.Sender = &dm;
  err.clear();
  EXPECT_FALSE(dm.LoadSessionData(err, p.Start(), p.Done(), p.Step()));
  const std::vector<std::string> expected = {"start 9", "step 1", "step 2", "step 3",
                                             "step 4",  "step 5", "step 6"};
  EXPECT_EQ(p.Events, expected);
  EXPECT_EQ(m_Hosts[kA].Count(kSimMsgSysParams), 3);
  EXPECT_EQ(m_Hosts[kA].Count(kSimMsgCompParams), 3);
  EXPECT_EQ(m_Hosts[kA].Count(kSimMsgQueryBills), 0);
  EXPECT_EQ(err, dm.ClientTrading().ErrorText(kErrNetwork, DefaultCodeText(kErrNetwork)));
  // What was loaded stays; the connection stays open.
  EXPECT_EQ(dm.Customer().CompId, kSimOwnCompId);
  EXPECT_GT(dm.Products().Count(), 0);
  EXPECT_TRUE(dm.ClientTrading().IsTradingConnected());
  EXPECT_FALSE(dm.ClientTrading().AccountLoaded);

  // Without callbacks the load runs as well, once the server answers.
  m_Hosts[kA].Dealing.ClearScript();
  EXPECT_TRUE(dm.LoadSessionData(err));
}

// The data module may end inside a wait of the load (the application quits):
// the load returns false without touching it again.
TEST_F(AppDMSession, DataModuleDestroyedDuringTheLoad) {
  StartHosts({kA});
  WriteDistribution(m_Hosts.Distribution({{kA, kA}}));
  auto dm = std::make_unique<TAppDM>();
  int line = kLineAuto, group = 0;
  std::string err;
  ASSERT_TRUE(dm->Login(kSimPracticeCustId, kSimPracticePassword, kAccountPractice, line, group, err)) << err;
  SimFault slow;
  slow.DelayMs = 300;
  m_Hosts[kA].Dealing.ScriptReply(kSimMsgCompany, slow);
  TAppDM* raw = dm.get();
  QTimer::singleShot(50, [&] { dm.reset(); });
  Progress p;
  p.Sender = raw;
  EXPECT_FALSE(raw->LoadSessionData(err, p.Start(), p.Done(), p.Step()));
  EXPECT_EQ(dm, nullptr);
  EXPECT_EQ(p.Events.back(), "step 2");
}

}  // namespace
