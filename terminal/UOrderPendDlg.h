// The dialog of one pending order (an entry stop or entry limit not yet
// filled): it changes the order's stop-loss and take-profit or cancels the
// order; both requests are answered at once. The pending order may leave its
// list while the dialog is open: the dialog keeps a copy of it as found at
// opening and looks it up again by its bill id for the live fields.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "terminal/OrderTicket.h"
#include "terminal/UOrderDlgBase.h"
#include "records/UCustBillItem.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TDecimalSpinEdit;
class TProductItem;

class TfrmOrderPendDlg : public TfrmOrderDlgBase {
 public:
  explicit TfrmOrderPendDlg(TAppDM& appDM, QWidget* parent = nullptr);

  // Fills the dialog for the pending order; false (logged "not Found Bill",
  // nothing shown) when it is not in the pending-order list.
  bool PreparePendView(const std::string& billId);
  // PreparePendView, then modally; true when it closed with OK.
  bool ExecutePendView(const std::string& billId);

  std::shared_ptr<TCustBillItem> LiveOrder();

  // --- Controls of the page, in the order they are made --------------------------
  QWidget* tbsUpdate;
  QComboBox* cmbBS2;
  QComboBox* cmbQty2;
  QLineEdit* edtAmount2;
  QLineEdit* edtCPrice2;
  QCheckBox* chbStop2;
  TDecimalSpinEdit* edtStop2;
  QLabel* edtStopHint2;
  QCheckBox* chbLimit2;
  TDecimalSpinEdit* edtLimit2;
  QLabel* edtLimitHint2;
  QPushButton* btnOk2;
  QPushButton* RzButton1;
  QPushButton* RzButton3;

  // --- Handlers ------------------------------------------------------------------
  void cmbTypeChange();
  void cmbQty2Change();
  void chbStop2Click();
  void chbLimit2Click();
  void btnOk2Click();
  void RzButton1Click();

  void SelectPendProduct(const std::string& symbol);
  void LoadPendingOrder();

 protected:
  void InitTexts() override;

 private:
  void BuildControls();
  void ConnectHandlers();
  std::shared_ptr<TCustBillItem> CurrentOrder();
  // Sends the request with the buttons off and closing refused; closes with
  // OK when it succeeded, else shows its text.
  void RunRequest(bool (TClientTrading::*request)(const TCustBillItem&, std::string&), const TCustBillItem& bill);

  TBillRef m_Order;
};
