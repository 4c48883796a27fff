// The terminal's trading client against the simulator's dealing server:
// login (tries, refusals, relogin with the changed password), the load after
// login, market and pending orders with their results and pushes, closes,
// statements, late and damaged messages, the company filter on pushed
// products, mails and the forced log-off.
#include "tests/support/SimSupport.h"
#include "tests/client/UClientTradingTestUtil.h"

#include "simulator/SimAccounts.h"
#include "simulator/SimDealing.h"
#include "simulator/SimMarket.h"

#include "foundation/FrameCompression.h"
#include "client/UClientConfig.h"
#include "client/UClientTrading.h"
#include "records/UCompParams.h"
#include "records/UCompanys.h"
#include "records/UCustBills.h"
#include "records/UCustFunds.h"
#include "records/UCustHistorys.h"
#include "records/UCustomers.h"
#include "client/UIPTrading.h"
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

// Runs the trading client against a simulator in the same process, over a loopback connection.
// SetUp leaves the client connected but not logged in, so a test calls Login first and then, if it
// needs account data, Load. The lists that the tests check belong to the model in m_M and change
// as replies and pushes are processed, so checks on pushed data first wait in WaitFor or Barrier.
class DealingClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port, so the real number can be read from Port() only
    // after this call.
    ASSERT_TRUE(m_Server.Start({SimEndpoint{"127.0.0.1", 0, true}}));
    m_Dealer.Attach();
    ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0850));  // ask 1.0852
    m_Config.ZQV_Host = "127.0.0.1";
    m_Config.Trade_Port = m_Server.Port();
    m_C.ClientConfig = &m_Config;
    m_C.RequestTimeout = kTestPatienceMs;
    // The connection is made here, from the host and port in the configuration, so both must be
    // set before this line.
    m_C.SetTradingActive(true);
    ASSERT_TRUE(m_C.IsTradingConnected());
  }
  // The window target is set through a free function, not through a fixture member, so it is
  // cleared here lest the next test inherit it.
  void TearDown() override { SetMainWindowTarget(nullptr); }

  // Fills the model's own customer record, which Load later reads the id from. The error code and
  // text are dropped, so tests that check them call CustomerLogin directly.
  bool Login(const char* id = kSimPracticeCustId, const char* password = kSimPracticePassword, int type = 0) {
    m_Customer.CustId = id;
    m_Customer.password = PasswordHash(password);
    m_Customer.itype = type;
    int code = 0;
    std::string err;
    return m_C.CustomerLogin(m_Customer, code, err);
  }

  // The load after login, step by step.
  void Load() {
    // The ASSERT macros return from the enclosing function, so this helper has to be void. A
    // failed step ends the load here.
    std::string err;
    ASSERT_TRUE(m_C.GetSysParams(m_Params, err)) << err;
    ASSERT_TRUE(m_C.GetCompany(kSimRootCompId, m_Root, err)) << err;
    // Must come before the three kinds of request below that use CompId, because this reply fills
    // it in.
    ASSERT_TRUE(m_C.GetCustomer(m_Customer.CustId, m_Customer, err)) << err;
    ASSERT_TRUE(m_C.GetCompany(m_Customer.CompId, m_Company, err)) << err;
    ASSERT_TRUE(m_C.GetProducts(m_Products, err)) << err;
    ASSERT_TRUE(m_C.GetCompParams(m_Customer.CompId, m_CompParams, err)) << err;
    // State 1 asks for open positions and state 2 for pending orders, the same values that Order()
    // puts in State.
    ASSERT_TRUE(m_C.QueryBillsByState(m_Customer.CustId, 1, m_Bills, err)) << err;
    ASSERT_TRUE(m_C.QueryBillsByState(m_Customer.CustId, 2, m_Pend, err)) << err;
    m_Summs.RecalcSumms();
    // Needs both the product list and the company's parameters, so it runs after both are loaded.
    m_C.RemoveDisallowedProducts(m_Products);
    m_C.AccountLoaded = true;
  }

  // The order the new-order dialog builds for whole lots.
  TCustBillItem Order(const char* symbol, int itype, int lots, const char* stype = "MO", double entry = 0) {
    std::shared_ptr<TProductItem> p;
    // EXPECT is used because ASSERT cannot return from a function with a result. For an unknown
    // symbol the test fails, and the null checks below leave the unit sizes at 0.
    EXPECT_TRUE(m_Products.FindBySymbol(symbol, p));
    TCustBillItem b;
    b.CustId = m_Customer.CustId;
    b.Symbol = symbol;
    b.itype = itype;
    b.stype = stype;
    b.dUnit = p ? p->dUnit : 0;
    b.UnitSize = p ? p->DAmount : 0;
    b.Qty = lots;
    b.Amount = lots * b.UnitSize;
    b.Leverage = m_Customer.Leverage;
    b.OpenPrice = entry;
    // An entry price of 0 stands for a market order. Order("EURUSD", 1, 1) gets state 1, while an
    // entry of 1.0900 gives state 2, a pending order.
    b.State = entry == 0 ? 1 : 2;
    return b;
  }

  // A request whose reply comes after every frame sent before it.
  void Barrier() {
    // The call blocks until its reply is in, and the frames ahead of it are handled on the way.
    // The scratch object keeps the reply out of m_Params, which some tests check.
    std::string err;
    TSYSParams scratch;
    ASSERT_TRUE(m_C.GetSysParams(scratch, err)) << err;
  }

  // Members are destroyed in reverse order, so the dealer, which is built on the server and the
  // market, must stay below both, and m_M below all three.
  SimServer m_Server;
  SimMarket m_Market;
  SimDealing m_Dealer{m_Server, m_Market};
  TClientConfig m_Config;
  TCompanyItem m_Root;
  // The data module's objects and the trading client (which closes its
  // connection first, before the servers go).
  tradingtest::TModel m_M;
  // These references are bound to parts of m_M and so must be declared after it. The event
  // counters are references too, so a test that sets one to 0 resets the model's own counter.
  TClientTrading& m_C = m_M.T;
  TCustomerItem& m_Customer = *m_M.Customer;
  TCompanyItem& m_Company = *m_M.Company;
  TProducts& m_Products = m_M.Products;
  TSYSParams& m_Params = m_M.Params;
  TCompParams& m_CompParams = m_M.CompParams;
  TCustBills& m_Bills = m_M.Bills;
  TCustBills& m_Pend = m_M.PendBills;
  TCustBillSumms& m_Summs = m_M.Summs;
  TCustHistorys& m_Historys = m_M.Historys;
  TMails& m_Mails = m_M.Mails;
  int& m_CustomerEvents = m_M.CustomerEvents;
  int& m_BillsEvents = m_M.BillEvents;
  int& m_ProductsEvents = m_M.ProductEvents;
};

TEST_F(DealingClient, ASessionLoadsTradesAndFollowsThePushes) {
  ASSERT_TRUE(Login());
  EXPECT_EQ(m_Customer.bOnline, 1);
  Load();
  EXPECT_EQ(m_Root.CompId, kSimRootCompId);
  EXPECT_EQ(m_Company.CompId, kSimOwnCompId);
  EXPECT_EQ(m_Company.QtyList, kSimOwnQtyList);
  EXPECT_EQ(m_Customer.Balance, kSimPracticeStartBalance);
  // Load has just refilled the customer record from the server, and the password hash must still
  // be in it afterwards.
  EXPECT_EQ(m_Customer.password, PasswordHash(kSimPracticePassword));
  EXPECT_EQ(m_Products.Count(), 10);
  EXPECT_EQ(m_CompParams.Count(), 8);
  EXPECT_TRUE(m_Params.GetParamBool("BatchCloseAll", false));
  EXPECT_EQ(m_Bills.Count(), 0);

  // A market buy: one result for the waiting dialog, the position as a delta,
  // the account with its margin.
  ReplyTarget dialog;
  m_C.SetReplyDialog(&dialog);
  std::string err;
  ASSERT_TRUE(m_C.NewOrder(Order("EURUSD", 1, 1), err)) << err;
  // The result, the position and the account reach the client separately, so all three are
  // awaited. Waiting for just one would make the checks below depend on timing.
  ASSERT_TRUE(WaitFor([&] { return !dialog.Results.empty() && m_Bills.Count() == 1 && m_Customer.usedMrg > 0; }));
  EXPECT_EQ(TradeResultBillId(dialog.Results[0]), "DX10000001");
  EXPECT_EQ(dialog.Results[0].Price, 1.0852);
  EXPECT_EQ(dialog.Results[0].Status, kTradeStatusDone);
  EXPECT_EQ(dialog.Results[0].ErrorCode, 0);
  EXPECT_EQ(m_Bills.At(0).BillId, "DX10000001");
  // The margin follows the middle price, not the fill: 1.0851 * 100000 units at one percent is
  // 1085.10, whereas the ask of 1.0852 would give 1085.20.
  EXPECT_NEAR(m_Customer.usedMrg, 1085.10, 0.005);
  // The account push has updated the customer record, and this must not reset the online flag set
  // at login.
  EXPECT_EQ(m_Customer.bOnline, 1);
  EXPECT_EQ(m_Summs.Count(), 1);
  EXPECT_GE(m_BillsEvents, 1);
  EXPECT_GE(m_CustomerEvents, 1);

  // A pending sell limit, then its stop and limit changed.
  ASSERT_TRUE(m_C.NewOrder(Order("EURUSD", 0, 2, "EL", 1.0900), err)) << err;
  ASSERT_TRUE(WaitFor([&] { return dialog.Results.size() == 2 && m_Pend.Count() == 1; }));
  EXPECT_EQ(dialog.Results[1].Price, 1.0900);
  TCustBillItem change;
  // The edit is made on a copy, so the new stop can show up in m_Pend only through the server's
  // push, which is what the wait below tests.
  change.Assign(m_Pend.At(0));
  change.Stop = 1.0950;
  change.Limit = 1.0800;
  ASSERT_TRUE(m_C.ModifyOrder(change, err)) << err;
  ASSERT_TRUE(WaitFor([&] { return m_Pend.At(0).Stop == 1.0950; }));
  // The stop of a sell lies above its entry of 1.0900. The earlier 1.0950 was 50 pips away and was
  // accepted, but this one is only 5 away.
  change.Stop = 1.0905;  // nearer than 10 pips to the entry
  EXPECT_FALSE(m_C.ModifyOrder(change, err));
  EXPECT_FALSE(err.empty());

  // The market moves: the limit order fills; the buy is closed at the bid.
  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0900));
  ASSERT_TRUE(WaitFor([&] { return m_Pend.Count() == 0 && m_Bills.Count() == 2; }));
  ASSERT_TRUE(m_C.CloseOrder(
      [&] {
        // A close is sent as an order of its own: a copy of the position with an empty id and the
        // opposite side. RefBillId names the position to close.
        TCustBillItem close;
        close.Assign(m_Bills.At(0));
        close.BillId.clear();
        close.stype = "CT";
        close.itype = 0;
        close.RefBillId = "DX10000001";
        return close;
      }(),
      err))
      << err;
  ASSERT_TRUE(WaitFor([&] { return dialog.Results.size() == 3 && m_Bills.Count() == 1 && m_Historys.Count() == 1; }));
  EXPECT_EQ(dialog.Results[2].Price, 1.0900);
  EXPECT_EQ(m_Historys.At(0).OPENBILLID, "DX10000001");
  // Bought at the ask of 1.0852 and closed at the bid of 1.0900, the lot earns 0.0048 * 100000 =
  // 480.
  EXPECT_NEAR(m_Historys.At(0).MTMPL, 480.00, 0.005);
  ASSERT_TRUE(WaitFor([&] { return std::abs(m_Customer.Balance - (kSimPracticeStartBalance + 480)) < 0.005; }));

  // Close-all: the remaining position.
  ASSERT_TRUE(m_C.CloseAll(m_Customer.CustId, err)) << err;
  // What remains is the sell that came from the filled limit order. Results pile up in the dialog,
  // so this is the fourth, after the buy, the limit order and the first close.
  ASSERT_TRUE(WaitFor([&] { return m_Bills.Count() == 0 && m_Historys.Count() == 2 && dialog.Results.size() == 4; }));

  // Statements.
  TCustFund_Query fq;
  fq.CustId = m_Customer.CustId;
  fq.CompId = m_Customer.CompId;
  fq.SubCust = 1;
  TCustFundSumms summary;
  ASSERT_TRUE(m_C.QueryFundSummary(fq, summary, err)) << err;
  ASSERT_EQ(summary.Count(), 1);
  EXPECT_NEAR(summary.At(0).Balance_End, m_Customer.Balance, 0.005);
  EXPECT_EQ(summary.At(0).HBillNum, 2);
  TCustFunds funds;
  ASSERT_TRUE(m_C.QueryFunds(fq, funds, err)) << err;
  EXPECT_EQ(funds.Count(), 3);  // the opening deposit and two closed trades
  TCustBill_Query hq;
  hq.CustId = m_Customer.CustId;
  hq.BillState = -1;
  TCustHistorys history;
  ASSERT_TRUE(m_C.QueryHistory(hq, history, err)) << err;
  EXPECT_EQ(history.Count(), 2);
  // A query that finds nothing still succeeds and replaces the list, so m_Historys goes from two
  // entries to none.
  ASSERT_TRUE(m_C.QueryHistoryRange(m_Customer.CustId, 0, m_Historys, 1, 2, err)) << err;  // a period long past
  EXPECT_EQ(m_Historys.Count(), 0);

  // Ready: the welcome mail.
  ASSERT_TRUE(m_C.NotifyClientReady(err)) << err;
  ASSERT_TRUE(WaitFor([&] { return m_Mails.Count() == 1; }));
  // A surplus result can be ruled out only by giving it time to arrive before the count is
  // checked.
  Pump(100);
  EXPECT_EQ(dialog.Results.size(), 4u);  // one result per order, never more
}

TEST_F(DealingClient, LoginTriesThreeTimesOnlyWhileTheServerIsSilent) {
  // Counts the login frames the server has received since it started, so the expected numbers
  // below add up over the whole test.
  auto logins = [&] {
    int n = 0;
    for (const SimFrame& f : m_Server.Received())
      if (const auto m = SimParseTrade(f.Payload); m && m->MsgId == kSimMsgLogin) ++n;
    return n;
  };
  m_C.RequestTimeout = kShortTimeoutMs;
  SimFault silent;
  silent.Silent = true;
  // Covers exactly the three tries of the first call. The fourth login frame is answered again.
  silent.Times = 3;
  m_Dealer.ScriptReply(kSimMsgLogin, silent);
  m_Customer.CustId = kSimPracticeCustId;
  m_Customer.password = PasswordHash(kSimPracticePassword);
  int code = 0;
  std::string err;
  EXPECT_FALSE(m_C.CustomerLogin(m_Customer, code, err));
  EXPECT_EQ(code, kErrNetwork);
  EXPECT_EQ(logins(), 3);
  EXPECT_FALSE(m_C.CustomerLoggedIn());

  m_C.RequestTimeout = kTestPatienceMs;
  // A refusal is an answer, so the client must not try again: each of the two refused logins
  // raises the count by just one, to 4 and then 5.
  m_Customer.CustId = "nobody";
  EXPECT_FALSE(m_C.CustomerLogin(m_Customer, code, err));
  EXPECT_EQ(code, kErrAccountMissing);
  EXPECT_EQ(logins(), 4);

  m_Customer.CustId = kSimPracticeCustId;
  m_Customer.password = PasswordHash("wrong");
  EXPECT_FALSE(m_C.CustomerLogin(m_Customer, code, err));
  EXPECT_EQ(code, kSimErrWrongPassword);
  EXPECT_EQ(logins(), 5);

  ASSERT_TRUE(Login());
  EXPECT_TRUE(m_C.CustomerLoggedIn());
  EXPECT_EQ(m_Customer.bOnline, 1);
}

TEST_F(DealingClient, AReloginAfterAPasswordChangeSendsTheNewHash) {
  ASSERT_TRUE(Login());
  Load();
  const std::string newHash = PasswordHash("Changed1");
  std::string err;
  EXPECT_FALSE(m_C.ChangePassword(kSimLiveCustId, 0, newHash, err));  // not this account
  EXPECT_FALSE(err.empty());
  ASSERT_TRUE(m_C.ChangePassword(m_Customer.CustId, 0, newHash, err)) << err;

  m_C.SetTradingActive(false);
  m_C.SetTradingActive(true);  // the connect re-logs in
  // The first attempt on record is the login above, so the wait looks at the latest one and ends
  // only when that is a relogin.
  ASSERT_TRUE(WaitFor([&] {
    const auto a = m_Dealer.LoginAttempts();
    return !a.empty() && a.back().MsgId == kSimMsgRelogin;
  }));
  const SimLoginAttempt relogin = m_Dealer.LoginAttempts().back();
  EXPECT_EQ(relogin.Hash, newHash);
  EXPECT_EQ(relogin.Code, 0);
  // The relogin must take the place of the session of the dropped connection, not add a second
  // one.
  EXPECT_EQ(m_Dealer.Sessions(kSimPracticeCustId).size(), 1u);
  std::string text;
  EXPECT_TRUE(m_C.GetCustomer(m_Customer.CustId, m_Customer, text)) << text;
}

TEST_F(DealingClient, AResultAfterItsDialogClosedIsDropped) {
  ASSERT_TRUE(Login());
  Load();
  // Held by pointer so that it can be destroyed in the middle of the test, while its result is
  // still on the way.
  auto dialog = std::make_unique<ReplyTarget>();
  m_C.SetReplyDialog(dialog.get());
  SimFault late;
  late.DelayMs = 200;
  m_Dealer.ScriptPush(kSimMsgOrderResult, late);
  std::string err;
  ASSERT_TRUE(m_C.NewOrder(Order("EURUSD", 1, 1), err)) << err;
  ASSERT_TRUE(WaitFor([&] { return m_Bills.Count() == 1; }));  // the delta is not delayed
  dialog.reset();  // the dialog closes before its result
  // Destroying the dialog must also clear the client's pointer to it, or the late result would be
  // delivered to a dead object.
  EXPECT_EQ(m_C.ReplyDialog(), nullptr);
  // Runs past the 200 ms delay, so the result does arrive while no dialog is set.
  Pump(400);
  EXPECT_EQ(m_Bills.Count(), 1);
}

TEST_F(DealingClient, DamagedPushesChangeNothing) {
  ASSERT_TRUE(Login());
  Load();
  std::string err;
  ReplyTarget dialog;
  m_C.SetReplyDialog(&dialog);
  ASSERT_TRUE(m_C.NewOrder(Order("EURUSD", 1, 1), err)) << err;
  // Waits for the order's account push as well. Together with the barrier this uses up the order's
  // own pushes, so the faults scripted below hit the intended ones and the counters start from a
  // quiet state.
  ASSERT_TRUE(WaitFor([&] { return m_Bills.Count() == 1 && m_Customer.OpenTrades == 1; }));
  Barrier();
  const double balance = m_Customer.Balance;
  const std::string billId = m_Bills.At(0).BillId;
  m_CustomerEvents = m_BillsEvents = 0;

  SimFault damaged;
  damaged.TruncateBy = 3;
  m_Dealer.ScriptPush(kSimMsgCustomer, damaged);
  m_Dealer.ScriptPush(kSimMsgBillsFull, damaged);
  m_Dealer.Deposit(m_Customer.CustId, 500);                               // its 301 is damaged
  ASSERT_TRUE(m_C.RequestAccountRefresh(m_Customer.CustId, err)) << err;  // fresh 301 (intact) and 6030 (damaged)
  Barrier();
  EXPECT_EQ(m_BillsEvents, 0);
  ASSERT_EQ(m_Bills.Count(), 1);
  EXPECT_EQ(m_Bills.At(0).BillId, billId);
  EXPECT_EQ(m_CustomerEvents, 1);  // only the intact one
  // The push made by the deposit was damaged, so the new balance can only have come from the
  // refresh.
  EXPECT_NEAR(m_Customer.Balance, balance + 500, 0.005);

  // A damaged 5302 of the wrong length is not delivered.
  SimFault shortResult;
  shortResult.TruncateBy = 1;
  m_Dealer.ScriptPush(kSimMsgOrderResult, shortResult);
  ASSERT_TRUE(m_C.NewOrder(Order("EURUSD", 1, 1), err)) << err;
  // The position still arrives, which shows that the order was carried out and only its result was
  // lost.
  ASSERT_TRUE(WaitFor([&] { return m_Bills.Count() == 2; }));
  Barrier();
  EXPECT_EQ(dialog.Results.size(), 1u);
}

TEST_F(DealingClient, PushedProductsKeepTheCompanyFilter) {
  // Set before the login so that Load already receives it: ten products less this one leaves nine.
  m_Dealer.SetCompParam("US30", false);
  ASSERT_TRUE(Login());
  Load();
  std::shared_ptr<TProductItem> p;
  EXPECT_EQ(m_Products.Count(), 9);
  EXPECT_FALSE(m_Products.FindBySymbol("US30", p));
  m_ProductsEvents = 0;
  // The server sends its list again, and the client must filter it by itself, since Load's call to
  // RemoveDisallowedProducts is not repeated.
  m_Dealer.PushProducts();
  ASSERT_TRUE(WaitFor([&] { return m_ProductsEvents == 1; }));
  EXPECT_EQ(m_Products.Count(), 9);
  EXPECT_FALSE(m_Products.FindBySymbol("US30", p));
  EXPECT_TRUE(m_Products.FindBySymbol("USDX", p));  // reference symbols have no row: allowed
}

TEST_F(DealingClient, LateRepliesNeverAnswerALaterRequest) {
  ASSERT_TRUE(Login());
  Load();
  std::string err;
  ReplyTarget dialog;
  m_C.SetReplyDialog(&dialog);
  // Leaves one closed trade and one open position, so the checks below can tell a list that was
  // kept or refilled from an empty one.
  ASSERT_TRUE(m_C.NewOrder(Order("EURUSD", 1, 1), err)) << err;
  ASSERT_TRUE(WaitFor([&] { return m_Bills.Count() == 1; }));
  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0870));
  ASSERT_TRUE(m_C.CloseAll(m_Customer.CustId, err)) << err;
  ASSERT_TRUE(WaitFor([&] { return m_Historys.Count() == 1 && m_Bills.Count() == 0; }));
  ASSERT_TRUE(m_C.NewOrder(Order("EURUSD", 1, 1), err)) << err;
  ASSERT_TRUE(WaitFor([&] { return m_Bills.Count() == 1; }));
  Barrier();

  // Each late reply is followed by a barrier delayed as long, so it has
  // arrived when the barrier returns.
  auto lateThenBarrier = [&](std::int16_t id, std::optional<std::int16_t> replyId,
                             const std::function<bool()>& request) {
    // The request gives up after 300 ms and its reply comes at about 700. The barrier starts at
    // about 300 and is itself held for 700, so it returns at about 1000, after the late reply. The
    // long time-out must be back by then, or the barrier would fail too.
    SimFault late;
    late.DelayMs = kLateMs;
    late.MsgId = replyId;
    m_Dealer.ScriptReply(id, late);
    m_C.RequestTimeout = kShortTimeoutMs;
    EXPECT_FALSE(request());
    m_C.RequestTimeout = kTestPatienceMs;
    SimFault barrier;
    barrier.DelayMs = kLateMs;
    m_Dealer.ScriptReply(kSimMsgSysParams, barrier);
    Barrier();
  };

  // A late 2041 is applied like its push, and the request after it gets its own reply.
  m_Params.Clear();
  lateThenBarrier(kSimMsgSysParams, std::nullopt, [&] { return m_C.GetSysParams(m_Params, err); });
  EXPECT_GT(m_Params.Count(), 0);
  ASSERT_TRUE(m_C.GetCustomer(m_Customer.CustId, m_Customer, err)) << err;

  // A late 6030 (the answer to a bill query) replaces the open positions.
  m_Bills.Clear();
  // The failing query gets a list of its own, so a position in the emptied m_Bills must have come
  // from the late reply.
  TCustBills scratch(TCustBills::kModeOpen);
  lateThenBarrier(kSimMsgQueryBills, kSimMsgBillsFull,
                  [&] { return m_C.QueryBillsByState(m_Customer.CustId, 1, scratch, err); });
  EXPECT_EQ(m_Bills.Count(), 1);

  // A late company reply is not the own company, and a late history reply is
  // not the trade history: both are dropped.
  TCompanyItem root;
  lateThenBarrier(kSimMsgCompany, std::nullopt, [&] { return m_C.GetCompany(kSimRootCompId, root, err); });
  EXPECT_EQ(m_Company.CompId, kSimOwnCompId);
  // The period asked for holds no trades, so applying the late reply would empty m_Historys. The
  // one entry left shows that it was dropped.
  lateThenBarrier(kSimMsgHistory, std::nullopt,
                  [&] { return m_C.QueryHistoryRange(m_Customer.CustId, 0, m_Historys, 1, 2, err); });
  EXPECT_EQ(m_Historys.Count(), 1);
}

TEST_F(DealingClient, AForcedLogoffReachesTheMainWindowOnceItExists) {
  ASSERT_TRUE(Login());
  SetMainWindowTarget(nullptr);
  m_Dealer.ForceLogoff(m_Customer.CustId);
  // Makes sure the log-off has been handled before the window exists. The pump below then shows
  // that it was not kept for later delivery.
  Barrier();  // applied with no window: nothing happens
  MainWindow window;
  SetMainWindowTarget(&window);
  Pump(50);
  EXPECT_EQ(window.Logoffs, 0);
  m_Dealer.ForceLogoff(m_Customer.CustId);
  ASSERT_TRUE(WaitFor([&] { return window.Logoffs == 1; }));
}

TEST_F(DealingClient, RegistrationCancelAndTheLineProbe) {
  TCustomerItem fresh;
  fresh.FirstName = "Wang";
  fresh.IDCard = "110101199003070000";
  fresh.bCanFund = 1;
  fresh.bCanTrade = 1;
  std::string err;
  ASSERT_TRUE(m_C.RegisterCustomer(fresh, err)) << err;
  EXPECT_EQ(fresh.CustId, std::to_string(kSimFirstRegisteredId));
  EXPECT_FALSE(m_C.RegisterCustomer(fresh, err));  // the same person again
  // A newly registered account starts with its own id as its password.
  ASSERT_TRUE(Login(fresh.CustId.c_str(), fresh.CustId.c_str()));
  Load();
  EXPECT_EQ(m_Customer.Balance, kSimPracticeStartBalance);

  ReplyTarget dialog;
  m_C.SetReplyDialog(&dialog);
  ASSERT_TRUE(m_C.NewOrder(Order("XAUUSD", 1, 1, "ES", 2400.00), err)) << err;
  ASSERT_TRUE(WaitFor([&] { return m_Pend.Count() == 1; }));
  TCustBillItem order;
  // A copy is needed because the entry leaves m_Pend after the cancel, and the same order is sent
  // once more below to see it refused.
  order.Assign(m_Pend.At(0));
  ASSERT_TRUE(m_C.CancelPendingOrder(order, err)) << err;
  ASSERT_TRUE(WaitFor([&] { return m_Pend.Count() == 0; }));
  EXPECT_FALSE(m_C.CancelPendingOrder(order, err));
  EXPECT_FALSE(err.empty());

  // The probe is a client of its own and needs no login. Starting elapsed at -1 shows that the
  // call really wrote a time.
  TIPClientTrading probe;
  probe.Compress = true;
  probe.RequestTimeout = kTestPatienceMs;
  int elapsed = -1;
  EXPECT_TRUE(probe.ProbeServer("127.0.0.1", m_Server.Port(), elapsed));
  EXPECT_GE(elapsed, 0);
}

}  // namespace
