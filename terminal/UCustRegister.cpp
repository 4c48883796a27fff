/*
 * Lets a new customer open an account from one form. A table in the constructor creates the
 * captions and edits; Button1Click checks the entries in order and, when they pass, locks the form
 * and calls Register, which connects, sends the record and writes the new ID into the result
 * fields. The ID field also carries the outcome: Button1Click reads it to decide whether another
 * try is allowed, and ExecuteRegistration to decide what it returns.
 */
#include "terminal/UCustRegister.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

#include "foundation/ui/DialogRunner.h"
#include "terminal/GbkLengthValidator.h"
#include "foundation/GbkText.h"
#include "terminal/OrderDialogParts.h"
#include "foundation/MessageBoxService.h"
#include "foundation/FieldChecks.h"
#include "foundation/TextUtils.h"
#include "client/UAppDM.h"
#include "client/UClientTrading.h"
#include "records/UCustomers.h"
#include "records/USYSResources.h"

namespace {

// The limit is counted in bytes, and a Chinese character takes two in GBK, so 15 bytes hold seven
// of them and one ASCII letter. With 0 the edit gets no validator. The validator belongs to the
// edit and goes with it.
QLineEdit* FieldEdit(const char* name, int maxBytes, const char* placeholderUtf8, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  if (maxBytes > 0) edit->setValidator(new TGbkLengthValidator(maxBytes, edit));
  if (placeholderUtf8) edit->setPlaceholderText(Utf(placeholderUtf8));
  return edit;
}

bool NotBlank(const std::string& text) { return !Trim(text).empty(); }

// Restores the cursor however the registration ends.
class TWaitCursor {
 public:
  // Qt keeps override cursors on a stack, so each set needs exactly one restore; that is why
  // copying is ruled out below.
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

TfrmCustRegister::TfrmCustRegister(TAppDM& appDM, QWidget* parent) : TfrmBaseDlgEx(appDM, parent) {
  setObjectName(QStringLiteral("frmCustRegister"));
  setWindowTitle(QStringLiteral("Customer Register"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 12, 16, 12);
  Label10 = new QLabel(Utf("个人资料"), this);
  Label10->setObjectName(QStringLiteral("Label10"));
  Label10->setProperty("role", "heading");
  Label11 = MakeCaption("Label11", "请填写下列所有字段以开设账户", this);
  root->addWidget(Label10);
  root->addWidget(Label11);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  root->addLayout(grid);
  // The fields in the order of their check, then the two result fields.
  struct TFieldSpec {
    // Pointers to members let one loop both create each widget and store it in its named field.
    QLabel* TfrmCustRegister::*Label;
    const char* LabelName;
    const char* Caption;
    QLineEdit* TfrmCustRegister::*Edit;
    const char* EditName;
    int MaxBytes;  // 0: read-only result
    const char* Placeholder;
    int Row;
    int Column;  // 0 or 1; -1: the whole row
  };
  using D = TfrmCustRegister;
  const TFieldSpec fields[] = {
      {&D::Label1, "Label1", "名称:", &D::Edit1, "Edit1", 15, nullptr, 0, 0},
      {&D::Label5, "Label5", "地区:", &D::Edit3, "Edit3", 20, nullptr, 0, 1},
      {&D::Label2, "Label2", "身份证号:", &D::Edit2, "Edit2", 18, "18位身份证号码", 1, 0},
      {&D::Label8, "Label8", "E-mail:", &D::Edit6, "Edit6", 30, nullptr, 1, 1},
      {&D::Label9, "Label9", "地址:", &D::Edit7, "Edit7", 100, nullptr, 2, -1},
      {&D::Label6, "Label6", "电话:", &D::Edit4, "Edit4", 20, "电话号码", 3, 0},
      {&D::Label7, "Label7", "手机：", &D::Edit5, "Edit5", 20, nullptr, 3, 1},
      {&D::Label3, "Label3", "帐号ID", &D::Edit8, "Edit8", 0, nullptr, 4, 0},
      {&D::Label4, "Label4", "密码", &D::Edit9, "Edit9", 0, nullptr, 4, 1},
  };
  for (const TFieldSpec& f : fields) {
    QLabel* label = this->*f.Label = MakeCaption(f.LabelName, f.Caption, this);
    QLineEdit* edit = this->*f.Edit = FieldEdit(f.EditName, f.MaxBytes, f.Placeholder, this);
    // The two result fields have the limit 0, which here means that the user cannot type in them.
    edit->setReadOnly(f.MaxBytes == 0);
    // Each field takes two grid columns, caption and edit. Column 1 puts the caption in 2 and the
    // edit in 3; -1 puts them in 0 and 1, with the edit stretched over three columns up to 3.
    const int column = f.Column < 0 ? 0 : f.Column * 2;
    grid->addWidget(label, f.Row, column);
    grid->addWidget(edit, f.Row, column + 1, 1, f.Column < 0 ? 3 : 1);
  }
  AdvGlowButton1 = MakeButton("AdvGlowButton1", "提交", this);
  StyleMainButton(*AdvGlowButton1);
  AdvGlowButton2 = MakeButton("AdvGlowButton2", "关闭", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(AdvGlowButton1);
  buttons->addWidget(AdvGlowButton2);
  root->addStretch();
  root->addLayout(buttons);
  StyleOrderDialog(*this);
  resize(527, 300);
  FormCreate();
  connect(AdvGlowButton1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // "关闭" is also the Escape button: both reach reject().
  connect(AdvGlowButton2, &QPushButton::clicked, this, [this] { reject(); });
}

// Only the address is kept, so the client must live for as long as this dialog may register.
void TfrmCustRegister::PrepareRegistration(TClientTrading& trading) { m_Trading = &trading; }

bool TfrmCustRegister::ExecuteRegistration(TClientTrading& trading, std::string& id) {
  PrepareRegistration(trading);
  RunDialog(*this);
  // The dialog's result code is not used: the ID field is read instead, and Register fills it only
  // after a success. Without an ID the caller's string stays as it was.
  const std::string text = Trim(QStringToGbk(Edit8->text()));
  if (text.empty()) return false;
  id = text;
  return true;
}

void TfrmCustRegister::ResetFieldColours() {
  // Only the captions of the seven checked fields; those of the two result fields are not marked
  // by the checks.
  for (QLabel* label : {Label1, Label5, Label2, Label8, Label9, Label6, Label7}) MarkFault(*label, false);
}

void TfrmCustRegister::Button1Click() {
  // Also stops a direct call after a successful registration, when the button is off.
  if (Waiting() || !AdvGlowButton1->isEnabled()) return;
  ResetFieldColours();
  const auto text = [](const QLineEdit* edit) { return QStringToGbk(edit->text()); };
  struct TCheck {
    QLabel* Label;
    QLineEdit* Edit;
    std::function<bool(const std::string&)> Ok;
  };
  // Wraps a check so that it sees the text without outer blanks. The trimmed temporary lives until
  // the check returns, so the view passed to it stays valid.
  const auto trimmed = [](bool (*check)(std::string_view)) {
    return [check](const std::string& s) { return check(Trim(s)); };
  };
  const TCheck checks[] = {
      {Label1, Edit1, NotBlank},
      {Label5, Edit3, NotBlank},
      {Label2, Edit2, trimmed(IsValidIdCard)},
      {Label8, Edit6, NotBlank},
      {Label9, Edit7, NotBlank},
      {Label6, Edit4, trimmed(IsValidPhone)},
      {Label7, Edit5, trimmed(IsValidPhone)},
  };
  // Stops at the first failure, so one caption at a time is marked. With a blank area and a bad
  // phone number the first click marks the area, and the phone number shows up only once the area
  // is filled.
  for (const TCheck& c : checks) {
    if (!c.Ok(text(c.Edit))) {
      MarkFault(*c.Label, true);
      c.Edit->setFocus();
      return;
    }
  }
  // The registration waits for the network: no second one from a double
  // click, no closing meanwhile.
  AdvGlowButton1->setEnabled(false);
  AdvGlowButton2->setEnabled(false);
  SetWaiting(true);
  // The dialog may be gone when Register returns; the pointer is then null and the members below
  // must not be touched.
  QPointer<TfrmCustRegister> self(this);
  Register();
  if (!self) return;
  // After a success done() has already ended the waiting; this line serves the attempts that
  // failed and left the form open.
  SetWaiting(false);
  AdvGlowButton2->setEnabled(true);
  // After a registration the submit button stays off.
  if (Trim(QStringToGbk(Edit8->text())).empty()) AdvGlowButton1->setEnabled(true);
}

void TfrmCustRegister::Register() {
  const TWaitCursor cursor;
  // Without PrepareRegistration the application's own trading client is used.
  TClientTrading& trading = m_Trading ? *m_Trading : ClientTrading();
  std::string errText;
  // The connection comes before all else; if it fails, its own error text is shown and no record
  // is built.
  if (!AppDM().ConnectForRegistration(errText)) {
    ShowInfo(this, errText);
    return;
  }
  TCustomerItem record;
  record.FirstName = Trim(QStringToGbk(Edit1->text()));
  record.IDCard = QStringToGbk(Edit2->text());
  record.Area = QStringToGbk(Edit3->text());
  record.Address = QStringToGbk(Edit7->text());
  record.Tel = QStringToGbk(Edit4->text());
  record.Mobile = QStringToGbk(Edit5->text());
  record.Email = QStringToGbk(Edit6->text());
  record.itype = 0;
  record.bCanFund = 1;
  record.bCanTrade = 1;
  trading.SetTradingActive(true);
  // The record is passed in to be completed as well: the new CustId is read from it afterwards. On
  // failure a general text from the language table is shown in place of errText.
  if (!trading.RegisterCustomer(record, errText)) {
    ShowInfo(this, GetResText("RegistCustFailed", "注册账户失败,请稍后再试."_gbk));
    return;
  }
  // The new ID is also the first password, so both result fields and both places in the message
  // get it: for ID 80012 the message names 80012 twice.
  const QString id = GbkToQString(record.CustId);
  Edit8->setText(id);
  Edit9->setText(id);
  ShowInfo(this, SYSResources().FormatText("", "RegistCustSuccess", "注册账户成功, 登录名: %s  密码: %s"_gbk,
                                           {record.CustId, record.CustId}));
  // The form still counts as waiting here, so reject() would do nothing; done() clears that state
  // itself. The ID stays in its edit after closing, where ExecuteRegistration picks it up.
  done(QDialog::Accepted);
}
