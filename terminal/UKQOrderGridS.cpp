/*
 * Mirrors the open-bill list into rows and keeps a small copy of each bill's id, type and profit
 * in m_RowBills, at the same index as the row. Reloads and single-row refreshes write all cells
 * through FillRowUnlocked, while BillsTick rewrites just the cells that move with the price.
 * Double-clicks, selection and the profit colour work from the copies, not from the list. The
 * products should be set before the bills, since setting them refills nothing.
 */
#include "terminal/UKQOrderGridS.h"

#include "foundation/GbkText.h"

#include <mutex>

#include "records/UCustBills.h"
#include "records/UProducts.h"
#include "foundation/NumberUtils.h"
#include "terminal/GridCells.h"

TKQOrderGridS::TKQOrderGridS(QWidget* parent) : TKQColGrid("TKQOrderGridS", parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  SetBands(true);
  LayoutColumns({80, 60, 40, 50, 55, 55, 55, 55, 50, 50, 55, 55, 130}, 2, 0);
}

void TKQOrderGridS::SetBills(TCustBills* bills) {
  m_Bills = bills;
  ReloadBills();
}

void TKQOrderGridS::ClearRows() {
  TKQColGrid::ClearRows();
  // The remembered bills go with the rows, so an index can't lead to a bill that is no longer
  // displayed.
  m_RowBills.clear();
}

void TKQOrderGridS::ReloadBills() {
  if (!m_Bills) return;
  RebuildRows(*m_Bills, [this](int row) {
    // FillRowUnlocked indexes m_RowBills, so it must have its full size before the first row is
    // written. For later rows of the same rebuild the resize changes nothing.
    m_RowBills.resize(static_cast<std::size_t>(DataRowCount()));
    FillRowUnlocked(row);
  });
  if (DataRowCount() > 0) {
    SetCurrentDataRowQuietly(0);
    // Called explicitly so that OnBillSelected hears of row 0 after each reload that leaves rows;
    // an empty list reports nothing.
    SelectDataRow(0);
  }
}

void TKQOrderGridS::FillBillRow(int row) {
  if (m_Bills) RefillRow(*m_Bills, row, [this](int row) { FillRowUnlocked(row); });
}

void TKQOrderGridS::FillRowUnlocked(int row) {
  if (row < 0 || row >= DataRowCount() || row >= m_Bills->Count()) return;
  if (!m_SideTextsRead) {
    // The side texts are looked up once per run.
    const TTextLookup global = [this](std::string_view k, std::string_view d) { return GlobalText(k, d); };
    m_SellText = SellText(global);
    m_BuyText = BuyText(global);
    m_SideTextsRead = true;
  }
  const TCustBillItem& bill = m_Bills->At(row);
  const std::shared_ptr<TProductItem> product = m_Products ? m_Products->GetBySymbol(bill.Symbol) : nullptr;
  const TOrderRowCells cells = BillRowCells(bill, product.get(), m_SellText, m_BuyText);
  for (int c = 0; c < kOrderGridColumns; ++c) WriteCell(c, row, cells[static_cast<std::size_t>(c)]);
  TBillRow& state = m_RowBills[static_cast<std::size_t>(row)];
  state.BillId = bill.BillId;
  state.stype = bill.stype;
  // A bill without a product is remembered with profit 0, whatever its MTMpl, and CellLook takes
  // its colour from this value.
  state.MTMpl = product ? bill.MTMpl : 0;
}

void TKQOrderGridS::BillsTick(const TTickRecord& tick) {
  if (!m_Bills) return;
  const std::string symbol = TickSymbol(tick);
  std::lock_guard lock(*m_Bills);
  // Only rows the grid has: the list may have changed since the last reload.
  const int rows = std::min(m_Bills->Count(), DataRowCount());
  for (int i = 0; i < rows; ++i) {
    const TCustBillItem& bill = m_Bills->At(i);
    if (!GbkSameText(bill.Symbol, symbol)) continue;
    const std::shared_ptr<TProductItem> product = m_Products ? m_Products->GetBySymbol(bill.Symbol) : nullptr;
    if (!product) continue;
    WriteCell(kColClosePrice, i, FormatPrice(bill.ClosePrice, product->Digit, true));
    WriteCell(kColMargin, i, FormatAmount(bill.usedMrg, 2));
    WriteCell(kColProfit, i, FormatAmount(bill.MTMpl, 2));
    // Stored before the repaint is requested, because CellLook colours the profit from this copy.
    m_RowBills[static_cast<std::size_t>(i)].MTMpl = bill.MTMpl;
    RepaintCells(i, kColClosePrice, i, kColClosePrice);
    // Margin and profit are neighbours (columns 8 and 9) and share one repaint; the price in
    // column 5 has its own, which leaves out the stop and limit columns between them.
    RepaintCells(i, kColMargin, i, kColProfit);
  }
}

void TKQOrderGridS::DataCellDblClick(int dataRow, int dataCol) {
  if (dataRow < 0 || dataRow >= DataRowCount() || !m_Bills) return;
  {
    // The lock covers the count check alone, so the handlers below run without it.
    std::lock_guard lock(*m_Bills);
    if (dataRow >= m_Bills->Count()) return;
  }
  // A copy, since a handler may reload the grid and clear m_RowBills while the id is still in use.
  const std::string billId = m_RowBills[static_cast<std::size_t>(dataRow)].BillId;
  if (dataCol == kColStop || dataCol == kColLimit) {
    if (OnBillStopLimit) OnBillStopLimit(*this, billId, dataCol == kColStop ? tpStop : tpLimit);
    // Returns even when no handler is set, so a double-click on a level column can't turn into a
    // request to close the position.
    return;
  }
  if (OnBillCloseTradeEvent) OnBillCloseTradeEvent(*this, billId);
}

void TKQOrderGridS::SelectDataRow(int dataRow) {
  if (dataRow < 0 || dataRow >= static_cast<int>(m_RowBills.size())) return;
  const TBillRow row = m_RowBills[static_cast<std::size_t>(dataRow)];
  if (OnBillSelected) OnBillSelected(*this, row.BillId, row.stype);
}

void TKQOrderGridS::ApplyTerminalScheme() {
  TKQColGrid::ApplyTerminalScheme();
  SetSelectionColor(kSchemeSelectionColor);
}

void TKQOrderGridS::SetTitles() { ApplyDefaultTitles(); }

void TKQOrderGridS::CellLook(int dataRow, int dataCol, TCellLook& look) const {
  TKQColGrid::CellLook(dataRow, dataCol, look);
  if (dataCol != kColProfit || dataRow < 0 || dataRow >= static_cast<int>(m_RowBills.size())) return;
  if (const auto c =
          ProfitFontColor(m_RowBills[static_cast<std::size_t>(dataRow)].MTMpl, FlickerUpColor(), FlickerDownColor())) {
    look.Font = *c;
  }
}
