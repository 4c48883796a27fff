// The pending orders of the account, one row per bill of the pending-bill
// list in list order. The only grid that shows its selected row; a
// double-click on any column asks to view the order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "terminal/UKQColGrid.h"

class TCustBills;
class TProducts;

class TKQPendOrderGridS : public TKQColGrid {
  Q_OBJECT
 public:
  using TOnBillEvent = std::function<void(TKQColGrid& sender, const std::string& billId)>;

  explicit TKQPendOrderGridS(QWidget* parent = nullptr);

  void SetProducts(TProducts* products) { m_Products = products; }
  // Keeps the pending-bill list (not owned) and rebuilds the rows.
  void SetPendBills(TCustBills* bills);
  // Rebuilds every row; no row is reported as selected.
  void ReloadPendBills();
  // Writes one row and repaints it.
  void FillPendRow(int row);

  void DataCellDblClick(int dataRow, int dataCol) override;
  void ClearRows() override;
  void ApplyTerminalScheme() override;
  void SetTitles() override;

  TOnBillEvent OnBillPendViewEvent;

 private:
  void FillRowUnlocked(int row);

  TProducts* m_Products = nullptr;
  TCustBills* m_Bills = nullptr;
  std::vector<std::string> m_RowBillIds;
};
