/*
 * Builds the password form and turns a click on the submit button into one change request. The old
 * password is hashed and compared with the customer record, then the two new entries are compared
 * with each other; the captions of whatever fails are marked and nothing is sent. Only after both
 * checks does the new hash go to the trading client. Success closes the form with Accepted, which
 * Execute reports as true, while a refusal leaves it open.
 */
#include "terminal/UAccountPwd.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "foundation/ui/DialogRunner.h"
#include "foundation/FrameCompression.h"
#include "foundation/GbkText.h"
#include "terminal/OrderDialogParts.h"
#include "foundation/MessageBoxService.h"
#include "foundation/TextUtils.h"
#include "client/UClientTrading.h"
#include "records/UCustomers.h"

namespace {
QLineEdit* PasswordEdit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}
}  // namespace

TfrmAccountPwd::TfrmAccountPwd(TAppDM& appDM, QWidget* parent) : TfrmBaseDlgEx(appDM, parent) {
  setObjectName(QStringLiteral("frmAccountPwd"));
  setWindowTitle(Utf("设置密码"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 14, 16, 12);
  grid->setVerticalSpacing(8);
  Label1 = MakeCaption("Label1", "旧密码：", this);
  Edit1 = PasswordEdit("Edit1", this);
  Label2 = MakeCaption("Label2", "新密码：", this);
  Edit2 = PasswordEdit("Edit2", this);
  Label3 = MakeCaption("Label3", "确认密码：", this);
  Edit3 = PasswordEdit("Edit3", this);
  btnOk2 = MakeButton("btnOk2", "提交", this);
  StyleMainButton(*btnOk2);
  RzButton3 = MakeButton("RzButton3", "取消", this);
  int row = 0;
  for (auto [label, edit] : {std::pair{Label1, Edit1}, std::pair{Label2, Edit2}, std::pair{Label3, Edit3}}) {
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    ++row;
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOk2);
  buttons->addWidget(RzButton3);
  grid->addLayout(buttons, row, 0, 1, 2);
  resize(308, 147);
  FormCreate();
  connect(btnOk2, &QPushButton::clicked, this, [this] { btnOk2Click(); });
  connect(RzButton3, &QPushButton::clicked, this, [this] { reject(); });
}

bool TfrmAccountPwd::Execute() { return RunDialog(*this) == QDialog::Accepted; }

void TfrmAccountPwd::btnOk2Click() {
  if (Waiting()) return;
  for (QLabel* label : {Label1, Label2, Label3}) MarkFault(*label, false);
  if (!GbkSameText(PasswordHash(QStringToGbk(Edit1->text())), Customer().password)) {
    MarkFault(*Label1, true);
    return;
  }
  // Both entries are trimmed before they are compared, so "abc " and "abc" count as alike and
  // "abc" is what gets hashed. An entry of blanks only counts as empty.
  const std::string newText = Trim(QStringToGbk(Edit2->text()));
  if (newText.empty() || newText != Trim(QStringToGbk(Edit3->text()))) {
    MarkFault(*Label2, true);
    MarkFault(*Label3, true);
    return;
  }
  // The request waits for its reply: no second request, no closing meanwhile.
  btnOk2->setEnabled(false);
  RzButton3->setEnabled(false);
  SetWaiting(true);
  // The dialog may be destroyed while the call waits. The guarded pointer is then null, and no
  // member may be touched after the call.
  QPointer<TfrmAccountPwd> self(this);
  std::string errText;
  const bool ok = ClientTrading().ChangePassword(Customer().CustId, 0, PasswordHash(newText), errText);
  if (!self) return;
  // After a refusal the form stays open for another try, so closing and both buttons must work
  // again.
  SetWaiting(false);
  btnOk2->setEnabled(true);
  RzButton3->setEnabled(true);
  if (ok) {
    ShowInfo(this, GetResText("ChangePasswordSucc", "操作成功."_gbk));
    done(QDialog::Accepted);
  } else {
    ShowInfo(this, errText);
  }
}
