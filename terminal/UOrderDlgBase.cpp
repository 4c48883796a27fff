/*
 * Groundwork shared by the order dialogs: it builds the header and the page stack, tracks the
 * chosen product and handles results and waiting requests. A derived constructor adds its entry
 * pages, then the result pages if it sends orders, and calls FinishCreate last. The choice is kept
 * as a symbol, not as a pointer: ChooseSelectedProduct stores it from the combo's index, and
 * ChosenProduct looks it up again on each call. TBillRef applies the same idea to a bill, with a
 * copy to fall back on.
 */
#include "terminal/UOrderDlgBase.h"

#include <QComboBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "foundation/DebugLog.h"
#include "terminal/FormTranslation.h"
#include "records/USYSResources.h"
#include "terminal/DecimalSpinEdit.h"
#include "foundation/GbkText.h"
#include "terminal/OrderDialogParts.h"
#include "terminal/OrderTicket.h"
#include "foundation/MessageBoxService.h"
#include "records/UCustBills.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"

// The widgets hang below this dialog in Qt's parent tree, so they are deleted with it and the raw
// pointers need no cleanup. The stack stays empty here because page numbers are stack indices and
// the derived class's entry pages have to come first.
TfrmOrderDlgBase::TfrmOrderDlgBase(TAppDM& appDM, const char* formName, QWidget* parent)
    : TfrmBaseDlgEx(appDM, parent) {
  setObjectName(formName);
  setWindowTitle(Utf("订单"));
  m_Root = new QVBoxLayout(this);
  m_Root->setContentsMargins(14, 12, 14, 12);
  m_Root->setSpacing(10);
  const TOrderHeader header = BuildOrderHeader(*this, *m_Root);
  cmbPro = header.cmbPro;
  cmbType = header.cmbType;
  lblTradeType = header.lblTradeType;
  Label11 = header.Label11;
  Label20 = header.Label20;
  PageControl1 = new QStackedWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  m_Root->addWidget(PageControl1);
  StyleOrderDialog(*this);
  setMinimumWidth(460);
}

// Call it once the entry pages are in the stack: after two of them these pages get the indices 2,
// 3 and 4.
void TfrmOrderDlgBase::BuildResultPages() {
  QStackedWidget& stack = *PageControl1;
  const auto pageLayout = [](QWidget* page) {
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(8, 28, 8, 0);
    v->setSpacing(12);
    return v;
  };
  tbsWaiting = MakePage("tbsWaiting", stack);
  {
    auto* v = pageLayout(tbsWaiting);
    Label25 = new QLabel(Utf("请等待,订单正在处理..."), tbsWaiting);
    Label25->setObjectName(QStringLiteral("Label25"));
    Label25->setProperty("role", "heading");
    SetObjectTag(*Label25, kNoTranslateTag);
    Label18 = new QLabel(Utf("请等待系统回应,可能需要等一会"), tbsWaiting);
    Label18->setObjectName(QStringLiteral("Label18"));
    Label18->setProperty("role", "message");
    SetObjectTag(*Label18, kNoTranslateTag);
    RzButton4 = MakeButton("RzButton4", "取消操作", tbsWaiting);
    v->addWidget(Label25, 0, Qt::AlignHCenter);
    v->addWidget(Label18, 0, Qt::AlignHCenter);
    v->addStretch();
    v->addWidget(RzButton4, 0, Qt::AlignRight);
  }
  tbsFailed = MakePage("tbsFailed", stack);
  {
    auto* v = pageLayout(tbsFailed);
    Label27 = new QLabel(tbsFailed);
    Label27->setObjectName(QStringLiteral("Label27"));
    Label27->setProperty("role", "message");
    SetObjectTag(*Label27, kNoTranslateTag);
    MakePlain(*Label27);
    SetTextColor(*Label27, kSellPriceColor);
    Label27->setAlignment(Qt::AlignCenter);
    RzButton6 = MakeButton("RzButton6", "确定", tbsFailed);
    StyleMainButton(*RzButton6);
    v->addWidget(Label27);
    v->addStretch();
    v->addWidget(RzButton6, 0, Qt::AlignRight);
  }
  tbsOK = MakePage("tbsOK", stack);
  {
    auto* v = pageLayout(tbsOK);
    Label26 = new QLabel(tbsOK);
    Label26->setObjectName(QStringLiteral("Label26"));
    Label26->setProperty("role", "message");
    MakePlain(*Label26);
    Label26->setAlignment(Qt::AlignCenter);
    RzButton5 = MakeButton("RzButton5", "确定", tbsOK);
    StyleMainButton(*RzButton5);
    v->addWidget(Label26);
    v->addStretch();
    v->addWidget(RzButton5, 0, Qt::AlignRight);
  }
}

// Kept out of the base constructor because FormCreate reaches InitTexts, which writes to controls
// that only the derived constructor makes.
void TfrmOrderDlgBase::FinishCreate() {
  FormCreate();
  // m_Symbols runs parallel to the combo: item 3 stands for m_Symbols[3]. Reordering or refilling
  // one without the other would select the wrong product.
  m_Symbols = FillProductCombo(*cmbPro, Products());
  Label20->setText(GbkToQString(Customer().CustId));
  StartObserverTimer();
}

std::shared_ptr<TProductItem> TfrmOrderDlgBase::ChosenProduct() {
  if (m_Symbol.empty()) return nullptr;
  std::shared_ptr<TProductItem> product;
  Products().FindBySymbol(m_Symbol, product);
  return product;
}

bool TfrmOrderDlgBase::SelectSymbolItem(const std::string& symbol) {
  const int index = IndexOfSymbol(m_Symbols, symbol);
  if (index < 0 || index >= cmbPro->count()) return false;
  // Moving the item does not choose the product, and the blocker keeps the combo silent. The
  // caller follows up with ChooseSelectedProduct, as SelectProduct does through cmbProChange.
  const QSignalBlocker blocker(cmbPro);
  cmbPro->setCurrentIndex(index);
  return true;
}

std::shared_ptr<TProductItem> TfrmOrderDlgBase::ChooseSelectedProduct() {
  const int index = cmbPro->currentIndex();
  if (index < 0 || index >= static_cast<int>(m_Symbols.size())) return nullptr;
  std::shared_ptr<TProductItem> product;
  if (!Products().FindBySymbol(m_Symbols[static_cast<std::size_t>(index)], product)) return nullptr;
  // Stored only after the lookup succeeded, and taken from the product itself.
  m_Symbol = product->Symbol;
  return product;
}

void TfrmOrderDlgBase::SetupPriceEditors(std::initializer_list<TDecimalSpinEdit*> editors,
                                         const TProductItem& product) {
  for (TDecimalSpinEdit* editor : editors) {
    editor->SetDecimalPlaces(product.Digit);
    // One step is a hundred dUnit: with dUnit 0.00001 the price moves by 0.001.
    editor->SetIncrement(product.dUnit * 100);
  }
}

void TfrmOrderDlgBase::ShowAmount(QLineEdit& amount, const QComboBox& qty) {
  const auto product = ChosenProduct();
  const auto lots = SelectedLot(qty);
  // Without a product or a selected lot the box shows 0; the test also guards both dereferences.
  // 0.5 lots with a DAmount of 100000 show 50000.
  amount.setText(QString::number(product && lots ? ShownAmount(*lots, product->DAmount) : 0));
}

bool TfrmOrderDlgBase::TakeResult(const TTradeResult& result) {
  if (m_Pages.Result(result.Status == kTradeStatusDone)) return true;
  // Not this dialog's order (it does not wait): a close-all, a triggered
  // order, or a result after the dialog stopped waiting.
  WriteLogFmt("%s: result %s (status %d) dropped, no order waits", QStringToGbk(objectName()),
              TradeResultBillId(result), static_cast<int>(result.Status));
  return false;
}

void TfrmOrderDlgBase::AskLeaveWaiting() {
  // Yes only closes the window. No request to recall the order goes out from here, as the question
  // tells the user.
  if (AskYesNo(this, "无法取消您的操作,系统已经接受你的请求,\n关闭这个窗口,并不会影响订单的执行"_gbk))
    done(QDialog::Rejected);
}

bool TfrmOrderDlgBase::RunWaitingRequest(std::initializer_list<QWidget*> controls,
                                         const std::function<void()>& request) {
  for (QWidget* c : controls) c->setEnabled(false);
  SetWaiting(true);
  // The dialog can be deleted while the request waits; the guarded pointer then turns null.
  QPointer<TfrmOrderDlgBase> self(this);
  request();
  // No member may be touched after this return, and a caller that gets false must stop using the
  // dialog too.
  if (!self) return false;
  SetWaiting(false);
  // Each control passed ends up enabled whatever its state before, so pass only those that were
  // enabled.
  for (QWidget* c : controls) c->setEnabled(true);
  return true;
}

// --- TBillRef ------------------------------------------------------------------------

bool TBillRef::Open(TCustBills& list, const std::string& billId) {
  // When the bill is not found, nothing is stored and an earlier reference stays as it was.
  std::shared_ptr<TCustBillItem> bill;
  if (!list.FindBill(billId, bill) || !bill) return false;
  m_BillId = bill->BillId;
  // A copy: the list's record may change or go while the dialog is open.
  m_Snapshot = std::make_shared<TCustBillItem>();
  m_Snapshot->Assign(*bill);
  return true;
}

std::shared_ptr<TCustBillItem> TBillRef::Live(TCustBills& list) const {
  if (m_BillId.empty()) return nullptr;
  std::shared_ptr<TCustBillItem> bill;
  list.FindBill(m_BillId, bill);
  return bill;
}

// Null only before a successful Open; after that the copy stands in for a bill that has left the
// list.
std::shared_ptr<TCustBillItem> TBillRef::Current(TCustBills& list) const {
  auto live = Live(list);
  return live ? live : m_Snapshot;
}
