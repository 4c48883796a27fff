// The closed trades of the searched period, one row per trade of the history
// list in list order, each bill id behind a rising or falling picture.
#pragma once

#include <QPixmap>

#include "terminal/UKQColGrid.h"

class TCustHistorys;
class TProducts;

class TKQHistOrderGrid : public TKQColGrid {
  Q_OBJECT
 public:
  explicit TKQHistOrderGrid(QWidget* parent = nullptr);

  void SetProducts(TProducts* products) { m_Products = products; }
  // Keeps the closed-trade list (not owned) and rebuilds the rows.
  void SetHistorys(TCustHistorys* historys);
  // Rebuilds every row and repaints the grid.
  void ReloadHistory();
  // Writes one row with its picture.
  void FillHistRow(int row);

  void ApplyTerminalScheme() override;
  void SetTitles() override;

 private:
  void FillRowUnlocked(int row);

  TProducts* m_Products = nullptr;
  TCustHistorys* m_Historys = nullptr;
  QPixmap m_ArrowUp, m_ArrowDown;
};
