// The account summary: two columns, eight rows of the logged-in account's
// identity and money figures, as the account record holds them.
#pragma once

#include <memory>

#include "terminal/UKQColGrid.h"

class TCustomerItem;

class TKQAccountInfoGrid : public TKQColGrid {
  Q_OBJECT
 public:
  static constexpr int kLabelWidth = 105;
  static constexpr int kValueWidth = 110;
  static constexpr int kGridWidth = 217;
  static constexpr int kHeaderHeight = 22;

  explicit TKQAccountInfoGrid(QWidget* parent = nullptr);

  // Keeps the account record (the data module's; a push refills that same
  // record) and writes every cell.
  void SetAccount(std::shared_ptr<TCustomerItem> customer);
  // The header text and, with a record, every row.
  void ReloadAccount();
  // Column 1 of all eight rows.
  void RefreshAccountValues();

  void ApplyTerminalScheme() override;
  // The labels of rows 1 to 7.
  void SetTitles() override;
  // The label column is bold (as is the header).
  void CellLook(int dataRow, int dataCol, TCellLook& look) const override;

 private:
  std::shared_ptr<TCustomerItem> m_Customer;
};
