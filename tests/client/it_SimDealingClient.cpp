// The terminal's trading client against the simulator's dealing server:
// login (tries, refusals, relogin with the changed password), the load after
// login, market and pending orders with their results and pushes, closes,
// statements, late and damaged messages, the company filter on pushed
// products, mails and the forced log-off.
#include "SimSupport.h"
#include "UClientTradingTestUtil.h"

#include "SimAccounts.h"
#include "SimDealing.h"
#include "SimMarket.h"

#include "FrameCompression.h"
#include "UClientConfig.h"
#include "UClientTrading.h"
#include "records/UCompParams.h"
#include "records/UCompanys.h"
#include "records/UCustBills.h"
#include "records/UCustFunds.h"
#include "records/UCustHistorys.h"
#include "records/UCustomers.h"
#include "UIPTrading.h"
#include "records/UMails.h"
#include "records/UProducts.h"
#include "records/USYSParams.h"

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A request time-out that a scripted silence or delay outlasts quickly.
constexpr int kShortTimeoutMs = 300;
// A reply delayed past kShortTimeoutMs.
constexpr int kLateMs = 700;

using ReplyTarget = tradingtest::TReplyProbe;
using MainWindow = tradingtest::TEventProbe;

class DealingClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Server.Start({SimEndpoint{"127.0.0.1", 0, true}}));
    Dealer.Attach();
    ASSERT_TRUE(Market.SetQuote("EURUSD", 1.0850));  // ask 1.0852
    Config.ZQV_Host = "127.0.0.1";
    Config.Trade_Port = Server.Port();
    C.ClientConfig = &Config;
    C.RequestTimeout = kTestPatienceMs;
    C.SetTradingActive(true);
    ASSERT_TRUE(C.IsTradingConnected());
  }
  void TearDown() override { SetMainWindowTarget(nullptr); }

  bool Login(const char* Id = kSimPracticeCustId, const char* Password = kSimPracticePassword, int Type = 0) {
    Customer.CustId = Id;
    Customer.password = PasswordHash(Password);
    Customer.itype = Type;
    int code = 0;
    std::string err;
    return C.CustomerLogin(Customer, code, err);
  }

  // The load after login, step by step.
  void Load() {
    std::string err;
    ASSERT_TRUE(C.GetSysParams(Params, err)) << err;
    ASSERT_TRUE(C.GetCompany(kSimRootCompId, Root, err)) << err;
    ASSERT_TRUE(C.GetCustomer(Customer.CustId, Customer, err)) << err;
    ASSERT_TRUE(C.GetCompany(Customer.CompId, Company, err)) << err;
    ASSERT_TRUE(C.GetProducts(Products, err)) << err;
    ASSERT_TRUE(C.GetCompParams(Customer.CompId, CompParams, err)) << err;
    ASSERT_TRUE(C.QueryBillsByState(Customer.CustId, 1, Bills, err)) << err;
    ASSERT_TRUE(C.QueryBillsByState(Customer.CustId, 2, Pend, err)) << err;
    Summs.RecalcSumms();
    C.RemoveDisallowedProducts(Products);
    C.AccountLoaded = true;
  }

  // The order the new-order dialog builds for whole lots.
  TCustBillItem Order(const char* Symbol, int itype, int Lots, const char* stype = "MO", double Entry = 0) {
    std::shared_ptr<TProductItem> p;
    EXPECT_TRUE(Products.FindBySymbol(Symbol, p));
    TCustBillItem b;
    b.CustId = Customer.CustId;
    b.Symbol = Symbol;
    b.itype = itype;
    b.stype = stype;
    b.dUnit = p ? p->dUnit : 0;
    b.UnitSize = p ? p->DAmount : 0;
    b.Qty = Lots;
    b.Amount = Lots * b.UnitSize;
    b.Leverage = Customer.Leverage;
    b.OpenPrice = Entry;
    b.State = Entry == 0 ? 1 : 2;
    return b;
  }

  // A request whose reply comes after every frame sent before it.
  void Barrier() {
    std::string err;
    TSYSParams scratch;
    ASSERT_TRUE(C.GetSysParams(scratch, err)) << err;
  }

  SimServer Server;
  SimMarket Market;
  SimDealing Dealer{Server, Market};
  TClientConfig Config;
  TCompanyItem Root;
  // The data module's objects and the trading client (which closes its
  // connection first, before the servers go).
  tradingtest::TModel M;
  TClientTrading& C = M.T;
  TCustomerItem& Customer = *M.Customer;
  TCompanyItem& Company = *M.Company;
  TProducts& Products = M.Products;
  TSYSParams& Params = M.Params;
  TCompParams& CompParams = M.CompParams;
  TCustBills& Bills = M.Bills;
  TCustBills& Pend = M.PendBills;
  TCustBillSumms& Summs = M.Summs;
  TCustHistorys& Historys = M.Historys;
  TMails& Mails = M.Mails;
  int& CustomerEvents = M.CustomerEvents;
  int& BillsEvents = M.BillEvents;
  int& ProductsEvents = M.ProductEvents;
};

TEST_F(DealingClient, ASessionLoadsTradesAndFollowsThePushes) {
  ASSERT_TRUE(Login());
  EXPECT_EQ(Customer.bOnline, 1);
  Load();
  EXPECT_EQ(Root.CompId, kSimRootCompId);
  EXPECT_EQ(Company.CompId, kSimOwnCompId);
  EXPECT_EQ(Company.QtyList, kSimOwnQtyList);
  EXPECT_EQ(Customer.Balance, kSimPracticeStartBalance);
  EXPECT_EQ(Customer.password, PasswordHash(kSimPracticePassword));
  EXPECT_EQ(Products.Count(), 10);
  EXPECT_EQ(CompParams.Count(), 8);
  EXPECT_TRUE(Params.GetParamBool("BatchCloseAll", false));
  EXPECT_EQ(Bills.Count(), 0);

  // A market buy: one result for the waiting dialog, the position as a delta,
  // the account with its margin.
  ReplyTarget dialog;
  C.SetReplyDialog(&dialog);
  std::string err;
  ASSERT_TRUE(C.NewOrder(Order("EURUSD", 1, 1), err)) << err;
  ASSERT_TRUE(WaitFor([&] { return !dialog.Results.empty() && Bills.Count() == 1 && Customer.usedMrg > 0; }));
  EXPECT_EQ(TradeResultBillId(dialog.Results[0]), "DX10000001");
  EXPECT_EQ(dialog.Results[0].Price, 1.0852);
  EXPECT_EQ(dialog.Results[0].Status, kTradeStatusDone);
  EXPECT_EQ(dialog.Results[0].ErrorCode, 0);
  EXPECT_EQ(Bills.At(0).BillId, "DX10000001");
  EXPECT_NEAR(Customer.usedMrg, 1085.10, 0.005);
  EXPECT_EQ(Customer.bOnline, 1);
  EXPECT_EQ(Summs.Count(), 1);
  EXPECT_GE(BillsEvents, 1);
  EXPECT_GE(CustomerEvents, 1);

  // A pending sell limit, then its stop and limit changed.
  ASSERT_TRUE(C.NewOrder(Order("EURUSD", 0, 2, "EL", 1.0900), err)) << err;
  ASSERT_TRUE(WaitFor([&] { return dialog.Results.size() == 2 && Pend.Count() == 1; }));
  EXPECT_EQ(dialog.Results[1].Price, 1.0900);
  TCustBillItem change;
  change.Assign(Pend.At(0));
  change.Stop = 1.0950;
  change.Limit = 1.0800;
  ASSERT_TRUE(C.ModifyOrder(change, err)) << err;
  ASSERT_TRUE(WaitFor([&] { return Pend.At(0).Stop == 1.0950; }));
  change.Stop = 1.0905;  // nearer than 10 pips to the entry
  EXPECT_FALSE(C.ModifyOrder(change, err));
  EXPECT_FALSE(err.empty());

  // The market moves: the limit order fills; the buy is closed at the bid.
  ASSERT_TRUE(Market.SetQuote("EURUSD", 1.0900));
  ASSERT_TRUE(WaitFor([&] { return Pend.Count() == 0 && Bills.Count() == 2; }));
  ASSERT_TRUE(C.CloseOrder([&] {
    TCustBillItem close;
    close.Assign(Bills.At(0));
    close.BillId.clear();
    close.stype = "CT";
    close.itype = 0;
    close.RefBillId = "DX10000001";
    return close;
  }(), err)) << err;
  ASSERT_TRUE(WaitFor([&] { return dialog.Results.size() == 3 && Bills.Count() == 1 && Historys.Count() == 1; }));
  EXPECT_EQ(dialog.Results[2].Price, 1.0900);
  EXPECT_EQ(Historys.At(0).OPENBILLID, "DX10000001");
  EXPECT_NEAR(Historys.At(0).MTMPL, 480.00, 0.005);
  ASSERT_TRUE(WaitFor([&] { return std::abs(Customer.Balance - (kSimPracticeStartBalance + 480)) < 0.005; }));

  // Close-all: the remaining position.
  ASSERT_TRUE(C.CloseAll(Customer.CustId, err)) << err;
  ASSERT_TRUE(WaitFor([&] { return Bills.Count() == 0 && Historys.Count() == 2 && dialog.Results.size() == 4; }));

  // Statements.
  TCustFund_Query fq;
  fq.CustId = Customer.CustId;
  fq.CompId = Customer.CompId;
  fq.SubCust = 1;
  TCustFundSumms summary;
  ASSERT_TRUE(C.QueryFundSummary(fq, summary, err)) << err;
  ASSERT_EQ(summary.Count(), 1);
  EXPECT_NEAR(summary.At(0).Balance_End, Customer.Balance, 0.005);
  EXPECT_EQ(summary.At(0).HBillNum, 2);
  TCustFunds funds;
  ASSERT_TRUE(C.QueryFunds(fq, funds, err)) << err;
  EXPECT_EQ(funds.Count(), 3);  // the opening deposit and two closed trades
  TCustBill_Query hq;
  hq.CustId = Customer.CustId;
  hq.BillState = -1;
  TCustHistorys history;
  ASSERT_TRUE(C.QueryHistory(hq, history, err)) << err;
  EXPECT_EQ(history.Count(), 2);
  ASSERT_TRUE(C.QueryHistoryRange(Customer.CustId, 0, Historys, 1, 2, err)) << err;  // a period long past
  EXPECT_EQ(Historys.Count(), 0);

  // Ready: the welcome mail.
  ASSERT_TRUE(C.NotifyClientReady(err)) << err;
  ASSERT_TRUE(WaitFor([&] { return Mails.Count() == 1; }));
  Pump(100);
  EXPECT_EQ(dialog.Results.size(), 4u);  // one result per order, never more
}

TEST_F(DealingClient, LoginTriesThreeTimesOnlyWhileTheServerIsSilent) {
  auto logins = [&] {
    int n = 0;
    for (const SimFrame& f : Server.Received())
      if (const auto m = SimParseTrade(f.Payload); m && m->MsgId == kSimMsgLogin) ++n;
    return n;
  };
  C.RequestTimeout = kShortTimeoutMs;
  SimFault silent;
  silent.Silent = true;
  silent.Times = 3;
  Dealer.ScriptReply(kSimMsgLogin, silent);
  Customer.CustId = kSimPracticeCustId;
  Customer.password = PasswordHash(kSimPracticePassword);
  int code = 0;
  std::string err;
  EXPECT_FALSE(C.CustomerLogin(Customer, code, err));
  EXPECT_EQ(code, kErrNetwork);
  EXPECT_EQ(logins(), 3);
  EXPECT_FALSE(C.CustomerLoggedIn());

  C.RequestTimeout = kTestPatienceMs;
  Customer.CustId = "nobody";
  EXPECT_FALSE(C.CustomerLogin(Customer, code, err));
  EXPECT_EQ(code, kErrAccountMissing);
  EXPECT_EQ(logins(), 4);

  Customer.CustId = kSimPracticeCustId;
  Customer.password = PasswordHash("wrong");
  EXPECT_FALSE(C.CustomerLogin(Customer, code, err));
  EXPECT_EQ(code, kSimErrWrongPassword);
  EXPECT_EQ(logins(), 5);

  ASSERT_TRUE(Login());
  EXPECT_TRUE(C.CustomerLoggedIn());
  EXPECT_EQ(Customer.bOnline, 1);
}

TEST_F(DealingClient, AReloginAfterAPasswordChangeSendsTheNewHash) {
  ASSERT_TRUE(Login());
  Load();
  const std::string newHash = PasswordHash("Changed1");
  std::string err;
  EXPECT_FALSE(C.ChangePassword(kSimLiveCustId, 0, newHash, err));  // not this account
  EXPECT_FALSE(err.empty());
  ASSERT_TRUE(C.ChangePassword(Customer.CustId, 0, newHash, err)) << err;

  C.SetTradingActive(false);
  C.SetTradingActive(true);  // the connect re-logs in
  ASSERT_TRUE(WaitFor([&] {
    const auto a = Dealer.LoginAttempts();
    return !a.empty() && a.back().MsgId == kSimMsgRelogin;
  }));
  const SimLoginAttempt relogin = Dealer.LoginAttempts().back();
  EXPECT_EQ(relogin.Hash, newHash);
  EXPECT_EQ(relogin.Code, 0);
  EXPECT_EQ(Dealer.Sessions(kSimPracticeCustId).size(), 1u);
  std::string text;
  EXPECT_TRUE(C.GetCustomer(Customer.CustId, Customer, text)) << text;
}

TEST_F(DealingClient, AResultAfterItsDialogClosedIsDropped) {
  ASSERT_TRUE(Login());
  Load();
  auto dialog = std::make_unique<ReplyTarget>();
  C.SetReplyDialog(dialog.get());
  SimFault late;
  late.DelayMs = 200;
  Dealer.ScriptPush(kSimMsgOrderResult, late);
  std::string err;
  ASSERT_TRUE(C.NewOrder(Order("EURUSD", 1, 1), err)) << err;
  ASSERT_TRUE(WaitFor([&] { return Bills.Count() == 1; }));  // the delta is not delayed
  dialog.reset();  // the dialog closes before its result
  EXPECT_EQ(C.ReplyDialog(), nullptr);
  Pump(400);
  EXPECT_EQ(Bills.Count(), 1);
}

TEST_F(DealingClient, DamagedPushesChangeNothing) {
  ASSERT_TRUE(Login());
  Load();
  std::string err;
  ReplyTarget dialog;
  C.SetReplyDialog(&dialog);
  ASSERT_TRUE(C.NewOrder(Order("EURUSD", 1, 1), err)) << err;
  ASSERT_TRUE(WaitFor([&] { return Bills.Count() == 1 && Customer.OpenTrades == 1; }));
  Barrier();
  const double balance = Customer.Balance;
  const std::string billId = Bills.At(0).BillId;
  CustomerEvents = BillsEvents = 0;

  SimFault damaged;
  damaged.TruncateBy = 3;
  Dealer.ScriptPush(kSimMsgCustomer, damaged);
  Dealer.ScriptPush(kSimMsgBillsFull, damaged);
  Dealer.Deposit(Customer.CustId, 500);  // its 301 is damaged
  ASSERT_TRUE(C.RequestAccountRefresh(Customer.CustId, err)) << err;  // fresh 301 (intact) and 6030 (damaged)
  Barrier();
  EXPECT_EQ(BillsEvents, 0);
  ASSERT_EQ(Bills.Count(), 1);
  EXPECT_EQ(Bills.At(0).BillId, billId);
  EXPECT_EQ(CustomerEvents, 1);  // only the intact one
  EXPECT_NEAR(Customer.Balance, balance + 500, 0.005);

  // A damaged 5302 of the wrong length is not delivered.
  SimFault shortResult;
  shortResult.TruncateBy = 1;
  Dealer.ScriptPush(kSimMsgOrderResult, shortResult);
  ASSERT_TRUE(C.NewOrder(Order("EURUSD", 1, 1), err)) << err;
  ASSERT_TRUE(WaitFor([&] { return Bills.Count() == 2; }));
  Barrier();
  EXPECT_EQ(dialog.Results.size(), 1u);
}

TEST_F(DealingClient, PushedProductsKeepTheCompanyFilter) {
  Dealer.SetCompParam("US30", false);
  ASSERT_TRUE(Login());
  Load();
  std::shared_ptr<TProductItem> p;
  EXPECT_EQ(Products.Count(), 9);
  EXPECT_FALSE(Products.FindBySymbol("US30", p));
  ProductsEvents = 0;
  Dealer.PushProducts();
  ASSERT_TRUE(WaitFor([&] { return ProductsEvents == 1; }));
  EXPECT_EQ(Products.Count(), 9);
  EXPECT_FALSE(Products.FindBySymbol("US30", p));
  EXPECT_TRUE(Products.FindBySymbol("USDX", p));  // reference symbols have no row: allowed
}

TEST_F(DealingClient, LateRepliesNeverAnswerALaterRequest) {
  ASSERT_TRUE(Login());
  Load();
  std::string err;
  ReplyTarget dialog;
  C.SetReplyDialog(&dialog);
  ASSERT_TRUE(C.NewOrder(Order("EURUSD", 1, 1), err)) << err;
  ASSERT_TRUE(WaitFor([&] { return Bills.Count() == 1; }));
  ASSERT_TRUE(Market.SetQuote("EURUSD", 1.0870));
  ASSERT_TRUE(C.CloseAll(Customer.CustId, err)) << err;
  ASSERT_TRUE(WaitFor([&] { return Historys.Count() == 1 && Bills.Count() == 0; }));
  ASSERT_TRUE(C.NewOrder(Order("EURUSD", 1, 1), err)) << err;
  ASSERT_TRUE(WaitFor([&] { return Bills.Count() == 1; }));
  Barrier();

  // Each late reply is followed by a barrier delayed as long, so it has
  // arrived when the barrier returns.
  auto lateThenBarrier = [&](std::int16_t Id, std::optional<std::int16_t> ReplyId, const std::function<bool()>& Request) {
    SimFault late;
    late.DelayMs = kLateMs;
    late.MsgId = ReplyId;
    Dealer.ScriptReply(Id, late);
    C.RequestTimeout = kShortTimeoutMs;
    EXPECT_FALSE(Request());
    C.RequestTimeout = kTestPatienceMs;
    SimFault barrier;
    barrier.DelayMs = kLateMs;
    Dealer.ScriptReply(kSimMsgSysParams, barrier);
    Barrier();
  };

  // A late 2041 is applied like its push, and the request after it gets its own reply.
  Params.Clear();
  lateThenBarrier(kSimMsgSysParams, std::nullopt, [&] { return C.GetSysParams(Params, err); });
  EXPECT_GT(Params.Count(), 0);
  ASSERT_TRUE(C.GetCustomer(Customer.CustId, Customer, err)) << err;

  // A late 6030 (the answer to a bill query) replaces the open positions.
  Bills.Clear();
  TCustBills scratch(TCustBills::kModeOpen);
  lateThenBarrier(kSimMsgQueryBills, kSimMsgBillsFull,
                  [&] { return C.QueryBillsByState(Customer.CustId, 1, scratch, err); });
  EXPECT_EQ(Bills.Count(), 1);

  // A late company reply is not the own company, and a late history reply is
  // not the trade history: both are dropped.
  TCompanyItem root;
  lateThenBarrier(kSimMsgCompany, std::nullopt, [&] { return C.GetCompany(kSimRootCompId, root, err); });
  EXPECT_EQ(Company.CompId, kSimOwnCompId);
  lateThenBarrier(kSimMsgHistory, std::nullopt,
                  [&] { return C.QueryHistoryRange(Customer.CustId, 0, Historys, 1, 2, err); });
  EXPECT_EQ(Historys.Count(), 1);
}

TEST_F(DealingClient, AForcedLogoffReachesTheMainWindowOnceItExists) {
  ASSERT_TRUE(Login());
  SetMainWindowTarget(nullptr);
  Dealer.ForceLogoff(Customer.CustId);
  Barrier();  // applied with no window: nothing happens
  MainWindow window;
  SetMainWindowTarget(&window);
  Pump(50);
  EXPECT_EQ(window.Logoffs, 0);
  Dealer.ForceLogoff(Customer.CustId);
  ASSERT_TRUE(WaitFor([&] { return window.Logoffs == 1; }));
}

TEST_F(DealingClient, RegistrationCancelAndTheLineProbe) {
  TCustomerItem fresh;
  fresh.FirstName = "Wang";
  fresh.IDCard = "110101199003070000";
  fresh.bCanFund = 1;
  fresh.bCanTrade = 1;
  std::string err;
  ASSERT_TRUE(C.RegisterCustomer(fresh, err)) << err;
  EXPECT_EQ(fresh.CustId, std::to_string(kSimFirstRegisteredId));
  EXPECT_FALSE(C.RegisterCustomer(fresh, err));  // the same person again
  ASSERT_TRUE(Login(fresh.CustId.c_str(), fresh.CustId.c_str()));
  Load();
  EXPECT_EQ(Customer.Balance, kSimPracticeStartBalance);

  ReplyTarget dialog;
  C.SetReplyDialog(&dialog);
  ASSERT_TRUE(C.NewOrder(Order("XAUUSD", 1, 1, "ES", 2400.00), err)) << err;
  ASSERT_TRUE(WaitFor([&] { return Pend.Count() == 1; }));
  TCustBillItem order;
  order.Assign(Pend.At(0));
  ASSERT_TRUE(C.CancelPendingOrder(order, err)) << err;
  ASSERT_TRUE(WaitFor([&] { return Pend.Count() == 0; }));
  EXPECT_FALSE(C.CancelPendingOrder(order, err));
  EXPECT_FALSE(err.empty());

  TIPClientTrading probe;
  probe.Compress = true;
  probe.RequestTimeout = kTestPatienceMs;
  int elapsed = -1;
  EXPECT_TRUE(probe.ProbeServer("127.0.0.1", Server.Port(), elapsed));
  EXPECT_GE(elapsed, 0);
}

}  // namespace
