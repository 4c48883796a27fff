/*
 * Stores a table of texts and pictures in one row-major vector, reports it to the view through a
 * thin model and paints each cell itself. A write goes through WriteCell and then RepaintCells,
 * which raises dataChanged, while a new row or column count raises the matching model signals.
 * Between BeginRebuild and EndRebuild these signals are held back and a single model reset stands
 * for them. Painting runs from the delegate to PaintCell, which asks the CellLook hook for
 * colours. Clicks and row changes are turned into grid coordinates and end in virtual methods that
 * subclasses override.
 */
#include "terminal/UKQColGrid.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

#include "records/USYSResources.h"
#include "foundation/GbkText.h"
#include "foundation/ui/ColorConvert.h"
#include "terminal/GridCells.h"

namespace {

// Cell texts are mostly numbers: plain ASCII needs no code-page converter.
QString CellTextFromGbk(std::string_view text) {
  for (const char c : text) {
    // One byte of 0x80 or above is enough to send the whole text to the converter, because it may
    // be part of a two-byte character. Below that, GBK, ASCII and Latin-1 agree.
    if (static_cast<unsigned char>(c) >= 0x80) return GbkToQString(text);
  }
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Room between a cell's edge and its text or picture.
constexpr int kCellMargin = 3;
// The smallest size a text is shrunk to so that it fits its cell.
constexpr double kMinShrunkPointSize = 5.0;

}  // namespace

// ---------------------------------------------------------------------------
// The header row: a gradient from the fixed colour down to black, the titles
// in the header font colour.

class TKQGridHeader : public QHeaderView {
 public:
  TKQGridHeader(TKQColGrid& grid) : QHeaderView(Qt::Horizontal, &grid), m_Grid(grid) {
    setSectionsClickable(false);
    setHighlightSections(false);
  }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    if (!rect.isValid()) return;
    painter->save();
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, TColorToQColor(m_Grid.m_FixedGradientFrom));
    g.setColorAt(1, TColorToQColor(m_Grid.m_FixedGradientTo));
    painter->fillRect(rect, g);
    painter->setPen(TColorToQColor(m_Grid.m_FixedLineColor));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    if (logicalIndex >= 0 && logicalIndex < m_Grid.DataColCount()) {
      const auto& col = m_Grid.m_Columns[static_cast<std::size_t>(logicalIndex)];
      painter->setPen(TColorToQColor(m_Grid.m_HeaderFontColor));
      painter->setFont(font());
      // Narrow columns give up their margin before the title is cut.
      const int spare = rect.width() - painter->fontMetrics().horizontalAdvance(col.Header);
      // Half the spare room goes to each side, up to 3 pixels. With a width of 60, a title of 40
      // gets margin 3, a title of 57 gets 1, and a title of 70 gets 0 because the negative spare
      // is clamped.
      const int margin = std::clamp(spare / 2, 0, kCellMargin);
      painter->drawText(rect.adjusted(margin, 0, -margin, 0), static_cast<int>(col.HeaderAlign | Qt::AlignVCenter),
                        col.Header);
    }
    painter->restore();
  }

  void paintEvent(QPaintEvent* e) override {
    // The part of the header right of the last column.
    QPainter p(viewport());
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, TColorToQColor(m_Grid.m_FixedGradientFrom));
    g.setColorAt(1, TColorToQColor(m_Grid.m_FixedGradientTo));
    p.fillRect(viewport()->rect(), g);
    // Qt allows one active painter per widget, so this one must end before the base class opens
    // its own on the same viewport. The sections are then painted over the gradient.
    p.end();
    QHeaderView::paintEvent(e);
  }

 private:
  TKQColGrid& m_Grid;
};

// The one delegate of every grid: the grid paints its cells itself.
class TKQGridDelegate : public QStyledItemDelegate {
 public:
  TKQGridDelegate(TKQColGrid& grid) : QStyledItemDelegate(&grid), m_Grid(grid) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The selected state is merely passed on. PaintCell decides whether it shows, depending on
    // m_ShowSelection.
    m_Grid.PaintCell(*painter, option.rect, index.row(), index.column(), (option.state & QStyle::State_Selected) != 0);
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    return QSize(m_Grid.columnWidth(index.column()), m_Grid.m_DefaultRowHeight);
  }
  QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override {
    return nullptr;  // read-only: no cell has an editor
  }

 private:
  TKQColGrid& m_Grid;
};

// ---------------------------------------------------------------------------
// Model

TKQGridModel::TKQGridModel(TKQColGrid& grid) : m_Grid(grid) {}

// A cell has no children, so a valid parent gives 0 here and in columnCount, as Qt expects of a
// table model.
int TKQGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_Grid.m_DataRowCount; }

int TKQGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_Grid.DataColCount(); }

QVariant TKQGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row(), col = index.column();
  const auto* cell = m_Grid.Cell(col, row);
  if (!cell) return {};
  switch (role) {
    case Qt::DisplayRole: return cell->Text;
    case Qt::DecorationRole: return cell->Picture.isNull() ? QVariant() : QVariant(cell->Picture);
    case Qt::TextAlignmentRole: return QVariant::fromValue(m_Grid.ColumnAlignment(col) | Qt::AlignVCenter);
    case Qt::ForegroundRole:
    case Qt::BackgroundRole:
    case Qt::FontRole: {
      // The three look roles run the same hook as PaintCell, so a caller of the model sees the
      // colours and font of an unselected cell. The selection colours are applied in PaintCell
      // alone.
      TCellLook look;
      m_Grid.CellLook(row, col, look);
      if (role == Qt::ForegroundRole) return TColorToQColor(look.Font);
      if (role == Qt::BackgroundRole) return TColorToQColor(look.Background);
      return look.Bold ? m_Grid.m_BoldFont : m_Grid.m_CellFont;
    }
    default: return {};
  }
}

QVariant TKQGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= m_Grid.DataColCount()) return {};
  if (role == Qt::DisplayRole) return m_Grid.m_Columns[static_cast<std::size_t>(section)].Header;
  return {};
}

Qt::ItemFlags TKQGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---------------------------------------------------------------------------
// Grid

TKQColGrid::TKQColGrid(std::string_view section, QWidget* parent)
    : QTableView(parent), m_Model(*this), m_Section(section) {
  // The header and the delegate are created as children of the grid, so Qt deletes them with it.
  // The model is a member and is not owned through Qt's parent chain.
  setHorizontalHeader(new TKQGridHeader(*this));
  setItemDelegate(new TKQGridDelegate(*this));
  // Must come before the connection to selectionModel() below, since setModel is what creates the
  // selection model. Setting another model later would replace it and leave that connection
  // behind.
  setModel(&m_Model);
  verticalHeader()->hide();
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);  // the cells draw their own lines in the grid line colour
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setFrameShape(QFrame::StyledPanel);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setMinimumSectionSize(4);
  horizontalHeader()->setStretchLastSection(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int section, int oldSize, int newSize) { ColumnResized(section, oldSize, newSize); });
  connect(this, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { GridDblClickCell(index.row() + FixedRows, index.column() + FixedCols); });
  // Grid row 0 is the header row, so it can stand for "no row" on either side of the change.
  // GridRowUpdate turns it into data row -1 and drops it.
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex& previous) {
            if (m_QuietRowChange) return;
            GridRowUpdate(previous.isValid() ? previous.row() + FixedRows : 0,
                          current.isValid() ? current.row() + FixedRows : 0);
          });

  m_CellFont = QFont(kDefaultFontName);
  m_CellFont.setPointSize(kDefaultFontSize);
  QFont header(kDefaultFontName);
  header.setPointSize(kDefaultFontSize);
  horizontalHeader()->setFont(header);
  UpdateFonts();
  SetDataColCount(0);
  SetDefaultRowHeight(kDefaultRowHeight);
  SetFixedRowHeight(kDefaultRowHeight);
}

// Detaches the view while the members still exist. The base class destructor runs after m_Model is
// gone and must not find it attached.
TKQColGrid::~TKQColGrid() {
  // The view must let go of the model before the model (a member) goes.
  setModel(nullptr);
}

// --- rows, columns and cells

void TKQColGrid::ResizeCells(int rows, int cols) {
  // The old counts are read from m_Columns and m_DataRowCount, so callers must resize the cells
  // before they update either one.
  const int oldCols = DataColCount();
  if (cols == oldCols) {
    // With the same column count, row * cols + col stays the same for each kept cell, so adding or
    // cutting at the end of the vector is enough.
    m_Cells.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    return;
  }
  // Another column count moves the cells of later rows. Going from 3 to 4 columns, row 1 column 0
  // moves from index 3 to index 4, so the kept cells are moved one by one into a new block.
  std::vector<TCell> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  const int keepRows = std::min(rows, m_DataRowCount), keepCols = std::min(cols, oldCols);
  for (int r = 0; r < keepRows; ++r) {
    for (int c = 0; c < keepCols; ++c) {
      cells[static_cast<std::size_t>(r * cols + c)] = std::move(m_Cells[static_cast<std::size_t>(r * oldCols + c)]);
    }
  }
  m_Cells = std::move(cells);
}

void TKQColGrid::SetDataRowCount(int count) {
  count = std::max(count, 0);
  if (count == m_DataRowCount) return;
  // During a rebuild the model is already inside a reset, and row signals must not be nested in
  // it.
  const bool notify = m_RebuildDepth == 0;
  if (count > m_DataRowCount) {
    // Qt wants the first and last row of the change, both inclusive. Growing from 5 to 8 announces
    // rows 5 to 7, and shrinking from 8 to 5 announces the same three as removed.
    if (notify) m_Model.beginInsertRows(QModelIndex(), m_DataRowCount, count - 1);
    ResizeCells(count, DataColCount());
    m_DataRowCount = count;
    if (notify) m_Model.endInsertRows();
  } else {
    if (notify) m_Model.beginRemoveRows(QModelIndex(), count, m_DataRowCount - 1);
    ResizeCells(count, DataColCount());
    m_DataRowCount = count;
    if (notify) m_Model.endRemoveRows();
  }
}

void TKQColGrid::SetDataColCount(int count) {
  count = std::max(count, 0);
  // An unchanged count does nothing, except that a grid without columns still goes through the
  // reset when 0 is asked for.
  if (count == DataColCount() && !m_Columns.empty()) return;
  if (m_RebuildDepth == 0) m_Model.beginResetModel();
  // Comes before m_Columns is resized, because ResizeCells takes the old column count from it to
  // find the cells to keep.
  ResizeCells(m_DataRowCount, count);
  m_Columns.resize(static_cast<std::size_t>(count));
  if (m_RebuildDepth == 0) m_Model.endResetModel();
}

const TKQColGrid::TCell* TKQColGrid::Cell(int dataCol, int dataRow) const {
  // The one range check for cells. The readers and writers rely on the null result, so a position
  // outside the grid reads as empty and a write to it is dropped.
  if (dataRow < 0 || dataRow >= m_DataRowCount || dataCol < 0 || dataCol >= DataColCount()) return nullptr;
  return &m_Cells[static_cast<std::size_t>(dataRow) * m_Columns.size() + static_cast<std::size_t>(dataCol)];
}

TKQColGrid::TCell* TKQColGrid::Cell(int dataCol, int dataRow) {
  // Casting const away is allowed here, as this overload can only be called on a grid that is not
  // const.
  return const_cast<TCell*>(static_cast<const TKQColGrid*>(this)->Cell(dataCol, dataRow));
}

std::string TKQColGrid::GetDataCell(int dataCol, int dataRow) const {
  const TCell* c = Cell(dataCol, dataRow);
  return c ? QStringToGbk(c->Text) : std::string();
}

QString TKQColGrid::CellText(int dataCol, int dataRow) const {
  const TCell* c = Cell(dataCol, dataRow);
  return c ? c->Text : QString();
}

void TKQColGrid::SetDataCell(int dataCol, int dataRow, std::string_view text) {
  if (!Cell(dataCol, dataRow)) return;
  WriteCell(dataCol, dataRow, text);
  RepaintCells(dataRow, dataCol, dataRow, dataCol);
}

void TKQColGrid::WriteCell(int dataCol, int dataRow, std::string_view text) {
  // Stores the text without any signal. The caller must follow with RepaintCells, or do the write
  // inside a rebuild, for the view to learn of it.
  if (TCell* c = Cell(dataCol, dataRow)) c->Text = CellTextFromGbk(text);
}

void TKQColGrid::WriteCell(int dataCol, int dataRow, const QString& text) {
  if (TCell* c = Cell(dataCol, dataRow)) c->Text = text;
}

void TKQColGrid::SetCellPicture(int dataCol, int dataRow, const QPixmap& picture, bool centred) {
  TCell* c = Cell(dataCol, dataRow);
  if (!c) return;
  c->Picture = picture;
  c->PictureCentred = centred;
  RepaintCells(dataRow, dataCol, dataRow, dataCol);
}

QPixmap TKQColGrid::CellPicture(int dataCol, int dataRow) const {
  const TCell* c = Cell(dataCol, dataRow);
  return c ? c->Picture : QPixmap();
}

void TKQColGrid::RepaintCells(int firstRow, int firstCol, int lastRow, int lastCol) {
  // Nothing is lost by returning here, since the reset that ends the rebuild makes the view read
  // the cells again.
  if (m_RebuildDepth > 0) return;
  firstRow = std::max(firstRow, 0);
  firstCol = std::max(firstCol, 0);
  // The block is cut to the existing cells, so callers may pass a range that reaches too far. In
  // an empty grid the last row becomes -1 and the next test leaves.
  lastRow = std::min(lastRow, m_DataRowCount - 1);
  lastCol = std::min(lastCol, DataColCount() - 1);
  if (firstRow > lastRow || firstCol > lastCol) return;
  emit m_Model.dataChanged(m_Model.index(firstRow, firstCol), m_Model.index(lastRow, lastCol));
}

void TKQColGrid::BeginRebuild() {
  // Rebuilds may nest: the outermost call alone starts the reset, and the last EndRebuild finishes
  // it. Each Begin needs its End, or the depth stays above 0 and later cell writes are never
  // signalled.
  if (m_RebuildDepth++ == 0) m_Model.beginResetModel();
}

void TKQColGrid::EndRebuild() {
  // An End without a Begin is ignored, which keeps the depth from going negative.
  if (m_RebuildDepth == 0) return;
  if (--m_RebuildDepth == 0) m_Model.endResetModel();
}

void TKQColGrid::ClearRows() { SetDataRowCount(0); }

// --- columns

bool TKQColGrid::IsColumnFlicker(int dataCol) const {
  return dataCol >= 0 && dataCol < DataColCount() && m_Columns[static_cast<std::size_t>(dataCol)].IsFlicker;
}

void TKQColGrid::SetColumnFlicker(int dataCol, bool flicker) {
  if (dataCol < 0 || dataCol >= DataColCount()) return;
  m_Columns[static_cast<std::size_t>(dataCol)].IsFlicker = flicker;
  viewport()->update();
}

void TKQColGrid::SetColumnTitle(int dataCol, std::string_view text) {
  if (dataCol < 0 || dataCol >= DataColCount()) return;
  m_Columns[static_cast<std::size_t>(dataCol)].Header = GbkToQString(text);
  emit m_Model.headerDataChanged(Qt::Horizontal, dataCol, dataCol);
}

std::string TKQColGrid::ColumnTitle(int dataCol) const {
  if (dataCol < 0 || dataCol >= DataColCount()) return {};
  return QStringToGbk(m_Columns[static_cast<std::size_t>(dataCol)].Header);
}

void TKQColGrid::SetColumnAlignment(int dataCol, Qt::Alignment align) {
  if (dataCol < 0 || dataCol >= DataColCount()) return;
  m_Columns[static_cast<std::size_t>(dataCol)].Align = align;
  viewport()->update();
}

Qt::Alignment TKQColGrid::ColumnAlignment(int dataCol) const {
  if (dataCol < 0 || dataCol >= DataColCount()) return Qt::AlignLeft;
  return m_Columns[static_cast<std::size_t>(dataCol)].Align;
}

void TKQColGrid::SetHeaderAlignment(int dataCol, Qt::Alignment align) {
  if (dataCol < 0 || dataCol >= DataColCount()) return;
  m_Columns[static_cast<std::size_t>(dataCol)].HeaderAlign = align;
  horizontalHeader()->viewport()->update();
}

void TKQColGrid::SetColumnWidth(int dataCol, int width, int maxWidth) {
  if (dataCol < 0 || dataCol >= DataColCount()) return;
  // The limit is stored before the width is set, because the resize signal runs ColumnResized,
  // which reads it. A width of 120 with a limit of 100 therefore ends at 100.
  m_Columns[static_cast<std::size_t>(dataCol)].MaxWidth = maxWidth;
  setColumnWidth(dataCol, width);
}

void TKQColGrid::ColumnResized(int section, int, int newSize) {
  if (section < 0 || section >= DataColCount()) return;
  const int maxWidth = m_Columns[static_cast<std::size_t>(section)].MaxWidth;
  // This resize raises the same signal again, but then newSize equals the limit, the test fails
  // and the recursion stops after one step.
  if (maxWidth > 0 && newSize > maxWidth) horizontalHeader()->resizeSection(section, maxWidth);
}

void TKQColGrid::LayoutColumns(std::initializer_list<int> widths, int leftColumns, int extraWidth) {
  // The columns must exist first, as the setters in the loop ignore an index beyond the column
  // count.
  SetDataColCount(static_cast<int>(widths.size()));
  int c = 0;
  for (const int w : widths) {
    const Qt::Alignment align = c < leftColumns ? Qt::AlignLeft : Qt::AlignRight;
    SetColumnAlignment(c, align);
    SetHeaderAlignment(c, align);
    SetColumnWidth(c, w);
    ++c;
  }
  // Saved before the resize, so that the fit it brings about starts from the widths just set and
  // not from older ones.
  SaveColumnSizes();
  resize(ColumnWidthSum() + extraWidth, height());
}

void TKQColGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  FitColumnsToWidth();
}

void TKQColGrid::FitColumnsToWidth() {
  const int n = DataColCount();
  // Until SaveColumnSizes has run for the present column count there is nothing to start from, and
  // the widths stay as they are.
  if (static_cast<int>(m_ReferenceWidths.size()) != n || n == 0) return;
  int sum = 0, stretchSum = 0, lastStretch = -1;
  for (int c = 0; c < n; ++c) {
    sum += m_ReferenceWidths[static_cast<std::size_t>(c)];
    // A column without a limit may take extra room. Its reference width is its weight, and the
    // last such column is remembered to take the rounding rest.
    if (m_Columns[static_cast<std::size_t>(c)].MaxWidth == 0) {
      stretchSum += m_ReferenceWidths[static_cast<std::size_t>(c)];
      lastStretch = c;
    }
  }
  // If this is zero or negative no room is shared out, and the columns go back to their reference
  // widths, whatever widths they had before.
  const int extra = viewport()->width() - sum;
  int given = 0;
  for (int c = 0; c < n; ++c) {
    const int ref = m_ReferenceWidths[static_cast<std::size_t>(c)];
    int w = ref;
    if (extra > 0 && stretchSum > 0 && m_Columns[static_cast<std::size_t>(c)].MaxWidth == 0) {
      // Take references 50, 100 and 50, the last one limited, and a viewport of 261. The extra is
      // 61 and the weights sum to 150, so the first column gets 61 * 50 / 150 = 20 and the second
      // the remaining 41. The result is 70, 141 and 50, which fills the 261 exactly. The product
      // is formed in 64 bits so that it cannot overflow an int.
      const int share =
          c == lastStretch ? extra - given : static_cast<int>(static_cast<long long>(extra) * ref / stretchSum);
      given += share;
      w += share;
    }
    // Skipping equal widths avoids needless resize signals and layout work.
    if (columnWidth(c) != w) setColumnWidth(c, w);
  }
}

void TKQColGrid::SaveColumnSizes() {
  m_ReferenceWidths.clear();
  for (int c = 0; c < DataColCount(); ++c) m_ReferenceWidths.push_back(columnWidth(c));
}

int TKQColGrid::ColumnWidthSum() const {
  int sum = 0;
  for (int c = 0; c < DataColCount(); ++c) sum += columnWidth(c);
  return sum;
}

// --- properties

void TKQColGrid::SetFlickerActive(bool active) {
  if (m_FlickerActive == active) return;
  m_FlickerActive = active;
  viewport()->update();
}

void TKQColGrid::UpdateFonts() {
  // The style flags are the source for both fonts, so a style set directly on m_CellFont would be
  // overwritten here. Family and point size are left alone.
  m_CellFont.setBold((m_FontStyles & fsBold) != 0);
  m_CellFont.setItalic((m_FontStyles & fsItalic) != 0);
  m_CellFont.setUnderline((m_FontStyles & fsUnderline) != 0);
  m_CellFont.setStrikeOut((m_FontStyles & fsStrikeOut) != 0);
  // The bold twin is kept ready because PaintCell picks one of the two for each cell. It has to be
  // copied after the styles are set, to share them.
  m_BoldFont = m_CellFont;
  m_BoldFont.setBold(true);
  setFont(m_CellFont);
  viewport()->update();
}

void TKQColGrid::SetFontSize(int size) {
  // A QFont point size must be above 0, so other values are ignored.
  if (size <= 0) return;
  m_CellFont.setPointSize(size);
  UpdateFonts();
}

void TKQColGrid::SetFontStyles(TFontStyles styles) {
  m_FontStyles = styles;
  UpdateFonts();
}

void TKQColGrid::SetCellFont(const QString& family, int pointSize) {
  m_CellFont.setFamily(family);
  if (pointSize > 0) m_CellFont.setPointSize(pointSize);
  UpdateFonts();
}

void TKQColGrid::SetHeaderFont(const QFont& font) {
  horizontalHeader()->setFont(font);
  horizontalHeader()->viewport()->update();
}

void TKQColGrid::SetShowSelection(bool show) {
  m_ShowSelection = show;
  viewport()->update();
}

void TKQColGrid::SetDefaultRowHeight(int height) {
  // At least one pixel, matching the minimum section size given to the vertical header in the
  // constructor.
  m_DefaultRowHeight = std::max(height, 1);
  verticalHeader()->setDefaultSectionSize(m_DefaultRowHeight);
}

void TKQColGrid::SetFixedRowHeight(int height) {
  m_FixedRowHeight = std::max(height, 1);
  horizontalHeader()->setFixedHeight(m_FixedRowHeight);
}

// --- texts

std::string TKQColGrid::GlobalText(std::string_view key, std::string_view fallback) const {
  return m_Resources ? m_Resources->GetText("", key, fallback) : std::string(fallback);
}

std::string TKQColGrid::GridText(std::string_view key, std::string_view fallback) const {
  return m_Resources ? m_Resources->GetText(m_Section, key, fallback) : std::string(fallback);
}

void TKQColGrid::SetTitles() {}

void TKQColGrid::ApplyDefaultTitles() {
  const std::vector<std::string>& defaults = DefaultGridTitles(m_Section);
  // Stops at the shorter of the two lists. With 5 default titles and 7 columns, the last two
  // columns keep the titles they had.
  const int n = std::min(static_cast<int>(defaults.size()), DataColCount());
  for (int i = 0; i < n; ++i) {
    SetColumnTitle(i, GridText(GridTitleKey(m_Section, i), defaults[static_cast<std::size_t>(i)]));
  }
}

// --- events

int TKQColGrid::RowDirection(int) const { return 0; }

void TKQColGrid::GridDblClickCell(int row, int col) {
  // A click on the first data row arrives as grid row 1 and leaves as data row 0. Grid row 0, the
  // header, is turned away here.
  if (row < FixedRows || col < FixedCols) return;
  DataCellDblClick(row - FixedRows, col - FixedCols);
}

void TKQColGrid::DataCellDblClick(int, int) {}

void TKQColGrid::GridRowUpdate(int, int newRow) {
  const int dataRow = newRow - FixedRows;
  // A current row that went away arrives as grid row 0, giving -1, and is not reported to
  // SelectDataRow.
  if (dataRow >= 0 && dataRow < m_DataRowCount) SelectDataRow(dataRow);
}

void TKQColGrid::SelectDataRow(int) {}

int TKQColGrid::CurrentDataRow() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.row() : -1;
}

void TKQColGrid::SetCurrentDataRowQuietly(int dataRow) {
  if (dataRow < 0 || dataRow >= m_DataRowCount) return;
  // A flag is used because blocking the selection model's signals would also keep the view itself
  // from following the new current row. The flag mutes just the report to GridRowUpdate.
  m_QuietRowChange = true;
  selectionModel()->setCurrentIndex(m_Model.index(dataRow, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  m_QuietRowChange = false;
}

void TKQColGrid::contextMenuEvent(QContextMenuEvent* event) {
  // A menu opened from the keyboard leaves the current row as it is, since its position need not
  // lie on the row the user means.
  if (event->reason() == QContextMenuEvent::Mouse) {
    // Delivered through the viewport: the position is the viewport's.
    const QModelIndex i = indexAt(event->pos());
    if (i.isValid() && i.row() != CurrentDataRow()) {
      // This change is not quiet, so SelectDataRow has already run for the clicked row when the
      // menu opens.
      selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
  }
  if (m_PopupMenu) {
    // popup() returns at once, without waiting for a choice. The menu is held by a QPointer, which
    // turns null if its owner deletes it, and the default handling then applies.
    m_PopupMenu->popup(event->globalPos());
    event->accept();
    return;
  }
  QTableView::contextMenuEvent(event);
}

// --- look

void TKQColGrid::ApplyTerminalScheme() {
  // Overwrites the colours, the bands and the selection settings together. A subclass or caller
  // that wants a different value must set it after this call, as the next call brings the scheme's
  // values back.
  m_FontColor = kSchemeFontColor;
  m_CellColor = kSchemeCellColor;
  m_HeaderFontColor = kSchemeHeaderFontColor;
  setFrameShape(QFrame::NoFrame);
  m_FixedGradientFrom = kSchemeFixedGradientFrom;
  m_FixedGradientTo = kSchemeFixedGradientTo;
  m_GridLineColor = kSchemeGridLineColor;
  m_Bands = true;
  m_FixedLineColor = 0x00000000;
  m_ShowSelection = false;
  m_SelectionColor = kSchemeSelectionColor;
  m_SelectionTextColor = kSchemeSelectionTextColor;
  m_SelectionFrameColor = kSchemeSelectionFrameColor;
  m_SelectionFrameWidth = kSchemeSelectionFrameWidth;
  m_FlickerUpColor = kSchemeUpColor;
  m_FlickerDownColor = kSchemeDownColor;
  // The area below the last row and the scroll bar's surroundings are black.
  QPalette pal = palette();
  pal.setColor(QPalette::Base, TColorToQColor(kSchemeCellColor));
  pal.setColor(QPalette::Window, TColorToQColor(kSchemeCellColor));
  pal.setColor(QPalette::Text, TColorToQColor(kSchemeFontColor));
  setPalette(pal);
  viewport()->update();
  horizontalHeader()->viewport()->update();
}

void TKQColGrid::CellLook(int dataRow, int dataCol, TCellLook& look) const {
  // The layers are applied in order, later ones winning: background, plain font colour, then the
  // up or down colour. An override should call this version first and then change the fields it
  // needs, because all three are assigned here.
  look.Background = m_Bands ? BandColor(dataRow) : m_CellColor;
  look.Font = m_FontColor;
  look.Bold = (m_FontStyles & fsBold) != 0;
  // The direction is passed as a callable, which leaves it to FlickerFontColor whether the row is
  // asked at all. An empty result keeps the plain font colour.
  if (const auto c = FlickerFontColor(
          m_FlickerActive, IsColumnFlicker(dataCol), [&] { return RowDirection(dataRow); }, m_FlickerUpColor,
          m_FlickerDownColor)) {
    look.Font = *c;
  }
}

void TKQColGrid::PaintCellOver(QPainter&, const QRect&, int, int) const {}

void TKQColGrid::PaintCell(QPainter& painter, const QRect& rect, int dataRow, int dataCol, bool selected) const {
  const TCell* cell = Cell(dataCol, dataRow);
  if (!cell) return;
  TCellLook look;
  CellLook(dataRow, dataCol, look);
  const bool showSelected = selected && m_ShowSelection;
  // The selection replaces both colours chosen by the hook, including an up or down colour, but
  // leaves Bold as it was.
  if (showSelected) {
    look.Background = m_SelectionColor;
    look.Font = m_SelectionTextColor;
  }
  painter.fillRect(rect, TColorToQColor(look.Background));
  // Grid lines: each cell draws its right and bottom edge.
  painter.setPen(TColorToQColor(m_GridLineColor));
  painter.drawLine(rect.topRight(), rect.bottomRight());
  painter.drawLine(rect.bottomLeft(), rect.bottomRight());

  QRect content = rect.adjusted(kCellMargin, 0, -kCellMargin, 0);
  if (!cell->Picture.isNull()) {
    // The size in logical pixels is the one drawPixmap covers, so a high-resolution picture is
    // still placed correctly on a scaled screen.
    const QSize size = cell->Picture.deviceIndependentSize().toSize();
    if (cell->PictureCentred) {
      // Centred on the full cell, without the margins: a picture 16 wide in a cell of 40 starts 12
      // pixels in. The text area is not moved in this case.
      const QPoint at(rect.x() + (rect.width() - size.width()) / 2, rect.y() + (rect.height() - size.height()) / 2);
      painter.drawPixmap(at, cell->Picture);
    } else {
      const QPoint at(content.x(), rect.y() + (rect.height() - size.height()) / 2);
      painter.drawPixmap(at, cell->Picture);
      // The text starts after the picture and one more margin. In a cell at x = 0 with a picture
      // 16 wide, that is 3 + 16 + 3 = 22.
      content.setLeft(content.left() + size.width() + kCellMargin);
    }
  }
  if (!cell->Text.isEmpty()) {
    const QFont& font = look.Bold ? m_BoldFont : m_CellFont;
    painter.setFont(font);
    // A text wider than its cell is drawn smaller rather than cut: a price
    // must never lose digits.
    const int textWidth = painter.fontMetrics().horizontalAdvance(cell->Text);
    // A column narrowed to 4 pixels has a content width of -2, and no smaller size is worked out
    // for it.
    if (textWidth > content.width() && content.width() > 0) {
      QFont smaller = font;
      // The size shrinks in the ratio of room to text: at 8 points, a text of 80 in a room of 64
      // gets 6.4. A room of 30 would give 3, so the floor of 5 applies and the text may still not
      // fit.
      smaller.setPointSizeF(std::max(kMinShrunkPointSize, font.pointSizeF() * content.width() / textWidth));
      painter.setFont(smaller);
    }
    painter.setPen(TColorToQColor(look.Font));
    const Qt::Alignment align = m_Columns[static_cast<std::size_t>(dataCol)].Align | Qt::AlignVCenter;
    painter.drawText(content, static_cast<int>(align), cell->Text);
  }
  // Called before the selection frame is drawn, so the frame stays on top of whatever a subclass
  // adds.
  PaintCellOver(painter, rect, dataRow, dataCol);

  if (showSelected && m_SelectionFrameWidth > 0) {
    // A frame around the whole selected row: top and bottom on every cell,
    // the sides on the first and the last column.
    const int w = m_SelectionFrameWidth;
    const QColor frame = TColorToQColor(m_SelectionFrameColor);
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), w), frame);
    // QRect::bottom() is the last row inside the cell, hence the + 1. With rows 0 to 18 and a
    // frame of 2, the strip starts at 17 and covers 17 and 18.
    painter.fillRect(QRect(rect.left(), rect.bottom() - w + 1, rect.width(), w), frame);
    if (dataCol == 0) painter.fillRect(QRect(rect.left(), rect.top(), w, rect.height()), frame);
    if (dataCol == DataColCount() - 1)
      painter.fillRect(QRect(rect.right() - w + 1, rect.top(), w, rect.height()), frame);
  }
}
