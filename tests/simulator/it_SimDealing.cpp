// The dealing server over TCP, driven by hand-built requests from a raw
// client that frames with the simulator's own framing: every request of the
// catalogue, its records read back with the terminal's record classes, the
// pushes that follow orders and quote moves, scripted faults, and hostile
// bodies. Fixed bodies (trade result, password body, error codes) are pinned
// by bytes written by hand.
#include "simulator/SimAccounts.h"
#include "tests/support/HexBytes.h"
#include "simulator/SimDealing.h"
#include "simulator/SimFraming.h"
#include "simulator/SimServer.h"

#include "foundation/FrameCompression.h"
#include "records/UCompParams.h"
#include "records/UCustBills.h"
#include "records/UCustFunds.h"
#include "records/UCustHistorys.h"
#include "records/UMails.h"
#include "records/UProducts.h"
#include "records/USYSParams.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>

namespace {

// Upper limit for waits that are expected to succeed. Such a wait ends as soon as the frame
// arrives, so the full time is spent only when a test is about to fail.
constexpr int kPatienceMs = 10000;
// Long enough for a frame on loopback to arrive when it was going to.
constexpr int kQuietMs = 300;


// A dealing client that speaks the protocol byte by byte, apart from the
// terminal's connection classes.
class RawDealer {
 public:
  // Blocks until the connection stands or the patience runs out. Failure is only recorded here;
  // the fixture's Connect() reports it.
  explicit RawDealer(quint16 port) {
    m_Sock.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
    m_Connected = m_Sock.waitForConnected(kPatienceMs);
  }
  bool Connected() const { return m_Connected; }

  // The ASSERT needs a function returning void and leaves only this function: after a failed
  // encoding the caller carries on and runs into its own timeout.
  void Send(std::uint32_t tag, std::int16_t id, const QByteArray& body) {
    const auto frame = SimEncodeFrame(SimTradePayload(tag, id, body), true);
    ASSERT_TRUE(frame);
    m_Sock.write(*frame);
    m_Sock.waitForBytesWritten(kPatienceMs);
  }

  // Sends with a fresh tag; the frame that carries it back (others are held).
  std::optional<SimTradeMessage> Call(std::int16_t id, const QByteArray& body = {}, int ms = kPatienceMs) {
    // Tags count up from 0x1001, so a call can never use 0, which marks pushes, nor the
    // hand-picked 0x55 and 0x77 of the fault test.
    const std::uint32_t tag = m_NextTag++;
    Send(tag, id, body);
    // Matches on the tag alone, so an error reply is returned like any other answer; callers have
    // to check MsgId themselves.
    return Until([tag](const SimTradeMessage& m) { return m.Tag == tag; }, ms);
  }

  // The next push (tag 0) of that id, held or arriving.
  std::optional<SimTradeMessage> Push(std::int16_t id, int ms = kPatienceMs) {
    // Pushes of one id come out in the order they arrived, but pushes of different ids may be
    // asked for in any order. A sequence of Push() calls in a test therefore does not prove the
    // order on the wire.
    return Until([id](const SimTradeMessage& m) { return m.Tag == 0 && m.MsgId == id; }, ms);
  }

  // The next frame, held or arriving, whatever it is.
  std::optional<SimTradeMessage> Any(int ms = kPatienceMs) {
    return Until([](const SimTradeMessage&) { return true; }, ms);
  }

  // Looks through the held frames first, oldest first, then reads the socket until a frame
  // satisfies pred. Frames that do not match are held for later waits, so nothing parsed is lost.
  // Returns nullopt when ms has passed or the connection has ended.
  std::optional<SimTradeMessage> Until(const std::function<bool(const SimTradeMessage&)>& pred, int ms) {
    for (auto it = m_Held.begin(); it != m_Held.end(); ++it)
      if (pred(*it)) {
        // Copied before the erase, which destroys the element the iterator points to.
        SimTradeMessage m = *it;
        m_Held.erase(it);
        return m;
      }
    QElapsedTimer t;
    t.start();
    for (;;) {
      QByteArray wire;
      // Complete frames are taken before any waiting, because an earlier call returns at its match
      // and may leave further frames in the splitter.
      while (m_Split.Next(wire)) {
        const auto payload = SimRestore(wire);
        // A frame that cannot be restored or parsed is dropped without a word, so a test sees it
        // as a missing answer.
        if (!payload) continue;
        auto m = SimParseTrade(*payload);
        if (!m) continue;
        if (pred(*m)) return m;
        m_Held.push_back(*m);
      }
      // Measured after the splitter is drained, so frames already fed to it are examined even when
      // the time is up.
      const qint64 left = ms - t.elapsed();
      if (left <= 0) return std::nullopt;
      // Buffered bytes are checked first because waitForReadyRead waits for new data and would
      // ignore what is already there. A plain timeout on a live connection falls through, reads
      // nothing and ends at the time check of the next round; only a dead connection returns here.
      if (m_Sock.bytesAvailable() == 0 && !m_Sock.waitForReadyRead(static_cast<int>(left)) &&
          m_Sock.state() != QAbstractSocket::ConnectedState)
        return std::nullopt;
      m_Split.Feed(m_Sock.readAll());
    }
  }

  // Sends the hash of the password, never its text. Type 0 goes with the practice account and 1
  // with the live one. An error reply and a timeout both give false, so tests that need the error
  // code build the record themselves.
  bool Login(const std::string& id, const std::string& password, int type = 0) {
    TCustomerItem c;
    c.CustId = id;
    c.password = PasswordHash(password);
    c.itype = type;
    const auto r = Call(kSimMsgLogin, SimRecordBody(c));
    return r && r->MsgId == kSimMsgLoggedIn;
  }

  // The socket may already be unconnected after the first call, and waiting for a disconnect is
  // not allowed in that state.
  void Close() {
    m_Sock.disconnectFromHost();
    if (m_Sock.state() != QAbstractSocket::UnconnectedState) m_Sock.waitForDisconnected(kPatienceMs);
  }

  // Hands out the live queue: frames that earlier waits read and passed over, without reading the
  // socket again.
  std::deque<SimTradeMessage>& Held() { return m_Held; }

 private:
  QTcpSocket m_Sock;
  bool m_Connected = false;
  // Keeps the bytes of an unfinished frame, and whole frames not yet looked at, from one wait to
  // the next.
  SimFrameSplitter m_Split;
  // Parsed frames that no wait has claimed yet, in order of arrival.
  std::deque<SimTradeMessage> m_Held;
  std::uint32_t m_NextTag = 0x1001;
};

// Used for products, company parameters, bills and closed trades. System parameters and the fund
// lists go through ReadEx, which differs in the fourth argument; a new test has to pick the one
// that fits its list.
template <class List>
bool ReadKQ(const QByteArray& body, List& l) {
  return l.ReadFromBuf(body.constData(), body.size(), true);
}
template <class List>
bool ReadEx(const QByteArray& body, List& l) {
  return l.ReadFromBuf(body.constData(), body.size(), true, false);
}

// Side 1 buys and is filled at the ask, side 0 sells. Amount is lots times unit size, so 1 lot
// gives 100000 and 200 lots give 20000000, still well inside an int. Tests of pending orders start
// from this record and change stype, OpenPrice and State.
TCustBillItem MarketOrder(const char* symbol, int itype, int lots, int dAmount = 100000) {
  TCustBillItem b;
  b.CustId = kSimPracticeCustId;
  b.Symbol = symbol;
  b.itype = itype;
  b.stype = "MO";
  b.UnitSize = dAmount;
  b.Qty = lots;
  b.Amount = lots * dAmount;
  b.State = 1;
  return b;
}

// Builds the request that closes a whole position: same symbol, quantity and amount, opposite
// side. The bill's own id is emptied because the close gets a new one, and RefBillId names the
// position to be closed.
TCustBillItem CloseOf(const TCustBillItem& pos) {
  TCustBillItem c = pos;
  c.BillId.clear();
  c.stype = "CT";
  c.itype = pos.itype == 1 ? 0 : 1;
  c.CloseAmount = 0;
  c.CloseQty = 0;
  c.RefBillId = pos.BillId;
  return c;
}

// Gives each test its own server, market and dealer, so bill numbers start again at DX10000001 and
// balances at their start value. Tests act as terminals through Connect() and reach behind the
// wire through m_Market and m_Dealer.
class Dealing : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system choose a free port, which Connect() reads back with Port(). A fatal
    // failure in SetUp keeps the test body from running.
    ASSERT_TRUE(m_Server.Start({SimEndpoint{"127.0.0.1", 0, true}}));
    m_Dealer.Attach();
    // Pins the quote on which the expected fills, margins and profits below are worked out.
    ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0850));  // ask 1.0852
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. Each call opens
  // a connection of its own, so two calls give two sessions of the same account.
  std::unique_ptr<RawDealer> Connect(bool login = true) {
    auto d = std::make_unique<RawDealer>(m_Server.Port());
    EXPECT_TRUE(d->Connected());
    if (login) {
      EXPECT_TRUE(d->Login(kSimPracticeCustId, kSimPracticePassword));
    }
    return d;
  }

  SimServer m_Server;
  SimMarket m_Market;
  // Declared last because it is built from the other two: members are constructed in this order
  // and destroyed in reverse, so the dealer goes while server and market still exist.
  SimDealing m_Dealer{m_Server, m_Market};
};

// Walks one connection through being refused, failing to log in, and moving between accounts. The
// steps depend on each other: the requests refused for want of a login must come before the first
// login that succeeds.
TEST_F(Dealing, ProbeAndLoginComeBeforeEverythingElse) {
  auto d = Connect(false);
  auto r = d->Call(kSimMsgProbe, QByteArray(1024, '\0'));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->MsgId, kSimMsgProbe);
  EXPECT_TRUE(r->Body.isEmpty());

  // Not logged in: a request is refused with 50001, an order with 30006.
  r = d->Call(kSimMsgProducts);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->MsgId, kSimMsgError);
  // An error body is the code as four bytes, lowest first: 51 c3 00 00 is 0xC351, which is 50001.
  EXPECT_EQ(r->Body, FromHex<QByteArray>("51c30000"));
  // Orders go out with tag 0 and their result comes back as a push, so it is awaited by message id
  // and not by tag.
  d->Send(0, kSimMsgNewOrder, SimRecordBody(MarketOrder("EURUSD", 1, 1)));
  r = d->Push(kSimMsgOrderResult);
  ASSERT_TRUE(r);
  // A trade result has 24 bytes: 12 for the bill id, 8 for the price, 2 for the status and 2 for
  // the error. Here id and price are zero, 8a 13 is status 5002 (refused) and 36 75 is 30006.
  EXPECT_EQ(r->Body, FromHex<QByteArray>("00000000000000000000000000000000000000008a133675"));
  EXPECT_TRUE(m_Dealer.Positions(kSimPracticeCustId).empty());

  struct Case {
    const char* Id;
    const char* Password;
    int Type;
    QByteArray ErrorBody;  // empty: logged in
  };
  const Case cases[] = {
      {kSimPracticeCustId, "wrong", 0, FromHex<QByteArray>("254e0000")},           // 20005
      {"nobody", kSimPracticePassword, 0, FromHex<QByteArray>("234e0000")},        // 20003
      {kSimPracticeCustId, kSimPracticePassword, 1, FromHex<QByteArray>("234e0000")},  // not a live account
      {"", kSimPracticePassword, 0, FromHex<QByteArray>("224e0000")},              // 20002
      {kSimLiveCustId, kSimLivePassword, 1, {}},
      {kSimPracticeCustId, "  DEMO800 ", 0, {}},  // the hash ignores blanks and letter case
  };
  // All cases run on the same connection, and their order matters: the live login has to succeed
  // before the last case, so that the checks below can see the session change accounts.
  for (const Case& c : cases) {
    TCustomerItem rec;
    rec.CustId = c.Id;
    rec.password = PasswordHash(c.Password);
    rec.itype = c.Type;
    r = d->Call(kSimMsgLogin, SimRecordBody(rec));
    ASSERT_TRUE(r) << c.Id;
    if (c.ErrorBody.isEmpty()) {
      EXPECT_EQ(r->MsgId, kSimMsgLoggedIn) << c.Id;
    } else {
      EXPECT_EQ(r->MsgId, kSimMsgError) << c.Id;
      EXPECT_EQ(r->Body, c.ErrorBody) << c.Id;
    }
  }
  // The connection moved from the live account to the practice account.
  EXPECT_TRUE(m_Dealer.Sessions(kSimLiveCustId).empty());
  EXPECT_EQ(m_Dealer.Sessions(kSimPracticeCustId).size(), 1u);
  EXPECT_EQ(m_Dealer.Customer(kSimLiveCustId).bOnline, 0);
  EXPECT_EQ(m_Dealer.Customer(kSimPracticeCustId).bOnline, 1);

  // A login record cut short is refused with 50002.
  TCustomerItem rec;
  rec.CustId = kSimPracticeCustId;
  r = d->Call(kSimMsgRelogin, SimRecordBody(rec).chopped(1));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->MsgId, kSimMsgError);
  EXPECT_EQ(r->Body, FromHex<QByteArray>("52c30000"));

  const auto attempts = m_Dealer.LoginAttempts();
  // Six cases and the relogin. An attempt is recorded even when its record could not be read,
  // which is why the last entry exists.
  ASSERT_EQ(attempts.size(), 7u);
  EXPECT_EQ(attempts[0].Code, kSimErrWrongPassword);
  EXPECT_EQ(attempts[5].Hash, "31e7dce979b1ace2");  // MD5 of "DEMO800", first 16 digits
  EXPECT_EQ(attempts[6].MsgId, kSimMsgRelogin);
}

// Asks each query once and reads the answer with the terminal's own classes, so a field written in
// the wrong place or width shows up as a failed read or a wrong value.
TEST_F(Dealing, EveryQueryReadsBackIntoTheTerminalsRecords) {
  auto d = Connect();
  // The body of this request is the bare id text, not an encoded record.
  auto r = d->Call(kSimMsgCustomer, kSimPracticeCustId);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->MsgId, kSimMsgCustomer);
  TCustomerItem c;
  ASSERT_TRUE(SimReadRecord(r->Body, c));
  EXPECT_EQ(c.CustId, kSimPracticeCustId);
  EXPECT_EQ(c.password, PasswordHash(kSimPracticePassword));
  EXPECT_EQ(c.CompId, kSimOwnCompId);
  EXPECT_EQ(c.Balance, kSimPracticeStartBalance);
  EXPECT_EQ(c.Equity, kSimPracticeStartBalance);
  EXPECT_EQ(c.bOnline, 1);
  EXPECT_EQ(c.itype, 0);
  EXPECT_EQ(c.UnitSize, kSimAccountUnitSize);

  struct Refused {
    std::int16_t Id;
    QByteArray Body;
  };
  const Refused refused[] = {
      {kSimMsgCustomer, kSimLiveCustId},               // another account
      {kSimMsgCustomer, QByteArray("800001\0", 7)},    // not a plain id text
      {kSimMsgCompany, "OTHER"},
      {kSimMsgCompParams, QByteArray(40, 'D')},
      {kSimMsgQueryBills, "garbage"},
      {4242, {}},  // not a message of the catalogue
  };
  // Unknown ids, foreign accounts and unreadable bodies share the code 50001, and the connection
  // stays usable after each.
  for (const Refused& x : refused) {
    r = d->Call(x.Id, x.Body);
    ASSERT_TRUE(r) << x.Id;
    EXPECT_EQ(r->MsgId, kSimMsgError) << x.Id;
    EXPECT_EQ(r->Body, FromHex<QByteArray>("51c30000")) << x.Id;
  }

  for (const char* id : {kSimRootCompId, kSimOwnCompId}) {
    r = d->Call(kSimMsgCompany, id);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->MsgId, kSimMsgCompany);
    TCompanyItem comp;
    ASSERT_TRUE(SimReadRecord(r->Body, comp));
    EXPECT_EQ(comp.CompId, id);
    EXPECT_EQ(comp.QtyList, kSimOwnQtyList);
  }

  r = d->Call(kSimMsgProducts);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->MsgId, kSimMsgProducts);
  TProducts products;
  ASSERT_TRUE(ReadKQ(r->Body, products));
  // Pins the size of the simulated market's product list; adding a product means changing this
  // number.
  ASSERT_EQ(products.Count(), 10);
  std::shared_ptr<TProductItem> eur;
  ASSERT_TRUE(products.FindBySymbol("EURUSD", eur));
  EXPECT_EQ(eur->Bid, 1.0850);
  EXPECT_EQ(eur->Seq, 1);
  // The pointer is reused: from here on it holds the USDCNY row in spite of its name.
  ASSERT_TRUE(products.FindBySymbol("USDCNY", eur));
  EXPECT_GE(eur->Seq, kSimReferenceSeq);

  r = d->Call(kSimMsgSysParams);
  ASSERT_TRUE(r);
  TSYSParams params;
  ASSERT_TRUE(ReadEx(r->Body, params));
  // Each default is the opposite of the expected value, so a parameter missing from the reply
  // fails the check and cannot pass by its default.
  EXPECT_TRUE(params.GetParamBool("BatchCloseAll", false));
  EXPECT_FALSE(params.GetParamBool("DisablePendBill", true));
  EXPECT_EQ(params.GetParamInt("Account_ForceSell", 0), 70);

  // Changed while the client is logged in, to show that the next reply is built from the current
  // setting.
  m_Dealer.SetCompParam("US30", false);
  r = d->Call(kSimMsgCompParams, kSimOwnCompId);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->MsgId, kSimMsgCompParams);
  TCompParams rows;
  ASSERT_TRUE(ReadKQ(r->Body, rows));
  EXPECT_EQ(rows.Count(), 8);
  EXPECT_FALSE(rows.IsSymbolAllowed(kSimOwnCompId, "US30"));
  EXPECT_TRUE(rows.IsSymbolAllowed(kSimOwnCompId, "EURUSD"));

  TCustBill_Query bq;
  bq.CustId = kSimPracticeCustId;
  bq.BillState = 1;
  // An empty result is an empty body under the request's own id. It is a good answer, not an
  // error.
  for (std::int16_t id : {kSimMsgQueryBills, kSimMsgHistory}) {
    r = d->Call(id, SimRecordBody(bq));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->MsgId, id);
    EXPECT_TRUE(r->Body.isEmpty());  // nothing traded yet
  }
  TCustFund_Query fq;
  fq.CustId = kSimPracticeCustId;
  r = d->Call(kSimMsgFunds, SimRecordBody(fq));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->MsgId, kSimMsgFunds);
  TCustFunds funds;
  ASSERT_TRUE(ReadEx(r->Body, funds));
  // The starting balance is booked as a single DP row, so with no trades the summary's deposits
  // and its closing balance are the same amount.
  ASSERT_EQ(funds.Count(), 1);
  EXPECT_EQ(funds.At(0).FUNDTYPE, "DP");
  EXPECT_EQ(funds.At(0).AMOUNT, kSimPracticeStartBalance);
  r = d->Call(kSimMsgFundSummary, SimRecordBody(fq));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->MsgId, kSimMsgFundSummary);
  TCustFundSumms summary;
  ASSERT_TRUE(ReadEx(r->Body, summary));
  ASSERT_EQ(summary.Count(), 1);
  EXPECT_EQ(summary.At(0).Amount_DP, kSimPracticeStartBalance);
  EXPECT_EQ(summary.At(0).Balance_End, kSimPracticeStartBalance);
}

// Follows one position from opening to closing, checking what the ordering terminal is sent and
// what a second terminal of the account sees.
TEST_F(Dealing, AMarketOrderIsAnsweredByItsResultDeltasAndTheAccount) {
  auto d = Connect();
  auto other = Connect();  // a second terminal of the same account
  d->Send(0, kSimMsgNewOrder, SimRecordBody(MarketOrder("EURUSD", 1, 1)));
  auto r = d->Push(kSimMsgOrderResult);
  ASSERT_TRUE(r);
  // Bill DX10000001, price 1.0852, status 5001, no error.
  EXPECT_EQ(r->Body, FromHex<QByteArray>("4458313030303030303100003ee8d9acfa5cf13f89130000"));
  r = d->Push(kSimMsgBillsDelta);
  ASSERT_TRUE(r);
  TCustBills delta(TCustBills::kModeOpen);
  ASSERT_TRUE(ReadKQ(r->Body, delta));
  ASSERT_EQ(delta.Count(), 1);
  const TCustBillItem pos = delta.At(0);
  EXPECT_EQ(pos.BillId, "DX10000001");
  EXPECT_EQ(pos.State, 1);
  EXPECT_EQ(pos.OpenPrice, 1.0852);
  EXPECT_EQ(pos.Amount, 100000);
  r = d->Push(kSimMsgCustomer);
  ASSERT_TRUE(r);
  TCustomerItem c;
  ASSERT_TRUE(SimReadRecord(r->Body, c));
  // 1085.10 is one hundredth of 100000 units at 1.0851, the middle of bid 1.0850 and ask 1.0852.
  EXPECT_NEAR(c.usedMrg, 1085.10, 0.005);
  // Bought at 1.0852 and valued at the bid: (1.0850 - 1.0852) * 100000 = -20.
  EXPECT_NEAR(c.MTMpl, -20.00, 0.005);  // the spread
  EXPECT_EQ(c.OpenTrades, 1);

  // The other terminal sees the delta and the account, never the result.
  EXPECT_TRUE(other->Push(kSimMsgBillsDelta));
  EXPECT_TRUE(other->Push(kSimMsgCustomer));
  EXPECT_FALSE(other->Push(kSimMsgOrderResult, kQuietMs));

  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0900));
  d->Send(0, kSimMsgCloseOrder, SimRecordBody(CloseOf(pos)));
  r = d->Push(kSimMsgCloseResult);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->Body.size(), kSimTradeResultSize);
  // Only the id and the last four bytes are compared; the price in bytes 12 to 19 is left out. The
  // ten characters of the id are padded with two zeros to fill its 12 bytes.
  EXPECT_EQ(r->Body.left(12), QByteArray("DX10000002\0\0", 12));
  EXPECT_EQ(r->Body.mid(20), FromHex<QByteArray>("89130000"));
  r = d->Push(kSimMsgBillsDelta);
  ASSERT_TRUE(r);
  ASSERT_TRUE(ReadKQ(r->Body, delta));
  // A closed position still travels in the delta, with its state changed; that is how a terminal
  // learns that it has to go.
  EXPECT_EQ(delta.At(0).State, kSimBillClosed);
  r = d->Push(kSimMsgHistoryAppend);
  ASSERT_TRUE(r);
  TCustHistorys hist;
  ASSERT_TRUE(ReadKQ(r->Body, hist));
  ASSERT_EQ(hist.Count(), 1);
  EXPECT_EQ(hist.At(0).OPENBILLID, "DX10000001");
  EXPECT_EQ(hist.At(0).CLOSEBILLID, "DX10000002");
  // A long position closes at the bid: (1.0900 - 1.0852) * 100000 = 480. The account balance below
  // rises by the same amount.
  EXPECT_NEAR(hist.At(0).MTMPL, 480.00, 0.005);
  r = d->Push(kSimMsgCustomer);
  ASSERT_TRUE(r);
  ASSERT_TRUE(SimReadRecord(r->Body, c));
  EXPECT_NEAR(c.Balance, kSimPracticeStartBalance + 480, 0.005);
  EXPECT_EQ(c.usedMrg, 0);

  // A refused order: only its result.
  d->Send(0, kSimMsgNewOrder, SimRecordBody(MarketOrder("EURUSD", 1, 200)));
  // 200 lots are 20000000 units. At one hundredth of the value, as seen above, they would need
  // about 218000 of margin, and 30008 is the margin error.
  r = d->Push(kSimMsgOrderResult);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Body, FromHex<QByteArray>("00000000000000000000000000000000000000008a133875"));  // 30008
  EXPECT_FALSE(d->Push(kSimMsgBillsDelta, kQuietMs));
}

// Takes one pending order through change, trigger and limit, then cancels a second one. Deltas
// have to be consumed step by step, since a skipped one would be returned by the next wait for the
// same id.
TEST_F(Dealing, PendingOrdersStopsAndLimitsFollowTheMarket) {
  auto d = Connect();
  TCustBillItem entry = MarketOrder("EURUSD", 1, 1);
  // A buy order that waits above the market: 1.0870 against an ask of 1.0852. It is triggered when
  // the ask rises to its price.
  entry.stype = "ES";
  entry.OpenPrice = 1.0870;
  entry.State = 2;
  d->Send(0, kSimMsgNewOrder, SimRecordBody(entry));
  auto r = d->Push(kSimMsgOrderResult);
  ASSERT_TRUE(r);
  // Nothing is filled yet, so the result carries the requested entry price.
  SimTradeResult expected{"DX10000001", 1.0870, kSimStatusDone, 0};
  EXPECT_EQ(r->Body, SimEncodeTradeResult(expected));
  r = d->Push(kSimMsgPendDelta);
  ASSERT_TRUE(r);
  TCustBills pend(TCustBills::kModePending);
  ASSERT_TRUE(ReadKQ(r->Body, pend));
  ASSERT_EQ(pend.Count(), 1);
  EXPECT_EQ(pend.At(0).State, kSimBillPending);
  // Taken by value because pend is read into again further down.
  const TCustBillItem order = pend.At(0);

  // Stop and limit of the pending order, answered synchronously.
  TCustBillItem m = order;
  m.Stop = 1.0865;  // nearer than 10 pips below the entry
  r = d->Call(kSimMsgModify, SimRecordBody(m));
  ASSERT_TRUE(r);
  // A refused change also arrives as kSimMsgDone; only the status and error inside the body tell
  // it from a success.
  EXPECT_EQ(r->MsgId, kSimMsgDone);
  EXPECT_EQ(r->Body, FromHex<QByteArray>("00000000000000000000000000000000000000008a133975"));  // 30009
  // Now 20 pips below the entry of 1.0870, with the limit 80 pips above it, so both keep the
  // minimum distance.
  m.Stop = 1.0850;
  m.Limit = 1.0950;
  r = d->Call(kSimMsgModify, SimRecordBody(m));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->MsgId, kSimMsgDone);
  EXPECT_EQ(r->Body.mid(20), FromHex<QByteArray>("89130000"));
  // Consumes the delta caused by the change. Left in the queue, it would be mistaken for the
  // trigger's delta in the next step.
  EXPECT_TRUE(d->Push(kSimMsgPendDelta));

  // The ask reaches the entry: the order becomes a position.
  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0868));
  // A bid of 1.0868 puts the ask, 2 pips higher, at exactly 1.0870: touching the entry price is
  // enough.
  r = d->Push(kSimMsgPendDelta);
  ASSERT_TRUE(r);
  ASSERT_TRUE(ReadKQ(r->Body, pend));
  EXPECT_EQ(pend.Count(), 1);
  EXPECT_EQ(pend.At(0).State, kSimBillOpen);  // leaves the pending orders
  r = d->Push(kSimMsgBillsDelta);
  ASSERT_TRUE(r);
  TCustBills open(TCustBills::kModeOpen);
  ASSERT_TRUE(ReadKQ(r->Body, open));
  ASSERT_EQ(open.Count(), 1);
  // The order keeps its bill id when it turns into a position, and takes its limit along.
  EXPECT_EQ(open.At(0).BillId, order.BillId);
  EXPECT_EQ(open.At(0).OpenPrice, 1.0870);
  EXPECT_EQ(open.At(0).Limit, 1.0950);
  EXPECT_TRUE(d->Push(kSimMsgCustomer));

  // The bid reaches the limit: closed, with the closed trade.
  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0950));
  r = d->Push(kSimMsgBillsDelta);
  ASSERT_TRUE(r);
  ASSERT_TRUE(ReadKQ(r->Body, open));
  EXPECT_EQ(open.At(0).State, kSimBillClosed);
  r = d->Push(kSimMsgHistoryAppend);
  ASSERT_TRUE(r);
  TCustHistorys hist;
  ASSERT_TRUE(ReadKQ(r->Body, hist));
  // Opened at 1.0870 and closed at the limit: (1.0950 - 1.0870) * 100000 = 800.
  EXPECT_NEAR(hist.At(0).MTMPL, 800.00, 0.005);
  EXPECT_TRUE(d->Push(kSimMsgCustomer));
  EXPECT_TRUE(m_Dealer.Positions(kSimPracticeCustId).empty());

  // Cancelling a pending order, and one that is gone.
  entry.OpenPrice = 1.0800;
  // A buy order that waits below the market. With the bid at 1.0950, a price of 1.0800 is far
  // enough away for it to stay pending until it is cancelled.
  entry.stype = "EL";
  d->Send(0, kSimMsgNewOrder, SimRecordBody(entry));
  ASSERT_TRUE(d->Push(kSimMsgOrderResult));
  r = d->Push(kSimMsgPendDelta);
  ASSERT_TRUE(r);
  ASSERT_TRUE(ReadKQ(r->Body, pend));
  const TCustBillItem limitOrder = pend.At(0);
  r = d->Call(kSimMsgCancelPending, SimRecordBody(limitOrder));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->MsgId, kSimMsgDone);
  EXPECT_EQ(r->Body.mid(20), FromHex<QByteArray>("89130000"));
  r = d->Push(kSimMsgPendDelta);
  ASSERT_TRUE(r);
  ASSERT_TRUE(ReadKQ(r->Body, pend));
  EXPECT_EQ(pend.At(0).State, kSimBillCancelled);
  r = d->Call(kSimMsgCancelPending, SimRecordBody(limitOrder));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Body.mid(20), FromHex<QByteArray>("8a133b75"));  // refused, 30011
}

TEST_F(Dealing, CloseAllAndRefresh) {
  auto d = Connect();
  for (const char* symbol : {"EURUSD", "GBPUSD"}) {
    d->Send(0, kSimMsgNewOrder, SimRecordBody(MarketOrder(symbol, 0, 1)));
    // Takes all three pushes of each order. The refresh below would otherwise find an older
    // account record first, and the check for silence would meet leftovers.
    for (std::int16_t id : {kSimMsgOrderResult, kSimMsgBillsDelta, kSimMsgCustomer}) ASSERT_TRUE(d->Push(id));
  }

  d->Send(0, kSimMsgAccountRefresh, kSimPracticeCustId);
  auto r = d->Push(kSimMsgCustomer);
  ASSERT_TRUE(r);
  TCustomerItem c;
  ASSERT_TRUE(SimReadRecord(r->Body, c));
  EXPECT_EQ(c.OpenTrades, 2);
  r = d->Push(kSimMsgBillsFull);
  ASSERT_TRUE(r);
  TCustBills open(TCustBills::kModeOpen);
  ASSERT_TRUE(ReadKQ(r->Body, open));
  EXPECT_EQ(open.Count(), 2);
  d->Send(0, kSimMsgAccountRefresh, kSimLiveCustId);  // not this connection's account
  // Any() also returns held frames, so this shows both that the foreign refresh gets no answer and
  // that nothing else is left unread.
  EXPECT_FALSE(d->Any(kQuietMs));

  d->Send(0, kSimMsgCloseAll, kSimPracticeCustId);
  // One result comes for each position, while the bill delta and the closed trades each come once
  // with both rows.
  for (int i = 0; i < 2; ++i) {
    r = d->Push(kSimMsgCloseResult);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Body.mid(20), FromHex<QByteArray>("89130000"));
  }
  r = d->Push(kSimMsgBillsDelta);
  ASSERT_TRUE(r);
  ASSERT_TRUE(ReadKQ(r->Body, open));
  ASSERT_EQ(open.Count(), 2);
  EXPECT_EQ(open.At(0).State, kSimBillClosed);
  EXPECT_EQ(open.At(1).State, kSimBillClosed);
  r = d->Push(kSimMsgHistoryAppend);
  ASSERT_TRUE(r);
  TCustHistorys hist;
  ASSERT_TRUE(ReadKQ(r->Body, hist));
  EXPECT_EQ(hist.Count(), 2);
  EXPECT_TRUE(d->Push(kSimMsgCustomer));
  EXPECT_FALSE(d->Push(kSimMsgCloseResult, kQuietMs));
}

// Sends spoiled copies of one good body first, then the good one, and then checks which password
// the account accepts.
TEST_F(Dealing, PasswordChangeTakesTheFixedBody) {
  auto d = Connect();
  // Customer id "800001", mode 0, the hash of "newpass".
  const QByteArray body = FromHex<QByteArray>(
      "383030303031000000000000000000000000000000"
      "3738343739663262363531316562353300000000");
  // 41 bytes: the id in bytes 0 to 19, the mode in byte 20, the hash as 16 hex digits from byte 21
  // and four zeros. The spoiled copies below rely on these offsets.
  ASSERT_EQ(body.size(), kSimPasswordBodySize);
  QByteArray noNul = body;
  noNul.replace(6, 14, QByteArray(14, '1'));  // the id field has no terminator
  QByteArray otherId = body;
  otherId.replace(0, 6, "900001");
  QByteArray notAHash = body;
  notAHash[21] = 'X';
  // In turn: one byte too short, one too long, an id without an end, another account's id, and a
  // hash with a character that is no hex digit. All get the same code.
  for (const QByteArray& bad : {body.left(40), body + '\0', noNul, otherId, notAHash}) {
    auto r = d->Call(kSimMsgChangePassword, bad);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->MsgId, kSimMsgError);
    EXPECT_EQ(r->Body, FromHex<QByteArray>("264e0000"));  // 20006
  }
  auto r = d->Call(kSimMsgChangePassword, body);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->MsgId, kSimMsgDone);
  EXPECT_TRUE(r->Body.isEmpty());

  auto again = Connect(false);
  // The old password must fail first: this login is what proves that the change replaced it.
  EXPECT_FALSE(again->Login(kSimPracticeCustId, kSimPracticePassword));
  EXPECT_TRUE(again->Login(kSimPracticeCustId, "newpass"));
  r = again->Call(kSimMsgCustomer, kSimPracticeCustId);
  ASSERT_TRUE(r);
  TCustomerItem c;
  ASSERT_TRUE(SimReadRecord(r->Body, c));
  EXPECT_EQ(c.password, "783ebac57ca367f4");

  // The very body that was accepted above is refused on a connection that has not logged in.
  auto anonymous = Connect(false);
  r = anonymous->Call(kSimMsgChangePassword, body);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Body, FromHex<QByteArray>("264e0000"));
}

TEST_F(Dealing, RegistrationOpensAPracticeAccount) {
  auto d = Connect(false);
  TCustomerItem req;
  req.FirstName = "Han Meimei";
  req.IDCard = "110101199003071234";
  req.Email = "han@example.invalid";
  req.bCanFund = 1;
  req.bCanTrade = 1;
  auto r = d->Call(kSimMsgRegister, SimRecordBody(req));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->MsgId, kSimMsgDone);
  TCustomerItem created;
  ASSERT_TRUE(SimReadRecord(r->Body, created));
  const std::string id = std::to_string(kSimFirstRegisteredId);
  EXPECT_EQ(created.CustId, id);
  EXPECT_EQ(created.FirstName, "Han Meimei");
  // A new account starts with its own id as its password.
  EXPECT_TRUE(d->Login(id, id));

  r = d->Call(kSimMsgRegister, SimRecordBody(req));  // the same person again
  ASSERT_TRUE(r);
  EXPECT_EQ(r->MsgId, kSimMsgError);
  EXPECT_EQ(r->Body, FromHex<QByteArray>("884e0000"));  // 20104
  m_Dealer.SetRegistrationOpen(false);
  req.IDCard.clear();
  r = d->Call(kSimMsgRegister, SimRecordBody(req));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Body, FromHex<QByteArray>("874e0000"));  // 20103
}

// Scripts one fault after another and checks its effect on the wire. ScriptReply alters how a
// request is answered; ScriptPush alters a message the server sends unasked.
TEST_F(Dealing, RepliesAndPushesCanBeScriptedToFail) {
  auto d = Connect();
  // The undamaged answer, kept to compare with the truncated one below. That works because nothing
  // changes the account in between.
  auto full = d->Call(kSimMsgCustomer, kSimPracticeCustId);
  ASSERT_TRUE(full);

  SimFault error;
  error.ErrorCode = kSimErrAccountMissing;
  m_Dealer.ScriptReply(kSimMsgCustomer, error);
  auto r = d->Call(kSimMsgCustomer, kSimPracticeCustId);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->MsgId, kSimMsgError);
  EXPECT_EQ(r->Body, FromHex<QByteArray>("234e0000"));
  r = d->Call(kSimMsgCustomer, kSimPracticeCustId);  // taken once only
  ASSERT_TRUE(r);
  EXPECT_EQ(r->MsgId, kSimMsgCustomer);

  SimFault silent;
  silent.Silent = true;
  m_Dealer.ScriptReply(kSimMsgProducts, silent);
  // The silent fault is used up by this call, so the same request on the next line is answered
  // again.
  EXPECT_FALSE(d->Call(kSimMsgProducts, {}, kQuietMs));
  EXPECT_TRUE(d->Call(kSimMsgProducts));

  SimFault late;
  late.DelayMs = 400;
  m_Dealer.ScriptReply(kSimMsgSysParams, late);
  QElapsedTimer t;
  t.start();
  r = d->Call(kSimMsgSysParams);
  ASSERT_TRUE(r);
  // 50 ms below the scripted delay, to leave room for timers that fire a little early.
  EXPECT_GE(t.elapsed(), 350);
  EXPECT_EQ(r->MsgId, kSimMsgSysParams);

  SimFault wrong;
  wrong.MsgId = 2013;
  wrong.TruncateBy = 3;
  m_Dealer.ScriptReply(kSimMsgCustomer, wrong);
  r = d->Call(kSimMsgCustomer, kSimPracticeCustId);
  // The tag is left alone by this fault, so Call() still finds the reply under its changed message
  // id.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->MsgId, 2013);
  EXPECT_EQ(r->Body, full->Body.chopped(3));

  SimFault replaced;
  replaced.Body = QByteArray("\x01\x02\x03\x04\x05", 5);
  // The cut is applied to the replacement body: five bytes become the four checked below.
  replaced.TruncateBy = 1;
  // The reply leaves in single bytes, so the client has to put the frame together from many reads.
  replaced.Mode = SimWriteMode::ByteByByte;
  m_Dealer.ScriptReply(kSimMsgProducts, replaced);
  r = d->Call(kSimMsgProducts);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->MsgId, kSimMsgProducts);
  EXPECT_EQ(r->Body, FromHex<QByteArray>("01020304"));

  SimFault retag;
  retag.Tag = 0x77;
  m_Dealer.ScriptReply(kSimMsgCompany, retag);
  // Sent by hand because Call() would wait for 0x55, which does not come back. Any() takes the
  // frame instead, which needs the queue to be empty at this point.
  d->Send(0x55, kSimMsgCompany, kSimRootCompId);
  r = d->Any();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Tag, 0x77u);
  EXPECT_EQ(r->MsgId, kSimMsgCompany);

  // Pushes: a damaged 301 of a refresh, the 6030 after it intact.
  SimFault damaged;
  damaged.TruncateBy = 5;
  m_Dealer.ScriptPush(kSimMsgCustomer, damaged);
  d->Send(0, kSimMsgAccountRefresh, kSimPracticeCustId);
  r = d->Push(kSimMsgCustomer);
  ASSERT_TRUE(r);
  TCustomerItem c;
  EXPECT_FALSE(SimReadRecord(r->Body, c));
  EXPECT_TRUE(d->Push(kSimMsgBillsFull));

  // A refused order result, and a scripted refusal of the order itself.
  SimFault refused;
  refused.ErrorCode = kSimErrMargin;
  // Only the message is falsified: the order is carried out although its result says refused. The
  // scripted reply further down stops the order itself, which is why one position exists at the
  // end.
  m_Dealer.ScriptPush(kSimMsgOrderResult, refused);
  d->Send(0, kSimMsgNewOrder, SimRecordBody(MarketOrder("EURUSD", 1, 1)));
  r = d->Push(kSimMsgOrderResult);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Body.mid(20), FromHex<QByteArray>("8a133875"));
  EXPECT_TRUE(d->Push(kSimMsgBillsDelta));  // the order itself was done
  SimFault halted;
  halted.ErrorCode = kSimErrTradingHalted;
  m_Dealer.ScriptReply(kSimMsgNewOrder, halted);
  d->Send(0, kSimMsgNewOrder, SimRecordBody(MarketOrder("EURUSD", 1, 1)));
  r = d->Push(kSimMsgOrderResult);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Body.mid(20), FromHex<QByteArray>("8a133175"));  // 30001
  EXPECT_EQ(m_Dealer.Positions(kSimPracticeCustId).size(), 1u);

  // A fault for every message until cleared.
  SimFault always;
  // Zero means no limit on how often the fault applies; it lasts until ClearScript().
  always.Times = 0;
  always.Silent = true;
  m_Dealer.ScriptReply(kSimMsgProbe, always);
  EXPECT_FALSE(d->Call(kSimMsgProbe, {}, kQuietMs));
  EXPECT_FALSE(d->Call(kSimMsgProbe, {}, kQuietMs));
  m_Dealer.ClearScript();
  EXPECT_TRUE(d->Call(kSimMsgProbe));
}

// Mail is held back until a connection reports that it is ready, and readiness belongs to the
// connection, not the account: both terminals here share one account.
TEST_F(Dealing, MailsWaitForTheReadyNoticeAndLogoffReachesEverySession) {
  auto d = Connect();
  auto other = Connect();
  m_Dealer.PushMail(kSimPracticeCustId, "Before", "not yet ready");
  EXPECT_FALSE(d->Push(kSimMsgMails, kQuietMs));

  d->Send(0, kSimMsgClientReady, {});
  std::vector<std::string> subjects;
  for (int i = 0; i < 2; ++i) {
    const auto r = d->Push(kSimMsgMails);
    ASSERT_TRUE(r);
    TMailItem m;
    ASSERT_TRUE(SimReadRecord(r->Body, m));
    subjects.push_back(m.subject);
  }
  EXPECT_EQ(subjects[1], "Before");  // after the welcome mail
  EXPECT_EQ(m_Dealer.ReadyCount(), 1);

  m_Dealer.PushMail("", "Now", "to everybody");
  auto r = d->Push(kSimMsgMails);
  ASSERT_TRUE(r);
  TMailItem m;
  ASSERT_TRUE(SimReadRecord(r->Body, m));
  EXPECT_EQ(m.subject, "Now");
  EXPECT_EQ(m.content, "to everybody");
  EXPECT_FALSE(other->Push(kSimMsgMails, kQuietMs));  // not ready: kept for it

  // A single call reaches both sessions, including the one that never reported ready.
  m_Dealer.ForceLogoff(kSimPracticeCustId);
  for (RawDealer* x : {d.get(), other.get()}) {
    r = x->Push(kSimMsgForcedLogoff);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->Body.isEmpty());
  }
}

// Logs in two accounts, pushes to one, and uses the other as the witness that nothing went astray.
TEST_F(Dealing, PushesOnDemandReachOnlyTheirAccountsConnections) {
  auto d = Connect();
  auto live = Connect(false);
  ASSERT_TRUE(live->Login(kSimLiveCustId, kSimLivePassword, 1));
  struct Case {
    std::function<void()> Push;
    std::int16_t Id;
  };
  const Case cases[] = {
      {[&] { m_Dealer.PushCustomer(kSimPracticeCustId); }, kSimMsgCustomer},
      {[&] { m_Dealer.PushCompany(kSimPracticeCustId); }, kSimMsgCompany},
      {[&] { m_Dealer.PushBills(kSimPracticeCustId); }, kSimMsgBillsFull},
      {[&] { m_Dealer.PushPendBills(kSimPracticeCustId); }, kSimMsgPendFull},
      {[&] { m_Dealer.PushHistory(kSimPracticeCustId); }, kSimMsgHistory},
      {[&] { m_Dealer.PushRaw(kSimPracticeCustId, 6600, "abc"); }, 6600},
      {[&] { m_Dealer.Deposit(kSimPracticeCustId, 250); }, kSimMsgCustomer},
  };
  // Each step causes a push on the server and then waits for its id on the practice connection.
  for (const Case& c : cases) {
    c.Push();
    const auto r = d->Push(c.Id);
    ASSERT_TRUE(r) << c.Id;
    if (c.Id == 6600) {
      EXPECT_EQ(r->Body, "abc");
    }
  }
  EXPECT_NEAR(m_Dealer.Customer(kSimPracticeCustId).Balance, kSimPracticeStartBalance + 250, 0.005);
  // Products and parameters go to every logged-in connection.
  m_Dealer.PushProducts();
  m_Dealer.PushSysParams();
  // Works as a fence: frames of one connection arrive in order, so once this reply is read,
  // everything pushed earlier lies in Held(). No quiet time has to be waited out.
  ASSERT_TRUE(live->Call(kSimMsgProbe));  // after everything pushed to it before
  std::vector<std::int16_t> got;
  for (const SimTradeMessage& m : live->Held()) got.push_back(m.MsgId);
  // The whole list is compared, so a single push meant for the practice account would make it
  // fail.
  EXPECT_EQ(got, (std::vector<std::int16_t>{kSimMsgProducts, kSimMsgSysParams}));
}

// The server notices the closed connection on its own time, so the test polls for the end of the
// session, up to the full patience, before it checks.
TEST_F(Dealing, AClosedConnectionEndsItsSession) {
  auto d = Connect();
  ASSERT_EQ(m_Dealer.Sessions(kSimPracticeCustId).size(), 1u);
  EXPECT_EQ(m_Dealer.Customer(kSimPracticeCustId).bOnline, 1);
  d->Close();
  QElapsedTimer t;
  t.start();
  while (!m_Dealer.Sessions(kSimPracticeCustId).empty() && t.elapsed() < kPatienceMs) QThread::msleep(5);
  EXPECT_TRUE(m_Dealer.Sessions(kSimPracticeCustId).empty());
  EXPECT_EQ(m_Dealer.Customer(kSimPracticeCustId).bOnline, 0);
}

TEST_F(Dealing, TheRunningMarketTriggersStopsFromItsOwnThread) {
  auto d = Connect();
  TCustBillItem order = MarketOrder("EURUSD", 1, 1);
  order.Stop = 1.0840;   // 10 pips below the bid
  order.Limit = 1.0860;  // 10 pips above it
  d->Send(0, kSimMsgNewOrder, SimRecordBody(order));
  ASSERT_TRUE(d->Push(kSimMsgOrderResult));
  // From here on quotes move on the market's own thread, so the stop or the limit is triggered
  // there while this thread keeps sending requests.
  m_Market.Start(2);
  // Requests keep being answered while the market moves on its thread.
  std::optional<SimTradeMessage> closed;
  // Each round makes one request and then waits up to 10 ms for the closed trade, which bounds the
  // waiting for it at about ten seconds.
  for (int i = 0; i < 1000 && !closed; ++i) {
    ASSERT_TRUE(d->Call(kSimMsgCustomer, kSimPracticeCustId));
    closed = d->Push(kSimMsgHistoryAppend, 10);
  }
  ASSERT_TRUE(closed);
  TCustHistorys hist;
  ASSERT_TRUE(ReadKQ(closed->Body, hist));
  ASSERT_EQ(hist.Count(), 1);
  const double price = hist.At(0).CLOSEPRICE;
  // Accepts a price at or beyond either level, with a small margin for comparing doubles. Which
  // side is hit is left open.
  EXPECT_TRUE(price <= 1.0840 + 1e-9 || price >= 1.0860 - 1e-9) << price;
  EXPECT_TRUE(m_Dealer.Positions(kSimPracticeCustId).empty());
}

// Starts with four broken orders whose answer is known, then sends 300 generated bodies, for which
// it only matters that every tagged request gets some answer.
TEST_F(Dealing, HostileBodiesAreRefusedAndTheServerKeepsAnswering) {
  auto d = Connect();
  const QByteArray order = SimRecordBody(MarketOrder("EURUSD", 1, 1));
  // The first field (AlertAlias) claims far more bytes than the body holds.
  QByteArray huge = order;
  // Read lowest byte first this is 0x7FFFFFFF, or 2147483647.
  huge.replace(0, 4, FromHex<QByteArray>("ffffff7f"));
  // The length claim, one byte too many, one too few, and no body at all. An order that cannot be
  // read is still answered with an order result and not with the general error message.
  for (const QByteArray& bad : {huge, order + 'x', order.left(order.size() - 1), QByteArray()}) {
    d->Send(0, kSimMsgNewOrder, bad);
    const auto r = d->Push(kSimMsgOrderResult);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Body.mid(20), FromHex<QByteArray>("8a133975"));  // refused, 30009
  }
  EXPECT_TRUE(m_Dealer.Positions(kSimPracticeCustId).empty());

  // Random and mutated bodies for every request; each tagged one is answered.
  const std::int16_t tagged[] = {kSimMsgChangePassword, kSimMsgCustomer,     kSimMsgCompany,   kSimMsgProducts,
                                 kSimMsgSysParams,      kSimMsgCompParams,   kSimMsgCancelPending, kSimMsgModify,
                                 kSimMsgFundSummary,    kSimMsgFunds,        kSimMsgQueryBills, kSimMsgHistory,
                                 kSimMsgRegister,       kSimMsgProbe,        0x7123};
  // These have no tagged reply, so they are sent without waiting; Call() would run into its
  // timeout on each.
  const std::int16_t oneWay[] = {kSimMsgNewOrder, kSimMsgCloseOrder, kSimMsgCloseAll, kSimMsgAccountRefresh,
                                 kSimMsgClientReady};
  TCustBill_Query query;
  const QByteArray samples[] = {order, SimRecordBody(query), SimRecordBody(TCustFund_Query{})};
  // The fixed seed makes a run repeat itself, so a round that fails can be reached again.
  std::mt19937 rng(1234);
  auto body = [&] {
    QByteArray b;
    // Half of the bodies are samples with 1 to 4 bytes overwritten, which get past the first
    // checks more often than pure noise does.
    if (rng() % 2) {
      b = samples[rng() % 3];
      const int flips = 1 + static_cast<int>(rng() % 4);
      for (int i = 0; i < flips && !b.isEmpty(); ++i) b[static_cast<qsizetype>(rng() % b.size())] = static_cast<char>(rng());
      // The + 1 allows the full length as well as zero, and keeps the divisor from being zero.
      if (rng() % 2) b.truncate(static_cast<qsizetype>(rng() % (b.size() + 1)));
    } else {
      // Pure noise of 0 to 299 bytes.
      b.resize(static_cast<qsizetype>(rng() % 300));
      for (char& c : b) c = static_cast<char>(rng());
    }
    return b;
  };
  for (int i = 0; i < 300; ++i) {
    if (rng() % 3 == 0) {
      d->Send(0, oneWay[rng() % std::size(oneWay)], body());
      continue;
    }
    const std::int16_t id = tagged[rng() % std::size(tagged)];
    const auto r = d->Call(id, body());
    // Any reply with the right tag will do, an error included; silence is the failure.
    ASSERT_TRUE(r) << "request " << id << " in round " << i;
  }
  // The server is still itself: the account is logged in and answers.
  const auto r = d->Call(kSimMsgCustomer, kSimPracticeCustId);
  // Neither login nor relogin is among the generated requests, so this still relies on the session
  // opened at the start.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->MsgId, kSimMsgCustomer);
}

}  // namespace
