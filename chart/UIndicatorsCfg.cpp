/*
 * Edits an indicator library through a private copy, which replaces the caller's library only
 * after OK. The left grid lists the indicators; choosing a row loads its parameters and remark on
 * the right and makes it m_Current, the target of parameter edits. Cell edits arrive through the
 * grids' change signals and go straight into the copy. Those signals also fire when the code fills
 * cells, so m_Filling is set around such writes to keep them from being taken for user input.
 */
#include "chart/UIndicatorsCfg.h"

#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include "chart/UIndContent.h"
#include "chart/formula/FormulaSyntax.h"
#include "foundation/GbkText.h"
#include "foundation/SafeFormat.h"
#include "foundation/MessageBoxService.h"
#include "foundation/TextUtils.h"
#include "foundation/ui/DialogRunner.h"

namespace {

// A refused parameter value is shown in this colour.
const QColor kRefusedValue(0xFF, 0x50, 0x50);

constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;

// Builds the settings both grids share; the constructor then overrides what differs, such as row
// selection for the indicators. Widths apply from column 0 on, and a column without one keeps the
// default width.
QTableWidget* MakeGrid(QWidget* parent, const char* name, const QStringList& captions,
                       std::initializer_list<int> widths) {
  auto* grid = new QTableWidget(parent);
  grid->setObjectName(QString::fromLatin1(name));
  grid->setColumnCount(static_cast<int>(captions.size()));
  grid->setHorizontalHeaderLabels(captions);
  int column = 0;
  for (int width : widths) grid->setColumnWidth(column++, width);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(20);
  grid->horizontalHeader()->setHighlightSections(false);
  grid->horizontalHeader()->setSectionsClickable(false);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid->setShowGrid(true);
  grid->setWordWrap(false);
  return grid;
}

// The flag alone does not make a cell editable: the grid's edit triggers must allow it too. The
// grid given the new item by setItem becomes its owner.
QTableWidgetItem* MakeCell(const std::string& text, bool editable) {
  auto* item = new QTableWidgetItem(GbkToQString(text));
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (editable) flags |= Qt::ItemIsEditable;
  item->setFlags(flags);
  return item;
}

}  // namespace

// The limits are inclusive and count only when both parse as numbers. With limits 1 and 100, the
// values 1 and 100 pass and 101 is refused; if either limit does not parse, every number passes.
// The limits are trimmed here, but the value is expected to be trimmed by the caller.
bool AcceptParameterValue(const TIndPara& parameter, const std::string& value) {
  double number = 0;
  if (!formula_syntax::ParseNumberText(value, number)) return false;
  double low = 0, high = 0;
  if (formula_syntax::ParseNumberText(Trim(parameter.VRangeS), low) &&
      formula_syntax::ParseNumberText(Trim(parameter.VRangeE), high))
    return number >= low && number <= high;
  return true;
}

// Shows the limits as they are stored, without parsing them.
std::string ParameterRangeText(const TIndPara& parameter) {
  return SafeFormat("取值范围: %s - %s"_gbk, {parameter.VRangeS, parameter.VRangeE});
}

TfrmIndicatorsCfg::TfrmIndicatorsCfg(QWidget* parent) : QDialog(parent), m_Copy(std::make_unique<TIndicators>()) {
  setObjectName(QStringLiteral("frmIndicatorsCfg"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(kWidth, kHeight);

  const int leftWidth = 256;
  // The right column starts at 8 + 256 + 8 = 272 and takes the remaining width up to an 8-pixel
  // margin.
  const int rightX = 8 + leftWidth + 8;
  const int rightWidth = kWidth - rightX - 8;
  const int buttonsY = kHeight - 8 - kButtonHeight;

  m_Label1 = new QLabel(QStringLiteral("技术指标"), this);
  m_Label1->setObjectName(QStringLiteral("Label1"));
  m_Label1->setGeometry(8, 6, leftWidth, 18);
  m_Label2 = new QLabel(QStringLiteral("参数"), this);
  m_Label2->setObjectName(QStringLiteral("Label2"));
  m_Label2->setGeometry(rightX, 6, rightWidth, 18);
  m_Label3 = new QLabel(QStringLiteral("说明"), this);
  m_Label3->setObjectName(QStringLiteral("Label3"));
  m_Label3->setGeometry(rightX, 178, rightWidth, 18);

  m_Inds =
      MakeGrid(this, "grdInds", {QStringLiteral("名称"), QStringLiteral("标题"), QStringLiteral("分类")}, {61, 91, 81});
  m_Inds->setGeometry(8, 26, leftWidth, buttonsY - 26 - 8);
  m_Inds->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_Inds->horizontalHeader()->setStretchLastSection(true);

  m_Parms = MakeGrid(this, "grdParms", {QStringLiteral("参数"), QStringLiteral("值")}, {120, 130});
  m_Parms->setGeometry(rightX, 26, rightWidth, 146);
  m_Parms->horizontalHeader()->setStretchLastSection(true);
  m_Parms->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                           QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);

  m_Remark = new QPlainTextEdit(this);
  m_Remark->setObjectName(QStringLiteral("mmRemark"));
  m_Remark->setGeometry(rightX, 198, rightWidth, buttonsY - 198 - 8);
  m_Remark->setReadOnly(true);

  m_Button3 = new QPushButton(QStringLiteral("增加"), this);
  m_Button3->setObjectName(QStringLiteral("Button3"));
  m_Button3->setGeometry(8, buttonsY, kButtonWidth, kButtonHeight);
  // Adding and deleting stay hidden until PrepareLibrary is called with editable true.
  m_Button3->hide();
  m_Button1 = new QPushButton(QStringLiteral("删除"), this);
  m_Button1->setObjectName(QStringLiteral("Button1"));
  m_Button1->setGeometry(8 + kButtonWidth + 8, buttonsY, kButtonWidth, kButtonHeight);
  m_Button1->hide();
  m_OK = new QPushButton(QStringLiteral("确定"), this);
  m_OK->setObjectName(QStringLiteral("btnOK"));
  m_OK->setGeometry(kWidth - 8 - 2 * kButtonWidth - 8, buttonsY, kButtonWidth, kButtonHeight);
  m_OK->setDefault(true);
  m_Cancel = new QPushButton(QStringLiteral("取消"), this);
  m_Cancel->setObjectName(QStringLiteral("btnCancel"));
  m_Cancel->setGeometry(kWidth - 8 - kButtonWidth, buttonsY, kButtonWidth, kButtonHeight);

  // The signal also fires when only the column changes; comparing rows avoids reloading the
  // details then, and m_Filling skips the moves made by FillIndicators.
  connect(m_Inds, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
    if (!m_Filling && row != previousRow) grdIndsClick();
  });
  // A click on another row has already been handled by the signal above. This one matters when no
  // indicator is loaded: clicking the current row then tries to load it again.
  connect(m_Inds, &QTableWidget::cellClicked, this, [this](int row, int) {
    if (!m_Current || row != m_Inds->currentRow()) grdIndsClick();
  });
  // The current cell is set first because grdIndsDblClick takes its row from the grid.
  connect(m_Inds, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    m_Inds->setCurrentCell(row, column);
    grdIndsDblClick();
  });
  connect(m_Inds, &QTableWidget::cellChanged, this, &TfrmIndicatorsCfg::OnIndsChanged);
  connect(m_Parms, &QTableWidget::cellChanged, this, &TfrmIndicatorsCfg::OnParmsChanged);
  connect(m_Button3, &QPushButton::clicked, this, &TfrmIndicatorsCfg::Button3Click);
  connect(m_Button1, &QPushButton::clicked, this, &TfrmIndicatorsCfg::Button1Click);
  connect(m_OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The members are destroyed here, where TIndicators is a complete type, as deleting it through a
// unique_ptr requires.
TfrmIndicatorsCfg::~TfrmIndicatorsCfg() = default;

void TfrmIndicatorsCfg::PrepareLibrary(const TIndicators& library, bool editable) {
  m_Copy->Assign(library);
  // Must be set before FillIndicators, which gives the name, title and group cells their edit flag
  // from it.
  m_Editable = editable;
  m_Button3->setVisible(editable);
  m_Button1->setVisible(editable);
  // Editable: a key or a second click edits a cell; a double click opens the
  // definition editor instead.
  m_Inds->setEditTriggers(editable ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                                         QAbstractItemView::AnyKeyPressed
                                   : QAbstractItemView::NoEditTriggers);
  FillIndicators();
}

// Cancel drops every change made in the dialog, additions and deletions included, since they
// touched only the copy. True means OK was pressed, not that something changed. Parameter values
// can be edited even when editable is false, so OK may bring changes in that mode too.
bool TfrmIndicatorsCfg::EditLibrary(TIndicators& library, bool editable) {
  PrepareLibrary(library, editable);
  if (RunDialog(*this) != QDialog::Accepted) return false;
  library.Assign(*m_Copy);
  return true;
}

// A cell that holds no item reads as empty text.
std::string TfrmIndicatorsCfg::CellText(const QTableWidget& grid, int row, int column) const {
  const QTableWidgetItem* item = grid.item(row, column);
  return item ? QStringToGbk(item->text()) : std::string();
}

// Row i shows the indicator at index i of the copy, and Button1Click relies on this when it
// deletes by row. An empty library still gets one blank row, so the grid has a row 0 to make
// current.
void TfrmIndicatorsCfg::FillIndicators() {
  m_Filling = true;
  const int count = m_Copy->Count();
  m_Inds->clearContents();
  m_Inds->setRowCount(count > 0 ? count : 1);
  for (int i = 0; i < count; ++i) {
    const auto indicator = m_Copy->IndicatorAt(i);
    m_Inds->setItem(i, 0, MakeCell(indicator->SName, m_Editable));
    m_Inds->setItem(i, 1, MakeCell(indicator->STitle, m_Editable));
    m_Inds->setItem(i, 2, MakeCell(indicator->GroupName, m_Editable));
  }
  if (count == 0)
    for (int column = 0; column < 3; ++column) m_Inds->setItem(0, column, MakeCell({}, m_Editable));
  // Done while m_Filling is set, so the row change loads nothing; ShowRow(0) below loads the
  // details once.
  m_Inds->setCurrentCell(0, 0);
  m_Filling = false;
  ClearDetails();
  if (count > 0) ShowRow(0);
}

// Leaves one blank, read-only parameter row and no current indicator, so later parameter edits are
// ignored. m_Filling is a plain flag, not a counter: this method ends with it false, so a caller
// that needs it must set it after this call, as ShowIndicator does.
void TfrmIndicatorsCfg::ClearDetails() {
  m_Filling = true;
  setWindowTitle(QString());
  m_Remark->clear();
  m_Parms->clearContents();
  m_Parms->setRowCount(1);
  m_Parms->setItem(0, 0, MakeCell({}, false));
  m_Parms->setItem(0, 1, MakeCell({}, false));
  m_Current.reset();
  m_Filling = false;
}

// Clearing first means that an unknown name leaves the details blank instead of showing the
// previous indicator.
void TfrmIndicatorsCfg::ShowIndicator(const std::string& name) {
  ClearDetails();
  const auto indicator = m_Copy->FindIndicator(name);
  if (!indicator) return;
  m_Filling = true;
  m_Remark->setPlainText(GbkToQString(indicator->Remark));
  const int count = indicator->Parameters.Count();
  m_Parms->setRowCount(count > 0 ? count : 1);
  for (int i = 0; i < count; ++i) {
    const auto parameter = indicator->Parameters.Items(i);
    m_Parms->setItem(i, 0, MakeCell(parameter->STitle, false));
    // Editable whatever m_Editable says: that flag governs the indicator list, not the parameter
    // values.
    m_Parms->setItem(i, 1, MakeCell(parameter->Value, true));
  }
  // Parameter row i stands for parameter i of this indicator; grdParmsSetEditText depends on that
  // pairing.
  m_Current = indicator;
  setWindowTitle(GbkToQString(SafeFormat("%s - %s", {indicator->SName, indicator->STitle})));
  m_Filling = false;
}

void TfrmIndicatorsCfg::ShowRow(int row) {
  if (row < 0 || row >= m_Inds->rowCount()) return;
  ShowIndicator(CellText(*m_Inds, row, 0));
}

// ShowRow returns early when there is no current row (-1), so the details are cleared here to
// cover that case.
void TfrmIndicatorsCfg::grdIndsClick() {
  ClearDetails();
  ShowRow(m_Inds->currentRow());
}

// The definition makes a round trip: the indicator builds its text, the editor changes it, and the
// indicator parses it back. Cancel in the editor leaves the indicator untouched.
void TfrmIndicatorsCfg::grdIndsDblClick() {
  if (!m_Editable) return;
  const int row = m_Inds->currentRow();
  if (row < 0) return;
  const std::string name = CellText(*m_Inds, row, 0);
  const auto indicator = m_Copy->FindIndicator(name);
  if (!indicator) return;
  std::string text = indicator->BuildDefinitionText();
  TfrmIndContent editor(this);
  if (!editor.EditDefinition(name, text)) return;
  indicator->ParseDefinition(text);
  // Replacing the items raises cellChanged, which would otherwise be handled as a user's edit of
  // the title and group.
  m_Filling = true;
  m_Inds->setItem(row, 1, MakeCell(indicator->STitle, m_Editable));
  m_Inds->setItem(row, 2, MakeCell(indicator->GroupName, m_Editable));
  m_Filling = false;
  // Reloads the right side, since the new text may have changed the parameters and the remark.
  ShowIndicator(name);
}

// Title and group edits are written at once to the indicator found by the name in column 0 of the
// same row.
void TfrmIndicatorsCfg::grdIndsSetEditText(int column, const std::string& value, int row) {
  if (!m_Editable || row < 0 || row >= m_Inds->rowCount()) return;
  // The name column changes only the cell: the indicator keeps its name.
  if (column != 1 && column != 2) return;
  const auto indicator = m_Copy->FindIndicator(CellText(*m_Inds, row, 0));
  if (!indicator) return;
  if (column == 1) indicator->STitle = value;
  else indicator->GroupName = value;
}

// The cell is always rewritten from the stored value, so a refused entry falls back to the last
// accepted one. With limits 1 to 100 and a stored 20, typing 30 with spaces around it stores and
// shows 30; typing 500 instead shows 20 again, in the refusal colour and with the permitted range
// as tool tip.
void TfrmIndicatorsCfg::grdParmsSetEditText(int column, const std::string& value, int row) {
  if (column != 1 || !m_Current || row < 0) return;
  // The row's index names the parameter: the first column shows its title,
  // which need not be its name.
  if (row >= m_Current->Parameters.Count()) return;
  const auto parameter = m_Current->Parameters.Items(row);
  const std::string typed = Trim(value);
  const bool accepted = AcceptParameterValue(*parameter, typed);
  if (accepted) parameter->Value = typed;
  // Changing the text, colour or tool tip raises cellChanged as well; without the flag this method
  // would be entered again from its own writes.
  m_Filling = true;
  QTableWidgetItem* item = m_Parms->item(row, 1);
  if (!item) {
    item = MakeCell({}, true);
    m_Parms->setItem(row, 1, item);
  }
  item->setText(GbkToQString(parameter->Value));
  if (accepted) {
    // An empty value removes the cell's own colour, so the text returns to the palette's.
    item->setData(Qt::ForegroundRole, QVariant());
    item->setToolTip(QString());
  } else {
    item->setForeground(kRefusedValue);
    item->setToolTip(GbkToQString(ParameterRangeText(*parameter)));
  }
  m_Filling = false;
}

// The signal passes row before column, while the edit methods take column, value, row.
void TfrmIndicatorsCfg::OnIndsChanged(int row, int column) {
  if (m_Filling) return;
  grdIndsSetEditText(column, CellText(*m_Inds, row, column), row);
}

void TfrmIndicatorsCfg::OnParmsChanged(int row, int column) {
  if (m_Filling) return;
  grdParmsSetEditText(column, CellText(*m_Parms, row, column), row);
}

void TfrmIndicatorsCfg::Button3Click() {
  if (!m_Editable) return;
  QInputDialog input(this);
  input.setObjectName(QStringLiteral("InputName"));
  input.setWindowTitle(QStringLiteral("指标"));
  input.setLabelText(QStringLiteral("请输入名称:"));
  input.setInputMode(QInputDialog::TextInput);
  if (RunDialog(input) != QDialog::Accepted) return;
  const std::string name = Trim(QStringToGbk(input.textValue()));
  if (name.empty()) return;
  // Names must be unique because the details and the edits find their indicator by name.
  if (m_Copy->IndexOfIndicator(name) >= 0) {
    ShowInfo(this, "指标已存在: "_gbk + name);
    return;
  }
  m_Copy->AddDefinition(name, {});
  FillIndicators();
  // The new indicator is expected at the end of the copy. FillIndicators has just made row 0
  // current, so the selection is moved to it here.
  const int last = m_Copy->Count() - 1;
  m_Inds->setCurrentCell(last, 0);
  ShowRow(last);
}

// The check against Count() covers the blank row of an empty library, which is a grid row but no
// indicator. The list is refilled even when the answer is no, which moves the selection back to
// row 0.
void TfrmIndicatorsCfg::Button1Click() {
  if (!m_Editable) return;
  const int row = m_Inds->currentRow();
  if (row >= 0 && row < m_Inds->rowCount() && AskYesNo(this, "是否确定要删除该指标？"_gbk))
    if (row < m_Copy->Count()) m_Copy->Delete(row);
  FillIndicators();
}

// The dialog and its copy of the library last only for this call.
bool EditLibrary(QWidget* owner, TIndicators& library, bool editable) {
  TfrmIndicatorsCfg dialog(owner);
  return dialog.EditLibrary(library, editable);
}
