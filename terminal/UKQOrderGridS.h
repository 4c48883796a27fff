// The open positions of the account, one row per bill of the open-bill list
// in list order, with live current price, margin and profit.
//
// A double-click asks to close the position, or (on the stop or the limit
// column) to change that level; the current row is reported as the selected
// bill. The grid rebuilds all its rows when the main window reports a change
// of the list, and rewrites price, margin and profit of a symbol's rows on
// each of its ticks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/UTypes.h"
#include "foundation/TickRecord.h"
#include "terminal/UKQColGrid.h"

class TCustBills;
class TProducts;

class TKQOrderGridS : public TKQColGrid {
  Q_OBJECT
 public:
  using TOnBillEvent = std::function<void(TKQColGrid& sender, const std::string& billId)>;
  using TOnBillStopLimit = std::function<void(TKQColGrid& sender, const std::string& billId, TTradePendType atptype)>;
  using TOnBillSelectedEvent =
      std::function<void(TKQColGrid& sender, const std::string& billId, const std::string& sType)>;

  // Columns that change on ticks, and the level columns.
  static constexpr int kColClosePrice = 5;
  static constexpr int kColStop = 6;
  static constexpr int kColLimit = 7;
  static constexpr int kColMargin = 8;
  static constexpr int kColProfit = 9;

  explicit TKQOrderGridS(QWidget* parent = nullptr);

  // The product list (not owned).
  void SetProducts(TProducts* products) { m_Products = products; }
  // Keeps the open-bill list (not owned) and rebuilds the rows.
  void SetBills(TCustBills* bills);
  // Rebuilds every row; then reports the first position as selected.
  void ReloadBills();
  // Writes the 13 cells of one row and repaints it.
  void FillBillRow(int row);
  // Rewrites current price, margin and profit of the rows of the tick's symbol.
  void BillsTick(const TTickRecord& tick);

  void DataCellDblClick(int dataRow, int dataCol) override;
  void SelectDataRow(int dataRow) override;
  void ClearRows() override;
  void ApplyTerminalScheme() override;
  void SetTitles() override;
  void CellLook(int dataRow, int dataCol, TCellLook& look) const override;

  TOnBillEvent OnBillCloseTradeEvent;
  TOnBillStopLimit OnBillStopLimit;
  TOnBillSelectedEvent OnBillSelected;

 private:
  // What a row remembers of its bill: its keys and the profit it shows.
  struct TBillRow {
    std::string BillId;
    std::string stype;
    double MTMpl = 0;
  };
  void FillRowUnlocked(int row);

  TProducts* m_Products = nullptr;
  TCustBills* m_Bills = nullptr;
  std::vector<TBillRow> m_RowBills;
  bool m_SideTextsRead = false;
  std::string m_SellText, m_BuyText;
};
