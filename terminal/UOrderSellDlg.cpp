/*
 * Closes an open position at the market, or changes its stop-loss and take-profit, on separate
 * pages of one dialog. Open binds m_Position to the bill, makes the dialog the reply target and
 * fills both entry pages; PrepareClose or PrepareModify then selects one of them. A close does not
 * wait for its result: SubmitClose shows the waiting page, and TradeReply later brings the receipt
 * or the refusal. A modify gets its answer inside SubmitModify, which closes the dialog on
 * success. m_Pages holds the page state that both submit methods check before sending, so entry
 * pages must be changed through ShowSellPage and not on PageControl1 directly.
 */
#include "terminal/UOrderSellDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "foundation/DebugLog.h"
#include "terminal/DecimalSpinEdit.h"
#include "foundation/ui/DialogRunner.h"
#include "terminal/FormTranslation.h"
#include "foundation/GbkText.h"
#include "terminal/OrderDialogParts.h"
#include "foundation/SafeFormat.h"
#include "foundation/MessageBoxService.h"
#include "client/UAppDM.h"
#include "records/UCompanys.h"
#include "records/UCustBills.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"
#include "records/USYSResources.h"
#include "foundation/NumberUtils.h"

TfrmOrderSellDlg::TfrmOrderSellDlg(TAppDM& appDM, QWidget* parent)
    : TfrmOrderDlgBase(appDM, "frmOrderSellDlg", parent) {
  // The position fixes the symbol, so it is selected in code by SelectSellProduct and not by the
  // user.
  cmbPro->setEnabled(false);
  BuildControls();
  FinishCreate();
  edtStop2->setReadOnly(true);
  edtLimit2->setReadOnly(true);
  ConnectHandlers();
}

void TfrmOrderSellDlg::BuildControls() {
  // Page 0: close at the market.
  tbsClose = MakePage("tbsClose", *PageControl1);
  {
    QGridLayout* g = MakePageGrid(*tbsClose);
    cmbBS = AddFieldRow(*g, 0, tbsClose, "Label1", "买卖:", MakeCombo("cmbBS", tbsClose));
    cmbBS->setEnabled(false);
    // This combo stays enabled, unlike cmbQty2 on the other page, because a close may cover only
    // part of the position.
    cmbQty = AddFieldRow(*g, 1, tbsClose, "Label2", "数量:", MakeCombo("cmbQty", tbsClose));
    edtAmount = AddFieldRow(*g, 2, tbsClose, "Label3", "金额:", MakeAmountBox("edtAmount", tbsClose));
    edtCPrice = AddFieldRow(*g, 3, tbsClose, "Label5", "当前价:", MakeAmountBox("edtCPrice", tbsClose));
    RzEdit2 = AddFieldRow(*g, 4, tbsClose, "Label6", "开仓价:", MakeAmountBox("RzEdit2", tbsClose));
    Label4 = MakeCaption("Label4", "浮动盈亏:", tbsClose);
    SetObjectTag(*Label4, kNoTranslateTag);
    g->addWidget(Label4, 5, 0);
    sEdit1 = MakeAmountBox("sEdit1", tbsClose);
    g->addWidget(sEdit1, 5, 1);
    Label7 = MakeCaption("Label7", "订单号:", tbsClose);
    SetObjectTag(*Label7, kNoTranslateTag);
    g->addWidget(Label7, 6, 0);
    sEdit2 = MakeAmountBox("sEdit2", tbsClose);
    g->addWidget(sEdit2, 6, 1);
    btnOK = MakeButton("btnOK", "提交", tbsClose);
    StyleMainButton(*btnOK);
    RzButton2 = MakeButton("RzButton2", "取消", tbsClose);
    MakeButtonRow(g, 7, btnOK, RzButton2);
  }

  // Page 1: stop and limit.
  tbsUpdate = MakePage("tbsUpdate", *PageControl1);
  {
    QGridLayout* g = MakePageGrid(*tbsUpdate);
    cmbBS2 = AddFieldRow(*g, 0, tbsUpdate, "Label8", "买卖:", MakeCombo("cmbBS2", tbsUpdate));
    cmbBS2->setEnabled(false);
    cmbQty2 = AddFieldRow(*g, 1, tbsUpdate, "Label9", "数量:", MakeCombo("cmbQty2", tbsUpdate));
    // Stop and limit apply to the position as a whole, so the quantity is only shown here.
    cmbQty2->setEnabled(false);
    edtAmount2 = AddFieldRow(*g, 2, tbsUpdate, "Label10", "金额:", MakeAmountBox("edtAmount2", tbsUpdate));
    edtCPrice2 = AddFieldRow(*g, 3, tbsUpdate, "Label12", "当前价:", MakeAmountBox("edtCPrice2", tbsUpdate));
    {
      const TLevelRow r = AddLevelRow(*g, 4, tbsUpdate, "chbStop2", "止损:", "edtStop2", "edtStopHint2");
      chbStop2 = r.Check;
      edtStop2 = r.Editor;
      edtStopHint2 = r.Hint;
    }
    {
      const TLevelRow r = AddLevelRow(*g, 5, tbsUpdate, "chbLimit2", "止盈:", "edtLimit2", "edtLimitHint2");
      chbLimit2 = r.Check;
      edtLimit2 = r.Editor;
      edtLimitHint2 = r.Hint;
    }
    btnOk2 = MakeButton("btnOk2", "提交", tbsUpdate);
    StyleMainButton(*btnOk2);
    RzButton3 = MakeButton("RzButton3", "取消", tbsUpdate);
    MakeButtonRow(g, 6, btnOk2, RzButton3);
  }

  // The result pages have to be added after the two entry pages: pages are addressed by index, and
  // 0 and 1 must remain market close and stop/limit.
  BuildResultPages();
}

void TfrmOrderSellDlg::ConnectHandlers() {
  // activated and clicked fire for user actions only. LoadPosition and the Prepare methods set
  // controls in code and therefore update the page, caption and editors themselves.
  connect(cmbType, &QComboBox::activated, this, [this] { cmbTypeChange(); });
  for (QComboBox* box : {cmbQty, cmbBS, cmbBS2}) connect(box, &QComboBox::activated, this, [this] { cmbQtyChange(); });
  connect(cmbQty2, &QComboBox::activated, this, [this] { cmbQty2Change(); });
  connect(chbStop2, &QCheckBox::clicked, this, [this] { chbStop2Click(); });
  connect(chbLimit2, &QCheckBox::clicked, this, [this] { chbLimit2Click(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnOk2, &QPushButton::clicked, this, [this] { btnOk2Click(); });
  connect(RzButton2, &QPushButton::clicked, this, [this] { reject(); });
  connect(RzButton3, &QPushButton::clicked, this, [this] { reject(); });
  connect(RzButton4, &QPushButton::clicked, this, [this] { RzButton4Click(); });
  // Leaving through this button counts as accepted, which makes ExecuteClose return true. The
  // cancel buttons above reject and make it return false.
  connect(RzButton5, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(RzButton6, &QPushButton::clicked, this, [this] { RzButton6Click(); });
}

void TfrmOrderSellDlg::InitTexts() {
  const QSignalBlocker b1(cmbType);
  const QSignalBlocker b2(cmbBS);
  const QSignalBlocker b3(cmbBS2);
  cmbType->clear();
  // The item index doubles as the page number in cmbTypeChange, so these two entries must keep the
  // order of pages 0 and 1.
  cmbType->addItem(GbkToQString(GetResText("MarketClose", "市价平仓"_gbk)));
  cmbType->addItem(GbkToQString(GetResText("StopLimit", "止损止盈"_gbk)));
  for (QComboBox* box : {cmbBS, cmbBS2}) {
    box->clear();
    // Sell is item 0 and buy item 1, the indexes LoadPosition selects from itype.
    box->addItem(GbkToQString(GetResText("Sell", "卖出"_gbk)));
    box->addItem(GbkToQString(GetResText("Buy", "买入"_gbk)));
  }
  cmbType->setCurrentIndex(0);
  cmbBS->setCurrentIndex(0);
  cmbBS2->setCurrentIndex(0);
}

// --- Opening ------------------------------------------------------------------------

bool TfrmOrderSellDlg::Open(const std::string& billId) {
  // An unknown bill returns before the reply target, title or controls are touched.
  if (!m_Position.Open(AppDM().CustBills(), billId)) return false;
  // The result of a close arrives later through TradeReply, so the dialog registers before
  // anything can be sent.
  ClientTrading().SetReplyDialog(this);
  setWindowTitle(GbkToQString(SafeFormat("Order # %s", {billId})));
  LoadPosition();
  return true;
}

bool TfrmOrderSellDlg::PrepareClose(const std::string& billId) {
  if (!Open(billId)) return false;
  // Besides turning the page, this sets the state in m_Pages that SubmitClose tests. Setting
  // cmbType alone would do neither, as setCurrentIndex does not emit activated.
  ShowSellPage(0);
  cmbType->setCurrentIndex(0);
  lblTradeType->setText(cmbType->currentText());
  return true;
}

bool TfrmOrderSellDlg::PrepareModify(const std::string& billId) {
  if (!Open(billId)) return false;
  cmbType->setCurrentIndex(1);
  lblTradeType->setText(cmbType->currentText());
  // Puts m_Pages on the stop/limit page; without it SubmitModify would return at its first check.
  ShowSellPage(1);
  return true;
}

bool TfrmOrderSellDlg::ExecuteClose(const std::string& billId) {
  return PrepareClose(billId) && RunDialog(*this) == QDialog::Accepted;
}

bool TfrmOrderSellDlg::ExecuteModify(const std::string& billId) {
  return PrepareModify(billId) && RunDialog(*this) == QDialog::Accepted;
}

// --- Position and product -----------------------------------------------------------

std::shared_ptr<TCustBillItem> TfrmOrderSellDlg::LivePosition() { return m_Position.Live(AppDM().CustBills()); }

std::shared_ptr<TCustBillItem> TfrmOrderSellDlg::CurrentPosition() { return m_Position.Current(AppDM().CustBills()); }

// Takes the decimals from the product if one is chosen, else from the dUnit of the position's
// snapshot, and falls back to 4 when no position is open.
int TfrmOrderSellDlg::Digits() {
  if (const auto product = ChosenProduct()) return product->Digit;
  return m_Position.IsOpen() ? DecimalsForUnit(m_Position.Snapshot().dUnit) : 4;
}

void TfrmOrderSellDlg::SelectSellProduct(const std::string& symbol) {
  if (!SelectSymbolItem(symbol)) return;
  const auto product = ChooseSelectedProduct();
  if (!product) return;
  SetupPriceEditors({edtStop2, edtLimit2}, *product);
  // These distances count from the current price, not from an order price as in the pending-order
  // dialog.
  edtStopHint2->setText(GbkToQString(DistanceHint("距离当前价格 "_gbk, product->StopPips, *product)));
  edtLimitHint2->setText(GbkToQString(DistanceHint("距离当前价格 "_gbk, product->LimitPips, *product)));
}

void TfrmOrderSellDlg::LoadPosition() {
  const TCustBillItem& p = m_Position.Snapshot();
  // Has to run first: Digits, the checkbox handlers and the two updates at the end all ask for the
  // chosen product.
  SelectSellProduct(p.Symbol);
  {
    const QSignalBlocker b1(cmbBS);
    const QSignalBlocker b2(cmbBS2);
    // itype 0 is a sell position and any other value is treated as a buy, here and in the methods
    // below.
    cmbBS->setCurrentIndex(p.itype == 0 ? 0 : 1);
    cmbBS2->setCurrentIndex(p.itype == 0 ? 0 : 1);
  }
  // Only the part still open can be closed. With Qty 8, CloseQty 2 and a factor of 0.5, 6 units
  // remain and both combos preselect 3 lots, the whole remainder.
  const std::int32_t open = p.Qty - p.CloseQty;
  const double factor = Customer().LotFactor();
  const TLotList lots = OpenLotList(AppDM().OwnCompany().QtyList, open, factor);
  FillLotCombo(*cmbQty, lots);
  FillLotCombo(*cmbQty2, lots);
  SelectLot(*cmbQty, open * factor);
  SelectLot(*cmbQty2, open * factor);
  const int digits = Digits();
  // The price stored in the record is a first value; UpdateClosePrice below replaces it when a
  // product is chosen.
  const QString closePrice = GbkToQString(FormatAmount(p.ClosePrice, digits));
  edtCPrice->setText(closePrice);
  edtCPrice2->setText(closePrice);
  const QString amount = QString::number(static_cast<long long>(p.Amount) - p.CloseAmount);
  edtAmount->setText(amount);
  edtAmount2->setText(amount);
  RzEdit2->setText(GbkToQString(FormatAmount(p.OpenPrice, digits)));
  sEdit1->setText(GbkToQString(FormatPrice(p.MTMpl, 2)));
  sEdit2->setText(GbkToQString(p.BillId));
  edtStop2->SetValue(p.Stop);
  edtLimit2->SetValue(p.Limit);
  // A level of 0 means none is set. The handler is called by hand because setChecked does not emit
  // clicked, and the editor's lock has to match the box.
  chbStop2->setChecked(p.Stop != 0);
  chbStop2Click();
  chbLimit2->setChecked(p.Limit != 0);
  chbLimit2Click();
  UpdateClosePrice();
  UpdateStopLimitRanges();
}

void TfrmOrderSellDlg::UpdateClosePrice() {
  const auto product = ChosenProduct();
  if (!product || !m_Position.IsOpen()) return;
  // One flag picks both the price and its colour, so the two cannot disagree about the side.
  const bool buy = m_Position.Snapshot().itype != 0;
  const QString price = GbkToQString(FormatAmount(product->CurrentPrice(buy), product->Digit));
  edtCPrice->setText(price);
  edtCPrice2->setText(price);
  for (QLineEdit* edit : {edtCPrice, edtCPrice2}) SetTextColor(*edit, buy ? kBuyPriceColor : kSellPriceColor);
}

void TfrmOrderSellDlg::UpdateStopLimitRanges() {
  const auto product = ChosenProduct();
  const auto position = CurrentPosition();
  if (!product || !position) return;
  const bool sell = position->itype == 0;
  // The range is renewed only for a level the position does not have yet. If Stop is 0, the editor
  // gets new bounds on each call; if Stop is 1.25, its bounds are left alone. The limit is handled
  // separately in the same way.
  if (position->Stop == 0) {
    const TPriceRange range = RangeOf(StopBound(*product, sell));
    edtStop2->SetMinValue(range.Min);
    edtStop2->SetMaxValue(range.Max);
  }
  if (position->Limit == 0) {
    const TPriceRange range = RangeOf(LimitBound(*product, sell));
    edtLimit2->SetMinValue(range.Min);
    edtLimit2->SetMaxValue(range.Max);
  }
}

// The tick itself is not read. Prices come from the chosen product, so the dialog shows whatever
// that product holds at the time of the call.
void TfrmOrderSellDlg::TickUpdate(const TTickRecord& /*tick*/) {
  if (cmbPro->currentIndex() < 0 || !ChosenProduct()) return;
  UpdateClosePrice();
  // Once the position is no longer found in the list, the profit field keeps its last figure.
  if (const auto live = LivePosition()) sEdit1->setText(GbkToQString(FormatPrice(live->MTMpl, 2)));
  UpdateStopLimitRanges();
}

// --- Controls -------------------------------------------------------------------------

void TfrmOrderSellDlg::cmbTypeChange() {
  const int index = cmbType->currentIndex();
  // The index is -1 when nothing is selected, in which case the page stays as it is.
  if (index == 0 || index == 1) ShowSellPage(index);
  lblTradeType->setText(cmbType->currentText());
}

void TfrmOrderSellDlg::cmbQtyChange() { ShowAmount(*edtAmount, *cmbQty); }

void TfrmOrderSellDlg::cmbQty2Change() { ShowAmount(*edtAmount2, *cmbQty2); }

void TfrmOrderSellDlg::chbStop2Click() {
  edtStop2->setReadOnly(!chbStop2->isChecked());
  const auto product = ChosenProduct();
  // Presets a level only when the editor holds 0, so a value the user entered survives unticking
  // and ticking the box. The side decides on which side of the price the preset lies.
  if (chbStop2->isChecked() && edtStop2->Value() == 0 && product && m_Position.IsOpen())
    edtStop2->SetValue(PositionStopPreset(*product, m_Position.Snapshot().itype == 0));
}

void TfrmOrderSellDlg::chbLimit2Click() {
  edtLimit2->setReadOnly(!chbLimit2->isChecked());
  const auto product = ChosenProduct();
  if (chbLimit2->isChecked() && edtLimit2->Value() == 0 && product && m_Position.IsOpen())
    edtLimit2->SetValue(PositionLimitPreset(*product, m_Position.Snapshot().itype == 0));
}

void TfrmOrderSellDlg::ShowSellPage(int page) {
  // Valid pages are 0 and 1 for entry and 2 to 4 for waiting and results; other numbers are
  // ignored.
  if (page < 0 || page > 4) return;
  // Only entry pages are recorded from here. The cast relies on Market being 0 and Pending 1 in
  // TOrderPage.
  if (page <= 1) m_Pages.ShowEntry(static_cast<TOrderPage>(page));
  PageControl1->setCurrentIndex(page);
  // Waiting is on exactly while the waiting page shows, so a move to any other page ends it.
  SetWaiting(page == static_cast<int>(TOrderPage::Waiting));
}

// --- Close ----------------------------------------------------------------------------

void TfrmOrderSellDlg::btnOKClick() { SubmitClose(); }

void TfrmOrderSellDlg::SubmitClose() {
  // A close may be sent only from the market page and only for an opened position.
  if (m_Pages.Page() != TOrderPage::Market || !m_Position.IsOpen()) return;
  MarkFault(*cmbQty, false);
  const auto lots = SelectedLot(*cmbQty);
  // A missing lot and a quantity that BuildCloseOrder refuses are reported the same way, on the
  // quantity field. The || keeps *lots from being read when no lot is selected.
  if (!lots || !BuildCloseOrder(*CurrentPosition(), *lots, Customer().UnitSize, m_CloseOrder)) {
    MarkFault(*cmbQty, true);
    cmbQty->setFocus();
    return;
  }
  std::string errText;
  // True means the order went out, not that it was filled. m_CloseOrder is a member because
  // TradeReply needs it later for the receipt.
  const bool sent = ClientTrading().CloseOrder(m_CloseOrder, errText);
  m_Pages.Submitted(sent);
  if (sent) {
    ShowSellPage(static_cast<int>(TOrderPage::Waiting));
  } else {
    // Nothing was sent, so no reply will follow; the failure page shows the local error text at
    // once.
    Label27->setText(GbkToQString(errText));
    ShowSellPage(static_cast<int>(TOrderPage::Failed));
  }
}

void TfrmOrderSellDlg::TradeReply(const TTradeResult& result) {
  // A result that TakeResult does not accept changes nothing on the page.
  if (!TakeResult(result)) return;
  if (result.Status == kTradeStatusDone) {
    // The receipt is built from the snapshot, which does not depend on the position still being in
    // the list after the close.
    Label26->setText(
        GbkToQString(CloseReceipt(SYSResources(), Products(), m_Position.Snapshot(), m_CloseOrder, result)));
    ShowSellPage(static_cast<int>(TOrderPage::Done));
  } else {
    Label27->setText(GbkToQString(TradeErrorText(SYSResources(), result.ErrorCode)));
    ShowSellPage(static_cast<int>(TOrderPage::Failed));
  }
}

void TfrmOrderSellDlg::RzButton4Click() { AskLeaveWaiting(); }

void TfrmOrderSellDlg::RzButton6Click() {
  // Goes back to page 0 without asking which entry page was used, since only a close leads to the
  // result pages; SubmitModify reports its errors in a message box.
  if (m_Pages.Back()) ShowSellPage(0);
}

// --- Stop and limit -------------------------------------------------------------------

void TfrmOrderSellDlg::btnOk2Click() { SubmitModify(); }

void TfrmOrderSellDlg::SubmitModify() {
  // Requires the stop/limit page, and refuses a second request while one is under way.
  if (m_Pages.Page() != TOrderPage::Pending || Waiting()) return;
  // Takes over half-typed text before the comparison and the checks read the values.
  edtStop2->CommitText();
  edtLimit2->CommitText();
  const auto position = CurrentPosition();
  if (!position) return;
  const double stop = chbStop2->isChecked() ? edtStop2->Value() : 0;
  const double limit = chbLimit2->isChecked() ? edtLimit2->Value() : 0;
  // Unchanged levels send no request, and the dialog closes as rejected. With Stop 1.25, Limit 0
  // and the limit box unticked, for example, the pairs are equal and ExecuteModify returns false.
  if (stop == position->Stop && limit == position->Limit) {
    done(QDialog::Rejected);
    return;
  }
  MarkFault(*edtStop2, false);
  MarkFault(*edtLimit2, false);
  const auto product = ChosenProduct();
  if (!product) {
    ShowInfo(this, ClientTrading().ErrorText(30005, "无效的商品品种."_gbk));
    return;
  }
  const TOrderField fault = ValidateStopLimit(*product, *position, stop, limit);
  if (fault != TOrderField::None) {
    // Any fault other than Stop2 ends up on the limit editor.
    TDecimalSpinEdit* field = fault == TOrderField::Stop2 ? edtStop2 : edtLimit2;
    MarkFault(*field, true);
    field->setFocus();
    return;
  }
  TCustBillItem request;
  // The copy comes first, then the two levels; the other way round it would overwrite them.
  request.Assign(*position);
  request.Stop = stop;
  request.Limit = limit;
  // The request waits for its reply while the event loop runs: nothing may
  // close the dialog or send a second request meanwhile.
  bool ok = false;
  std::string errText;
  // The buttons of both entry pages are listed, and cmbType too, so that the user cannot switch
  // pages during the wait. A false return leaves the dialog as it is.
  if (!RunWaitingRequest({btnOK, RzButton2, btnOk2, RzButton3, cmbType},
                         [&] { ok = ClientTrading().ModifyOrder(request, errText); }))
    return;
  if (ok) done(QDialog::Accepted);
  else ShowInfo(this, errText);
}
