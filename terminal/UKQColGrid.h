// The base of every data grid of the terminal: the quote boards, the
// position, pending-order and history grids, the account grid and the news
// grid.
//
// A grid is a QTableView over its own table model. The model holds the cell
// texts (converted from GBK once, when written), an optional picture per cell
// and nothing else: no record and no pointer into a record list. Subclasses
// fill the cells from the data module's records and add their own row state.
//
// Coordinates: the header row is the view's horizontal header; data row r is
// model row r and grid row r + FixedRows (1), data column c is model column c.
// An empty grid has no rows at all. Changes reach the view as dataChanged of
// the cells that changed; rebuilding a grid resets the model.
//
// Colours are $00BBGGRR values (GridColors.h). The terminal scheme paints
// white text on alternating near-black bands with an orange header.
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QTableView>

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/GridColors.h"

class TKQColGrid;
class TSYSResources;

// The font styles of a grid's cells, as a set of flags.
using TFontStyles = std::uint8_t;
inline constexpr TFontStyles fsBold = 1;
inline constexpr TFontStyles fsItalic = 2;
inline constexpr TFontStyles fsUnderline = 4;
inline constexpr TFontStyles fsStrikeOut = 8;

// The model behind a grid: data rows x data columns of cells.
class TKQGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TKQGridModel(TKQColGrid& grid);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  friend class TKQColGrid;
  TKQColGrid& m_Grid;
};

// How one cell is painted; the colour hook fills it.
struct TCellLook {
  TGridColor Background = 0;
  TGridColor Font = 0;
  bool Bold = false;
};

class TKQColGrid : public QTableView {
  Q_OBJECT
 public:
  // The header row above the data; no fixed column.
  static constexpr int FixedRows = 1;
  static constexpr int FixedCols = 0;
  // Row heights and font as constructed.
  static constexpr int kDefaultRowHeight = 19;
  static constexpr int kDefaultFontSize = 8;
  static constexpr const char* kDefaultFontName = "Tahoma";

  // Section: the grid's name in the language table ("TKQRateGrid", ...).
  TKQColGrid(std::string_view section, QWidget* parent = nullptr);
  ~TKQColGrid() override;

  const std::string& Section() const { return m_Section; }
  TKQGridModel& Model() { return m_Model; }

  // The language table; without one no text is looked up and nothing added.
  void SetSYSResources(TSYSResources* resources) { m_Resources = resources; }
  TSYSResources* SYSResources() const { return m_Resources; }

  // Rows and columns of data. Growing adds empty cells; shrinking drops the
  // cells beyond the new count.
  int DataRowCount() const { return m_DataRowCount; }
  void SetDataRowCount(int count);
  int DataColCount() const { return static_cast<int>(m_Columns.size()); }
  void SetDataColCount(int count);

  bool FlickerActive() const { return m_FlickerActive; }
  void SetFlickerActive(bool active);
  TGridColor FlickerUpColor() const { return m_FlickerUpColor; }
  void SetFlickerUpColor(TGridColor color) { m_FlickerUpColor = color; }
  TGridColor FlickerDownColor() const { return m_FlickerDownColor; }
  void SetFlickerDownColor(TGridColor color) { m_FlickerDownColor = color; }
  // The cell font of every column: its point size and its styles.
  int FontSize() const { return m_CellFont.pointSize(); }
  void SetFontSize(int size);
  TFontStyles FontStyles() const { return m_FontStyles; }
  void SetFontStyles(TFontStyles styles);
  // The cell font's family and size together (the boards use their own).
  void SetCellFont(const QString& family, int pointSize);
  const QFont& CellFont() const { return m_CellFont; }
  void SetHeaderFont(const QFont& font);

  // The grid's font colour (of cells not coloured otherwise) and colours.
  TGridColor FontColor() const { return m_FontColor; }
  TGridColor HeaderFontColor() const { return m_HeaderFontColor; }
  bool Bands() const { return m_Bands; }
  void SetBands(bool active) { m_Bands = active; }
  bool ShowSelection() const { return m_ShowSelection; }
  void SetShowSelection(bool show);
  TGridColor SelectionColor() const { return m_SelectionColor; }
  void SetSelectionColor(TGridColor color) { m_SelectionColor = color; }

  int DefaultRowHeight() const { return m_DefaultRowHeight; }
  void SetDefaultRowHeight(int height);
  int FixedRowHeight() const { return m_FixedRowHeight; }
  void SetFixedRowHeight(int height);

  // Columns.
  bool IsColumnFlicker(int dataCol) const;
  void SetColumnFlicker(int dataCol, bool flicker);
  void SetColumnTitle(int dataCol, std::string_view text);
  std::string ColumnTitle(int dataCol) const;
  void SetColumnAlignment(int dataCol, Qt::Alignment align);
  Qt::Alignment ColumnAlignment(int dataCol) const;
  void SetHeaderAlignment(int dataCol, Qt::Alignment align);
  // Width and, when above 0, the most the user may widen the column to.
  void SetColumnWidth(int dataCol, int width, int maxWidth = 0);
  // Records the current column widths as the grid's reference widths.
  void SaveColumnSizes();
  const std::vector<int>& ReferenceWidths() const { return m_ReferenceWidths; }
  // The sum of the column widths.
  int ColumnWidthSum() const;

  // Cell texts (GBK). Writing a cell repaints it; the empty text of a cell
  // that does not exist is read, and a write to it is ignored.
  std::string GetDataCell(int dataCol, int dataRow) const;
  void SetDataCell(int dataCol, int dataRow, std::string_view text);
  QString CellText(int dataCol, int dataRow) const;
  // A picture in a cell: before the text, or centred alone; a null picture
  // removes it.
  void SetCellPicture(int dataCol, int dataRow, const QPixmap& picture, bool centred);
  QPixmap CellPicture(int dataCol, int dataRow) const;

  // The language texts: the key in the global section, or in the grid's own
  // section; the default when no table is set (and then nothing is added).
  std::string GlobalText(std::string_view key, std::string_view fallback) const;
  std::string GridText(std::string_view key, std::string_view fallback) const;

  // A row's direction: -1 falling, 1 rising, 100 not tradable; 0 here.
  virtual int RowDirection(int dataRow) const;
  // A double-click on grid coordinates; the header row and fixed columns are
  // ignored, any other cell goes to DataCellDblClick.
  virtual void GridDblClickCell(int row, int col);
  virtual void DataCellDblClick(int dataRow, int dataCol);
  // The current row became NewRow (grid coordinates).
  void GridRowUpdate(int oldRow, int newRow);
  virtual void SelectDataRow(int dataRow);
  // No data rows.
  virtual void ClearRows();
  // The terminal's dark look.
  virtual void ApplyTerminalScheme();
  // Column titles (or row labels) from the language table.
  virtual void SetTitles();

  // The cell colour hook: bands, then the up/down colour of marked columns.
  virtual void CellLook(int dataRow, int dataCol, TCellLook& look) const;
  // Drawing after a cell's text and picture (the board's arrow).
  virtual void PaintCellOver(QPainter& painter, const QRect& rect, int dataRow, int dataCol) const;
  // Paints one cell completely (the grid's one delegate calls this).
  void PaintCell(QPainter& painter, const QRect& rect, int dataRow, int dataCol, bool selected) const;

  // The pop-up menu of the grid (not owned); a right click first makes the
  // row under the mouse the current one.
  void SetPopupMenu(QMenu* menu) { m_PopupMenu = menu; }
  QMenu* PopupMenu() const { return m_PopupMenu; }

  // The current data row (-1 without one).
  int CurrentDataRow() const;

 protected:
  // Sets every column's titles from the language table and the defaults of
  // this grid's section; Centred centres the headers.
  void ApplyDefaultTitles();
  // Sets the columns' widths (count = number of widths): the first
  // LeftColumns left-aligned, the rest right-aligned, headers alike; records
  // them as the reference widths and makes the grid their sum plus ExtraWidth
  // wide.
  void LayoutColumns(std::initializer_list<int> widths, int leftColumns, int extraWidth);
  // Rebuilds every row from a record list under the list's lock: no rows,
  // then one row per record, each written by Fill(row); one model reset.
  template <class List, class Fill>
  void RebuildRows(List& records, Fill&& fillRow) {
    std::lock_guard lock(records);
    BeginRebuild();
    ClearRows();
    const int count = records.Count();
    SetDataRowCount(count);
    for (int i = 0; i < count; ++i) fillRow(i);
    EndRebuild();
  }
  // Writes one row by Fill(row) under the list's lock and repaints it.
  template <class List, class Fill>
  void RefillRow(List& records, int row, Fill&& fillRow) {
    std::lock_guard lock(records);
    fillRow(row);
    RepaintCells(row, 0, row, DataColCount() - 1);
  }
  // Rebuilding: between Begin and End the model is reset once and single
  // cell writes repaint nothing.
  void BeginRebuild();
  void EndRebuild();
  // Writes a cell without repainting it; RepaintCells repaints a block.
  void WriteCell(int dataCol, int dataRow, std::string_view text);
  void WriteCell(int dataCol, int dataRow, const QString& text);
  void RepaintCells(int firstRow, int firstCol, int lastRow, int lastCol);
  // Makes a data row current without reporting it.
  void SetCurrentDataRowQuietly(int dataRow);

  void contextMenuEvent(QContextMenuEvent* event) override;
  // A grid wider than its reference widths shares the room among the
  // columns that have no maximum, in proportion to their widths.
  void resizeEvent(QResizeEvent* event) override;
  void FitColumnsToWidth();

 private:
  friend class TKQGridModel;
  struct TCell {
    QString Text;
    QPixmap Picture;
    bool PictureCentred = false;
  };
  struct TColumn {
    QString Header;
    Qt::Alignment Align = Qt::AlignLeft;
    Qt::Alignment HeaderAlign = Qt::AlignLeft;
    bool IsFlicker = false;
    int MaxWidth = 0;
  };
  const TCell* Cell(int dataCol, int dataRow) const;
  TCell* Cell(int dataCol, int dataRow);
  void ResizeCells(int rows, int cols);
  void UpdateFonts();
  void ColumnResized(int section, int oldSize, int newSize);

  TKQGridModel m_Model;
  std::string m_Section;
  TSYSResources* m_Resources = nullptr;
  int m_DataRowCount = 0;
  std::vector<TColumn> m_Columns;
  std::vector<TCell> m_Cells;  // row-major, DataRowCount x DataColCount
  std::vector<int> m_ReferenceWidths;
  bool m_FlickerActive = false;
  TGridColor m_FlickerUpColor = kGridDefaultUpColor;
  TGridColor m_FlickerDownColor = kGridDefaultDownColor;
  TGridColor m_FontColor = 0x00000000;  // window text
  TGridColor m_CellColor = 0x00FFFFFF;  // window
  TGridColor m_HeaderFontColor = 0x00000000;
  TGridColor m_GridLineColor = 0x00C0C0C0;
  TGridColor m_FixedGradientFrom = 0x00F0F0F0;
  TGridColor m_FixedGradientTo = 0x00D8D8D8;
  TGridColor m_FixedLineColor = 0x00A0A0A0;
  bool m_Bands = false;
  bool m_ShowSelection = true;
  TGridColor m_SelectionColor = kSchemeSelectionColor;
  TGridColor m_SelectionTextColor = kSchemeSelectionTextColor;
  TGridColor m_SelectionFrameColor = kSchemeSelectionFrameColor;
  int m_SelectionFrameWidth = kSchemeSelectionFrameWidth;
  QFont m_CellFont;
  QFont m_BoldFont;
  TFontStyles m_FontStyles = 0;
  int m_DefaultRowHeight = kDefaultRowHeight;
  int m_FixedRowHeight = kDefaultRowHeight;
  int m_RebuildDepth = 0;
  bool m_QuietRowChange = false;
  QPointer<QMenu> m_PopupMenu;

  friend class TKQGridHeader;
  friend class TKQGridDelegate;
};
