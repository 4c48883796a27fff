// The new-order dialog: a market order or a pending order (entry stop or
// entry limit) for one product, each with an optional stop-loss and
// take-profit. It checks the levels against the product's minimum distances,
// sends the order without waiting, shows a waiting page and then the receipt
// or the refusal that arrives as a push.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "terminal/OrderTicket.h"
#include "terminal/UOrderDlgBase.h"
#include "records/UCustBillItem.h"
#include "client/UTypes.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TDecimalSpinEdit;
class TProductItem;

class TfrmOrderNewDlg : public TfrmOrderDlgBase {
 public:
  explicit TfrmOrderNewDlg(TAppDM& appDM, QWidget* parent = nullptr);

  // Fill the dialog for a market (pending) order of the symbol and side and
  // make it the reply target; Execute… then runs it modally and returns true
  // when it closed with OK.
  void PrepareMarketOrder(const std::string& symbol, TTradeType side);
  void PreparePendingOrder(const std::string& symbol, TTradeType side);
  bool ExecuteMarketOrder(const std::string& symbol, TTradeType side);
  bool ExecutePendingOrder(const std::string& symbol, TTradeType side);

  void TradeReply(const TTradeResult& result) override;
  void TickUpdate(const TTickRecord& tick) override;

  // The order record of the last submission.
  const TCustBillItem& Order() const { return m_Order; }
  // --- Controls of the pages, in the order they are made -------------------------
  QWidget* tbsMO;
  QRadioButton* rbSell0;
  QRadioButton* rbBuy0;
  QLabel* lblSell0;
  QLabel* lblBuy0;
  QComboBox* cmbQty;
  QLineEdit* edtAmount;
  QCheckBox* chbStop;
  TDecimalSpinEdit* edtStop;
  QLabel* edtStopHint;
  QCheckBox* chbLimit;
  TDecimalSpinEdit* edtLimit;
  QLabel* edtLimitHint;
  QPushButton* btnOK;
  QPushButton* RzButton2;
  QWidget* tbsPend;
  QRadioButton* rbSell;
  QRadioButton* rbBuy;
  QLabel* lblSell;
  QLabel* lblBuy;
  QComboBox* cmbPendType;
  QComboBox* cmbQty2;
  QLineEdit* edtAmount2;
  TDecimalSpinEdit* edtStopLimit;
  QLabel* edtStopLimitHint;
  QCheckBox* chbStop2;
  TDecimalSpinEdit* edtStop2;
  QLabel* edtStopHint2;
  QCheckBox* chbLimit2;
  TDecimalSpinEdit* edtLimit2;
  QLabel* edtLimitHint2;
  QPushButton* RzButton1;
  QPushButton* RzButton3;

  // --- Handlers ------------------------------------------------------------------
  void cmbProChange();
  void cmbTypeChange();
  void rbSell0Click();
  void rbSellClick();
  void cmbPendTypeChange();
  void cmbQtyChange();
  void cmbQty2Change();
  void chbStopClick();
  void chbLimitClick();
  void chbStop2Click();
  void chbLimit2Click();
  void edtStopUpClick(TDecimalSpinEdit& editor);
  void edtStopDownClick(TDecimalSpinEdit& editor);
  void btnOKClick();
  void RzButton4Click();
  void RzButton6Click();

  // --- Internal operations -------------------------------------------------------
  void SelectProduct(const std::string& symbol);
  void UpdateLimits();
  void ShowPage(int page);
  // Builds and checks the order and sends it; see the .cpp.
  void SubmitOrder();

 protected:
  void InitTexts() override;
  virtual void ProductChanged();

 private:
  void BuildControls();
  void ConnectHandlers();
  void UpdatePrices(const TProductItem& product);
  void ApplyDisablePendBill();
  void ClearFaults();
  QWidget* FieldOf(TOrderField field);
  void ShowFailure(const std::string& text);

  TCustBillItem m_Order;
};
