// The dialog of one open position: its close page closes the position wholly
// or partly at the market (a closing order answered by a push, like a new
// order); its stop/limit page sets, changes or removes the position's
// stop-loss and take-profit (a request answered at once).
//
// The position belongs to the open-bill list and may leave it while the
// dialog is open (its close executes, or a full list replaces it). The dialog
// keeps the record it found at opening for the fields that never change
// during a position's life (side, symbol, amount, lot size, open price) and
// looks the position up again by its bill id for everything live.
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

class TfrmOrderSellDlg : public TfrmOrderDlgBase {
 public:
  explicit TfrmOrderSellDlg(TAppDM& appDM, QWidget* parent = nullptr);

  // Fill the dialog for the open position and make it the reply target;
  // false (nothing shown, no reply target) when the position is not in the
  // open-bill list. Execute… runs it modally: true when it closed with OK.
  bool PrepareClose(const std::string& billId);
  bool PrepareModify(const std::string& billId);
  bool ExecuteClose(const std::string& billId);
  bool ExecuteModify(const std::string& billId);

  void TradeReply(const TTradeResult& result) override;
  void TickUpdate(const TTickRecord& tick) override;

  const TCustBillItem& CloseOrder() const { return m_CloseOrder; }
  // The position as the list holds it now; null once it left the list.
  std::shared_ptr<TCustBillItem> LivePosition();

  // --- Controls of the pages, in the order they are made -------------------------
  QWidget* tbsClose;
  QComboBox* cmbBS;
  QComboBox* cmbQty;
  QLineEdit* edtAmount;
  QLineEdit* edtCPrice;
  QLineEdit* RzEdit2;
  QLabel* Label4;
  QLineEdit* sEdit1;
  QLabel* Label7;
  QLineEdit* sEdit2;
  QPushButton* btnOK;
  QPushButton* RzButton2;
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
  QPushButton* RzButton3;

  // --- Handlers ------------------------------------------------------------------
  void cmbTypeChange();
  void cmbQtyChange();
  void cmbQty2Change();
  void chbStop2Click();
  void chbLimit2Click();
  void btnOKClick();
  void btnOk2Click();
  void RzButton4Click();
  void RzButton6Click();

  // --- Internal operations -------------------------------------------------------
  void SelectSellProduct(const std::string& symbol);
  void LoadPosition();
  void UpdateClosePrice();
  void UpdateStopLimitRanges();
  void ShowSellPage(int page);
  void SubmitClose();
  void SubmitModify();

 protected:
  void InitTexts() override;

 private:
  void BuildControls();
  void ConnectHandlers();
  bool Open(const std::string& billId);
  // The live position, or the record found at opening once it left the list.
  std::shared_ptr<TCustBillItem> CurrentPosition();
  int Digits();

  TBillRef m_Position;
  TCustBillItem m_CloseOrder;
};
