/*
 * Fills a check list with a chart's indicators and erases the ones the user unchecks from the
 * caller's vector. Control runs from filling the rows, through the dialog, to applying the check
 * marks, and that last step is reached only after OK. Row numbers are the sole link between the
 * list and the vector, so the vector must not change between filling and applying. The library
 * only supplies titles for display.
 */
#include "chart/UChartObjs.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "chart/FuncStr.h"
#include "foundation/GbkText.h"
#include "foundation/ui/DialogRunner.h"

namespace {
// The note's colour: navy lifted so that it reads on the dark palette.
const QColor kNoteColor(0x8F, 0xA8, 0xFF);
}  // namespace

TfrmChartObjs::TfrmChartObjs(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmChartObjs"));
  setWindowTitle(QStringLiteral("对象列表"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(kWidth, kHeight);

  m_Items = new QTreeWidget(this);
  m_Items->setObjectName(QStringLiteral("lvItems"));
  m_Items->setGeometry(8, 8, kWidth - 16, 232);
  m_Items->setColumnCount(3);
  m_Items->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("标题"), QStringLiteral("类别")});
  m_Items->setColumnWidth(0, 80);
  m_Items->setColumnWidth(1, 160);
  m_Items->setColumnWidth(2, 80);
  m_Items->setRootIsDecorated(false);
  m_Items->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_Items->setSelectionMode(QAbstractItemView::SingleSelection);
  m_Items->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Rows must stay in the order they were added: ApplyObjectList uses the row number as the index
  // into names, and a sort would make it erase other entries.
  m_Items->setSortingEnabled(false);
  m_Items->header()->setSectionsClickable(false);
  m_Items->header()->setSectionsMovable(false);

  m_Label1 = new QLabel(QStringLiteral("勾选表示保留指标, 非勾选表示删除图表指标."), this);
  m_Label1->setObjectName(QStringLiteral("Label1"));
  m_Label1->setGeometry(8, 248, kWidth - 16, 18);
  QPalette notePalette = m_Label1->palette();
  notePalette.setColor(QPalette::WindowText, kNoteColor);
  m_Label1->setPalette(notePalette);

  m_Button5 = new QPushButton(QStringLiteral("确定"), this);
  m_Button5->setObjectName(QStringLiteral("Button5"));
  m_Button5->setGeometry(kWidth - 8 - 2 * 80 - 8, kHeight - 8 - 26, 80, 26);
  m_Button5->setDefault(true);
  m_Button6 = new QPushButton(QStringLiteral("取消"), this);
  m_Button6->setObjectName(QStringLiteral("Button6"));
  m_Button6->setGeometry(kWidth - 8 - 80, kHeight - 8 - 26, 80, 26);

  connect(m_Button5, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_Button6, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmChartObjs::PrepareObjectList(const std::vector<std::string>& names) {
  m_Items->clear();
  for (const std::string& name : names) {
    std::string title;
    if (m_Library)
      if (auto indicator = m_Library->FindIndicator(name)) title = indicator->STitle;
    // Passing the tree as parent appends the row and gives the tree ownership, so the next clear()
    // frees it. A name given twice gets two rows, each with its own check box.
    auto* row = new QTreeWidgetItem(m_Items, {GbkToQString(name), GbkToQString(title), QStringLiteral("指标")});
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Checked);
  }
  if (m_Items->topLevelItemCount() > 0) m_Items->setCurrentItem(m_Items->topLevelItem(0));
}

bool TfrmChartObjs::ApplyObjectList(std::vector<std::string>& names) const {
  bool deleted = false;
  // Going backwards keeps the smaller indexes valid while entries are erased. With names A, B, C
  // and rows 0 and 2 unchecked, C goes first, then A, and B remains; going forwards, erasing A
  // would move C to index 1.
  for (int row = m_Items->topLevelItemCount() - 1; row >= 0; --row) {
    if (m_Items->topLevelItem(row)->checkState(0) == Qt::Checked) continue;
    if (row < static_cast<int>(names.size())) {
      names.erase(names.begin() + row);
      deleted = true;
    }
  }
  return deleted;
}

// False means either Cancel or OK with no row unchecked, so true tells the caller that names has
// changed.
bool TfrmChartObjs::ShowObjectList(std::vector<std::string>& names) {
  PrepareObjectList(names);
  if (RunDialog(*this) != QDialog::Accepted) return false;
  return ApplyObjectList(names);
}

bool ShowObjectList(QWidget* owner, const TIndicators* library, std::vector<std::string>& names) {
  TfrmChartObjs dialog(owner);
  dialog.SetLibrary(library);
  return dialog.ShowObjectList(names);
}
