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
  explicit TKQGridModel(TKQColGrid& Grid);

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
  TKQColGrid(std::string_view Section, QWidget* parent = nullptr);
  ~TKQColGrid() override;

  const std::string& Section() const { return m_Section; }
  TKQGridModel& Model() { return m_Model; }

  // The language table; without one no text is looked up and nothing added.
  void SetSYSResources(TSYSResources* Resources) { m_Resources = Resources; }
  TSYSResources* SYSResources() const { return m_Resources; }

  // Rows and columns of data. Growing adds empty cells; shrinking drops the
  // cells beyond the new count.
  int DataRowCount() const { return m_DataRowCount; }
  void SetDataRowCount(int Count);
  int DataColCount() const { return static_cast<int>(m_Columns.size()); }
  void SetDataColCount(int Count);

  bool FlickerActive() const { return m_FlickerActive; }
  void SetFlickerActive(bool Active);
  TGridColor FlickerUpColor() const { return m_FlickerUpColor; }
  void SetFlickerUpColor(TGridColor Color) { m_FlickerUpColor = Color; }
  TGridColor FlickerDownColor() const { return m_FlickerDownColor; }
  void SetFlickerDownColor(TGridColor Color) { m_FlickerDownColor = Color; }
  // The cell font of every column: its point size and its styles.
  int FontSize() const { return m_CellFont.pointSize(); }
  void SetFontSize(int Size);
  TFontStyles FontStyles() const { return m_FontStyles; }
  void SetFontStyles(TFontStyles Styles);
  // The cell font's family and size together (the boards use their own).
  void SetCellFont(const QString& Family, int PointSize);
  const QFont& CellFont() const { return m_CellFont; }
  void SetHeaderFont(const QFont& Font);

  // The grid's font colour (of cells not coloured otherwise) and colours.
  TGridColor FontColor() const { return m_FontColor; }
  TGridColor HeaderFontColor() const { return m_HeaderFontColor; }
  bool Bands() const { return m_Bands; }
  void SetBands(bool Active) { m_Bands = Active; }
  bool ShowSelection() const { return m_ShowSelection; }
  void SetShowSelection(bool Show);
  TGridColor SelectionColor() const { return m_SelectionColor; }
  void SetSelectionColor(TGridColor Color) { m_SelectionColor = Color; }

  int DefaultRowHeight() const { return m_DefaultRowHeight; }
  void SetDefaultRowHeight(int Height);
  int FixedRowHeight() const { return m_FixedRowHeight; }
  void SetFixedRowHeight(int Height);

  // Columns.
  bool IsColumnFlicker(int DataCol) const;
  void SetColumnFlicker(int DataCol, bool Flicker);
  void SetColumnTitle(int DataCol, std::string_view Text);
  std::string ColumnTitle(int DataCol) const;
  void SetColumnAlignment(int DataCol, Qt::Alignment Align);
  Qt::Alignment ColumnAlignment(int DataCol) const;
  void SetHeaderAlignment(int DataCol, Qt::Alignment Align);
  // Width and, when above 0, the most the user may widen the column to.
  void SetColumnWidth(int DataCol, int Width, int MaxWidth = 0);
  // Records the current column widths as the grid's reference widths.
  void SaveColumnSizes();
  const std::vector<int>& ReferenceWidths() const { return m_ReferenceWidths; }
  // The sum of the column widths.
  int ColumnWidthSum() const;

  // Cell texts (GBK). Writing a cell repaints it; the empty text of a cell
  // that does not exist is read, and a write to it is ignored.
  std::string GetDataCell(int DataCol, int DataRow) const;
  void SetDataCell(int DataCol, int DataRow, std::string_view Text);
  QString CellText(int DataCol, int DataRow) const;
  // A picture in a cell: before the text, or centred alone; a null picture
  // removes it.
  void SetCellPicture(int DataCol, int DataRow, const QPixmap& Picture, bool Centred);
  QPixmap CellPicture(int DataCol, int DataRow) const;

  // The language texts: the key in the global section, or in the grid's own
  // section; the default when no table is set (and then nothing is added).
  std::string GlobalText(std::string_view Key, std::string_view fallback) const;
  std::string GridText(std::string_view Key, std::string_view fallback) const;

  // A row's direction: -1 falling, 1 rising, 100 not tradable; 0 here.
  virtual int RowDirection(int DataRow) const;
  // A double-click on grid coordinates; the header row and fixed columns are
  // ignored, any other cell goes to DataCellDblClick.
  virtual void GridDblClickCell(int Row, int Col);
  virtual void DataCellDblClick(int DataRow, int DataCol);
  // The current row became NewRow (grid coordinates).
  void GridRowUpdate(int OldRow, int NewRow);
  virtual void SelectDataRow(int DataRow);
  // No data rows.
  virtual void ClearRows();
  // The terminal's dark look.
  virtual void ApplyTerminalScheme();
  // Column titles (or row labels) from the language table.
  virtual void SetTitles();

  // The cell colour hook: bands, then the up/down colour of marked columns.
  virtual void CellLook(int DataRow, int DataCol, TCellLook& Look) const;
  // Drawing after a cell's text and picture (the board's arrow).
  virtual void PaintCellOver(QPainter& Painter, const QRect& Rect, int DataRow, int DataCol) const;
  // Paints one cell completely (the grid's one delegate calls this).
  void PaintCell(QPainter& Painter, const QRect& Rect, int DataRow, int DataCol, bool Selected) const;

  // The pop-up menu of the grid (not owned); a right click first makes the
  // row under the mouse the current one.
  void SetPopupMenu(QMenu* Menu) { m_PopupMenu = Menu; }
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
  void LayoutColumns(std::initializer_list<int> Widths, int LeftColumns, int ExtraWidth);
  // Rebuilds every row from a record list under the list's lock: no rows,
  // then one row per record, each written by Fill(row); one model reset.
  template <class List, class Fill>
  void RebuildRows(List& Records, Fill&& FillRow) {
    std::lock_guard lock(Records);
    BeginRebuild();
    ClearRows();
    const int count = Records.Count();
    SetDataRowCount(count);
    for (int i = 0; i < count; ++i) FillRow(i);
    EndRebuild();
  }
  // Writes one row by Fill(row) under the list's lock and repaints it.
  template <class List, class Fill>
  void RefillRow(List& Records, int Row, Fill&& FillRow) {
    std::lock_guard lock(Records);
    FillRow(Row);
    RepaintCells(Row, 0, Row, DataColCount() - 1);
  }
  // Rebuilding: between Begin and End the model is reset once and single
  // cell writes repaint nothing.
  void BeginRebuild();
  void EndRebuild();
  // Writes a cell without repainting it; RepaintCells repaints a block.
  void WriteCell(int DataCol, int DataRow, std::string_view Text);
  void WriteCell(int DataCol, int DataRow, const QString& Text);
  void RepaintCells(int FirstRow, int FirstCol, int LastRow, int LastCol);
  // Makes a data row current without reporting it.
  void SetCurrentDataRowQuietly(int DataRow);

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
  const TCell* Cell(int DataCol, int DataRow) const;
  TCell* Cell(int DataCol, int DataRow);
  void ResizeCells(int Rows, int Cols);
  void UpdateFonts();
  void ColumnResized(int Section, int OldSize, int NewSize);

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
