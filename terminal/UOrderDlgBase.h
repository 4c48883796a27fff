// What the three order dialogs (new order, position, pending order) share on
// top of the dialog base: the header (product, kind, the kind repeated,
// account), the page stack, the product list with the chosen product looked
// up afresh by its symbol, the price editors' decimals and steps, the amount
// beside a quantity, the handling of results that arrive, and requests that
// wait for their reply with the dialog's controls off.
#pragma once

#include <QStackedWidget>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "terminal/OrderPages.h"
#include "terminal/UBaseDlgEx.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TCustBillItem;
class TCustBills;
class TDecimalSpinEdit;
class TProductItem;

class TfrmOrderDlgBase : public TfrmBaseDlgEx {
 public:
  // Names the form, gives it the caption "订单" and builds the header and the
  // empty page stack.
  TfrmOrderDlgBase(TAppDM& appDM, const char* formName, QWidget* parent);

  // The chosen product, looked up by its symbol now; null when none is chosen
  // or it left the product list.
  std::shared_ptr<TProductItem> ChosenProduct();
  const TOrderPages& Pages() const { return m_Pages; }

  // --- Header, in the order it is made -----------------------------------------
  QComboBox* cmbPro;
  QComboBox* cmbType;
  QLabel* lblTradeType;
  QLabel* Label11;
  QLabel* Label20;
  QStackedWidget* PageControl1;

  // --- Waiting, failed and OK pages (pages 2 to 4) of the dialogs that send
  // orders; null in a dialog that has none ---------------------------------------
  QWidget* tbsWaiting = nullptr;
  QLabel* Label25 = nullptr;
  QLabel* Label18 = nullptr;
  QPushButton* RzButton4 = nullptr;
  QWidget* tbsFailed = nullptr;
  QLabel* Label27 = nullptr;
  QPushButton* RzButton6 = nullptr;
  QWidget* tbsOK = nullptr;
  QLabel* Label26 = nullptr;
  QPushButton* RzButton5 = nullptr;

 protected:
  // Adds the waiting, failed and OK pages after the entry pages.
  void BuildResultPages();
  // After the derived controls exist: FormCreate (translation, InitTexts),
  // the product list, the account id, the observer timer.
  void FinishCreate();
  QVBoxLayout& Root() { return *m_Root; }

  // Selects the symbol's item of cmbPro; true when the symbol is listed.
  bool SelectSymbolItem(const std::string& symbol);
  // The product of the selected item becomes the chosen one; null when the
  // list lacks it.
  std::shared_ptr<TProductItem> ChooseSelectedProduct();
  // Decimals and step of price editors from the product.
  static void SetupPriceEditors(std::initializer_list<TDecimalSpinEdit*> editors, const TProductItem& product);
  // The amount beside a quantity box: lots times the product's DAmount.
  void ShowAmount(QLineEdit& amount, const QComboBox& qty);

  // A result: taken (true) only while the dialog waits, else logged and dropped.
  bool TakeResult(const TTradeResult& result);
  // The waiting page's 取消操作: asks, and on Yes closes with Cancel.
  void AskLeaveWaiting();
  // Runs a request that waits for its reply with the controls off and
  // closing refused; false when the dialog died during the wait.
  bool RunWaitingRequest(std::initializer_list<QWidget*> controls, const std::function<void()>& request);

  TOrderPages m_Pages;

 private:
  QVBoxLayout* m_Root;
  std::vector<std::string> m_Symbols;
  std::string m_Symbol;
};

// A bill the dialog shows: a copy as found at opening (for the fields that
// never change during its life) and its id, to look it up live.
class TBillRef {
 public:
  // False when the list does not hold the bill.
  bool Open(TCustBills& list, const std::string& billId);
  bool IsOpen() const { return m_Snapshot != nullptr; }
  const TCustBillItem& Snapshot() const { return *m_Snapshot; }
  // The bill as the list holds it now; null once it left the list.
  std::shared_ptr<TCustBillItem> Live(TCustBills& list) const;
  // The live bill, or the copy once it left the list.
  std::shared_ptr<TCustBillItem> Current(TCustBills& list) const;

 private:
  std::string m_BillId;
  std::shared_ptr<TCustBillItem> m_Snapshot;
};
