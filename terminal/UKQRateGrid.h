// The quote board: one row per product of one group, with the product's
// name, its latest bid and ask, an arrow of the last tick's direction and a
// chart button. A new price flashes in the colour of its direction for about
// a second.
//
// The main window makes two boards: group 0 holds the tradable symbols (Seq 0
// to 999), group 1 the reference symbols (Seq 1000 to 1999). On the traded
// board a double-click on a price asks for a trade on that side, and the
// chart button asks for the symbol's chart.
#pragma once

#include <QPixmap>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/UTypes.h"
#include "foundation/TickRecord.h"
#include "terminal/QuoteFlash.h"
#include "terminal/UKQColGrid.h"

class TProducts;

class TKQRateGrid : public TKQColGrid {
  Q_OBJECT
 public:
  using TOnSymbolTradeEvent = std::function<void(TKQRateGrid& sender, const std::string& symbol, TTradeType)>;
  using TOnSymbolEvent = std::function<void(TKQRateGrid& sender, const std::string& symbol)>;

  // Columns.
  static constexpr int kColArrow = 0;
  static constexpr int kColName = 1;
  static constexpr int kColBid = 2;
  static constexpr int kColAsk = 3;
  static constexpr int kColChart = 4;
  static constexpr int kColumns = 5;
  // The products of group g have a Seq from g x 1000 to g x 1000 + 999.
  static constexpr int kGroupSpan = 1000;
  // Size of the direction arrow.
  static constexpr int kArrowSize = 10;
  // Row heights and font of the board's look.
  static constexpr int kBoardRowHeight = 30;
  static constexpr int kBoardHeaderHeight = 18;
  static constexpr int kBoardFontSize = 12;

  // One row: the product's key, name and decimals, whether it can be traded
  // and the flash of its last tick.
  struct TRowDatas {
    std::string Symbol;
    std::string Name;
    TQuoteFlash Flash;
    std::uint8_t Tradable = 0;  // low byte of the product's State; 0: greyed, not tradable
    std::uint8_t Digits = 0;
  };

  explicit TKQRateGrid(QWidget* parent = nullptr);
  ~TKQRateGrid() override;

  int Group() const { return m_Group; }
  void SetGroup(int group) { m_Group = group; }

  // Keeps the product list (not owned) and loads the rows.
  void SetProducts(TProducts* products);
  // Rebuilds the rows from the product list: every product of the group in
  // list order; then flashing is on, the timer runs and row 0 is selected.
  void LoadProducts();
  // Writes a tick into its row: direction, flash, bid and ask.
  void UpdateTick(const TTickRecord& tick);
  // The first row of the symbol (letter case ignored), -1 when none.
  int FindSymbolRow(std::string_view symbol) const;
  // One pass of the flash timer.
  void FlashTimer();
  QTimer& FlashTimerObject() { return m_FlashTimer; }

  const std::vector<TRowDatas>& Rows() const { return m_Rows; }
  const std::string& SelectedSymbol() const { return m_SelectedSymbol; }

  int RowDirection(int dataRow) const override;
  void DataCellDblClick(int dataRow, int dataCol) override;
  void SelectDataRow(int dataRow) override;
  void ClearRows() override;
  void ApplyTerminalScheme() override;
  void SetTitles() override;
  void CellLook(int dataRow, int dataCol, TCellLook& look) const override;
  void PaintCellOver(QPainter& painter, const QRect& rect, int dataRow, int dataCol) const override;

  // Whether a symbol has a chart: every one but the reference indices.
  static bool HasChart(std::string_view symbol);

  TOnSymbolTradeEvent OnSymbolTrade;
  TOnSymbolEvent OnSymbolSelected;
  TOnSymbolEvent OnSymbolNewChart;

 private:
  int m_Group = 0;
  TProducts* m_Products = nullptr;
  std::vector<TRowDatas> m_Rows;
  std::string m_SelectedSymbol;
  QTimer m_FlashTimer;
  QPixmap m_ChartPicture;
  TGridColor m_NameColor = kSchemeFontColor;
};
