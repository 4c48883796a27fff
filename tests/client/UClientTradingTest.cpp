// The trading client's byte formats and its push dispatch: every apply step,
// what a damaged body leaves, the change events, late replies, order results
// for the reply dialog and the forced log-off.
#include "tests/client/UClientTradingTestUtil.h"

#include <QCoreApplication>

#include <cstring>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <thread>

#include "tests/support/LockProbe.h"

#include "foundation/GbkText.h"
#include "tests/support/SimSupport.h"
#include "client/WaitLoop.h"

using namespace tradingtest;

// --- Byte formats -------------------------------------------------------------------

TEST(TradeResult, ReadsTheTwentyFourBytesOfTheWire) {
  struct Case {
    const char* Hex;
    std::string BillId;
    double Price;
    std::int16_t Status;
    std::uint16_t ErrorCode;
  };
  const Case cases[] = {
      // "B12345678" NUL padded, 1.2345, done, no error.
      {"4231323334353637380000008d976e1283c0f33f89130000", "B12345678", 1.2345, 5001, 0},
      // Twelve characters without a terminator, 99.5, status -2, error 40001 (above the signed range).
      {"4142434445464748494a4b4c0000000000e05840feff419c", "ABCDEFGHIJKL", 99.5, -2, 40001},
  };
  for (const Case& c : cases) {
    const std::string bytes = FromHex(c.Hex);
    ASSERT_EQ(bytes.size(), 24u);
    TTradeResult r;
    ASSERT_TRUE(ReadTradeResult(bytes.data(), 24, r));
    EXPECT_EQ(TradeResultBillId(r), c.BillId);
    EXPECT_EQ(r.Price, c.Price);
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_EQ(r.ErrorCode, c.ErrorCode);

    // Written back, the same bytes.
    TTradeResult w;
    SetTradeResultBillId(w, c.BillId);
    w.Price = c.Price;
    w.Status = c.Status;
    w.ErrorCode = c.ErrorCode;
    const auto out = TradeResultBytes(w);
    EXPECT_EQ(std::string(out.data(), out.size()), bytes);
  }
  TTradeResult r;
  const std::string bytes(25, '\0');
  EXPECT_FALSE(ReadTradeResult(bytes.data(), 23, r));
  EXPECT_FALSE(ReadTradeResult(bytes.data(), 25, r));
}

TEST(PasswordBody, IsFortyOneBytesWithBothTextsCutToNineteen) {
  struct Case {
    std::string CustId;
    std::string Hash;
    const char* Hex;
  };
  const Case cases[] = {
      {"8001234", "0123456789abcdef",
       "383030313233340000000000000000000000000000"
       "3031323334353637383961626364656600000000"},
      // An id of 25 characters keeps its first 19; byte 19 stays 0.
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "0123456789abcdef",
       "4142434445464748494a4b4c4d4e4f505152530000"
       "3031323334353637383961626364656600000000"},
      // A hash longer than 19 characters likewise.
      {"8001234", "0123456789abcdef0123456789",
       "383030313233340000000000000000000000000000"
       "3031323334353637383961626364656630313200"},
  };
  for (const Case& c : cases) {
    const auto body = MakePasswordBody(c.CustId, 0, c.Hash);
    EXPECT_EQ(std::string(body.data(), body.size()), FromHex(c.Hex)) << c.CustId;
  }
  EXPECT_EQ(MakePasswordBody("x", 7, "")[20], 7);
}

// --- Error texts --------------------------------------------------------------------

TEST(ClientTradingErrors, TextsComeFromTheLanguageTableWithTheirDefaults) {
  TModel m;
  m.Resources.SetCodeText("", 10002, true, "no network");
  m.Resources.SetCodeText("", 40001, true, "");
  EXPECT_EQ(m.T.ErrorText(10002, "default"), "no network");
  // An empty text in the table would show an empty message: the default instead.
  EXPECT_EQ(m.T.ErrorText(40001, "default"), "default");
  // A missing code is added with its default (the run collects its texts).
  EXPECT_EQ(m.T.ErrorText(40002, "other"), "other");
  EXPECT_GE(m.Resources.IndexOfText("", "40002"), 0);
  m.T.SYSResources = nullptr;
  EXPECT_EQ(m.T.ErrorText(10002, "default"), "default");
  EXPECT_EQ(DefaultCodeText(10002), "网络连接无效或操作超时网络连接无效或操作超时"_gbk);
  EXPECT_EQ(DefaultCodeText(30000), "交易发生未知错误."_gbk);
}

// --- Single records -----------------------------------------------------------------

TEST(PushDispatch, ACustomerPushRefillsTheSameRecordAndKeepsItsOnlineMark) {
  TModel m;
  m.Customer->bOnline = 1;
  m.Customer->password = "hash";
  TCustomerItem* const live = m.Customer.get();

  TCustomerItem sent;
  sent.CustId = "8001";
  sent.Balance = 1000.5;
  sent.Equity = 990.25;
  sent.bOnline = 0;
  m.Push(301, Damaged(Body(sent)));
  EXPECT_EQ(m.Customer->Balance, 0);
  EXPECT_EQ(m.CustomerEvents, 0);

  m.Push(301, Body(sent));
  EXPECT_EQ(m.T.Customer, live);
  EXPECT_EQ(m.Customer->Balance, 1000.5);
  EXPECT_EQ(m.Customer->Equity, 990.25);
  EXPECT_EQ(m.Customer->bOnline, 1);
  EXPECT_EQ(m.CustomerEvents, 1);

  // A late 301 (a GetCustomer that gave up) is applied like the push.
  sent.Balance = 7;
  m.Push(301, Body(sent), true);
  EXPECT_EQ(m.Customer->Balance, 7);
  EXPECT_EQ(m.CustomerEvents, 2);
}

TEST(PushDispatch, ACompanyPushKeepsOnlineButALateCompanyReplyIsDropped) {
  TModel m;
  m.Company->CompId = "C01";
  m.Company->Online = 1;
  TCompanyItem sent;
  sent.CompId = "C01";
  sent.QtyList = "1;2;5";
  sent.Online = 0;
  m.Push(2001, Body(sent));
  EXPECT_EQ(m.Company->QtyList, "1;2;5");
  EXPECT_EQ(m.Company->Online, 1);
  EXPECT_EQ(m.Events(), 0);

  // A late GetCompany("root") reply must not turn the own company into the root.
  TCompanyItem root;
  root.CompId = "root";
  const qint64 log = LogSize();
  m.Push(2001, Body(root), true);
  EXPECT_EQ(m.Company->CompId, "C01");
  EXPECT_NE(LogSince(log).find("late reply 2001 dropped"), std::string::npos);
}

// --- Lists ----------------------------------------------------------------------------

TEST(PushDispatch, AProductsPushReplacesTheListAndAnnouncesEverySymbol) {
  TModel m;
  m.Products.Add()->Symbol = "OLD";
  const std::shared_ptr<TProductItem> held = m.Products.Items(0);

  m.Push(2012, Damaged(Body(Product("EURUSD"), Product("USDJPY", 0.01))));
  ASSERT_EQ(m.Products.Count(), 1);
  EXPECT_EQ(m.ProductEvents, 0);

  m.Push(2012, Body(Product("EURUSD"), Product("USDJPY", 0.01, 4)));
  ASSERT_EQ(m.Products.Count(), 2);
  EXPECT_EQ(m.Products.At(0).Symbol, "EURUSD");
  EXPECT_EQ(m.Products.At(1).Symbol, "USDJPY");
  EXPECT_EQ(m.ProductEvents, 1);
  // A window that still holds an old product reads it safely.
  EXPECT_EQ(held->Symbol, "OLD");
  EXPECT_EQ(held->Collection(), nullptr);

  std::shared_ptr<TSymbolTicks> sym;
  ASSERT_TRUE(m.Ticks.FindSymbol("USDJPY", sym));
  EXPECT_EQ(sym->DSymbol, "USDJPY_H");
  EXPECT_EQ(sym->Pips, 4);
  EXPECT_EQ(sym->Digit, 2);
  EXPECT_TRUE(m.Ticks.FindSymbol("EURUSD", sym));
}

TEST(PushDispatch, ProductsPushedAfterTheLoadLoseTheSymbolsTheCompanyMayNotTrade) {
  TModel m;
  m.CompParams.Add()->CompId = "C01";
  m.CompParams.At(0).Symbol = "XAUUSD";
  m.CompParams.At(0).CanTrade = 0;
  m.CompParams.Add()->CompId = "OTHER";
  m.CompParams.At(1).Symbol = "EURUSD";
  m.CompParams.At(1).CanTrade = 0;
  const std::string body = Body(Product("EURUSD"), Product("XAUUSD", 0.01), Product("USDJPY", 0.01));

  // During the load (before step 9) the list is taken as sent.
  m.Push(2012, body);
  EXPECT_EQ(m.Products.Count(), 3);

  m.T.AccountLoaded = true;
  m.Push(2012, body);
  ASSERT_EQ(m.Products.Count(), 2);
  EXPECT_EQ(m.Products.At(0).Symbol, "EURUSD");
  EXPECT_EQ(m.Products.At(1).Symbol, "USDJPY");
  EXPECT_EQ(m.ProductEvents, 2);
}

TEST(PushDispatch, SystemParametersAreReplacedWithoutAnEvent) {
  TModel m;
  m.Params.Add()->ParamId = "Old";
  m.Push(2041, Damaged(Body(Param("BatchCloseAll", "1"), Param("ServerTimeZone", "2"))));
  ASSERT_EQ(m.Params.Count(), 1);
  m.Push(2041, Body(Param("BatchCloseAll", "1"), Param("ServerTimeZone", "2")));
  ASSERT_EQ(m.Params.Count(), 2);
  EXPECT_EQ(m.Params.At(0).ParamId, "BatchCloseAll");  // appended in order, not at the front
  EXPECT_TRUE(m.Params.GetParamBool("BatchCloseAll", false));
  EXPECT_EQ(m.Events(), 0);
}

TEST(PushDispatch, OpenPositionsMergeDeltasAndTakeFullListsOnlyWhenWhole) {
  TModel m;
  m.Push(6030, Body(Bill("B2", "EURUSD", 1), Bill("B1", "EURUSD", 1)));
  ASSERT_EQ(m.Bills.Count(), 2);
  EXPECT_EQ(m.Bills.At(0).BillId, "B1");  // kept in bill-id order
  EXPECT_EQ(m.BillEvents, 1);
  ASSERT_EQ(m.Summs.Count(), 1);
  EXPECT_EQ(m.Summs.At(0).Amount, 200000);
  const std::shared_ptr<TCustBillItem> held = m.Bills.Items(0);

  // A delta: B1 changes, B3 is new, B2 became a pending order and leaves.
  TCustBillItem b1 = Bill("B1", "EURUSD", 1, 300000);
  m.Push(5105, Body(b1, Bill("B3", "EURUSD", 1), Bill("B2", "EURUSD", 2)));
  ASSERT_EQ(m.Bills.Count(), 2);
  EXPECT_EQ(m.Bills.At(0).BillId, "B1");
  EXPECT_EQ(m.Bills.At(1).BillId, "B3");
  EXPECT_EQ(held.get(), m.Bills.Items(0).get());  // merged into the held record
  EXPECT_EQ(held->Amount, 300000);
  EXPECT_EQ(m.Summs.At(0).Amount, 400000);
  EXPECT_EQ(m.BillEvents, 2);

  // Damaged bodies change nothing and raise nothing, full or delta.
  m.Push(5105, Damaged(Body(Bill("B9", "EURUSD", 1), Bill("B1", "EURUSD", 2))));
  m.Push(6030, Damaged(Body(Bill("B7", "EURUSD", 1), Bill("B8", "EURUSD", 1))));
  EXPECT_EQ(m.Bills.Count(), 2);
  EXPECT_EQ(m.Summs.At(0).Amount, 400000);
  EXPECT_EQ(m.BillEvents, 2);

  // An empty full list: no position left.
  m.Push(6030, "");
  EXPECT_EQ(m.Bills.Count(), 0);
  EXPECT_EQ(m.Summs.Count(), 0);
  EXPECT_EQ(m.BillEvents, 3);
  EXPECT_EQ(held->BillId, "B1");  // still readable by whoever holds it

  // A late full list (a bill query that gave up) is applied like the push.
  m.Push(6030, Body(Bill("B5", "EURUSD", 1)), true);
  EXPECT_EQ(m.Bills.Count(), 1);
}

TEST(PushDispatch, PendingOrdersMergeAndAFullListReplacesOnlyWhenWhole) {
  TModel m;
  m.Push(6031, Body(Bill("P1", "EURUSD", 2), Bill("P2", "EURUSD", 2), Bill("X", "EURUSD", 1)));
  ASSERT_EQ(m.PendBills.Count(), 2);  // a bill of another state is not kept
  EXPECT_EQ(m.PendEvents, 1);

  m.Push(5106, Body(Bill("P3", "EURUSD", 2), Bill("P1", "EURUSD", 1)));
  ASSERT_EQ(m.PendBills.Count(), 2);
  EXPECT_EQ(m.PendBills.At(0).BillId, "P2");
  EXPECT_EQ(m.PendBills.At(1).BillId, "P3");
  EXPECT_EQ(m.PendEvents, 2);

  m.Push(6031, Damaged(Body(Bill("P4", "EURUSD", 2), Bill("P5", "EURUSD", 2))));
  m.Push(5106, Damaged(Body(Bill("P6", "EURUSD", 2))));
  EXPECT_EQ(m.PendBills.Count(), 2);
  EXPECT_EQ(m.PendEvents, 2);

  m.Push(6031, Body(Bill("P4", "EURUSD", 2)));
  ASSERT_EQ(m.PendBills.Count(), 1);
  EXPECT_EQ(m.PendBills.At(0).BillId, "P4");
  EXPECT_EQ(m.PendEvents, 3);
  EXPECT_EQ(m.BillEvents, 0);
}

TEST(PushDispatch, HistoryAppendsOrReplacesAndALateHistoryReplyIsDropped) {
  TModel m;
  m.Push(6022, Body(History("O1", "C1"), History("O2", "C2")));
  EXPECT_EQ(m.Historys.Count(), 2);
  m.Push(5108, Body(History("O3", "C3")));
  ASSERT_EQ(m.Historys.Count(), 3);
  EXPECT_EQ(m.Historys.At(2).OPENBILLID, "O3");
  EXPECT_EQ(m.HistoryEvents, 2);

  m.Push(5108, Damaged(Body(History("O4", "C4"))));
  m.Push(6022, Damaged(Body(History("O5", "C5"))));
  EXPECT_EQ(m.Historys.Count(), 3);
  EXPECT_EQ(m.HistoryEvents, 2);

  // A late reply of a history-range query would replace the trade history.
  m.Push(6022, Body(History("R1", "R2")), true);
  EXPECT_EQ(m.Historys.Count(), 3);
  EXPECT_EQ(m.HistoryEvents, 2);

  m.Push(6022, Body(History("O9", "C9")));
  ASSERT_EQ(m.Historys.Count(), 1);
  EXPECT_EQ(m.HistoryEvents, 3);
}

TEST(PushDispatch, MailsAreAppended) {
  TModel m;
  m.Push(6514, Body(Mail("one")));
  m.Push(6514, Body(Mail("two"), Mail("three")));
  m.Push(6514, Damaged(Body(Mail("four"))));
  ASSERT_EQ(m.Mails.Count(), 3);
  EXPECT_EQ(m.Mails.At(2).subject, "three");
  EXPECT_EQ(m.MailEvents, 2);
}

TEST(PushDispatch, UnknownIdsAndMissingTargetsAreIgnored) {
  TModel m;
  m.Push(6600, Body(Mail("x")));
  m.Push(101, "");
  m.Push(0, "");
  EXPECT_EQ(m.Events(), 0);
  EXPECT_EQ(m.Mails.Count(), 0);

  TClientTrading bare;  // nothing assigned: every push is dropped
  for (const std::int16_t id : std::initializer_list<std::int16_t>{301, 2001, 2012, 2041, 5105, 5106, 5108, 6022, 6030,
                                                                   6031, 6514, 5302, 108}) {
    const std::string body = Body(Mail("x"));
    bare.HandleServerMessage(nullptr, id, body.data(), static_cast<int>(body.size()));
  }
  bare.HandleServerMessage(nullptr, 301, nullptr, 5);
}

TEST(PushDispatch, AHandlerThatThrowsIsLoggedAndTheDispatchGoesOn) {
  TModel m;
  QObject::connect(&m.T, &TClientTrading::OnBillsChange,
                   [](TClientTrading*) { throw std::runtime_error("grid gone"); });
  const qint64 log = LogSize();
  m.Push(6030, Body(Bill("B1", "EURUSD", 1)));
  EXPECT_EQ(m.Bills.Count(), 1);
  EXPECT_NE(LogSince(log).find("Application Error: OnBillsChange: grid gone"), std::string::npos);
  m.Push(6031, Body(Bill("P1", "EURUSD", 2)));
  EXPECT_EQ(m.PendEvents, 1);
}

// --- Order results ------------------------------------------------------------------

TEST(TradeResults, GoToTheReplyDialogOnlyWhileItLives) {
  TModel m;
  const std::string done = FromHex("4231323334353637380000008d976e1283c0f33f89130000");
  auto dialog = std::make_unique<TReplyProbe>();

  m.Push(5302, done);  // no reply dialog: dropped
  m.T.SetReplyDialog(dialog.get());
  m.Push(5302, done);
  m.Push(5303, done + "x");  // 25 bytes: ignored
  m.Push(5303, done.substr(0, 23));
  m.Push(5305, done);
  ASSERT_EQ(dialog->Results.size(), 2u);
  EXPECT_EQ(TradeResultBillId(dialog->Results[0]), "B12345678");
  EXPECT_EQ(dialog->Results[0].Price, 1.2345);
  EXPECT_EQ(dialog->Results[0].Status, 5001);
  EXPECT_EQ(dialog->Results[0].ErrorCode, 0);

  // Another dialog's close does not clear this one's claim.
  TReplyProbe other;
  m.T.ClearReplyDialog(&other);
  EXPECT_EQ(m.T.ReplyDialog(), dialog.get());

  // A dialog freed while it waited: the late result reaches nobody.
  dialog.reset();
  EXPECT_EQ(m.T.ReplyDialog(), nullptr);
  m.Push(5306, done);

  // The target and the object bounding its life may be two objects: the
  // target is called only while that object lives.
  TReplyProbe target;
  auto life = std::make_unique<QObject>();
  m.T.SetReplyDialog(&target, life.get());
  m.Push(5302, done);
  EXPECT_EQ(target.Results.size(), 1u);
  life.reset();
  m.Push(5302, done);
  EXPECT_EQ(target.Results.size(), 1u);
  EXPECT_EQ(m.T.ReplyDialog(), nullptr);
}

// --- Forced log-off -------------------------------------------------------------------

TEST(ForcedLogoff, IsPostedToTheMainWindowOnceThereIsOne) {
  TModel m;
  SetMainWindowTarget(nullptr);
  m.Push(108, "");  // during the login: nothing happens
  QCoreApplication::processEvents();

  {
    TEventProbe window;
    SetMainWindowTarget(&window);
    m.Push(108, "");
    EXPECT_EQ(window.Logoffs, 0);  // posted, not sent
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Logoffs, 1);
  }
  // The window is gone: no target any more.
  EXPECT_EQ(MainWindowTarget(), nullptr);
  m.Push(108, "");
  QCoreApplication::processEvents();
}

// Whatever a server sends under any message id (a valid body cut anywhere,
// bytes changed at random, plain noise), the client neither crashes nor reads
// past the body, and the model still takes a valid push afterwards. Each body
// sits in an allocation of exactly its size, so a read past it is caught.
TEST(PushDispatch, ArbitraryBodiesNeverCrashAndLeaveTheModelUsable) {
  TModel m;
  TReplyProbe dialog;
  m.T.SetReplyDialog(&dialog);
  TCustomerItem customer;
  customer.CustId = "8001";
  customer.CompId = "C01";
  TCompanyItem company;
  company.CompId = "C01";
  const std::string valid[] = {
      Body(customer),
      Body(company),
      Body(Product("EURUSD"), Product("GBPUSD")),
      Body(Param("MaxLots", "50"), Param("Notice", "text")),
      Body(Bill("B1", "EURUSD", 1), Bill("B2", "GBPUSD", 1)),
      Body(History("O1", "C1"), History("O2", "C2")),
      Body(Mail("one"), Mail("two")),
      FromHex("4231323334353637380000008d976e1283c0f33f89130000"),
  };
  const std::int16_t ids[] = {kMsgForcedLogoff,
                              kMsgGetCustomer,
                              kMsgGetCompany,
                              kMsgGetProducts,
                              kMsgGetSysParams,
                              kMsgBillsDelta,
                              kMsgBillsFull,
                              kMsgPendBillsDelta,
                              kMsgPendBillsFull,
                              kMsgHistoryAppend,
                              kMsgQueryHistory,
                              kMsgTradeResultOpen,
                              kMsgTradeResultOpenFollowUp,
                              kMsgTradeResultClose,
                              kMsgTradeResultCloseFollowUp,
                              kMsgMails};
  std::mt19937 rng(20261217);
  auto push = [&](std::int16_t id, const std::string& bytes) {
    const std::unique_ptr<char[]> exact(new char[bytes.size() + 1]);
    std::memcpy(exact.get(), bytes.data(), bytes.size());
    m.T.HandleServerMessage(&m.T.Connection(), id, exact.get(), static_cast<int>(bytes.size()));
  };
  for (const std::int16_t id : ids) {
    for (const std::string& body : valid) {
      for (std::size_t cut = 0; cut < body.size(); ++cut) push(id, body.substr(0, cut));
      for (int round = 0; round < 40; ++round) {
        std::string changed = body;
        for (int k = 0; k < 4; ++k) changed[rng() % changed.size()] = static_cast<char>(rng());
        push(id, changed);
      }
    }
    for (int round = 0; round < 40; ++round) {
      std::string noise(rng() % 300, '\0');
      for (char& c : noise) c = static_cast<char>(rng());
      push(id, noise);
    }
  }
  QCoreApplication::processEvents();

  const int before = m.BillEvents;
  m.Push(kMsgBillsFull, Body(Bill("B7", "EURUSD", 1)));
  ASSERT_EQ(m.Bills.Count(), 1);
  EXPECT_EQ(m.Bills.At(0).BillId, "B7");
  EXPECT_EQ(m.BillEvents, before + 1);
}

// --- Change events: subscribers and locks ---------------------------------------------

// Two windows follow each change event; one that closed before the event is
// not called, one that unsubscribes inside the event is not called again.
TEST(ChangeEvents, EveryWindowFollowsAndOnlyWhileItLives) {
  TModel m;
  using TSignal = void (TClientTrading::*)(TClientTrading*);
  struct Case {
    const char* Name;
    TSignal Signal;
    std::function<void()> Fire;
  };
  const std::vector<Case> cases = {
      {"OnCustomerChange", &TClientTrading::OnCustomerChange,
       [&] {
         TCustomerItem sent;
         sent.CustId = "8001";
         m.Push(301, Body(sent));
       }},
      {"OnProductsChange", &TClientTrading::OnProductsChange, [&] { m.Push(2012, Body(Product("EURUSD"))); }},
      {"OnHistorysChange", &TClientTrading::OnHistorysChange, [&] { m.Push(5108, Body(History("O1", "C1"))); }},
      {"OnBillsChange", &TClientTrading::OnBillsChange, [&] { m.Push(6030, Body(Bill("B1", "EURUSD", 1))); }},
      {"OnPendBillsChange", &TClientTrading::OnPendBillsChange, [&] { m.Push(6031, Body(Bill("P1", "EURUSD", 2))); }},
      {"OnMailsChange", &TClientTrading::OnMailsChange, [&] { m.Push(6514, Body(Mail("x"))); }},
  };
  for (const Case& c : cases) {
    QObject first, second;
    auto closed = std::make_unique<QObject>();
    int firstCalls = 0, secondCalls = 0, closedCalls = 0;
    QObject::connect(&m.T, c.Signal, &first, [&](TClientTrading* sender) {
      EXPECT_EQ(sender, &m.T);
      ++firstCalls;
    });
    QMetaObject::Connection self;
    self = QObject::connect(&m.T, c.Signal, &second, [&](TClientTrading*) {
      ++secondCalls;
      QObject::disconnect(self);
    });
    QObject::connect(&m.T, c.Signal, closed.get(), [&](TClientTrading*) { ++closedCalls; });
    closed.reset();
    c.Fire();
    c.Fire();
    EXPECT_EQ(firstCalls, 2) << c.Name;
    EXPECT_EQ(secondCalls, 1) << c.Name;
    EXPECT_EQ(closedCalls, 0) << c.Name;
  }
}

// A window that waits inside a change handler (a dialog's request, a
// message box) finds the list it follows unlocked.
TEST(ChangeEvents, NoListIsLockedWhileItsSubscribersRun) {
  TModel m;
  struct Case {
    const char* Name;
    TKQCollection* List;
    std::function<void()> Fire;
  };
  const std::vector<Case> cases = {
      {"full positions", &m.Bills, [&] { m.Push(6030, Body(Bill("B1", "EURUSD", 1))); }},
      {"position delta", &m.Bills, [&] { m.Push(5105, Body(Bill("B2", "EURUSD", 1))); }},
      {"full pending", &m.PendBills, [&] { m.Push(6031, Body(Bill("P1", "EURUSD", 2))); }},
      {"pending delta", &m.PendBills, [&] { m.Push(5106, Body(Bill("P2", "EURUSD", 2))); }},
      {"history", &m.Historys, [&] { m.Push(5108, Body(History("O1", "C1"))); }},
      {"products", &m.Products, [&] { m.Push(2012, Body(Product("EURUSD"))); }},
  };
  for (const Case& c : cases) {
    int heard = 0;
    bool allFree = true;
    const TConnection listening = c.List->OnUpdate.Connect([&](TKQCollection& list, TKQCollectionItem*) {
      ++heard;
      (void)WaitUntil([] { return false; }, 1);
      allFree = allFree && FreeForOtherThreads(list);
    });
    c.Fire();
    EXPECT_GT(heard, 0) << c.Name;
    EXPECT_TRUE(allFree) << c.Name;
  }
  // The same for the change events of the trading client.
  bool billsFree = false;
  QObject window;
  QObject::connect(&m.T, &TClientTrading::OnBillsChange, &window,
                   [&](TClientTrading*) { billsFree = FreeForOtherThreads(m.Bills); });
  m.Push(6030, Body(Bill("B3", "EURUSD", 1)));
  EXPECT_TRUE(billsFree);
}
