/*
 * Mirrors the pending-bill list into rows and remembers the bill id of each row in m_RowBillIds,
 * so that a double-click can name its order. A reload and a single-row refresh share
 * FillRowUnlocked, which writes the cells and the id together. Products should be set before the
 * bills, because setting them refills nothing.
 */
#include "terminal/UKQPendOrderGridS.h"

#include <mutex>

#include "records/UCustBills.h"
#include "records/UProducts.h"
#include "terminal/GridCells.h"

TKQPendOrderGridS::TKQPendOrderGridS(QWidget* parent) : TKQColGrid("TKQPendOrderGridS", parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  SetBands(true);
  LayoutColumns({80, 60, 50, 50, 55, 55, 55, 55, 50, 50, 55, 55, 120}, 2, 2);
}

void TKQPendOrderGridS::SetPendBills(TCustBills* bills) {
  m_Bills = bills;
  ReloadPendBills();
}

void TKQPendOrderGridS::ClearRows() {
  TKQColGrid::ClearRows();
  m_RowBillIds.clear();
}

void TKQPendOrderGridS::ReloadPendBills() {
  if (!m_Bills) return;
  RebuildRows(*m_Bills, [this](int row) {
    // Sized before FillRowUnlocked stores an id by index; after the first row of a rebuild this
    // has no effect.
    m_RowBillIds.resize(static_cast<std::size_t>(DataRowCount()));
    FillRowUnlocked(row);
  });
}

void TKQPendOrderGridS::FillPendRow(int row) {
  if (m_Bills) RefillRow(*m_Bills, row, [this](int row) { FillRowUnlocked(row); });
}

void TKQPendOrderGridS::FillRowUnlocked(int row) {
  if (row < 0 || row >= DataRowCount() || row >= m_Bills->Count()) return;
  const TCustBillItem& bill = m_Bills->At(row);
  const std::shared_ptr<TProductItem> product = m_Products ? m_Products->GetBySymbol(bill.Symbol) : nullptr;
  const TTextLookup global = [this](std::string_view k, std::string_view d) { return GlobalText(k, d); };
  const TOrderRowCells cells = PendRowCells(bill, product.get(), global);
  for (int c = 0; c < kOrderGridColumns; ++c) WriteCell(c, row, cells[static_cast<std::size_t>(c)]);
  m_RowBillIds[static_cast<std::size_t>(row)] = bill.BillId;
}

void TKQPendOrderGridS::DataCellDblClick(int dataRow, int) {
  if (dataRow < 0 || dataRow >= DataRowCount() || !m_Bills) return;
  {
    // Held just for the count check and released before OnBillPendViewEvent runs.
    std::lock_guard lock(*m_Bills);
    if (dataRow >= m_Bills->Count()) return;
  }
  // A copy, so the id stays valid if the handler reloads the grid and the stored ids are cleared.
  const std::string billId = m_RowBillIds[static_cast<std::size_t>(dataRow)];
  if (OnBillPendViewEvent) OnBillPendViewEvent(*this, billId);
}

void TKQPendOrderGridS::ApplyTerminalScheme() {
  TKQColGrid::ApplyTerminalScheme();
  SetShowSelection(true);
  SetSelectionColor(kSchemeSelectionColor);
}

void TKQPendOrderGridS::SetTitles() { ApplyDefaultTitles(); }
