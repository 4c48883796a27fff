/*
 * Fills one grid row from the closed trade of the same index in a borrowed history list. A full
 * reload and a single-row refresh both end in FillRowUnlocked, which turns the trade into cell
 * texts and picks its picture. Setting the products redraws nothing, so they should be in place
 * before the history list is handed over.
 */
#include "terminal/UKQHistOrderGrid.h"

#include <mutex>

#include "records/UCustHistorys.h"
#include "records/UProducts.h"
#include "terminal/GridCells.h"
#include "terminal/UTerminalLook.h"

TKQHistOrderGrid::TKQHistOrderGrid(QWidget* parent) : TKQColGrid("TKQHistOrderGrid", parent) {
  m_ArrowUp = AppPicture(kHistRisingPicture);
  m_ArrowDown = AppPicture(kHistFallingPicture);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  SetBands(true);
  LayoutColumns({80, 60, 40, 50, 100, 55, 55, 55, 100, 50, 83, 50, 50}, 2, 5);
}

void TKQHistOrderGrid::SetHistorys(TCustHistorys* historys) {
  m_Historys = historys;
  ReloadHistory();
}

void TKQHistOrderGrid::ReloadHistory() {
  if (!m_Historys) return;
  RebuildRows(*m_Historys, [this](int row) { FillRowUnlocked(row); });
  viewport()->update();
}

void TKQHistOrderGrid::FillHistRow(int row) {
  if (m_Historys) RefillRow(*m_Historys, row, [this](int row) { FillRowUnlocked(row); });
}

void TKQHistOrderGrid::FillRowUnlocked(int row) {
  // The row must exist in both the grid and the list. m_Historys is used here without a null test,
  // so ReloadHistory and FillHistRow make that test first.
  if (row < 0 || row >= DataRowCount() || row >= m_Historys->Count()) return;
  const TCustHistoryItem& trade = m_Historys->At(row);
  const std::shared_ptr<TProductItem> product = m_Products ? m_Products->GetBySymbol(trade.SYMBOL) : nullptr;
  const TTextLookup global = [this](std::string_view k, std::string_view d) { return GlobalText(k, d); };
  const TOrderRowCells cells = HistRowCells(trade, product.get(), global);
  for (int c = 0; c < kOrderGridColumns; ++c) WriteCell(c, row, cells[static_cast<std::size_t>(c)]);
  // A trade whose product is gone shows an empty row, without a picture.
  SetCellPicture(0, row, product ? (HistRowRising(trade) ? m_ArrowUp : m_ArrowDown) : QPixmap(), false);
}

void TKQHistOrderGrid::ApplyTerminalScheme() { TKQColGrid::ApplyTerminalScheme(); }

void TKQHistOrderGrid::SetTitles() { ApplyDefaultTitles(); }
