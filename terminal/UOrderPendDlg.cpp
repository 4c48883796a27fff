/*
 * Shows one pending order on a single page and turns the user's edits into a modify or a cancel
 * request. PreparePendView binds m_Order to the bill id, then LoadPendingOrder copies the order's
 * fields into the controls. Each of the two action buttons fills a request record and passes it to
 * RunRequest, which closes the dialog only when the request succeeded. The controls are filled
 * from the snapshot in m_Order, while a request starts from CurrentOrder, fetched at the click.
 * Both buttons do nothing until m_Order is open, so a successful PreparePendView has to come
 * first.
 */
#include "terminal/UOrderPendDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "foundation/DebugLog.h"
#include "terminal/DecimalSpinEdit.h"
#include "foundation/ui/DialogRunner.h"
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

TfrmOrderPendDlg::TfrmOrderPendDlg(TAppDM& appDM, QWidget* parent)
    : TfrmOrderDlgBase(appDM, "frmOrderPendDlg", parent) {
  // The symbol belongs to the order, so the user cannot change it; SelectPendProduct selects it in
  // code.
  cmbPro->setEnabled(false);
  BuildControls();
  FinishCreate();
  // Both editors start locked. chbStop2Click and chbLimit2Click unlock them when their box is
  // ticked.
  edtStop2->setReadOnly(true);
  edtLimit2->setReadOnly(true);
  ConnectHandlers();
}

void TfrmOrderPendDlg::BuildControls() {
  tbsUpdate = MakePage("tbsUpdate", *PageControl1);
  QGridLayout* g = MakePageGrid(*tbsUpdate);
  cmbBS2 = AddFieldRow(*g, 0, tbsUpdate, "Label6", "委托类型:", MakeCombo("cmbBS2", tbsUpdate));
  // Kind and quantity are for display only. Requests take both from the order record, not from
  // these combos.
  cmbBS2->setEnabled(false);
  cmbQty2 = AddFieldRow(*g, 1, tbsUpdate, "Label3", "数量:", MakeCombo("cmbQty2", tbsUpdate));
  cmbQty2->setEnabled(false);
  edtAmount2 = AddFieldRow(*g, 2, tbsUpdate, "Label4", "金额:", MakeAmountBox("edtAmount2", tbsUpdate));
  edtCPrice2 = AddFieldRow(*g, 3, tbsUpdate, "Label5", "委托价:", MakeAmountBox("edtCPrice2", tbsUpdate));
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
  btnOk2 = MakeButton("btnOk2", "修改委托", tbsUpdate);
  StyleMainButton(*btnOk2);
  RzButton1 = MakeButton("RzButton1", "取消委托", tbsUpdate);
  RzButton3 = MakeButton("RzButton3", "取消", tbsUpdate);
  // The empty row 6 takes up the spare height, which keeps the button row at the bottom of the
  // page.
  g->setRowStretch(6, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(RzButton1);
  buttons->addStretch();
  buttons->addWidget(btnOk2);
  buttons->addWidget(RzButton3);
  g->addLayout(buttons, 7, 0, 1, 3);
}

void TfrmOrderPendDlg::ConnectHandlers() {
  // activated and clicked fire on user actions only, not on setCurrentIndex or setChecked. Code
  // that changes a control therefore has to call the matching handler itself, as LoadPendingOrder
  // does.
  connect(cmbType, &QComboBox::activated, this, [this] { cmbTypeChange(); });
  connect(cmbQty2, &QComboBox::activated, this, [this] { cmbQty2Change(); });
  connect(chbStop2, &QCheckBox::clicked, this, [this] { chbStop2Click(); });
  connect(chbLimit2, &QCheckBox::clicked, this, [this] { chbLimit2Click(); });
  connect(btnOk2, &QPushButton::clicked, this, [this] { btnOk2Click(); });
  connect(RzButton1, &QPushButton::clicked, this, [this] { RzButton1Click(); });
  connect(RzButton3, &QPushButton::clicked, this, [this] { reject(); });
}

void TfrmOrderPendDlg::InitTexts() {
  const QSignalBlocker b1(cmbType);
  const QSignalBlocker b2(cmbBS2);
  cmbType->clear();
  cmbType->addItem(GbkToQString(GetResText("PendingBill", "挂单"_gbk)));
  cmbBS2->clear();
  // The order of these four items is the index that PendKindItem has to return: 0 and 1 for the
  // sell kinds, 2 and 3 for the buy kinds. Moving an item would show the wrong kind for an order.
  cmbBS2->addItem(GbkToQString(GetResText("SellEL", "卖出止盈"_gbk)));
  cmbBS2->addItem(GbkToQString(GetResText("SellES", "卖出止损"_gbk)));
  cmbBS2->addItem(GbkToQString(GetResText("BuyEL", "买入止盈"_gbk)));
  cmbBS2->addItem(GbkToQString(GetResText("BuyES", "买入止损"_gbk)));
  cmbType->setCurrentIndex(0);
  cmbBS2->setCurrentIndex(0);
}

bool TfrmOrderPendDlg::PreparePendView(const std::string& billId) {
  setWindowTitle(GbkToQString(SafeFormat("Pending Order # %s", {billId})));
  if (!m_Order.Open(AppDM().PendBills(), billId)) {
    WriteLogFmt("TfrmOrderPendDlg.ExecutePendView %s: not Found Bill", billId);
    return false;
  }
  LoadPendingOrder();
  lblTradeType->setText(cmbType->currentText());
  return true;
}

bool TfrmOrderPendDlg::ExecutePendView(const std::string& billId) {
  // The && keeps the modal loop from starting when the order was not found.
  return PreparePendView(billId) && RunDialog(*this) == QDialog::Accepted;
}

std::shared_ptr<TCustBillItem> TfrmOrderPendDlg::LiveOrder() { return m_Order.Live(AppDM().PendBills()); }

std::shared_ptr<TCustBillItem> TfrmOrderPendDlg::CurrentOrder() { return m_Order.Current(AppDM().PendBills()); }

// Each failed lookup returns early and leaves the editors and hints as they were. The two hints
// give the minimum distance from the order price, which differs between stop and limit.
void TfrmOrderPendDlg::SelectPendProduct(const std::string& symbol) {
  if (!SelectSymbolItem(symbol)) return;
  const auto product = ChooseSelectedProduct();
  if (!product) return;
  SetupPriceEditors({edtStop2, edtLimit2}, *product);
  edtStopHint2->setText(GbkToQString(DistanceHint("距离委托价格 "_gbk, product->StopPips, *product)));
  edtLimitHint2->setText(GbkToQString(DistanceHint("距离委托价格 "_gbk, product->LimitPips, *product)));
}

void TfrmOrderPendDlg::LoadPendingOrder() {
  const TCustBillItem& o = m_Order.Snapshot();
  // The product comes first, because ChosenProduct and the two checkbox handlers called below
  // depend on it.
  SelectPendProduct(o.Symbol);
  {
    const QSignalBlocker blocker(cmbBS2);
    cmbBS2->setCurrentIndex(PendKindItem(o));
  }
  // Quantities are held in units and shown in lots. With Qty 10, CloseQty 4 and a factor of 0.5, 6
  // units are open and the combo selects 3 lots.
  const std::int32_t open = o.Qty - o.CloseQty;
  const double factor = Customer().LotFactor();
  FillLotCombo(*cmbQty2, OpenLotList(AppDM().OwnCompany().QtyList, open, factor));
  SelectLot(*cmbQty2, open * factor);
  const auto product = ChosenProduct();
  // Without a product, the number of decimals is derived from the order's own dUnit.
  const int digits = product ? product->Digit : DecimalsForUnit(o.dUnit);
  edtCPrice2->setText(GbkToQString(FormatAmount(o.OpenPrice, digits)));
  edtAmount2->setText(QString::number(static_cast<long long>(o.Amount) - o.CloseAmount));
  edtStop2->SetValue(o.Stop);
  edtLimit2->SetValue(o.Limit);
  // A level of 0 means that none is set. setChecked does not emit clicked, so the handler is
  // called by hand to lock or unlock the editor.
  chbStop2->setChecked(o.Stop != 0);
  chbStop2Click();
  chbLimit2->setChecked(o.Limit != 0);
  chbLimit2Click();
  if (product) {
    // The ranges follow from the order in the snapshot and are set once per load. This class has
    // no tick handler that would move them later.
    const TPriceRange stop = PendingStopRange(*product, o);
    const TPriceRange limit = PendingLimitRange(*product, o);
    edtStop2->SetMinValue(stop.Min);
    edtStop2->SetMaxValue(stop.Max);
    edtLimit2->SetMinValue(limit.Min);
    edtLimit2->SetMaxValue(limit.Max);
  }
}

void TfrmOrderPendDlg::cmbTypeChange() {
  if (cmbType->currentIndex() == 0) PageControl1->setCurrentIndex(0);
  lblTradeType->setText(cmbType->currentText());
}

void TfrmOrderPendDlg::cmbQty2Change() { ShowAmount(*edtAmount2, *cmbQty2); }

void TfrmOrderPendDlg::chbStop2Click() {
  edtStop2->setReadOnly(!chbStop2->isChecked());
  const auto product = ChosenProduct();
  // The preset is filled in only when the editor holds 0. Unticking leaves the number in place, so
  // a stop of 1.25 is still there when the box is ticked again.
  if (chbStop2->isChecked() && edtStop2->Value() == 0 && product && m_Order.IsOpen())
    edtStop2->SetValue(PendingStopPreset(*product, m_Order.Snapshot()));
}

void TfrmOrderPendDlg::chbLimit2Click() {
  edtLimit2->setReadOnly(!chbLimit2->isChecked());
  const auto product = ChosenProduct();
  if (chbLimit2->isChecked() && edtLimit2->Value() == 0 && product && m_Order.IsOpen())
    edtLimit2->SetValue(PendingLimitPreset(*product, m_Order.Snapshot()));
}

// The request is passed as a member pointer so that modify and cancel share the same waiting,
// closing and error handling.
void TfrmOrderPendDlg::RunRequest(bool (TClientTrading::*request)(const TCustBillItem&, std::string&),
                                  const TCustBillItem& bill) {
  bool ok = false;
  std::string errText;
  // When this returns false the dialog is left alone: it is neither closed nor given an error
  // text, and ok is not looked at.
  if (!RunWaitingRequest({btnOk2, RzButton1, RzButton3}, [&] { ok = (ClientTrading().*request)(bill, errText); }))
    return;
  if (ok) done(QDialog::Accepted);
  else ShowInfo(this, errText);
}

void TfrmOrderPendDlg::btnOk2Click() {
  if (Waiting() || !m_Order.IsOpen()) return;
  // Takes over text still being typed, so that Value() below returns what the user sees.
  edtStop2->CommitText();
  edtLimit2->CommitText();
  const auto order = CurrentOrder();
  // An unticked box sends 0 whatever its editor still holds, which removes the level from the
  // order.
  const double stop = chbStop2->isChecked() ? edtStop2->Value() : 0;
  const double limit = chbLimit2->isChecked() ? edtLimit2->Value() : 0;
  // Marks from an earlier attempt are cleared before the new check, or a corrected field would
  // stay marked.
  MarkFault(*edtStop2, false);
  MarkFault(*edtLimit2, false);
  const auto product = ChosenProduct();
  if (!product) {
    ShowInfo(this, ClientTrading().ErrorText(30005, "无效的商品品种."_gbk));
    return;
  }
  const TOrderField fault = ValidatePendStopLimit(*product, *order, stop, limit);
  if (fault != TOrderField::None) {
    // Any fault other than Stop2 is shown on the limit editor, so a new kind of fault from the
    // check would need its own case here.
    TDecimalSpinEdit* field = fault == TOrderField::Stop2 ? edtStop2 : edtLimit2;
    MarkFault(*field, true);
    field->setFocus();
    return;
  }
  // The request goes on a copy: the list itself changes only by the server's push.
  TCustBillItem request;
  // Assign has to come before the two levels, as it would overwrite them with the old ones.
  request.Assign(*order);
  request.Stop = stop;
  request.Limit = limit;
  RunRequest(&TClientTrading::ModifyOrder, request);
}

// Cancels with a copy of the order as it stands. Levels edited on the page but not submitted are
// not read.
void TfrmOrderPendDlg::RzButton1Click() {
  if (Waiting() || !m_Order.IsOpen()) return;
  TCustBillItem request;
  request.Assign(*CurrentOrder());
  RunRequest(&TClientTrading::CancelPendingOrder, request);
}
