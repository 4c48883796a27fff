/*
 * Shows one customer record as a fixed two-column table with the labels on the left and the
 * figures on the right. SetAccount stores the shared record and ReloadAccount writes it out, while
 * RefreshAccountValues later rewrites just the figures. SetTitles fills the label column from row
 * 1 down, because row 0 of that column holds the customer id that ReloadAccount writes.
 */
#include "terminal/UKQAccountInfoGrid.h"

#include <QHeaderView>

#include "records/UCustomers.h"
#include "terminal/GridCells.h"

TKQAccountInfoGrid::TKQAccountInfoGrid(QWidget* parent) : TKQColGrid("TKQAccountInfoGrid", parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SetDataColCount(2);
  SetDataRowCount(kAccountRows);
  SetColumnAlignment(0, Qt::AlignLeft);
  SetHeaderAlignment(0, Qt::AlignLeft);
  SetColumnAlignment(1, Qt::AlignRight);
  SetHeaderAlignment(1, Qt::AlignRight);
  SetColumnWidth(0, kLabelWidth);
  SetColumnWidth(1, kValueWidth);
  SaveColumnSizes();
  // Comes after SaveColumnSizes, since the fit done on a resize starts from the saved widths. They
  // add up to 215 of the 217 pixels.
  resize(kGridWidth, height());
  QFont header = horizontalHeader()->font();
  header.setBold(true);
  SetHeaderFont(header);
}

void TKQAccountInfoGrid::SetAccount(std::shared_ptr<TCustomerItem> customer) {
  m_Customer = std::move(customer);
  ReloadAccount();
}

void TKQAccountInfoGrid::ReloadAccount() {
  SetColumnTitle(0, AccountHeaderText());
  // Without a record just the header text changes, and the cells keep what they last held.
  if (!m_Customer) return;
  WriteCell(0, 0, m_Customer->CustId);
  const TAccountCells values = AccountValueCells(*m_Customer);
  for (int r = 0; r < kAccountRows; ++r) WriteCell(1, r, values[static_cast<std::size_t>(r)]);
  RepaintCells(0, 0, kAccountRows - 1, 1);
}

void TKQAccountInfoGrid::RefreshAccountValues() {
  if (!m_Customer) return;
  const TAccountCells values = AccountValueCells(*m_Customer);
  for (int r = 0; r < kAccountRows; ++r) WriteCell(1, r, values[static_cast<std::size_t>(r)]);
  RepaintCells(0, 1, kAccountRows - 1, 1);
}

void TKQAccountInfoGrid::ApplyTerminalScheme() {
  TKQColGrid::ApplyTerminalScheme();
  // Set after the base scheme, which assigns these properties itself.
  SetShowSelection(false);
  SetFixedRowHeight(kHeaderHeight);
}

void TKQAccountInfoGrid::SetTitles() {
  const TAccountCells& labels = DefaultAccountLabels();
  for (int n = 1; n < kAccountRows; ++n) {
    SetDataCell(0, n, GridText(GridTitleKey(Section(), n), labels[static_cast<std::size_t>(n)]));
  }
}

void TKQAccountInfoGrid::CellLook(int dataRow, int dataCol, TCellLook& look) const {
  TKQColGrid::CellLook(dataRow, dataCol, look);
  if (dataCol == 0) look.Bold = true;
}
