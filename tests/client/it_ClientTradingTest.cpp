// The trading client against a scripted dealing server: the login's tries,
// every request of the catalogue with its records and error texts, a market
// order's result and delta, late replies, and the re-login after a reconnect.
#include "tests/support/SimSupport.h"
#include "tests/client/UClientTradingTestUtil.h"

#include <QCoreApplication>

#include <initializer_list>
#include <map>
#include <mutex>

#include "foundation/FrameCompression.h"
#include "foundation/GbkText.h"
#include "client/UClientConfig.h"
#include "records/UCustFunds.h"
#include "client/UIPTrading.h"

using namespace tradingtest;

namespace {

// What the server does with one request; runs on the server's thread.
using Action = std::function<void(SimServer& s, int conn, const SimTradeMessage& m)>;

// Builds the array from pointer and length, so zero bytes inside a binary body are kept; a
// conversion from a plain C string would stop at the first one.
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// Answers with the request's tag.
Action Reply(std::int16_t id, const std::string& body = {}, int delayMs = 0) {
  // Captures by value: the action is stored in the script and runs later on the server's thread,
  // when the arguments of Reply no longer exist.
  return [=](SimServer& s, int conn, const SimTradeMessage& m) {
    s.Send(conn, SimTradePayload(m.Tag, id, Bytes(body)), {delayMs});
  };
}

// A push (tag 0).
Action Push(std::int16_t id, const std::string& body = {}, int delayMs = 0) {
  // The request is unnamed because nothing of it is used: a push carries tag 0 whatever tag the
  // triggering message had.
  return [=](SimServer& s, int conn, const SimTradeMessage&) {
    s.Send(conn, SimTradePayload(0, id, Bytes(body)), {delayMs});
  };
}

// Runs a, then b, inside one handler call. With equal delays the frames are handed over in that
// order; with different delays the delays set the order, as with the 100 and 150 ms of the closed
// dialog's test.
Action Both(const Action& a, const Action& b) {
  return [=](SimServer& s, int conn, const SimTradeMessage& m) {
    a(s, conn, m);
    b(s, conn, m);
  };
}

// A real, callable action that sends nothing, so the client's request runs into its
// RequestTimeout. An id with no script entry looks the same to the client.
const Action Silent = [](SimServer&, int, const SimTradeMessage&) {};

// An error reply's body: the code as a 32-bit little-endian integer.
std::string Code(std::int32_t c) {
  // Sized up front because the codes used here have zero bytes: 20003 is 0x4E23 and becomes 23 4E
  // 00 00. The cast to unsigned before the shift keeps the bit pattern of a negative code.
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(c) >> (8 * i)) & 0xFF);
  return b;
}

// Builds the body of a trade result in the client's own byte form, through the same TTradeResult
// the client works with. The string is made with an explicit length, so zero bytes in the numbers
// and in unused id space survive.
std::string Result(const std::string& billId, double price, std::int16_t status, std::uint16_t error) {
  TTradeResult r;
  SetTradeResultBillId(r, billId);
  r.Price = price;
  r.Status = status;
  r.ErrorCode = error;
  const auto b = TradeResultBytes(r);
  return std::string(b.data(), b.size());
}

template <class Record>
Record Parse(const QByteArray& body) {
  // Reads one record and also requires that it used up the whole body, so a request with stray
  // bytes behind its record fails the test. The checks are EXPECTs: after a failure the record is
  // still returned as far as it was filled.
  Record r;
  int64_t consumed = 0;
  EXPECT_TRUE(r.ReadObjectFromBuf(body.constData(), body.size(), consumed));
  EXPECT_EQ(consumed, body.size());
  return r;
}

// Connects a trading client to the simulated server. The server's behaviour is a table from
// message id to action: tests change it from their own thread with On, the server's thread reads
// it for each frame, and m_Lock guards both sides.
class ClientTrading : public SimTest {
 protected:
  void SetUp() override {
    StartSim();
    // Installed once for the whole test. It looks the action up anew for each frame, so a later On
    // takes effect with the next request and needs no new handler.
    m_Sim.SetHandler([this](SimServer& s, const SimFrame& f) {
      const auto m = SimParseTrade(f.Payload);
      // A payload that does not parse as a trade message is ignored here, though it still counts
      // among the received frames.
      if (!m) return;
      Action a;
      {
        // The action is copied under the lock and run after the lock is released. On can then
        // replace the entry while the old action is still running, without destroying the function
        // being executed or waiting for it.
        const std::lock_guard<std::mutex> guard(m_Lock);
        const auto it = m_Script.find(m->MsgId);
        if (it != m_Script.end()) a = it->second;
      }
      if (a) a(s, f.Connection, *m);
    });
    // Address, port, configuration pointer and timeout are set before trading is switched on,
    // because switching it on connects. The check below follows without a wait, so the connection
    // must stand when SetTradingActive returns.
    m_Config.ZQV_Host = "127.0.0.1";
    m_Config.Trade_Port = m_Sim.Port();
    m_M.T.ClientConfig = &m_Config;
    m_M.T.RequestTimeout = kTestPatienceMs;
    m_M.T.SetTradingActive(true);
    ASSERT_TRUE(m_M.T.IsTradingConnected());
  }
  void TearDown() override {
    // The server stops first: its handler uses m_Lock and m_Script of this object, which are
    // destroyed soon after. The shutdown flag and the main window target are not members of the
    // fixture, so they are reset here to keep one test from affecting the next.
    m_Sim.Stop();
    SetShuttingDown(false);
    SetMainWindowTarget(nullptr);
  }

  // Replaces any earlier action for the id. It may be called while the server is running.
  void On(std::int16_t id, Action a) {
    const std::lock_guard<std::mutex> guard(m_Lock);
    m_Script[id] = std::move(a);
  }

  // The requests of one id the server received, in order.
  std::vector<SimTradeMessage> Requests(std::int16_t id) {
    // Goes through all frames since the last ClearReceived, so index 0 is the oldest request and
    // repeated tries count separately.
    std::vector<SimTradeMessage> out;
    for (const SimFrame& f : m_Sim.Received())
      if (auto m = SimParseTrade(f.Payload); m && m->MsgId == id) out.push_back(*m);
    return out;
  }

  // Logs the model's customer in with the hash of Password.
  void LogIn(const std::string& password = "secret") {
    // Overwrites whatever script 306 had. The ASSERT at the end leaves this helper alone, not the
    // calling test, which carries on after a failed login with the failure recorded.
    On(306, Reply(103));
    m_M.Customer->CustId = "8001";
    m_M.Customer->password = PasswordHash(password);
    m_M.Customer->itype = 1;
    int code = 0;
    std::string err;
    ASSERT_TRUE(m_M.T.CustomerLogin(*m_M.Customer, code, err)) << err;
  }

  std::mutex m_Lock;
  std::map<std::int16_t, Action> m_Script;
  // Declared before m_M because the client in m_M keeps a pointer to it: members are destroyed in
  // reverse order, so the configuration outlives its user.
  TClientConfig m_Config;
  TModel m_M;
};

}  // namespace

// --- Login ----------------------------------------------------------------------------

TEST_F(ClientTrading, LoginTriesThreeTimesOnlyWhileTheServerIsSilent) {
  // One row: what the server does with message 306, then the expected return value, the code, and
  // how many times 306 must arrive.
  struct Case {
    Action Server;
    bool Ok;
    int Code;
    std::size_t Tries;
  };
  // Silence is tried three times and ends with 10002. A refusal is an answer, so its code 20003
  // comes back after one try. Success stands last, so the failing rows are checked before any
  // login has succeeded.
  const Case cases[] = {
      {Silent, false, 10002, 3},
      {Reply(104, Code(20003)), false, 20003, 1},
      {Reply(103), true, 0, 1},
  };
  // Applies to each try, so the silent row costs roughly three times 150 ms.
  m_M.T.RequestTimeout = 150;
  for (const Case& c : cases) {
    // Makes the count of requests below belong to this row alone.
    m_Sim.ClearReceived();
    On(306, c.Server);
    TCustomerItem customer;
    customer.CustId = "8001";
    customer.password = PasswordHash("secret");
    customer.itype = 1;
    int code = 0;
    std::string err;
    EXPECT_EQ(m_M.T.CustomerLogin(customer, code, err), c.Ok);
    EXPECT_EQ(code, c.Code);
    const auto sent = Requests(306);
    ASSERT_EQ(sent.size(), c.Tries);
    const auto rec = Parse<TCustomerItem>(sent[0].Body);
    EXPECT_EQ(rec.CustId, "8001");
    EXPECT_EQ(rec.password, PasswordHash("secret"));
    EXPECT_EQ(rec.itype, 1);
    // The login itself marks the caller's record as online, and leaves the mark off when it fails.
    EXPECT_EQ(customer.bOnline, c.Ok ? 1 : 0);
    EXPECT_EQ(m_M.T.CustomerLoggedIn(), c.Ok);
  }
}

// --- The catalogue ----------------------------------------------------------------------

TEST_F(ClientTrading, AccountRequestsLoadTheirRecords) {
  TCustomerItem cust;
  cust.CustId = "8001";
  cust.CompId = "C01";
  cust.Balance = 5000;
  // Differs on purpose from the 1 the client's record holds before the request: the reply must
  // replace the balance but leave the local online mark alone.
  cust.bOnline = 0;
  TCompanyItem root;
  root.CompId = "root";
  root.CName = "总公司"_gbk;
  // The 0 forbids XAUUSD for the company, while EURUSD gets a 1. Two products and these two
  // parameters therefore leave one product after the filter further down.
  TCompParamItem cp = CompParam("C01", "XAUUSD", 0);
  On(301, Reply(301, Body(cust)));
  On(2001, Reply(2001, Body(root)));
  On(2012, Reply(2012, Body(Product("EURUSD"), Product("XAUUSD", 0.01))));
  On(2041, Reply(2041, Body(Param("BatchCloseAll", "1"))));
  On(2501, Reply(2501, Body(cp, CompParam("C01", "EURUSD", 1))));

  // A marker text: it would be lost if any of the successful calls cleared or rewrote the error.
  std::string err = "unchanged";
  m_M.Customer->bOnline = 1;
  ASSERT_TRUE(m_M.T.GetCustomer("8001", *m_M.Customer, err));
  EXPECT_EQ(m_M.Customer->Balance, 5000);
  EXPECT_EQ(m_M.Customer->bOnline, 1);
  EXPECT_EQ(m_M.CustomerEvents, 1);

  TCompanyItem rootRecord;
  ASSERT_TRUE(m_M.T.GetCompany("root", rootRecord, err));
  EXPECT_EQ(rootRecord.CName, "总公司"_gbk);
  ASSERT_TRUE(m_M.T.GetProducts(m_M.Products, err));
  EXPECT_EQ(m_M.Products.Count(), 2);
  EXPECT_EQ(m_M.ProductEvents, 1);
  ASSERT_TRUE(m_M.T.GetSysParams(m_M.Params, err));
  EXPECT_TRUE(m_M.Params.GetParamBool("BatchCloseAll", false));
  ASSERT_TRUE(m_M.T.GetCompParams("C01", m_M.CompParams, err));
  EXPECT_EQ(m_M.CompParams.Count(), 2);
  EXPECT_EQ(err, "unchanged");  // success leaves the text alone

  // The load's last step, through the same filter the product pushes use.
  m_M.T.RemoveDisallowedProducts(m_M.Products);
  // The filter works on the list in place, using the company parameters loaded just before; had
  // they not been loaded, there would be nothing to tell it that XAUUSD is forbidden.
  ASSERT_EQ(m_M.Products.Count(), 1);
  EXPECT_EQ(m_M.Products.At(0).Symbol, "EURUSD");

  // Id texts go without terminator or length; the list requests have no body.
  EXPECT_EQ(Requests(301).at(0).Body, QByteArray("8001"));
  EXPECT_EQ(Requests(2001).at(0).Body, QByteArray("root"));
  EXPECT_EQ(Requests(2501).at(0).Body, QByteArray("C01"));
  EXPECT_TRUE(Requests(2012).at(0).Body.isEmpty());
  EXPECT_TRUE(Requests(2041).at(0).Body.isEmpty());
}

TEST_F(ClientTrading, AccountRequestsReportTheirFailures) {
  // Gives 20003 a text of its own, so each row shows whether a call passes on the text of the
  // server's code or puts its own message in its place.
  m_M.Resources.SetCodeText("", 20003, true, "no such account");
  // One row: a label for failure messages, the server's action, the call under test, and the exact
  // error text it must leave.
  struct Case {
    const char* What;
    Action Server;
    std::function<bool(std::string&)> Call;
    std::string Text;
  };
  // Targets for the calls in the table. The lambdas refer to them, so they have to be declared
  // before it and live as long.
  TCompanyItem company;
  TCustomerItem cust;
  m_M.T.RequestTimeout = 150;
  // The same refusal 20003 reads differently by call: GetCompany and GetSysParams give the code's
  // text, GetCustomer the default text of 10001. Re-login and password change use a fixed text
  // whatever the code. A missing code or an unreadable body falls back to a default, 10001 for the
  // loads and 10003 for registration.
  const Case cases[] = {
      {"company refused", Reply(104, Code(20003)), [&](std::string& e) { return m_M.T.GetCompany("C01", company, e); },
       "no such account"},
      {"company refused without a code", Reply(104),
       [&](std::string& e) { return m_M.T.GetCompany("C01", company, e); }, DefaultCodeText(10001)},
      {"company unreadable", Reply(2001, "xx"), [&](std::string& e) { return m_M.T.GetCompany("C01", company, e); },
       DefaultCodeText(10001)},
      {"customer refused", Reply(104, Code(20003)), [&](std::string& e) { return m_M.T.GetCustomer("8001", cust, e); },
       DefaultCodeText(10001)},
      {"params refused", Reply(104, Code(20003)), [&](std::string& e) { return m_M.T.GetSysParams(m_M.Params, e); },
       "no such account"},
      {"products unreadable", Reply(2012, Damaged(Body(Product("A"), Product("B")))),
       [&](std::string& e) { return m_M.T.GetProducts(m_M.Products, e); }, DefaultCodeText(10001)},
      {"register refused", Reply(104, Code(20003)), [&](std::string& e) { return m_M.T.RegisterCustomer(cust, e); },
       "no such account"},
      {"register unreadable", Reply(101, "x"), [&](std::string& e) { return m_M.T.RegisterCustomer(cust, e); },
       DefaultCodeText(10003)},
      {"relogin refused", Reply(104, Code(40111)), [&](std::string& e) { return m_M.T.CustomerRelogin(cust, e); },
       LoginFailedText()},
      {"password refused", Reply(104, Code(40112)),
       [&](std::string& e) { return m_M.T.ChangePassword("8001", 0, "h", e); }, "修改密码失败"_gbk},
      {"silent server", Silent, [&](std::string& e) { return m_M.T.GetCompany("C01", company, e); },
       DefaultCodeText(10002)},
  };
  for (const Case& c : cases) {
    // Scripts every id the rows can send with the same action, so a row need not name its message
    // id.
    for (const std::int16_t id : std::initializer_list<std::int16_t>{301, 303, 307, 2001, 2012, 2041, 20})
      On(id, c.Server);
    std::string err;
    EXPECT_FALSE(c.Call(err)) << c.What;
    EXPECT_EQ(err, c.Text) << c.What;
  }
  EXPECT_EQ(m_M.Products.Count(), 0);  // an unreadable list changes nothing

  // A customer record too large for the request buffer is not sent.
  TCustomerItem big;
  // Large enough to overflow the request buffer by itself. Both calls must fail while building the
  // record, with 10003 rather than the network's 10002, and no frame may leave.
  big.Address = std::string(9000, 'a');
  int code = 0;
  std::string err;
  m_Sim.ClearReceived();
  EXPECT_FALSE(m_M.T.CustomerLogin(big, code, err));
  EXPECT_EQ(code, 10003);
  EXPECT_FALSE(m_M.T.RegisterCustomer(big, err));
  EXPECT_EQ(err, DefaultCodeText(10003));
  EXPECT_TRUE(m_Sim.Received().empty());
}

TEST_F(ClientTrading, RegistrationReadsBackTheNewAccount) {
  TCustomerItem made;
  made.CustId = "9009";
  made.FirstName = "Li";
  made.itype = 0;
  // The request goes out as 303 but is answered under id 101, with the complete new record as its
  // body.
  On(303, Reply(101, Body(made)));
  TCustomerItem form;
  form.FirstName = "Li";
  std::string err;
  ASSERT_TRUE(m_M.T.RegisterCustomer(form, err));
  // The form had no id when it was sent; the caller's own record is overwritten with the server's
  // answer.
  EXPECT_EQ(form.CustId, "9009");
  EXPECT_EQ(Parse<TCustomerItem>(Requests(303).at(0).Body).FirstName, "Li");
}

TEST_F(ClientTrading, QueriesFillTheirListsFromEveryAcceptedReply) {
  // Two of the queries are answered under the general id 106 and two under their own id, since the
  // client has to accept both.
  On(6021, Reply(106, Body(Bill("B1", "EURUSD", 1), Bill("B2", "EURUSD", 1))));
  On(6022, Reply(6022, Body(History("O1", "C1"))));
  On(6003, Reply(6003, Body(TCustFundItem{}, TCustFundItem{})));
  On(6001, Reply(106, Body(TCustFundSummItem{})));

  std::string err;
  ASSERT_TRUE(m_M.T.QueryBillsByState("8001", 1, m_M.Bills, err)) << err;
  EXPECT_EQ(m_M.Bills.Count(), 2);
  // The short form of the query fills in the fields its caller does not give: customer type -1,
  // sub-customers 1 and an empty company.
  const auto q = Parse<TCustBill_Query>(Requests(6021).at(0).Body);
  EXPECT_EQ(q.CustId, "8001");
  EXPECT_EQ(q.CustiType, -1);
  EXPECT_EQ(q.subCust, 1);
  EXPECT_EQ(q.BillState, 1);
  EXPECT_TRUE(q.CompId.empty());

  TCustBill_Query hq;
  hq.CustId = "8001";
  TCustHistorys hist;
  ASSERT_TRUE(m_M.T.QueryHistory(hq, hist, err)) << err;
  EXPECT_EQ(hist.Count(), 1);
  ASSERT_TRUE(m_M.T.QueryHistoryRange("8001", 3, m_M.Historys, 45000.0, 45031.0, err)) << err;
  EXPECT_EQ(m_M.Historys.Count(), 1);
  // Index 1, because the plain history query above already sent the first 6022.
  const auto rq = Parse<TCustBill_Query>(Requests(6022).at(1).Body);
  EXPECT_EQ(rq.dtStart, 45000.0);
  EXPECT_EQ(rq.dtEnd, 45031.0);
  EXPECT_EQ(rq.BillState, 3);

  TCustFund_Query fq;
  fq.CustId = "8001";
  fq.stype = "DP";
  TCustFunds funds;
  TCustFundSumms summs;
  ASSERT_TRUE(m_M.T.QueryFunds(fq, funds, err)) << err;
  EXPECT_EQ(funds.Count(), 2);
  ASSERT_TRUE(m_M.T.QueryFundSummary(fq, summs, err)) << err;
  EXPECT_EQ(summs.Count(), 1);
  EXPECT_EQ(Parse<TCustFund_Query>(Requests(6003).at(0).Body).stype, "DP");

  // A failed query leaves its list empty; a failed history range leaves the history as it was.
  m_M.T.RequestTimeout = 150;
  On(6021, Reply(104, Code(20003)));
  On(6022, Silent);
  // The list held two bills from the first query, so a count of 0 afterwards shows that the
  // failure emptied it.
  EXPECT_FALSE(m_M.T.QueryBillsByState("8001", 1, m_M.Bills, err));
  EXPECT_EQ(m_M.Bills.Count(), 0);
  EXPECT_FALSE(err.empty());
  std::string herr;
  EXPECT_FALSE(m_M.T.QueryHistoryRange("8001", 3, m_M.Historys, 0, 1, herr));
  EXPECT_EQ(herr, DefaultCodeText(10002));
  EXPECT_EQ(m_M.Historys.Count(), 1);
}

TEST_F(ClientTrading, CancelAndModifyReadTheTradeResult) {
  m_M.Resources.SetCodeText("", 40001, true, "price moved");
  struct Case {
    Action Server;
    bool Ok;
    std::string Text;
  };
  // A result succeeds with status 5001 and error 0, and then leaves the error text alone. An error
  // inside a complete result gives that code's text, under reply 101 as well as 104. A body too
  // short for a result, whether cut to 23 bytes or just a four-byte code, gives the text of 30000.
  const Case cases[] = {
      {Reply(101, Result("B1", 1.2, 5001, 0)), true, "before"},
      {Reply(101, Result("B1", 1.2, 5002, 40001)), false, "price moved"},
      {Reply(101, Result("B1", 1.2, 5001, 0).substr(0, 23)), false, DefaultCodeText(30000)},
      {Reply(104, Result("B1", 0, 0, 40001)), false, "price moved"},
      {Reply(104, Code(40001)), false, DefaultCodeText(30000)},
  };
  const TCustBillItem bill = Bill("B1", "EURUSD", 2);
  for (const Case& c : cases) {
    // Cancelling sends 5203 and modifying 5205; both get the same answer because both read it by
    // the same rules.
    On(5203, c.Server);
    On(5205, c.Server);
    std::string err = "before";
    EXPECT_EQ(m_M.T.CancelPendingOrder(bill, err), c.Ok);
    EXPECT_EQ(err, c.Text);
    err = "before";
    EXPECT_EQ(m_M.T.ModifyOrder(bill, err), c.Ok);
    EXPECT_EQ(err, c.Text);
  }
  EXPECT_EQ(Parse<TCustBillItem>(Requests(5205).at(0).Body).BillId, "B1");
}

TEST_F(ClientTrading, OneWayMessagesGoWithTagZero) {
  const TCustBillItem bill = Bill("B7", "EURUSD", 1);
  std::string err;
  ASSERT_TRUE(m_M.T.NewOrder(bill, err));
  ASSERT_TRUE(m_M.T.CloseOrder(bill, err));
  ASSERT_TRUE(m_M.T.CloseAll("8001", err));
  ASSERT_TRUE(m_M.T.RequestAccountRefresh("8001", err));
  ASSERT_TRUE(m_M.T.NotifyClientReady(err));
  // These calls return once the message is sent and wait for no reply, so the server may still be
  // behind. Reading the frames before it has handled all five would make the test depend on
  // timing.
  ASSERT_TRUE(WaitFor([&] { return m_Sim.HandledCount() == 5; }));
  const std::vector<SimFrame> got = m_Sim.Received();
  ASSERT_EQ(got.size(), 5u);
  // In the order of the calls above, which also checks that messages are not reordered on the way.
  const std::int16_t ids[] = {5301, 5304, 5307, 323, 6501};
  for (std::size_t i = 0; i < 5; ++i) {
    const auto m = SimParseTrade(got[i].Payload);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->MsgId, ids[i]);
    EXPECT_EQ(m->Tag, 0u);
  }
  EXPECT_EQ(Parse<TCustBillItem>(SimParseTrade(got[1].Payload)->Body).BillId, "B7");
  EXPECT_EQ(SimParseTrade(got[2].Payload)->Body, QByteArray("8001"));
  EXPECT_TRUE(SimParseTrade(got[4].Payload)->Body.isEmpty());

  // Nowhere to send: the order reports the network.
  m_Sim.Stop();
  m_M.T.SetTradingActive(false);
  // Keeps any attempt to connect to the stopped server short.
  m_M.T.Connection().ConnectTimeoutMs = 200;
  err.clear();
  EXPECT_FALSE(m_M.T.NewOrder(bill, err));
  EXPECT_EQ(err, DefaultCodeText(10002));
}

TEST_F(ClientTrading, APasswordChangeSendsTheFortyOneByteBody) {
  On(20, Reply(101));
  std::string err;
  ASSERT_TRUE(m_M.T.ChangePassword("8001234", 0, "0123456789abcdef", err));
  // The body has a fixed size: the 7 characters of the id and the 16 of the hash are filled up
  // with 18 zero bytes to make 41.
  EXPECT_EQ(Requests(20).at(0).Body,
            QByteArray::fromHex("383030313233340000000000000000000000000000"
                                "3031323334353637383961626364656600000000"));
}

// --- Orders and pushes ------------------------------------------------------------------

TEST_F(ClientTrading, AMarketOrderGivesOneResultToTheWaitingDialogAndADelta) {
  LogIn();
  TCustBillItem filled = Bill("B100", "EURUSD", 1);
  // Both answers are pushes with tag 0, so neither is matched to the order by tag: the result goes
  // to the registered dialog, the bill to the position list.
  On(5301, Both(Push(5302, Result("B100", 1.2017, 5001, 0)), Push(5105, Body(filled))));
  TReplyProbe dialog;
  m_M.T.SetReplyDialog(&dialog);
  std::string err;
  ASSERT_TRUE(m_M.T.NewOrder(Bill("", "EURUSD", 0), err));
  ASSERT_TRUE(WaitFor([&] { return m_M.Bills.Count() == 1; }));
  // The bill was sent last, so the result is normally here already. The extra time lets a wrongly
  // repeated result or bill event show up before the counts are checked.
  Pump(50);
  ASSERT_EQ(dialog.Results.size(), 1u);
  EXPECT_EQ(TradeResultBillId(dialog.Results[0]), "B100");
  EXPECT_EQ(dialog.Results[0].Price, 1.2017);
  EXPECT_EQ(dialog.Results[0].Status, 5001);
  EXPECT_EQ(m_M.BillEvents, 1);
  EXPECT_EQ(m_M.Summs.Count(), 1);
}

TEST_F(ClientTrading, AResultAfterTheDialogClosedIsDropped) {
  LogIn();
  // The result comes after 100 ms and the bill's change after 150 ms, which leaves time to destroy
  // the dialog first.
  On(5304, Both(Push(5305, Result("B1", 1.2, 5001, 0), 100), Push(5105, Body(Bill("B1", "EURUSD", 3)), 150)));
  m_M.Bills.AddBill("B1")->State = 1;
  auto dialog = std::make_unique<TReplyProbe>();
  m_M.T.SetReplyDialog(dialog.get());
  std::string err;
  ASSERT_TRUE(m_M.T.CloseOrder(Bill("B1", "EURUSD", 1), err));
  dialog.reset();  // closed while the result was on its way
  // State 3 takes the bill off the open list. As this push follows the result, its effect shows
  // that the client got past the result without a dialog to give it to.
  ASSERT_TRUE(WaitFor([&] { return m_M.Bills.Count() == 0; }));
  // The client's reference to the dialog clears itself when the dialog is destroyed; nothing here
  // called SetReplyDialog again.
  EXPECT_EQ(m_M.T.ReplyDialog(), nullptr);
}

TEST_F(ClientTrading, LateRepliesNeverAnswerALaterRequest) {
  // Set to something other than "root", so that a late reply wrongly stored as the own company
  // would be seen.
  m_M.Company->CompId = "C01";
  TCompanyItem root;
  root.CompId = "root";
  // The company reply comes after its request gave up, while the next
  // request waits; that one gets its own reply.
  On(2001, Reply(2001, Body(root), 900));
  // Delays count from each request. If the company call gives up at 150 ms, this reply is due at
  // about 1250 ms, so the company's reply at 900 ms falls inside the second wait.
  On(2041, Reply(2041, Body(Param("ServerTimeZone", "2")), 1100));
  const qint64 log = LogSize();
  std::string err;
  m_M.T.RequestTimeout = 150;
  TCompanyItem rootRecord;
  EXPECT_FALSE(m_M.T.GetCompany("root", rootRecord, err));
  EXPECT_EQ(err, DefaultCodeText(10002));
  // The long limit is needed again: with 150 ms this request would give up before its own reply at
  // 1100 ms.
  m_M.T.RequestTimeout = kTestPatienceMs;
  ASSERT_TRUE(m_M.T.GetSysParams(m_M.Params, err));
  ASSERT_EQ(m_M.Params.Count(), 1);
  EXPECT_EQ(m_M.Params.At(0).ParamId, "ServerTimeZone");
  EXPECT_TRUE(rootRecord.CompId.empty());
  EXPECT_EQ(m_M.Company->CompId, "C01");  // the late root reply was not taken for the own company
  EXPECT_NE(LogSince(log).find("late reply 2001 dropped"), std::string::npos);

  // A late full position list is applied like its push; a late history range is dropped.
  m_M.Historys.Add()->OPENBILLID = "H0";
  // The answer carries the query's tag but the id of the full list push, 6030; that id lets it
  // still be applied after the query has given up.
  On(6021, Reply(6030, Body(Bill("B1", "EURUSD", 1)), 600));
  On(6022, Reply(6022, Body(History("O1", "C1"), History("O2", "C2")), 600));
  m_M.T.RequestTimeout = 100;
  EXPECT_FALSE(m_M.T.QueryBillsByState("8001", 1, m_M.Bills, err));
  EXPECT_FALSE(m_M.T.QueryHistoryRange("8001", 3, m_M.Historys, 0, 1, err));
  ASSERT_TRUE(WaitFor([&] { return m_M.Bills.Count() == 1; }));
  EXPECT_EQ(m_M.BillEvents, 1);
  ASSERT_TRUE(WaitFor([&] { return LogSince(log).find("late reply 6022 dropped") != std::string::npos; }));
  // One entry, still the old one: the late reply held two histories, so either replacing or
  // appending would change the count.
  ASSERT_EQ(m_M.Historys.Count(), 1);
  EXPECT_EQ(m_M.Historys.At(0).OPENBILLID, "H0");
}

// Replies and pushes take effect in the order the server sent them: a push
// right behind a reply is applied after it, and a full list pushed while a
// bill query waits leaves each bill once.
TEST_F(ClientTrading, RepliesAndPushesTakeEffectInTheOrderSent) {
  TCustomerItem reply, pushed;
  // The two balances tell the records apart: 250 at the end means the push was applied last, 100
  // would mean the reply overtook it.
  reply.CustId = pushed.CustId = "8001";
  reply.Balance = 100;
  pushed.Balance = 250;
  const QByteArray first = Bytes(Body(reply)), second = Bytes(Body(pushed));
  const QByteArray bills = Bytes(Body(Bill("B1", "EURUSD", 1), Bill("B2", "EURUSD", 1)));
  On(301, [=](SimServer& s, int conn, const SimTradeMessage& m) {
    s.SendCoalesced(conn, {SimTradePayload(m.Tag, 301, first), SimTradePayload(0, 301, second)});
  });
  On(6021, [=](SimServer& s, int conn, const SimTradeMessage& m) {
    // The reverse order: the full list is pushed first and the query's reply with the same two
    // bills follows. If the reply were appended to the pushed list, the count would be 4.
    s.SendCoalesced(conn, {SimTradePayload(0, 6030, bills), SimTradePayload(m.Tag, 6021, bills)});
  });
  std::string err;
  ASSERT_TRUE(m_M.T.GetCustomer("8001", *m_M.Customer, err));
  // One event for the reply and one for the push, so waiting for the second makes sure both have
  // been applied.
  ASSERT_TRUE(WaitFor([&] { return m_M.CustomerEvents == 2; }));
  EXPECT_EQ(m_M.Customer->Balance, 250);

  ASSERT_TRUE(m_M.T.QueryBillsByState("8001", 1, m_M.Bills, err)) << err;
  ASSERT_EQ(m_M.Bills.Count(), 2);
  EXPECT_EQ(m_M.Bills.At(0).BillId, "B1");
  EXPECT_EQ(m_M.Bills.At(1).BillId, "B2");
}

// --- Reconnects and the forced log-off --------------------------------------------------

TEST_F(ClientTrading, TheReloginAfterAReconnectSendsTheCurrentPasswordHash) {
  // Reconnected with a short keep-alive, so that a drop is noticed at once.
  m_M.T.SetTradingActive(false);
  // Changed while the connection is down, so that the next one starts with the short interval.
  m_M.T.Connection().KeepAliveIntervalMs = 40;
  m_M.T.SetTradingActive(true);
  LogIn("first");
  EXPECT_TRUE(Requests(307).empty());  // the login's own connect sends no re-login
  On(20, Reply(101));
  On(307, Reply(103));
  std::string err;
  // The password changes after the login, so a re-login that reused the hash from the login would
  // send "first" and fail the check below.
  ASSERT_TRUE(m_M.T.ChangePassword("8001", 0, PasswordHash("second"), err));

  const qint64 log = LogSize();
  // Drops the connections while the server keeps running. The client must notice, reconnect and
  // send 307 without being asked.
  m_Sim.CloseAll();
  ASSERT_TRUE(WaitFor([&] { return Requests(307).size() == 1; }));
  const auto rec = Parse<TCustomerItem>(Requests(307)[0].Body);
  EXPECT_EQ(rec.CustId, "8001");
  EXPECT_EQ(rec.password, PasswordHash("second"));

  // A refused re-login is logged (without the hash) and announced.
  std::vector<std::string> failures;
  QObject::connect(&m_M.T, &TClientTrading::OnReloginFailed,
                   [&](TClientTrading*, const std::string& e) { failures.push_back(e); });
  m_M.Resources.SetCodeText("", 20005, true, "password changed elsewhere");
  On(307, Reply(104, Code(20005)));
  m_Sim.CloseAll();
  ASSERT_TRUE(WaitFor([&] { return failures.size() == 1; }));
  EXPECT_EQ(failures[0], "password changed elsewhere");
  // Covers both re-logins, the accepted and the refused one, as the log position was taken before
  // the first drop.
  const std::string lines = LogSince(log);
  EXPECT_NE(lines.find("CustomerRelogin failed: password changed elsewhere"), std::string::npos);
  EXPECT_EQ(lines.find(PasswordHash("second")), std::string::npos);
  EXPECT_EQ(lines.find(PasswordHash("first")), std::string::npos);
}

TEST_F(ClientTrading, TheServersLogoffOrderReachesTheMainWindowOnlyOnceItExists) {
  LogIn();
  // The log-off order is pushed in answer to each ready message, so the test decides when it comes
  // by calling NotifyClientReady.
  On(6501, Push(108));
  std::string err;
  ASSERT_TRUE(m_M.T.NotifyClientReady(err));
  Pump(100);  // no main window yet: nothing happens

  TEventProbe window;
  SetMainWindowTarget(&window);
  // Asks for a second order now that there is a target. The window's count then comes from this
  // one, as the first was not kept for it.
  ASSERT_TRUE(m_M.T.NotifyClientReady(err));
  ASSERT_TRUE(WaitFor([&] { return window.Logoffs == 1; }));
}
