/*
 * Dialog for a new order, at market on page 0 or pending on page 1, followed by a waiting, failed
 * or OK page. PrepareMarketOrder and PreparePendingOrder set product, kind and side before the
 * dialog runs; ticks then refresh prices, hints and ranges. SubmitOrder gathers the visible entry
 * page into m_Order, checks and sends it, and TradeReply turns the answer into a result page.
 * m_Pages holds the stage of the order and decides whether a submit or a result is accepted, so it
 * has to be told of each change before the matching page is shown.
 */
#include "terminal/UOrderNewDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "foundation/DebugLog.h"
#include "terminal/DecimalSpinEdit.h"
#include "foundation/ui/DialogRunner.h"
#include "terminal/FormTranslation.h"
#include "foundation/GbkText.h"
#include "terminal/OrderDialogParts.h"
#include "client/UAppDM.h"
#include "records/UCompanys.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"
#include "records/USYSParams.h"
#include "records/USYSResources.h"
#include "foundation/NumberUtils.h"

// BuildControls comes first because FinishCreate runs InitTexts, which writes to the combo and the
// side buttons.
TfrmOrderNewDlg::TfrmOrderNewDlg(TAppDM& appDM, QWidget* parent) : TfrmOrderDlgBase(appDM, "frmOrderNewDlg", parent) {
  BuildControls();
  FinishCreate();
  // These four editors are unlocked by their check boxes. edtStopLimit is not among them, since a
  // pending order needs its entry price in any case.
  edtStop->setReadOnly(true);
  edtStop2->setReadOnly(true);
  edtLimit->setReadOnly(true);
  edtLimit2->setReadOnly(true);
  const double factor = Customer().LotFactor();
  const TLotList lots = OrderLotList(AppDM().OwnCompany().QtyList, factor);
  FillLotCombo(*cmbQty, lots);
  FillLotCombo(*cmbQty2, lots);
  // The default quantity takes the same factor as the list, so both are on one scale: DefaultQty 1
  // with a factor of 0.1 looks for 0.1 lots.
  SelectLot(*cmbQty, Customer().DefaultQty * factor);
  SelectLot(*cmbQty2, Customer().DefaultQty * factor);
  // Set once here, as SubmitOrder hands this same m_Order to BuildOrder on each attempt.
  m_Order.Leverage = Customer().Leverage;
  m_Order.CustId = Customer().CustId;
  ConnectHandlers();
}

// The order of the pages is fixed: cmbTypeChange passes the index of cmbType straight to ShowPage,
// so market must be page 0 and pending page 1.
void TfrmOrderNewDlg::BuildControls() {
  // Page 0: market order.
  tbsMO = MakePage("tbsMO", *PageControl1);
  {
    QGridLayout* g = MakePageGrid(*tbsMO);
    const TSideTiles tiles = MakeSideTiles(*tbsMO, *g, 0, "rbSell0", "rbBuy0", "lblSell0", "lblBuy0");
    rbSell0 = tiles.Sell;
    rbBuy0 = tiles.Buy;
    lblSell0 = tiles.SellPrice;
    lblBuy0 = tiles.BuyPrice;
    cmbQty = AddFieldRow(*g, 1, tbsMO, "Label3", "数量:", MakeCombo("cmbQty", tbsMO));
    edtAmount = AddFieldRow(*g, 2, tbsMO, "Label4", "金额:", MakeAmountBox("edtAmount", tbsMO));
    {
      const TLevelRow r = AddLevelRow(*g, 3, tbsMO, "chbStop", "止损", "edtStop", "edtStopHint");
      chbStop = r.Check;
      edtStop = r.Editor;
      edtStopHint = r.Hint;
    }
    {
      const TLevelRow r = AddLevelRow(*g, 4, tbsMO, "chbLimit", "止盈", "edtLimit", "edtLimitHint");
      chbLimit = r.Check;
      edtLimit = r.Editor;
      edtLimitHint = r.Hint;
    }
    btnOK = MakeButton("btnOK", "提交", tbsMO);
    StyleMainButton(*btnOK);
    RzButton2 = MakeButton("RzButton2", "取消", tbsMO);
    MakeButtonRow(g, 5, btnOK, RzButton2);
  }

  // Page 1: pending order.
  tbsPend = MakePage("tbsPend", *PageControl1);
  {
    QGridLayout* g = MakePageGrid(*tbsPend);
    const TSideTiles tiles = MakeSideTiles(*tbsPend, *g, 0, "rbSell", "rbBuy", "lblSell", "lblBuy");
    rbSell = tiles.Sell;
    rbBuy = tiles.Buy;
    lblSell = tiles.SellPrice;
    lblBuy = tiles.BuyPrice;
    cmbPendType = AddFieldRow(*g, 1, tbsPend, "Label5", "委托类型:", MakeCombo("cmbPendType", tbsPend));
    // The item order carries meaning: UpdateLimits and cmbPendTypeChange test for index 1 as the
    // stop kind, and the side preset sets the item by its index. Nothing is selected until a side
    // has been chosen.
    cmbPendType->addItems({Utf("止盈"), Utf("止损")});
    cmbPendType->setCurrentIndex(-1);
    cmbQty2 = AddFieldRow(*g, 2, tbsPend, "Label6", "数量:", MakeCombo("cmbQty2", tbsPend));
    edtAmount2 = AddFieldRow(*g, 3, tbsPend, "Label7", "金额:", MakeAmountBox("edtAmount2", tbsPend));
    edtStopLimit = AddFieldRow(*g, 4, tbsPend, "Label8", "委托价:", MakePriceEditor("edtStopLimit", tbsPend));
    edtStopLimitHint = MakeHint("edtStopLimitHint", tbsPend);
    g->addWidget(edtStopLimitHint, 4, 2);
    {
      const TLevelRow r = AddLevelRow(*g, 5, tbsPend, "chbStop2", "止损", "edtStop2", "edtStopHint2");
      chbStop2 = r.Check;
      edtStop2 = r.Editor;
      edtStopHint2 = r.Hint;
    }
    {
      const TLevelRow r = AddLevelRow(*g, 6, tbsPend, "chbLimit2", "止盈", "edtLimit2", "edtLimitHint2");
      chbLimit2 = r.Check;
      edtLimit2 = r.Editor;
      edtLimitHint2 = r.Hint;
    }
    RzButton1 = MakeButton("RzButton1", "提交", tbsPend);
    StyleMainButton(*RzButton1);
    RzButton3 = MakeButton("RzButton3", "取消", tbsPend);
    MakeButtonRow(g, 7, RzButton1, RzButton3);
  }

  // Has to follow both entry pages, so that waiting, failed and OK land on 2, 3 and 4, the numbers
  // ShowPage works with.
  BuildResultPages();
}

void TfrmOrderNewDlg::ConnectHandlers() {
  // activated and clicked report user actions, not setCurrentIndex or setChecked. Code that
  // changes a control must therefore call the handler itself, as the Prepare methods do.
  connect(cmbPro, &QComboBox::activated, this, [this] { cmbProChange(); });
  connect(cmbType, &QComboBox::activated, this, [this] { cmbTypeChange(); });
  connect(rbSell0, &QRadioButton::clicked, this, [this] { rbSell0Click(); });
  // Both sides share one handler, which reads the checked button to learn the side.
  connect(rbBuy0, &QRadioButton::clicked, this, [this] { rbSell0Click(); });
  connect(rbSell, &QRadioButton::clicked, this, [this] { rbSellClick(); });
  connect(rbBuy, &QRadioButton::clicked, this, [this] { rbSellClick(); });
  connect(cmbPendType, &QComboBox::activated, this, [this] { cmbPendTypeChange(); });
  connect(cmbQty, &QComboBox::activated, this, [this] { cmbQtyChange(); });
  connect(cmbQty2, &QComboBox::activated, this, [this] { cmbQty2Change(); });
  connect(chbStop, &QCheckBox::clicked, this, [this] { chbStopClick(); });
  connect(chbLimit, &QCheckBox::clicked, this, [this] { chbLimitClick(); });
  connect(chbStop2, &QCheckBox::clicked, this, [this] { chbStop2Click(); });
  connect(chbLimit2, &QCheckBox::clicked, this, [this] { chbLimit2Click(); });
  // The pointer is captured by value, so each handler keeps its own editor after the loop has
  // ended.
  for (TDecimalSpinEdit* editor : {edtStop, edtLimit, edtStopLimit}) {
    editor->OnUpClick = [this, editor] { edtStopUpClick(*editor); };
    editor->OnDownClick = [this, editor] { edtStopDownClick(*editor); };
  }
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(RzButton1, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(RzButton2, &QPushButton::clicked, this, [this] { reject(); });
  connect(RzButton3, &QPushButton::clicked, this, [this] { reject(); });
  connect(RzButton4, &QPushButton::clicked, this, [this] { RzButton4Click(); });
  // Leaving the OK page gives Accepted, which makes ExecuteMarketOrder and ExecutePendingOrder
  // return true.
  connect(RzButton5, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(RzButton6, &QPushButton::clicked, this, [this] { RzButton6Click(); });
}

void TfrmOrderNewDlg::InitTexts() {
  // Clearing and refilling changes the current index several times; the blocker keeps those
  // changes from being signalled.
  const QSignalBlocker blocker(cmbType);
  cmbType->clear();
  cmbType->addItem(GbkToQString(GetResText("MarketBill", "市价订单"_gbk)));
  cmbType->addItem(GbkToQString(GetResText("PendingBill", "挂单"_gbk)));
  // Qt selects the first item added to an empty combo, so the selection is taken back until a
  // Prepare method sets the kind.
  cmbType->setCurrentIndex(-1);
  const QString sellText = GbkToQString(SYSResources().GetText("", "Sell", "卖出"_gbk));
  const QString buyText = GbkToQString(SYSResources().GetText("", "Buy", "买入"_gbk));
  rbSell0->setText(sellText);
  rbSell->setText(sellText);
  rbBuy0->setText(buyText);
  rbBuy->setText(buyText);
}

// --- Opening ------------------------------------------------------------------------

void TfrmOrderNewDlg::ApplyDisablePendBill() {
  // Forces only the combo to the market item and locks it. The page and lblTradeType are left to
  // the caller, which has to set them from the index afterwards.
  if (!AppDM().SYSParams().GetParamBool("DisablePendBill", false)) return;
  cmbType->setCurrentIndex(0);
  cmbType->setEnabled(false);
}

void TfrmOrderNewDlg::PrepareMarketOrder(const std::string& symbol, TTradeType side) {
  ClientTrading().SetReplyDialog(this);
  // The product comes before the side, because UpdateLimits does nothing until one is chosen.
  SelectProduct(symbol);
  cmbType->setCurrentIndex(0);
  (side == ttSell ? rbSell0 : rbBuy0)->setChecked(true);
  // setChecked emits no clicked, so the handler is called by hand to clear old levels and set the
  // ranges for this side.
  rbSell0Click();
  ShowPage(0);
  ApplyDisablePendBill();
  lblTradeType->setText(cmbType->currentText());
}

void TfrmOrderNewDlg::PreparePendingOrder(const std::string& symbol, TTradeType side) {
  ClientTrading().SetReplyDialog(this);
  SelectProduct(symbol);
  cmbType->setCurrentIndex(1);
  (side == ttSell ? rbSell : rbBuy)->setChecked(true);
  // Picks the kind and a starting entry price for the side; it needs the product chosen above and
  // returns early without one.
  rbSellClick();
  // Must follow setCurrentIndex(1), which would otherwise undo the forced market item. The label
  // and the page below then read whatever index is left.
  ApplyDisablePendBill();
  lblTradeType->setText(cmbType->currentText());
  // With pending orders switched off the market page is what the kind shows.
  ShowPage(cmbType->currentIndex() == 1 ? 1 : 0);
}

bool TfrmOrderNewDlg::ExecuteMarketOrder(const std::string& symbol, TTradeType side) {
  PrepareMarketOrder(symbol, side);
  return RunDialog(*this) == QDialog::Accepted;
}

bool TfrmOrderNewDlg::ExecutePendingOrder(const std::string& symbol, TTradeType side) {
  PreparePendingOrder(symbol, side);
  return RunDialog(*this) == QDialog::Accepted;
}

// --- Product and prices -----------------------------------------------------------

void TfrmOrderNewDlg::SelectProduct(const std::string& symbol) {
  // A symbol that is not listed leaves product, prices and ranges as they were.
  if (SelectSymbolItem(symbol)) cmbProChange();
}

void TfrmOrderNewDlg::cmbProChange() {
  if (ChooseSelectedProduct()) ProductChanged();
}

// A sell is made at the bid and a buy at the ask. The tiles of both pages are written, so
// switching the kind needs no refresh.
void TfrmOrderNewDlg::UpdatePrices(const TProductItem& product) {
  const QString bid = GbkToQString(FormatPrice(product.Bid, product.Digit));
  const QString ask = GbkToQString(FormatPrice(product.Ask, product.Digit));
  lblSell0->setText(bid);
  lblSell->setText(bid);
  lblBuy0->setText(ask);
  lblBuy->setText(ask);
}

void TfrmOrderNewDlg::ProductChanged() {
  const auto product = ChosenProduct();
  if (cmbPro->currentIndex() < 0 || !product) return;
  UpdatePrices(*product);
  cmbQtyChange();
  cmbQty2Change();
  // Decimals and step are set before UpdateLimits, so ranges and a first entry price go into
  // editors already set up for the new product.
  SetupPriceEditors({edtStop, edtLimit, edtStopLimit, edtStop2, edtLimit2}, *product);
  UpdateLimits();
}

// The refresh is the same whichever symbol ticked, because the figures come from the chosen
// product and not from the tick.
void TfrmOrderNewDlg::TickUpdate(const TTickRecord& /*tick*/) {
  // The product list took the tick before this observer: its prices are current.
  const auto product = ChosenProduct();
  if (cmbPro->currentIndex() < 0 || !product) return;
  UpdatePrices(*product);
  UpdateLimits();
}

// Refreshes the distance hints and the ranges that move with the market: the stop and limit of the
// market page and the entry price of a pending order. edtStop2 and edtLimit2 are measured from the
// entry price instead and get only their hints here.
void TfrmOrderNewDlg::UpdateLimits() {
  const auto product = ChosenProduct();
  if (!product) return;
  edtStopHint->setText(GbkToQString(DistanceHint("距离当前价格 "_gbk, product->StopPips, *product)));
  edtLimitHint->setText(GbkToQString(DistanceHint("距离当前价格 "_gbk, product->LimitPips, *product)));
  edtStopHint2->setText(GbkToQString(DistanceHint("距离委托价 "_gbk, product->StopPips, *product)));
  edtLimitHint2->setText(GbkToQString(DistanceHint("距离委托价 "_gbk, product->LimitPips, *product)));
  edtStopLimitHint->setText(GbkToQString(DistanceHint("距离当前价格 "_gbk, product->HangPips, *product)));
  const auto apply = [](TDecimalSpinEdit& editor, const TPriceBound& bound) {
    const TPriceRange range = RangeOf(bound);
    editor.SetMinValue(range.Min);
    editor.SetMaxValue(range.Max);
  };
  // With no kind selected the index is -1, which counts like item 0, the limit kind.
  const TPriceBound entry = EntryBound(*product, rbSell->isChecked(), cmbPendType->currentIndex() == 1);
  apply(*edtStop, StopBound(*product, rbSell0->isChecked()));
  apply(*edtLimit, LimitBound(*product, rbSell0->isChecked()));
  apply(*edtStopLimit, entry);
  // 0 means no entry price yet, so the bound's own value is the first proposal. Any other value is
  // not replaced here, which keeps a tick from resetting a price the user has entered.
  if (edtStopLimit->Value() == 0) edtStopLimit->SetValue(entry.Value);
}

// --- Page controls ------------------------------------------------------------------

void TfrmOrderNewDlg::cmbTypeChange() {
  const int index = cmbType->currentIndex();
  // Index -1 keeps the present page.
  if (index == 0 || index == 1) ShowPage(index);
  lblTradeType->setText(cmbType->currentText());
}

// Stop and limit swap sides of the price when the side changes, so the old levels are dropped. The
// range goes to 0 first: with an old minimum of 1.1000 still in force, SetValue(0) would be
// clamped to it. UpdateLimits then sets the ranges of the new side.
void TfrmOrderNewDlg::rbSell0Click() {
  for (TDecimalSpinEdit* editor : {edtStop, edtLimit}) {
    editor->SetMinValue(0);
    editor->SetMaxValue(0);
    editor->SetValue(0);
  }
  UpdateLimits();
}

void TfrmOrderNewDlg::rbSellClick() {
  const auto product = ChosenProduct();
  if (!product) return;
  const TSidePreset preset = EntryPresetForSide(*product, rbSell->isChecked(), edtStopLimit->Value());
  {
    // The item is changed by code, and its effects follow below in a fixed order, so the combo
    // stays silent.
    const QSignalBlocker blocker(cmbPendType);
    cmbPendType->setCurrentIndex(preset.KindItem);
  }
  // The range of the kind now shown first, so the preset is not clamped by
  // the range of the other side.
  UpdateLimits();
  // An empty Entry leaves the present price in the editor.
  if (preset.Entry) edtStopLimit->SetValue(*preset.Entry);
}

void TfrmOrderNewDlg::cmbPendTypeChange() {
  const auto product = ChosenProduct();
  if (!product || cmbPendType->currentIndex() < 0) return;
  // The new kind's range goes in before its preset, for the same reason as in rbSellClick.
  UpdateLimits();
  const auto entry =
      EntryPresetForKind(*product, rbSell->isChecked(), cmbPendType->currentIndex() == 1, edtStopLimit->Value());
  if (entry) edtStopLimit->SetValue(*entry);
}

void TfrmOrderNewDlg::cmbQtyChange() { ShowAmount(*edtAmount, *cmbQty); }

void TfrmOrderNewDlg::cmbQty2Change() { ShowAmount(*edtAmount2, *cmbQty2); }

void TfrmOrderNewDlg::chbStopClick() {
  // Unticking only locks the editor. The value stays in it, and SubmitOrder passes the tick
  // separately as StopOn.
  edtStop->setReadOnly(!chbStop->isChecked());
  // A box ticked while its level is still 0 gets a first price by one down step within the
  // editor's range; a level already there is kept.
  if (chbStop->isChecked() && edtStop->Value() == 0) edtStopDownClick(*edtStop);
}

void TfrmOrderNewDlg::chbLimitClick() {
  edtLimit->setReadOnly(!chbLimit->isChecked());
  if (chbLimit->isChecked() && edtLimit->Value() == 0) edtStopDownClick(*edtLimit);
}

// On the pending page the tick only locks or unlocks the editor; no first price is filled in.
void TfrmOrderNewDlg::chbStop2Click() { edtStop2->setReadOnly(!chbStop2->isChecked()); }

void TfrmOrderNewDlg::chbLimit2Click() { edtLimit2->setReadOnly(!chbLimit2->isChecked()); }

void TfrmOrderNewDlg::edtStopUpClick(TDecimalSpinEdit& editor) {
  // The range is the one UpdateLimits last set. When SpinStep gives no next value, the editor
  // keeps its present one.
  const auto next = SpinStep(editor.Value(), editor.Increment(), {editor.MinValue(), editor.MaxValue()}, true);
  if (next) editor.SetValue(*next);
}

void TfrmOrderNewDlg::edtStopDownClick(TDecimalSpinEdit& editor) {
  const auto next = SpinStep(editor.Value(), editor.Increment(), {editor.MinValue(), editor.MaxValue()}, false);
  if (next) editor.SetValue(*next);
}

void TfrmOrderNewDlg::ShowPage(int page) {
  // Valid pages are the two entry pages, 0 and 1, and waiting, failed and OK, 2 to 4.
  if (page < 0 || page > 4) return;
  // Only entry pages are reported to m_Pages here. For the result pages the caller has already
  // done so through Submitted or TakeResult, and showing one without that would leave stage and
  // page out of step.
  if (page <= 1) m_Pages.ShowEntry(static_cast<TOrderPage>(page));
  PageControl1->setCurrentIndex(page);
  // Set on every change of page, so leaving the waiting page also lifts the waiting state.
  SetWaiting(page == static_cast<int>(TOrderPage::Waiting));
}

// --- Submission ---------------------------------------------------------------------

void TfrmOrderNewDlg::ClearFaults() {
  // The casts give the braced list a single element type; combos and editors mixed could not be
  // deduced.
  for (QWidget* field : {static_cast<QWidget*>(cmbQty), static_cast<QWidget*>(cmbQty2), static_cast<QWidget*>(edtStop),
                         static_cast<QWidget*>(edtLimit), static_cast<QWidget*>(edtStopLimit),
                         static_cast<QWidget*>(edtStop2), static_cast<QWidget*>(edtLimit2)})
    MarkFault(*field, false);
}

// Only the quantity depends on the visible page. Stops and limits have field values of their own
// for each page, and None has no control, hence null.
QWidget* TfrmOrderNewDlg::FieldOf(TOrderField field) {
  const bool pending = PageControl1->currentIndex() == 1;
  switch (field) {
    case TOrderField::Qty: return pending ? cmbQty2 : cmbQty;
    case TOrderField::Stop: return edtStop;
    case TOrderField::Limit: return edtLimit;
    case TOrderField::StopLimit: return edtStopLimit;
    case TOrderField::Stop2: return edtStop2;
    case TOrderField::Limit2: return edtLimit2;
    default: return nullptr;
  }
}

// Leaves m_Pages alone: report the failure there first, through Submitted(false) or TakeResult.
void TfrmOrderNewDlg::ShowFailure(const std::string& text) {
  Label27->setText(GbkToQString(text));
  ShowPage(static_cast<int>(TOrderPage::Failed));
}

void TfrmOrderNewDlg::btnOKClick() { SubmitOrder(); }

void TfrmOrderNewDlg::SubmitOrder() {
  // Refuses a second submit while an order waits or a result is on show.
  if (!m_Pages.OnEntryPage()) return;
  // The page on show decides the kind of order, and every field below is read from that page.
  const bool pending = PageControl1->currentIndex() == 1;
  // Text still being typed has to become the editor's value before the values are read below.
  for (TDecimalSpinEdit* editor : {edtStop, edtLimit, edtStopLimit, edtStop2, edtLimit2}) editor->CommitText();
  ClearFaults();
  // The product is looked up by its symbol now; one that left the list
  // (a products push) gives no order.
  const auto product = ChosenProduct();
  if (cmbPro->currentIndex() < 0 || !product) {
    // Moves m_Pages out of the entry stage, so that RzButton6Click can lead back from the failed
    // page.
    m_Pages.Submitted(false);
    ShowFailure(ClientTrading().ErrorText(30005, "无效的商品品种."_gbk));
    return;
  }
  TOrderInput input;
  input.Pending = pending;
  input.Sell = pending ? rbSell->isChecked() : rbSell0->isChecked();
  const auto lots = SelectedLot(pending ? *cmbQty2 : *cmbQty);
  // The 0 only fills the field: when lots is empty, the test below stops before BuildOrder sees
  // the input.
  input.Lots = lots.value_or(0);
  input.StopOn = pending ? chbStop2->isChecked() : chbStop->isChecked();
  input.Stop = pending ? edtStop2->Value() : edtStop->Value();
  input.LimitOn = pending ? chbLimit2->isChecked() : chbLimit->isChecked();
  input.Limit = pending ? edtLimit2->Value() : edtLimit->Value();
  input.Entry = edtStopLimit->Value();
  TOrderField fault = TOrderField::None;
  // The order matters: no lots skips BuildOrder, and ValidateOrder only sees an order that was
  // built. Its return value becomes the fault.
  if (!lots || !BuildOrder(*product, Customer(), input, m_Order, fault) ||
      (fault = ValidateOrder(*product, m_Order)) != TOrderField::None) {
    // A refusal that names no field is put on the quantity. An empty lot on the pending page ends
    // here with None, becomes Qty, and FieldOf marks cmbQty2.
    if (fault == TOrderField::None) fault = TOrderField::Qty;
    if (QWidget* field = FieldOf(fault)) {
      MarkFault(*field, true);
      field->setFocus();
    }
    // The entry page and its stage are unchanged, so the user can correct the marked field and
    // submit again.
    return;
  }
  std::string errText;
  const bool sent = ClientTrading().NewOrder(m_Order, errText);
  // m_Pages learns the outcome before the page changes; TakeResult accepts a reply only while an
  // order waits.
  m_Pages.Submitted(sent);
  // Sent means only that the request went out. Whether the order was done comes later through
  // TradeReply.
  if (sent) ShowPage(static_cast<int>(TOrderPage::Waiting));
  else ShowFailure(errText);
}

void TfrmOrderNewDlg::TradeReply(const TTradeResult& result) {
  // Results this dialog does not wait for end here, so the pages below change only for its own
  // order.
  if (!TakeResult(result)) return;
  if (result.Status == kTradeStatusDone) {
    // m_Order still holds what was sent, since SubmitOrder does not touch it while the order
    // waits.
    Label26->setText(GbkToQString(NewOrderReceipt(SYSResources(), Products(), m_Order, result)));
    ShowPage(static_cast<int>(TOrderPage::Done));
  } else {
    ShowFailure(TradeErrorText(SYSResources(), result.ErrorCode));
  }
}

void TfrmOrderNewDlg::RzButton4Click() { AskLeaveWaiting(); }

// After a failed pending order this shows page 1 again. The fields are not cleared on the way, so
// the order can be changed and sent once more.
void TfrmOrderNewDlg::RzButton6Click() {
  // Back to the entry page the order was made on.
  if (m_Pages.Back()) ShowPage(m_Pages.PageIndex());
}
