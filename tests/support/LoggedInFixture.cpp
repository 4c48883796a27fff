/*
 * Brings up a client logged in to simulated servers before each test and takes it down afterwards.
 * Setup is a chain: the folder and the running hosts feed the distribution file, and login comes
 * before session data and quotes. The quote and order helpers poll until the data module itself
 * shows the result, so a test can read it at once.
 */
#include "tests/support/LoggedInFixture.h"

#include <QApplication>

#include <cmath>

#include "client/UClientTrading.h"
#include "records/UCustBillItem.h"
#include "records/UCustBills.h"
#include "records/UCustomers.h"
#include "terminal/OrderTicket.h"
#include "records/UProducts.h"
#include "client/UTickContainer.h"
#include "terminal/UTerminalLook.h"

void TLoggedInFixture::SetUp() {
  AppDMSim::SetUp();
  const TLoggedInOptions options = Options();
  m_Services = std::make_unique<TRecordingServices>();
  if (options.ApplyLook) {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) ApplyTerminalLook(*app);
  }
  StartHosts({kLoggedInHost});
  // The hosts must already be running, because Start fills in the ports this record carries.
  WriteDistribution(m_Hosts.Distribution({{kLoggedInHost, kLoggedInHost}}));

  m_DM = std::make_unique<TAppDM>();
  m_DM->ClientTrading().RequestTimeout = kLoggedInRequestTimeoutMs;
  int line = 0;
  int group = 0;
  std::string err;
  ASSERT_TRUE(m_DM->Login(kSimPracticeCustId, kSimPracticePassword, kAccountPractice, line, group, err)) << err;
  ASSERT_TRUE(m_DM->LoadSessionData(err)) << err;
  if (options.StartQuotes) {
    m_DM->RegisterTickObservers();
    m_DM->SetQuotesActive(true);
    ASSERT_TRUE(WaitFor([this] { return m_DM->TickContainer().Connection().IsConnected(); }));
  }
}

void TLoggedInFixture::TearDown() {
  // TearDown also runs after a failed SetUp, when there may be no data module yet. The module goes
  // before the servers it talks to.
  if (m_DM) m_DM->SetQuotesActive(false);
  m_DM.reset();
  m_Services.reset();
  AppDMSim::TearDown();
}

bool TLoggedInFixture::Quote(const std::string& symbol, double bid) {
  if (!m_Hosts.Market.SetQuote(symbol, bid)) return false;
  return WaitFor([&] {
    std::shared_ptr<TProductItem> live;
    return m_DM->Products().FindBySymbol(symbol, live) && std::abs(live->Bid - bid) < 1e-9;
  });
}

std::string PlaceTestOrder(TAppDM& dm, const std::string& symbol, bool sell, int lots, double entry) {
  std::shared_ptr<TProductItem> p;
  if (!dm.Products().FindBySymbol(symbol, p)) return {};
  TCustBillItem order;
  TOrderField fault;
  TOrderInput input;
  // An entry of 0 is a market order, which is looked for in CustBills; 1.05 would make it pending
  // and move the search to PendBills.
  input.Pending = entry != 0;
  input.Sell = sell;
  input.Lots = lots;
  input.Entry = entry;
  if (!BuildOrder(*p, dm.Customer(), input, order, fault)) return {};
  TReplyProbe probe;
  // Set before sending so that no reply is missed, and cleared before any return because the probe
  // lives on this stack.
  dm.ClientTrading().SetReplyDialog(&probe);
  std::string err;
  if (dm.ClientTrading().NewOrder(order, err)) WaitFor([&] { return !probe.Results.empty(); });
  dm.ClientTrading().ClearReplyDialog(&probe);
  if (probe.Results.empty() || probe.Results[0].Status != kTradeStatusDone) return {};
  const std::string id = TradeResultBillId(probe.Results[0]);
  TCustBills& list = entry != 0 ? dm.PendBills() : dm.CustBills();
  // The reply can arrive before the list holds the bill, so the id is returned only once it is
  // found there.
  const bool listed = WaitFor([&] {
    std::shared_ptr<TCustBillItem> b;
    return list.FindBill(id, b);
  });
  return listed ? id : std::string();
}

std::string TLoggedInFixture::PlaceOrder(const std::string& symbol, bool sell, int lots, double entry) {
  return PlaceTestOrder(*m_DM, symbol, sell, lots, entry);
}
