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
  TKQGridHeader(TKQColGrid& Grid) : QHeaderView(Qt::Horizontal, &Grid), m_Grid(Grid) {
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
    p.end();
    QHeaderView::paintEvent(e);
  }

 private:
  TKQColGrid& m_Grid;
};

// The one delegate of every grid: the grid paints its cells itself.
class TKQGridDelegate : public QStyledItemDelegate {
 public:
  TKQGridDelegate(TKQColGrid& Grid) : QStyledItemDelegate(&Grid), m_Grid(Grid) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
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

TKQGridModel::TKQGridModel(TKQColGrid& Grid) : m_Grid(Grid) {}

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

TKQColGrid::TKQColGrid(std::string_view Section, QWidget* parent)
    : QTableView(parent), m_Model(*this), m_Section(Section) {
  setHorizontalHeader(new TKQGridHeader(*this));
  setItemDelegate(new TKQGridDelegate(*this));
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

TKQColGrid::~TKQColGrid() {
  // The view must let go of the model before the model (a member) goes.
  setModel(nullptr);
}

// --- rows, columns and cells

void TKQColGrid::ResizeCells(int Rows, int Cols) {
  const int oldCols = DataColCount();
  if (Cols == oldCols) {
    m_Cells.resize(static_cast<std::size_t>(Rows) * static_cast<std::size_t>(Cols));
    return;
  }
  std::vector<TCell> cells(static_cast<std::size_t>(Rows) * static_cast<std::size_t>(Cols));
  const int keepRows = std::min(Rows, m_DataRowCount), keepCols = std::min(Cols, oldCols);
  for (int r = 0; r < keepRows; ++r) {
    for (int c = 0; c < keepCols; ++c) {
      cells[static_cast<std::size_t>(r * Cols + c)] = std::move(m_Cells[static_cast<std::size_t>(r * oldCols + c)]);
    }
  }
  m_Cells = std::move(cells);
}

void TKQColGrid::SetDataRowCount(int Count) {
  Count = std::max(Count, 0);
  if (Count == m_DataRowCount) return;
  const bool notify = m_RebuildDepth == 0;
  if (Count > m_DataRowCount) {
    if (notify) m_Model.beginInsertRows(QModelIndex(), m_DataRowCount, Count - 1);
    ResizeCells(Count, DataColCount());
    m_DataRowCount = Count;
    if (notify) m_Model.endInsertRows();
  } else {
    if (notify) m_Model.beginRemoveRows(QModelIndex(), Count, m_DataRowCount - 1);
    ResizeCells(Count, DataColCount());
    m_DataRowCount = Count;
    if (notify) m_Model.endRemoveRows();
  }
}

void TKQColGrid::SetDataColCount(int Count) {
  Count = std::max(Count, 0);
  if (Count == DataColCount() && !m_Columns.empty()) return;
  if (m_RebuildDepth == 0) m_Model.beginResetModel();
  ResizeCells(m_DataRowCount, Count);
  m_Columns.resize(static_cast<std::size_t>(Count));
  if (m_RebuildDepth == 0) m_Model.endResetModel();
}

const TKQColGrid::TCell* TKQColGrid::Cell(int DataCol, int DataRow) const {
  if (DataRow < 0 || DataRow >= m_DataRowCount || DataCol < 0 || DataCol >= DataColCount()) return nullptr;
  return &m_Cells[static_cast<std::size_t>(DataRow) * m_Columns.size() + static_cast<std::size_t>(DataCol)];
}

TKQColGrid::TCell* TKQColGrid::Cell(int DataCol, int DataRow) {
  return const_cast<TCell*>(static_cast<const TKQColGrid*>(this)->Cell(DataCol, DataRow));
}

std::string TKQColGrid::GetDataCell(int DataCol, int DataRow) const {
  const TCell* c = Cell(DataCol, DataRow);
  return c ? QStringToGbk(c->Text) : std::string();
}

QString TKQColGrid::CellText(int DataCol, int DataRow) const {
  const TCell* c = Cell(DataCol, DataRow);
  return c ? c->Text : QString();
}

void TKQColGrid::SetDataCell(int DataCol, int DataRow, std::string_view Text) {
  if (!Cell(DataCol, DataRow)) return;
  WriteCell(DataCol, DataRow, Text);
  RepaintCells(DataRow, DataCol, DataRow, DataCol);
}

void TKQColGrid::WriteCell(int DataCol, int DataRow, std::string_view Text) {
  if (TCell* c = Cell(DataCol, DataRow)) c->Text = CellTextFromGbk(Text);
}

void TKQColGrid::WriteCell(int DataCol, int DataRow, const QString& Text) {
  if (TCell* c = Cell(DataCol, DataRow)) c->Text = Text;
}

void TKQColGrid::SetCellPicture(int DataCol, int DataRow, const QPixmap& Picture, bool Centred) {
  TCell* c = Cell(DataCol, DataRow);
  if (!c) return;
  c->Picture = Picture;
  c->PictureCentred = Centred;
  RepaintCells(DataRow, DataCol, DataRow, DataCol);
}

QPixmap TKQColGrid::CellPicture(int DataCol, int DataRow) const {
  const TCell* c = Cell(DataCol, DataRow);
  return c ? c->Picture : QPixmap();
}

void TKQColGrid::RepaintCells(int FirstRow, int FirstCol, int LastRow, int LastCol) {
  if (m_RebuildDepth > 0) return;
  FirstRow = std::max(FirstRow, 0);
  FirstCol = std::max(FirstCol, 0);
  LastRow = std::min(LastRow, m_DataRowCount - 1);
  LastCol = std::min(LastCol, DataColCount() - 1);
  if (FirstRow > LastRow || FirstCol > LastCol) return;
  emit m_Model.dataChanged(m_Model.index(FirstRow, FirstCol), m_Model.index(LastRow, LastCol));
}

void TKQColGrid::BeginRebuild() {
  if (m_RebuildDepth++ == 0) m_Model.beginResetModel();
}

void TKQColGrid::EndRebuild() {
  if (m_RebuildDepth == 0) return;
  if (--m_RebuildDepth == 0) m_Model.endResetModel();
}

void TKQColGrid::ClearRows() { SetDataRowCount(0); }

// --- columns

bool TKQColGrid::IsColumnFlicker(int DataCol) const {
  return DataCol >= 0 && DataCol < DataColCount() && m_Columns[static_cast<std::size_t>(DataCol)].IsFlicker;
}

void TKQColGrid::SetColumnFlicker(int DataCol, bool Flicker) {
  if (DataCol < 0 || DataCol >= DataColCount()) return;
  m_Columns[static_cast<std::size_t>(DataCol)].IsFlicker = Flicker;
  viewport()->update();
}

void TKQColGrid::SetColumnTitle(int DataCol, std::string_view Text) {
  if (DataCol < 0 || DataCol >= DataColCount()) return;
  m_Columns[static_cast<std::size_t>(DataCol)].Header = GbkToQString(Text);
  emit m_Model.headerDataChanged(Qt::Horizontal, DataCol, DataCol);
}

std::string TKQColGrid::ColumnTitle(int DataCol) const {
  if (DataCol < 0 || DataCol >= DataColCount()) return {};
  return QStringToGbk(m_Columns[static_cast<std::size_t>(DataCol)].Header);
}

void TKQColGrid::SetColumnAlignment(int DataCol, Qt::Alignment Align) {
  if (DataCol < 0 || DataCol >= DataColCount()) return;
  m_Columns[static_cast<std::size_t>(DataCol)].Align = Align;
  viewport()->update();
}

Qt::Alignment TKQColGrid::ColumnAlignment(int DataCol) const {
  if (DataCol < 0 || DataCol >= DataColCount()) return Qt::AlignLeft;
  return m_Columns[static_cast<std::size_t>(DataCol)].Align;
}

void TKQColGrid::SetHeaderAlignment(int DataCol, Qt::Alignment Align) {
  if (DataCol < 0 || DataCol >= DataColCount()) return;
  m_Columns[static_cast<std::size_t>(DataCol)].HeaderAlign = Align;
  horizontalHeader()->viewport()->update();
}

void TKQColGrid::SetColumnWidth(int DataCol, int Width, int MaxWidth) {
  if (DataCol < 0 || DataCol >= DataColCount()) return;
  m_Columns[static_cast<std::size_t>(DataCol)].MaxWidth = MaxWidth;
  setColumnWidth(DataCol, Width);
}

void TKQColGrid::ColumnResized(int Section, int, int NewSize) {
  if (Section < 0 || Section >= DataColCount()) return;
  const int maxWidth = m_Columns[static_cast<std::size_t>(Section)].MaxWidth;
  if (maxWidth > 0 && NewSize > maxWidth) horizontalHeader()->resizeSection(Section, maxWidth);
}

void TKQColGrid::LayoutColumns(std::initializer_list<int> Widths, int LeftColumns, int ExtraWidth) {
  SetDataColCount(static_cast<int>(Widths.size()));
  int c = 0;
  for (const int w : Widths) {
    const Qt::Alignment align = c < LeftColumns ? Qt::AlignLeft : Qt::AlignRight;
    SetColumnAlignment(c, align);
    SetHeaderAlignment(c, align);
    SetColumnWidth(c, w);
    ++c;
  }
  SaveColumnSizes();
  resize(ColumnWidthSum() + ExtraWidth, height());
}

void TKQColGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  FitColumnsToWidth();
}

void TKQColGrid::FitColumnsToWidth() {
  const int n = DataColCount();
  if (static_cast<int>(m_ReferenceWidths.size()) != n || n == 0) return;
  int sum = 0, stretchSum = 0, lastStretch = -1;
  for (int c = 0; c < n; ++c) {
    sum += m_ReferenceWidths[static_cast<std::size_t>(c)];
    if (m_Columns[static_cast<std::size_t>(c)].MaxWidth == 0) {
      stretchSum += m_ReferenceWidths[static_cast<std::size_t>(c)];
      lastStretch = c;
    }
  }
  const int extra = viewport()->width() - sum;
  int given = 0;
  for (int c = 0; c < n; ++c) {
    const int ref = m_ReferenceWidths[static_cast<std::size_t>(c)];
    int w = ref;
    if (extra > 0 && stretchSum > 0 && m_Columns[static_cast<std::size_t>(c)].MaxWidth == 0) {
      const int share =
          c == lastStretch ? extra - given : static_cast<int>(static_cast<long long>(extra) * ref / stretchSum);
      given += share;
      w += share;
    }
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

void TKQColGrid::SetFlickerActive(bool Active) {
  if (m_FlickerActive == Active) return;
  m_FlickerActive = Active;
  viewport()->update();
}

void TKQColGrid::UpdateFonts() {
  m_CellFont.setBold((m_FontStyles & fsBold) != 0);
  m_CellFont.setItalic((m_FontStyles & fsItalic) != 0);
  m_CellFont.setUnderline((m_FontStyles & fsUnderline) != 0);
  m_CellFont.setStrikeOut((m_FontStyles & fsStrikeOut) != 0);
  m_BoldFont = m_CellFont;
  m_BoldFont.setBold(true);
  setFont(m_CellFont);
  viewport()->update();
}

void TKQColGrid::SetFontSize(int Size) {
  if (Size <= 0) return;
  m_CellFont.setPointSize(Size);
  UpdateFonts();
}

void TKQColGrid::SetFontStyles(TFontStyles Styles) {
  m_FontStyles = Styles;
  UpdateFonts();
}

void TKQColGrid::SetCellFont(const QString& Family, int PointSize) {
  m_CellFont.setFamily(Family);
  if (PointSize > 0) m_CellFont.setPointSize(PointSize);
  UpdateFonts();
}

void TKQColGrid::SetHeaderFont(const QFont& Font) {
  horizontalHeader()->setFont(Font);
  horizontalHeader()->viewport()->update();
}

void TKQColGrid::SetShowSelection(bool Show) {
  m_ShowSelection = Show;
  viewport()->update();
}

void TKQColGrid::SetDefaultRowHeight(int Height) {
  m_DefaultRowHeight = std::max(Height, 1);
  verticalHeader()->setDefaultSectionSize(m_DefaultRowHeight);
}

void TKQColGrid::SetFixedRowHeight(int Height) {
  m_FixedRowHeight = std::max(Height, 1);
  horizontalHeader()->setFixedHeight(m_FixedRowHeight);
}

// --- texts

std::string TKQColGrid::GlobalText(std::string_view Key, std::string_view fallback) const {
  return m_Resources ? m_Resources->GetText("", Key, fallback) : std::string(fallback);
}

std::string TKQColGrid::GridText(std::string_view Key, std::string_view fallback) const {
  return m_Resources ? m_Resources->GetText(m_Section, Key, fallback) : std::string(fallback);
}

void TKQColGrid::SetTitles() {}

void TKQColGrid::ApplyDefaultTitles() {
  const std::vector<std::string>& defaults = DefaultGridTitles(m_Section);
  const int n = std::min(static_cast<int>(defaults.size()), DataColCount());
  for (int i = 0; i < n; ++i) {
    SetColumnTitle(i, GridText(GridTitleKey(m_Section, i), defaults[static_cast<std::size_t>(i)]));
  }
}

// --- events

int TKQColGrid::RowDirection(int) const { return 0; }

void TKQColGrid::GridDblClickCell(int Row, int Col) {
  if (Row < FixedRows || Col < FixedCols) return;
  DataCellDblClick(Row - FixedRows, Col - FixedCols);
}

void TKQColGrid::DataCellDblClick(int, int) {}

void TKQColGrid::GridRowUpdate(int, int NewRow) {
  const int dataRow = NewRow - FixedRows;
  if (dataRow >= 0 && dataRow < m_DataRowCount) SelectDataRow(dataRow);
}

void TKQColGrid::SelectDataRow(int) {}

int TKQColGrid::CurrentDataRow() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.row() : -1;
}

void TKQColGrid::SetCurrentDataRowQuietly(int DataRow) {
  if (DataRow < 0 || DataRow >= m_DataRowCount) return;
  m_QuietRowChange = true;
  selectionModel()->setCurrentIndex(m_Model.index(DataRow, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  m_QuietRowChange = false;
}

void TKQColGrid::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Mouse) {
    // Delivered through the viewport: the position is the viewport's.
    const QModelIndex i = indexAt(event->pos());
    if (i.isValid() && i.row() != CurrentDataRow()) {
      selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
  }
  if (m_PopupMenu) {
    m_PopupMenu->popup(event->globalPos());
    event->accept();
    return;
  }
  QTableView::contextMenuEvent(event);
}

// --- look

void TKQColGrid::ApplyTerminalScheme() {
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

void TKQColGrid::CellLook(int DataRow, int DataCol, TCellLook& Look) const {
  Look.Background = m_Bands ? BandColor(DataRow) : m_CellColor;
  Look.Font = m_FontColor;
  Look.Bold = (m_FontStyles & fsBold) != 0;
  if (const auto c = FlickerFontColor(
          m_FlickerActive, IsColumnFlicker(DataCol), [&] { return RowDirection(DataRow); }, m_FlickerUpColor,
          m_FlickerDownColor)) {
    Look.Font = *c;
  }
}

void TKQColGrid::PaintCellOver(QPainter&, const QRect&, int, int) const {}

void TKQColGrid::PaintCell(QPainter& Painter, const QRect& Rect, int DataRow, int DataCol, bool Selected) const {
  const TCell* cell = Cell(DataCol, DataRow);
  if (!cell) return;
  TCellLook look;
  CellLook(DataRow, DataCol, look);
  const bool showSelected = Selected && m_ShowSelection;
  if (showSelected) {
    look.Background = m_SelectionColor;
    look.Font = m_SelectionTextColor;
  }
  Painter.fillRect(Rect, TColorToQColor(look.Background));
  // Grid lines: each cell draws its right and bottom edge.
  Painter.setPen(TColorToQColor(m_GridLineColor));
  Painter.drawLine(Rect.topRight(), Rect.bottomRight());
  Painter.drawLine(Rect.bottomLeft(), Rect.bottomRight());

  QRect content = Rect.adjusted(kCellMargin, 0, -kCellMargin, 0);
  if (!cell->Picture.isNull()) {
    const QSize size = cell->Picture.deviceIndependentSize().toSize();
    if (cell->PictureCentred) {
      const QPoint at(Rect.x() + (Rect.width() - size.width()) / 2, Rect.y() + (Rect.height() - size.height()) / 2);
      Painter.drawPixmap(at, cell->Picture);
    } else {
      const QPoint at(content.x(), Rect.y() + (Rect.height() - size.height()) / 2);
      Painter.drawPixmap(at, cell->Picture);
      content.setLeft(content.left() + size.width() + kCellMargin);
    }
  }
  if (!cell->Text.isEmpty()) {
    const QFont& font = look.Bold ? m_BoldFont : m_CellFont;
    Painter.setFont(font);
    // A text wider than its cell is drawn smaller rather than cut: a price
    // must never lose digits.
    const int textWidth = Painter.fontMetrics().horizontalAdvance(cell->Text);
    if (textWidth > content.width() && content.width() > 0) {
      QFont smaller = font;
      smaller.setPointSizeF(std::max(kMinShrunkPointSize, font.pointSizeF() * content.width() / textWidth));
      Painter.setFont(smaller);
    }
    Painter.setPen(TColorToQColor(look.Font));
    const Qt::Alignment align = m_Columns[static_cast<std::size_t>(DataCol)].Align | Qt::AlignVCenter;
    Painter.drawText(content, static_cast<int>(align), cell->Text);
  }
  PaintCellOver(Painter, Rect, DataRow, DataCol);

  if (showSelected && m_SelectionFrameWidth > 0) {
    // A frame around the whole selected row: top and bottom on every cell,
    // the sides on the first and the last column.
    const int w = m_SelectionFrameWidth;
    const QColor frame = TColorToQColor(m_SelectionFrameColor);
    Painter.fillRect(QRect(Rect.left(), Rect.top(), Rect.width(), w), frame);
    Painter.fillRect(QRect(Rect.left(), Rect.bottom() - w + 1, Rect.width(), w), frame);
    if (DataCol == 0) Painter.fillRect(QRect(Rect.left(), Rect.top(), w, Rect.height()), frame);
    if (DataCol == DataColCount() - 1)
      Painter.fillRect(QRect(Rect.right() - w + 1, Rect.top(), w, Rect.height()), frame);
  }
}
