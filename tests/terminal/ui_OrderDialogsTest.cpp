// The order dialogs against the simulator in process: what they send, what
// they show, how they wait and close. Every page is shot with SaveShot.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "tests/support/LoggedInFixture.h"

#include "foundation/ui/DialogRunner.h"
#include "foundation/GbkText.h"
#include "simulator/SimDealing.h"
#include "simulator/SimFraming.h"
#include "records/UCustBills.h"
#include "records/UProducts.h"
#include "records/USYSParams.h"
#include "client/UTickContainer.h"
#include "terminal/DecimalSpinEdit.h"
#include "terminal/OrderDialogParts.h"
#include "terminal/UOrderNewDlg.h"
#include "terminal/UOrderPendDlg.h"
#include "terminal/UOrderSellDlg.h"
#include "foundation/NumberUtils.h"

namespace {

// A short observer delay keeps the tests quick; the rule (no registration
// before it) is the same.
constexpr int kTestObserverDelayMs = 150;

// Each test starts logged in, with EURUSD quoted at 1.0850. A test drives a dialog by real clicks,
// then reads back through Sent or Received what reached the dealing server, so both the display
// and the wire are checked.
class OrderDialogs : public TLoggedInFixture {
 protected:
  void SetUp() override {
    TLoggedInFixture::SetUp();
    SetDialogObserverDelayForTests(kTestObserverDelayMs);
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests may rely
    // on EURUSD having a price.
    ASSERT_TRUE(Quote("EURUSD", 1.0850));
  }
  void TearDown() override {
    SetDialogObserverDelayForTests(0);
    // The delay and the driver are set through free functions, not on one dialog, so they would
    // outlast the test. The driver of the market order test also captures locals by reference,
    // which are gone by the next test.
    SetDialogDriverForTests({});
    TLoggedInFixture::TearDown();
  }

  // The bill records of the frames of a message id the dealing server received.
  std::vector<TCustBillItem> Sent(std::int16_t msgId) {
    // Walks the received frames in their order, so the result keeps the order of sending. Frames
    // of other endpoints, frames that do not parse and other message ids are passed over without a
    // failure.
    std::vector<TCustBillItem> out;
    for (const SimFrame& f : Host().Server.Received()) {
      if (f.Endpoint != 0) continue;
      const auto m = SimParseTrade(f.Payload);
      if (!m || m->MsgId != msgId) continue;
      TCustBillItem bill;
      // A body that cannot be read fails the test but its bill is still added, so the size of the
      // result remains the number of matching frames. ASSERT_TRUE cannot be used here, since it
      // returns without a value.
      EXPECT_TRUE(SimReadRecord(m->Body, bill));
      out.push_back(bill);
    }
    return out;
  }

  // The result of the lookup is not passed on and the tests dereference the pointer at once, so
  // ask only for a symbol the product list holds.
  std::shared_ptr<TProductItem> Product(const std::string& symbol) {
    std::shared_ptr<TProductItem> p;
    DM().Products().FindBySymbol(symbol, p);
    return p;
  }

  // Opens a position (or a pending order at an entry price) through the
  // trading client and returns its bill id once the list holds it.
  std::string Open(bool sell, int qty, double entry = 0) { return PlaceOrder("EURUSD", sell, qty, entry); }

  // The size is fitted to the page showing now, so call it after the page has changed.
  static void Shoot(QWidget& w, const std::string& name) {
    w.adjustSize();
    SaveShot(w, name);
  }
};

// The tests rely on these indexes: 0 is market entry, 1 pending entry, 2 waiting, 3 the failure
// text and 4 success. Reordering the pages breaks them.
int Page(const TfrmOrderNewDlg& d) { return d.PageControl1->currentIndex(); }

// --- New order ----------------------------------------------------------------------

TEST_F(OrderDialogs, MarketOrderWithStopOnItsBound) {
  const auto p = Product("EURUSD");
  bool accepted = false;
  // The driver plays the user while ExecuteMarketOrder runs. It shows the dialog itself, and the
  // result it returns is the one the call turns into accepted.
  SetDialogDriverForTests([&](QDialog& d) {
    auto& dlg = static_cast<TfrmOrderNewDlg&>(d);
    dlg.show();
    EXPECT_EQ(dlg.cmbPro->currentText(), GbkToQString(p->sName));
    EXPECT_EQ(dlg.lblSell0->text(), GbkToQString(FormatPrice(p->Bid, p->Digit)));
    EXPECT_EQ(dlg.Label20->text(), "800001");
    EXPECT_TRUE(dlg.rbSell0->isChecked());
    EXPECT_EQ(Page(dlg), 0);
    // The click goes near the left edge, onto the box itself. A click on the centre can miss when
    // the widget is wider than its text.
    QTest::mouseClick(dlg.chbStop, Qt::LeftButton, {}, QPoint(4, dlg.chbStop->height() / 2));
    // The stop of a sell lies above the ask. With an ask of 1.0852, StopPips 5 and a dUnit of
    // 0.0001 it is 1.0857. The comparison is exact, so the dialog has to arrive at the very same
    // double.
    const double bound = p->Ask + p->StopPips * p->dUnit;
    EXPECT_EQ(dlg.edtStop->Value(), bound);
    EXPECT_FALSE(dlg.edtStop->isReadOnly());
    Shoot(dlg, "order_new_market");
    QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
    // Checked before the event loop runs again, so the click handler itself must turn to the
    // waiting page.
    EXPECT_EQ(Page(dlg), 2);
    Shoot(dlg, "order_new_waiting");
    // The checks in this lambda are EXPECT, not ASSERT, because it returns a value. A failed wait
    // is reported and the clicks go on.
    EXPECT_TRUE(WaitFor([&] { return Page(dlg) == 4; }));
    Shoot(dlg, "order_new_ok");
    EXPECT_TRUE(dlg.Label26->text().startsWith(QString::fromUtf8("市价订单 #")));
    QTest::mouseClick(dlg.RzButton5, Qt::LeftButton);
    return dlg.result();
  });
  TfrmOrderNewDlg dlg(DM());
  // The symbol is given in lower case on purpose: the order must still go out as EURUSD.
  accepted = dlg.ExecuteMarketOrder("eurusd", ttSell);
  EXPECT_TRUE(accepted);
  const auto sent = Sent(kSimMsgNewOrder);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Symbol, "EURUSD");
  EXPECT_EQ(sent[0].itype, 0);
  EXPECT_EQ(sent[0].stype, "MO");
  EXPECT_EQ(sent[0].State, 1);
  EXPECT_EQ(sent[0].Qty, 1);
  EXPECT_EQ(sent[0].UnitSize, p->DAmount);
  EXPECT_EQ(sent[0].Amount, p->DAmount);
  EXPECT_EQ(sent[0].CustId, "800001");
  EXPECT_EQ(sent[0].Stop, dlg.Order().Stop);
  // Without this line the check above would also pass if both stops were 0.
  EXPECT_NE(sent[0].Stop, 0);
  EXPECT_EQ(sent[0].Limit, 0);
  // The trading client outlives this local dialog, so it must not keep a pointer to it once the
  // order is settled.
  EXPECT_EQ(DM().ClientTrading().ReplyDialog(), nullptr);
}

TEST_F(OrderDialogs, ObserverRegistersOnlyAfterTheDelayAndLeavesOnClose) {
  const int before = DM().TickContainer().ObserverCount();
  {
    // The rejected dialog stays alive while three delays (450 ms) pass, so a registration still
    // pending after reject would show up here.
    TfrmOrderNewDlg early(DM());
    early.PrepareMarketOrder("EURUSD", ttBuy);
    early.show();
    early.reject();  // cancelled at once
    Pump(kTestObserverDelayMs * 3);
    EXPECT_FALSE(early.ObserverRegistered());
    EXPECT_EQ(DM().TickContainer().ObserverCount(), before);
  }
  TfrmOrderNewDlg dlg(DM());
  dlg.PrepareMarketOrder("EURUSD", ttBuy);
  dlg.show();
  EXPECT_FALSE(dlg.ObserverRegistered());
  EXPECT_EQ(DM().TickContainer().ObserverCount(), before);
  ASSERT_TRUE(WaitFor([&] { return dlg.ObserverRegistered(); }));
  EXPECT_EQ(DM().TickContainer().ObserverCount(), before + 1);
  // Live prices follow the ticks.
  ASSERT_TRUE(Quote("EURUSD", 1.0900));
  // The sell label shows the bid, so the quoted 1.0900 appears there unchanged.
  EXPECT_TRUE(WaitFor([&] { return dlg.lblSell0->text() == "1.0900"; }));
  dlg.reject();
  // No events are pumped after reject, so the observer has to be removed within that call.
  EXPECT_FALSE(dlg.ObserverRegistered());
  EXPECT_EQ(DM().TickContainer().ObserverCount(), before);
}

TEST_F(OrderDialogs, RefusedOrderShowsItsTextAndGoesBack) {
  SimFault refuse;
  refuse.ErrorCode = 30008;
  // The reply is scripted before the click, since the server may answer as soon as the order
  // arrives.
  Host().Dealing.ScriptReply(kSimMsgNewOrder, refuse);
  TfrmOrderNewDlg dlg(DM());
  dlg.PrepareMarketOrder("EURUSD", ttBuy);
  dlg.show();
  QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Page(dlg) == 3; }));
  EXPECT_EQ(dlg.Label27->text(), QString::fromUtf8("交易保证金不足，交易失败."));
  Shoot(dlg, "order_new_failed");
  QTest::mouseClick(dlg.RzButton6, Qt::LeftButton);
  // After a refusal the button leads back to the entry page and the dialog stays open, so the user
  // can change the order and try again.
  EXPECT_EQ(Page(dlg), 0);
  EXPECT_TRUE(dlg.isVisible());
}

TEST_F(OrderDialogs, WaitingPageRefusesCloseAndTheLateResultReachesNothing) {
  SimFault slow;
  // The reply is held back for 600 ms so that the attempts to close all fall into the waiting
  // time.
  slow.DelayMs = 600;
  Host().Dealing.ScriptReply(kSimMsgNewOrder, slow);
  TfrmOrderNewDlg dlg(DM());
  dlg.PrepareMarketOrder("EURUSD", ttBuy);
  dlg.show();
  QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
  ASSERT_EQ(Page(dlg), 2);
  dlg.close();
  // Closing the window and pressing Escape reach the dialog by different ways, and both must be
  // refused while it waits.
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_TRUE(dlg.isVisible());
  Boxes().Answer = true;
  QTest::mouseClick(dlg.RzButton4, Qt::LeftButton);
  // Exactly one question: the button asks before it leaves, while the two refused attempts above
  // asked nothing.
  ASSERT_EQ(Boxes().Questions.size(), 1u);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(DM().ClientTrading().ReplyDialog(), nullptr);
  // The order itself goes on: its position arrives, the dialog shows nothing.
  EXPECT_TRUE(WaitFor([&] { return DM().CustBills().Count() == 1; }));
  Pump(100);
  // Page 2 and the empty label show that the late success did not touch the closed dialog,
  // although the position has arrived.
  EXPECT_EQ(Page(dlg), 2);
  EXPECT_TRUE(dlg.Label26->text().isEmpty());
}

TEST_F(OrderDialogs, PendingOrderIsTypedFromItsPrice) {
  const auto p = Product("EURUSD");
  TfrmOrderNewDlg dlg(DM());
  // With ttAll no side is given, and the dialog is expected to start on buy.
  dlg.PreparePendingOrder("EURUSD", ttAll);
  dlg.show();
  EXPECT_EQ(Page(dlg), 1);
  EXPECT_TRUE(dlg.rbBuy->isChecked());
  EXPECT_EQ(dlg.cmbPendType->currentIndex(), 1);
  // The entry price starts this far from the market. With a step of 0.0001 and HangPips 10, h is
  // 0.0010, and a buy starts at the ask plus 0.0010.
  const double h = PriceStep(p->Digit) * p->HangPips;
  EXPECT_DOUBLE_EQ(dlg.edtStopLimit->Value(), p->Ask + h);
  Shoot(dlg, "order_new_pending");
  QTest::mouseClick(dlg.RzButton1, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Page(dlg) == 4; }));
  const auto sent = Sent(kSimMsgNewOrder);
  ASSERT_EQ(sent.size(), 1u);
  // A buy entry above the ask is a stop entry, hence ES. State is 2 here, where a market order
  // carries 1.
  EXPECT_EQ(sent[0].stype, "ES");
  EXPECT_EQ(sent[0].State, 2);
  EXPECT_EQ(sent[0].itype, 1);
  EXPECT_TRUE(dlg.Label26->text().startsWith(QString::fromUtf8("预约订单 #")));
}

TEST_F(OrderDialogs, FaultyStopTurnsRedAndSendsNothing) {
  TfrmOrderNewDlg dlg(DM());
  dlg.PrepareMarketOrder("EURUSD", ttBuy);
  dlg.show();
  dlg.chbStop->click();
  // Typed above the buy stop's upper bound: the editor clamps what it takes,
  // so the faulty level comes from a bound that moved after it was set.
  dlg.edtStop->SetValue(dlg.edtStop->MaxValue());
  // The stop stays where it was while its bound falls with the price. If the bound lies 5 pips of
  // 0.0001 below the bid, it moves from 1.0845 to 1.0695, and the stop set at 1.0845 is now too
  // high.
  ASSERT_TRUE(Quote("EURUSD", 1.0700));
  // The tick is handed over directly, so the test need not wait for the observer to register. The
  // record is blank, so the new price has to come from the product.
  dlg.TickUpdate(TTickRecord{});
  QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
  EXPECT_EQ(Page(dlg), 0);
  EXPECT_TRUE(IsMarkedFaulty(*dlg.edtStop));
  EXPECT_EQ(Received(kSimMsgNewOrder), 0);
}

TEST_F(OrderDialogs, DisablePendBillShowsTheMarketPage) {
  Host().Dealing.SetSysParam("DisablePendBill", "1");
  Host().Dealing.PushSysParams();
  // The parameter arrives as a push, so it must be in the client before the dialog is prepared.
  ASSERT_TRUE(WaitFor([&] { return DM().SYSParams().GetParamBool("DisablePendBill", false); }));
  TfrmOrderNewDlg dlg(DM());
  dlg.PreparePendingOrder("EURUSD", ttAll);
  // The dialog is never shown: preparing it must be enough to choose the page and lock the type
  // box.
  EXPECT_EQ(Page(dlg), 0);
  EXPECT_EQ(dlg.cmbType->currentIndex(), 0);
  EXPECT_FALSE(dlg.cmbType->isEnabled());
}

TEST_F(OrderDialogs, ProductGoneSendsNothing) {
  TfrmOrderNewDlg dlg(DM());
  dlg.PrepareMarketOrder("EURUSD", ttBuy);
  dlg.show();
  // The product goes after the dialog was filled, so the OK click has to look it up again and not
  // rely on what it found before.
  DM().Products().Clear();
  QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
  // Page 3 is expected at once, without a wait, as no reply is involved.
  EXPECT_EQ(Page(dlg), 3);
  EXPECT_EQ(dlg.Label27->text(), QString::fromUtf8("无效的商品品种."));
  EXPECT_EQ(Received(kSimMsgNewOrder), 0);
}

// --- Close and stop/limit -----------------------------------------------------------

TEST_F(OrderDialogs, PartialClose) {
  const std::string id = Open(false, 3);
  ASSERT_FALSE(id.empty());
  TfrmOrderSellDlg dlg(DM());
  ASSERT_TRUE(dlg.PrepareClose(id));
  dlg.show();
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Order # " + id);
  EXPECT_EQ(dlg.cmbBS->currentIndex(), 1);
  // The position has 3 lots, so at least two sizes must be on offer for the first one to be a
  // partial close.
  ASSERT_GE(dlg.cmbQty->count(), 2);
  Shoot(dlg, "order_close");
  dlg.cmbQty->setCurrentIndex(0);  // the first size: 1 lot
  QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
  EXPECT_EQ(dlg.PageControl1->currentIndex(), 2);
  Shoot(dlg, "order_close_waiting");
  ASSERT_TRUE(WaitFor([&] { return dlg.PageControl1->currentIndex() == 4; }));
  Shoot(dlg, "order_close_ok");
  const auto sent = Sent(kSimMsgCloseOrder);
  ASSERT_EQ(sent.size(), 1u);
  // A close names its position in RefBillId and carries the opposite side: the position is a buy,
  // so itype is 0, a sell.
  EXPECT_EQ(sent[0].RefBillId, id);
  EXPECT_EQ(sent[0].stype, "CT");
  EXPECT_EQ(sent[0].itype, 0);
  EXPECT_EQ(sent[0].Qty, 1);
  EXPECT_TRUE(dlg.Label26->text().contains(QString::fromUtf8("平仓 1.00")));
  // The position stays listed with 3 - 1 = 2 lots open. The list may be updated later than the
  // reply page, so the test waits for it.
  EXPECT_TRUE(WaitFor([&] {
    std::shared_ptr<TCustBillItem> b;
    return DM().CustBills().FindBill(id, b) && b->Qty - b->CloseQty == 2;
  }));
}

TEST_F(OrderDialogs, RefusedCloseShowsTheFailedPage) {
  const std::string id = Open(true, 1);
  SimFault refuse;
  refuse.ErrorCode = 30010;
  Host().Dealing.ScriptReply(kSimMsgCloseOrder, refuse);
  TfrmOrderSellDlg dlg(DM());
  ASSERT_TRUE(dlg.PrepareClose(id));
  dlg.show();
  QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return dlg.PageControl1->currentIndex() == 3; }));
  Shoot(dlg, "order_close_failed");
  QTest::mouseClick(dlg.RzButton6, Qt::LeftButton);
  EXPECT_EQ(dlg.PageControl1->currentIndex(), 0);
}

TEST_F(OrderDialogs, StopLimitChangeAndUnchangedLevels) {
  const std::string id = Open(false, 1);
  {
    // Pressing OK without a change counts as a cancel: the dialog closes as Rejected and no
    // message goes out.
    TfrmOrderSellDlg unchanged(DM());
    ASSERT_TRUE(unchanged.PrepareModify(id));
    unchanged.show();
    QTest::mouseClick(unchanged.btnOk2, Qt::LeftButton);
    EXPECT_FALSE(unchanged.isVisible());
    EXPECT_EQ(unchanged.result(), QDialog::Rejected);
    EXPECT_EQ(Received(kSimMsgModify), 0);
  }
  TfrmOrderSellDlg dlg(DM());
  ASSERT_TRUE(dlg.PrepareModify(id));
  dlg.show();
  EXPECT_EQ(dlg.PageControl1->currentIndex(), 1);
  dlg.chbStop2->click();
  const auto p = Product("EURUSD");
  // The stop of a buy lies below the bid. With a bid of 1.0850, a step of 0.0001 and StopPips 5 it
  // is 1.0845.
  EXPECT_DOUBLE_EQ(dlg.edtStop2->Value(), p->Bid - PriceStep(p->Digit) * p->StopPips);
  Shoot(dlg, "order_stoplimit");
  QTest::mouseClick(dlg.btnOk2, Qt::LeftButton);
  // No wait is needed: the click handler returns only after the server has answered. The next
  // tests depend on this as well.
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  const auto sent = Sent(kSimMsgModify);
  ASSERT_EQ(sent.size(), 1u);
  // A change names the position in BillId, unlike a close, which uses RefBillId.
  EXPECT_EQ(sent[0].BillId, id);
  EXPECT_EQ(sent[0].Stop, dlg.edtStop2->Value());
  EXPECT_EQ(sent[0].Limit, 0);
}

TEST_F(OrderDialogs, RefusedStopLimitChangeKeepsTheDialogOpen) {
  const std::string id = Open(false, 1);
  SimFault refuse;
  refuse.ErrorCode = 30013;
  Host().Dealing.ScriptReply(kSimMsgModify, refuse);
  TfrmOrderSellDlg dlg(DM());
  ASSERT_TRUE(dlg.PrepareModify(id));
  dlg.show();
  dlg.chbLimit2->click();
  QTest::mouseClick(dlg.btnOk2, Qt::LeftButton);
  ASSERT_EQ(Boxes().Infos.size(), 1u);
  EXPECT_EQ(Boxes().Infos[0], "操作被拒绝."_gbk);
  EXPECT_TRUE(dlg.isVisible());
  // The button is disabled during the wait, so a refusal has to enable it again or the user could
  // not retry.
  EXPECT_TRUE(dlg.btnOk2->isEnabled());
}

TEST_F(OrderDialogs, PositionDeletedWhileTheChangeWaits) {
  const std::string id = Open(true, 1);
  SimFault slow;
  slow.DelayMs = 400;
  Host().Dealing.ScriptReply(kSimMsgModify, slow);
  TfrmOrderSellDlg dlg(DM());
  ASSERT_TRUE(dlg.PrepareModify(id));
  dlg.show();
  dlg.chbStop2->click();
  bool refusedWhileWaiting = false;
  // Fires at 100 ms, inside the 400 ms the reply is held back, while the click below is still
  // waiting in its handler. That is also why capturing the locals by reference works.
  QTimer::singleShot(100, &dlg, [&] {
    dlg.close();
    refusedWhileWaiting = dlg.isVisible() && !dlg.btnOk2->isEnabled();
    DM().CustBills().DeleteBill(id);  // as a full list without it would
    // A tick that arrives after the position has gone must not upset the waiting dialog.
    dlg.TickUpdate(TTickRecord{});
  });
  QTest::mouseClick(dlg.btnOk2, Qt::LeftButton);
  // Also proves that the timer ran during the click, since the flag starts as false.
  EXPECT_TRUE(refusedWhileWaiting);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(OrderDialogs, UnknownPositionShowsNothing) {
  TfrmOrderSellDlg dlg(DM());
  // ExecuteClose must give up before the dialog runs, as no driver is set here to end it.
  EXPECT_FALSE(dlg.ExecuteClose("NOSUCHBILL"));
  EXPECT_EQ(DM().ClientTrading().ReplyDialog(), nullptr);
}

// --- Pending order ----------------------------------------------------------------

TEST_F(OrderDialogs, PendingOrderModifyAndCancel) {
  const auto p = Product("EURUSD");
  // An entry 0.0100 above the ask makes this a buy stop, which the dialog shows as index 3. The
  // three dialogs below work on this one order in turn, so the cancel that succeeds has to come
  // last.
  const std::string id = Open(false, 1, p->Ask + 0.0100);  // a buy stop entry
  ASSERT_FALSE(id.empty());
  {
    TfrmOrderPendDlg dlg(DM());
    ASSERT_TRUE(dlg.PreparePendView(id));
    dlg.show();
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Pending Order # " + id);
    EXPECT_EQ(dlg.cmbBS2->currentIndex(), 3);
    dlg.chbLimit2->click();
    Shoot(dlg, "order_pending");
    QTest::mouseClick(dlg.btnOk2, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const auto sent = Sent(kSimMsgModify);
    ASSERT_EQ(sent.size(), 1u);
    // The limit is measured from the entry price of the order, not from the market. With an entry
    // of 1.0950, a step of 0.0001 and LimitPips 5 it is 1.0955.
    EXPECT_DOUBLE_EQ(sent[0].Limit, sent[0].OpenPrice + PriceStep(p->Digit) * p->LimitPips);
  }
  {
    SimFault refuse;
    refuse.ErrorCode = 30012;
    Host().Dealing.ScriptReply(kSimMsgCancelPending, refuse);
    TfrmOrderPendDlg dlg(DM());
    ASSERT_TRUE(dlg.PreparePendView(id));
    dlg.show();
    QTest::mouseClick(dlg.RzButton1, Qt::LeftButton);
    // One box in all, so the successful change above raised none.
    ASSERT_EQ(Boxes().Infos.size(), 1u);
    EXPECT_EQ(Boxes().Infos[0], "该订单不能被取消."_gbk);
    EXPECT_TRUE(dlg.isVisible());
    std::shared_ptr<TCustBillItem> still;
    EXPECT_TRUE(DM().PendBills().FindBill(id, still));
  }
  TfrmOrderPendDlg dlg(DM());
  ASSERT_TRUE(dlg.PreparePendView(id));
  dlg.show();
  QTest::mouseClick(dlg.RzButton1, Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Counts the refused request and this one. The scripted refusal applied to the first only.
  EXPECT_EQ(Received(kSimMsgCancelPending), 2);
  // The order leaves the list by an update that may follow the reply, so its absence is waited
  // for.
  EXPECT_TRUE(WaitFor([&] {
    std::shared_ptr<TCustBillItem> gone;
    return !DM().PendBills().FindBill(id, gone);
  }));
}

TEST_F(OrderDialogs, UnknownPendingOrderIsRefused) {
  TfrmOrderPendDlg dlg(DM());
  EXPECT_FALSE(dlg.ExecutePendView("NOSUCHBILL"));
  EXPECT_FALSE(dlg.isVisible());
}

}  // namespace
