/*
 * Shows the customer's account data as a grid of read-only edits. AccountInfoTexts drives both
 * halves: the constructor takes labels and edit names from its rows, and ShowAccountInfo later
 * writes the values into the edits found by those names in m_Edits. The grid must therefore exist
 * before the first fill.
 */
#include "terminal/UAccountDlgX.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "records/UCustomers.h"
#include "foundation/GbkText.h"
#include "terminal/AccountWindows.h"

TfrmAccountDlgX::TfrmAccountDlgX(TAppDM& appDM, QWidget* parent) : TfrmBaseDlgEx(appDM, parent) {
  setObjectName(QStringLiteral("frmAccountDlgX"));
  setWindowTitle(QStringLiteral("账户信息"));
  resize(kWidth, kHeight);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(10);
  // Two columns of label and edit, in the table's order.
  const std::vector<TAccountInfoText> rows = AccountInfoTexts(TCustomerItem());
  // An empty customer serves here, since only Label and Edit are used. Row 5 goes to grid row 2,
  // its label in column 2 and its edit in column 3.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i / 2), c = static_cast<int>(i % 2) * 2;
    auto* label = new QLabel(GbkToQString(rows[i].Label), this);
    // Replaces the first three characters of the edit's name; substr throws if the name is shorter
    // than that.
    label->setObjectName(QString::fromStdString("lbl" + rows[i].Edit.substr(3)));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromStdString(rows[i].Edit));
    edit->setReadOnly(true);
    if (i >= 2) edit->setAlignment(Qt::AlignRight);
    label->setBuddy(edit);
    grid->addWidget(label, r, c);
    grid->addWidget(edit, r, c + 1);
    m_Edits[rows[i].Edit] = edit;
  }
  layout->addLayout(grid);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout();
  auto* close = new QPushButton(QStringLiteral("退出"), this);
  close->setObjectName(QStringLiteral("btnClose"));
  buttons->addStretch(1);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(close, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  FormCreate();
  ShowAccountInfo();
  // Started last, when the edits are built and filled.
  StartObserverTimer();
}

void TfrmAccountDlgX::ShowAccountInfo() {
  for (const TAccountInfoText& row : AccountInfoTexts(Customer())) {
    // A row without an edit of its name is passed over.
    if (QLineEdit* e = Edit(row.Edit)) e->setText(GbkToQString(row.Value));
  }
}

QLineEdit* TfrmAccountDlgX::Edit(const std::string& name) const {
  const auto it = m_Edits.find(name);
  return it == m_Edits.end() ? nullptr : it->second;
}

// Ticks change nothing in this window.
void TfrmAccountDlgX::TickUpdate(const TTickRecord&) {}
