/*
 * Shows a quote board for one group of products, with a row in m_Rows behind each grid row.
 * LoadProducts builds the rows from the product list, UpdateTick writes prices into them and
 * starts their flash state, and a timer repaints rows whose flash changes. Cell colours and the
 * arrow are read from that state at paint time. Clicks and selection report the symbol through
 * handlers. Prices appear only with ticks, so a tick for a symbol that has no row is ignored.
 */
#include "terminal/UKQRateGrid.h"

#include "foundation/GbkText.h"

#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <mutex>

#include "records/UProducts.h"
#include "foundation/NumberUtils.h"
#include "foundation/ui/ColorConvert.h"
#include "terminal/UTerminalLook.h"

TKQRateGrid::TKQRateGrid(QWidget* parent) : TKQColGrid("TKQRateGrid", parent) {
  m_ChartPicture = AppPicture("chart");
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  SetDataColCount(kColumns);
  SetBands(true);
  const struct {
    Qt::Alignment Align;
    int Width, MaxWidth;
  } columns[kColumns] = {
      {Qt::AlignHCenter, 16, 16}, {Qt::AlignLeft, 90, 0},     {Qt::AlignRight, 50, 0},
      {Qt::AlignRight, 50, 0},    {Qt::AlignHCenter, 25, 25},
  };
  for (int c = 0; c < kColumns; ++c) {
    SetColumnAlignment(c, columns[c].Align);
    SetHeaderAlignment(c, columns[c].Align);
    SetColumnWidth(c, columns[c].Width, columns[c].MaxWidth);
  }
  // The width follows from the columns, so they are set first: 16 + 90 + 50 + 50 + 25 = 231, plus
  // 2 gives 233.
  resize(ColumnWidthSum() + 2, height());
  SaveColumnSizes();
  SetColumnFlicker(kColBid, true);
  SetColumnFlicker(kColAsk, true);
  m_FlashTimer.setInterval(kFlashTimerIntervalMs);
  connect(&m_FlashTimer, &QTimer::timeout, this, [this] { FlashTimer(); });
}

TKQRateGrid::~TKQRateGrid() { m_FlashTimer.stop(); }

// Decides both whether a row gets the chart picture and whether a double-click on it opens a
// chart, so the two agree.
bool TKQRateGrid::HasChart(std::string_view symbol) {
  return !GbkSameText(symbol, "USDCNY") && !GbkSameText(symbol, "USDX");
}

void TKQRateGrid::SetProducts(TProducts* products) {
  m_Products = products;
  LoadProducts();
}

void TKQRateGrid::LoadProducts() {
  if (!m_Products) return;
  {
    std::lock_guard lock(*m_Products);
    BeginRebuild();
    ClearRows();
    // Each group owns a block of sequence numbers. If kGroupSpan were 100, group 2 would take 200
    // to 299. The cast comes before the multiplication so that the product is computed in 64 bits.
    const std::int64_t low = static_cast<std::int64_t>(m_Group) * kGroupSpan;
    const std::int64_t high = low + kGroupSpan - 1;
    const int count = m_Products->Count();
    for (int i = 0; i < count; ++i) {
      const TProductItem& p = m_Products->At(i);
      if (p.Seq < low || p.Seq > high) continue;
      TRowDatas row;
      row.Symbol = p.Symbol;
      row.Name = p.sName;
      // Only the low byte is kept: a State of 257 (0x101) is stored as 1.
      row.Tradable = static_cast<std::uint8_t>(p.State & 0xFF);
      row.Digits = static_cast<std::uint8_t>(p.Digit & 0xFF);
      // The record is added before the grid row is made, so the new row has its data as soon as it
      // exists; its index is the new size minus one.
      m_Rows.push_back(std::move(row));
      const int r = static_cast<int>(m_Rows.size()) - 1;
      SetDataRowCount(r + 1);
      WriteCell(kColName, r, p.sName);
      if (HasChart(p.Symbol)) SetCellPicture(kColChart, r, m_ChartPicture, true);
    }
    EndRebuild();
  }
  SetFlickerActive(true);
  m_FlashTimer.start();
  // Runs after the list's lock is released, so the OnSymbolSelected handler is called without it.
  if (!m_Rows.empty()) {
    SetCurrentDataRowQuietly(0);
    SelectDataRow(0);
  }
}

// Returns the first row whose symbol matches, or -1; UpdateTick depends on the -1 to skip symbols
// of other groups.
int TKQRateGrid::FindSymbolRow(std::string_view symbol) const {
  for (std::size_t i = 0; i < m_Rows.size(); ++i) {
    if (GbkSameText(m_Rows[i].Symbol, symbol)) return static_cast<int>(i);
  }
  return -1;
}

void TKQRateGrid::UpdateTick(const TTickRecord& tick) {
  const double bid = tick.Bid, ask = tick.Ask;
  if (!std::isfinite(bid) || !std::isfinite(ask)) return;  // a price that is no number is dropped
  const int r = FindSymbolRow(TickSymbol(tick));
  if (r < 0) return;
  TRowDatas& row = m_Rows[static_cast<std::size_t>(r)];
  // The flash state is changed before the repaint below, because the price colours and the arrow
  // are taken from it.
  row.Flash.Tick(tick.Direction);
  WriteCell(kColBid, r, FormatPrice(bid, row.Digits));
  WriteCell(kColAsk, r, FormatPrice(ask, row.Digits, true));
  RepaintCells(r, kColArrow, r, kColAsk);
}

void TKQRateGrid::FlashTimer() {
  int first = -1, last = -1;
  for (std::size_t i = 0; i < m_Rows.size(); ++i) {
    if (!m_Rows[i].Flash.TimerPass()) continue;
    // Rows are repainted in runs of neighbours, one change per run.
    const int r = static_cast<int>(i);
    // If rows 2, 3 and 7 change, row 7 doesn't follow row 3, so rows 2 to 3 are repainted and a
    // new run starts at 7.
    if (first >= 0 && r != last + 1) {
      RepaintCells(first, kColBid, last, kColAsk);
      first = -1;
    }
    if (first < 0) first = r;
    last = r;
  }
  // Closes the last run, which has no later row to end it; in the example this repaints row 7.
  if (first >= 0) RepaintCells(first, kColBid, last, kColAsk);
}

int TKQRateGrid::RowDirection(int dataRow) const {
  if (dataRow < 0 || dataRow >= static_cast<int>(m_Rows.size())) return 0;
  const TRowDatas& row = m_Rows[static_cast<std::size_t>(dataRow)];
  return row.Tradable == 1 ? row.Flash.Direction : kRowNotTradable;
}

void TKQRateGrid::DataCellDblClick(int dataRow, int dataCol) {
  if (dataRow < 0 || dataRow >= DataRowCount() || dataRow >= static_cast<int>(m_Rows.size())) return;
  // Copies: a handler may reload the board.
  const std::string symbol = m_Rows[static_cast<std::size_t>(dataRow)].Symbol;
  const std::uint8_t tradable = m_Rows[static_cast<std::size_t>(dataRow)].Tradable;
  // With a chart handler set, a double-click in this column never trades, even for a symbol
  // without a chart. With none set, it goes on to the trade request below with ttAll.
  if (dataCol == kColChart && OnSymbolNewChart) {
    if (HasChart(symbol)) OnSymbolNewChart(*this, symbol);
    return;
  }
  if (tradable == 0 || !OnSymbolTrade) return;
  // The client sells at the bid and buys at the ask, so the clicked price decides the side; other
  // columns leave it open as ttAll.
  const TTradeType side = dataCol == kColBid ? ttSell : dataCol == kColAsk ? ttBuy : ttAll;
  OnSymbolTrade(*this, symbol, side);
}

void TKQRateGrid::SelectDataRow(int dataRow) {
  if (dataRow < 0 || dataRow >= static_cast<int>(m_Rows.size())) return;
  m_SelectedSymbol = m_Rows[static_cast<std::size_t>(dataRow)].Symbol;
  if (OnSymbolSelected) OnSymbolSelected(*this, m_SelectedSymbol);
}

void TKQRateGrid::ClearRows() {
  TKQColGrid::ClearRows();
  // m_Rows is emptied along with the grid rows because both use the same index.
  m_Rows.clear();
  m_SelectedSymbol.clear();
}

void TKQRateGrid::ApplyTerminalScheme() {
  TKQColGrid::ApplyTerminalScheme();
  // Set after the base scheme, so the board's own heights and font have the last word.
  SetDefaultRowHeight(kBoardRowHeight);
  SetFixedRowHeight(kBoardHeaderHeight);
  SetCellFont(QStringLiteral("宋体"), kBoardFontSize);
  m_NameColor = m_Group != 0 ? kSchemeFontColor : kTradedNameColor;
}

void TKQRateGrid::SetTitles() {
  ApplyDefaultTitles();
  // Centres the titles over the constructor's header alignment, which follows that of the cells.
  for (int c = 0; c < DataColCount(); ++c) SetHeaderAlignment(c, Qt::AlignHCenter);
}

void TKQRateGrid::CellLook(int dataRow, int dataCol, TCellLook& look) const {
  TKQColGrid::CellLook(dataRow, dataCol, look);
  // Set ahead of the greyed test, so a greyed row overrides the name colour. Bid and ask take the
  // flash colour instead and are never greyed here.
  if (dataCol == kColName) look.Font = m_NameColor;
  if (dataRow < 0 || dataRow >= static_cast<int>(m_Rows.size())) return;
  const TRowDatas& row = m_Rows[static_cast<std::size_t>(dataRow)];
  if (dataCol == kColBid || dataCol == kColAsk) {
    look.Font = row.Flash.PriceColor(FlickerUpColor(), FlickerDownColor(), FontColor());
  } else if (BoardRowGreyed(m_Group, row.Tradable)) {
    look.Font = clInactiveCaption;
  }
}

void TKQRateGrid::PaintCellOver(QPainter& painter, const QRect& rect, int dataRow, int dataCol) const {
  if (dataCol != kColArrow || dataRow < 0 || dataRow >= static_cast<int>(m_Rows.size())) return;
  const bool up = m_Rows[static_cast<std::size_t>(dataRow)].Flash.ArrowUp();
  const QColor color = TColorToQColor(up ? FlickerUpColor() : FlickerDownColor());
  // Centres the arrow in the cell: with a width of 20 and an arrow size of 8, it starts 6 pixels
  // in.
  const int left = rect.x() + (rect.width() - kArrowSize) / 2;
  const int top = rect.y() + (rect.height() - kArrowSize) / 2;
  QPolygon triangle;
  if (up) {
    triangle << QPoint(left + kArrowSize / 2, top) << QPoint(left + kArrowSize, top + kArrowSize)
             << QPoint(left, top + kArrowSize);
  } else {
    triangle << QPoint(left, top) << QPoint(left + kArrowSize, top) << QPoint(left + kArrowSize / 2, top + kArrowSize);
  }
  // The painter belongs to the caller, so its pen, brush and render hints are put back after the
  // triangle is drawn.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(color);
  painter.setBrush(color);
  painter.drawPolygon(triangle);
  painter.restore();
}
