/*
 * Shows one mail at a time out of a list that is shared under a lock and owned elsewhere. Opening
 * the viewer and paging both end in ShowMail, which reads the count afresh, fills the fields and
 * decides which paging buttons work. Those button states in turn keep the current index inside the
 * list, so SetMails has to come before the first display.
 */
#include "terminal/UBroadcastDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <mutex>

#include "records/UMails.h"
#include "foundation/GbkText.h"
#include "foundation/ui/ColorConvert.h"

namespace {

void DarkField(QWidget& w, const char* family) {
  QFont f(QString::fromUtf8(family));
  f.setPixelSize(TfrmBroadcastDlg::kFieldFontPixels);
  w.setFont(f);
  QPalette p = w.palette();
  p.setColor(QPalette::Base, TColorToQColor(TfrmBroadcastDlg::kFieldColor));
  p.setColor(QPalette::Text, TColorToQColor(TfrmBroadcastDlg::kFieldTextColor));
  w.setPalette(p);
}

}  // namespace

TfrmBroadcastDlg::TfrmBroadcastDlg(TAppDM& appDM, QWidget* parent) : TfrmBaseDlgEx(appDM, parent) {
  setObjectName(QStringLiteral("frmBroadcastDlg"));
  setWindowTitle(QStringLiteral("系统广播"));
  // The base constructor has made this a modal dialog with a close button only; flags and modality
  // are both replaced here.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setModal(false);
  resize(kWidth, kHeight);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kBorderWidth, kBorderWidth, kBorderWidth, kBorderWidth);
  auto* top = new QGridLayout();
  auto* label1 = new QLabel(QStringLiteral("主题"), this);
  label1->setObjectName(QStringLiteral("Label1"));
  m_Edit1 = new QLineEdit(this);
  m_Edit1->setObjectName(QStringLiteral("Edit1"));
  auto* label2 = new QLabel(QStringLiteral("发送人"), this);
  label2->setObjectName(QStringLiteral("Label2"));
  m_Edit2 = new QLineEdit(this);
  m_Edit2->setObjectName(QStringLiteral("Edit2"));
  top->addWidget(label1, 0, 0);
  top->addWidget(m_Edit1, 0, 1);
  top->addWidget(label2, 1, 0);
  top->addWidget(m_Edit2, 1, 1);
  layout->addLayout(top);
  m_Memo2 = new QPlainTextEdit(this);
  m_Memo2->setObjectName(QStringLiteral("Memo2"));
  layout->addWidget(m_Memo2, 1);
  auto* bottom = new QHBoxLayout();
  m_Button1 = new QPushButton(QStringLiteral("<<"), this);
  m_Button1->setObjectName(QStringLiteral("Button1"));
  m_Button2 = new QPushButton(QStringLiteral(">>"), this);
  m_Button2->setObjectName(QStringLiteral("Button2"));
  m_Button3 = new QPushButton(QStringLiteral("退出"), this);
  m_Button3->setObjectName(QStringLiteral("Button3"));
  bottom->addStretch(1);
  for (QPushButton* b : {m_Button1, m_Button2, m_Button3}) {
    // Otherwise Enter in one of the fields would press a button, as QDialog does with auto-default
    // buttons.
    b->setAutoDefault(false);
    bottom->addWidget(b);
  }
  layout->addLayout(bottom);

  for (QLineEdit* e : {m_Edit1, m_Edit2}) {
    e->setReadOnly(true);
    DarkField(*e, "宋体");
  }
  m_Memo2->setReadOnly(true);
  DarkField(*m_Memo2, "Courier New");
  connect(m_Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(m_Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(m_Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  // Paging stays off until ShowMail has seen the list.
  m_Button1->setEnabled(false);
  m_Button2->setEnabled(false);
  FormCreate();
}

void TfrmBroadcastDlg::ShowLatestMail() {
  LoadLatestMail();
  show();
  raise();
}

void TfrmBroadcastDlg::LoadLatestMail() {
  if (!m_Mails) {
    m_Button1->setEnabled(false);
    m_Button2->setEnabled(false);
    return;
  }
  int count = 0;
  {
    // ShowMail takes the same lock itself, so it is released at the end of this block and not held
    // across that call.
    std::lock_guard lock(*m_Mails);
    count = m_Mails->Count();
  }
  // Five mails give index 4. An empty list gives -1, with which ShowMail leaves the fields alone
  // and turns both buttons off.
  m_Index = count - 1;
  ShowMail(m_Index);
}

void TfrmBroadcastDlg::ShowMail(int index) {
  if (!m_Mails) return;
  // Held to the end of the method, because the mail below is a reference into the list.
  std::lock_guard lock(*m_Mails);
  const int count = m_Mails->Count();
  if (index >= 0 && index < count) {
    const TMailItem& mail = m_Mails->At(index);
    m_Edit1->setText(GbkToQString(mail.subject));
    m_Edit2->setText(GbkToQString(mail.mailfrom));
    m_Memo2->setVisible(true);
    // Plain text, one line per line break of any kind.
    QString text = GbkToQString(mail.content);
    // The pairs must go first: replacing single "\r" first would turn "a\r\nb" into "a\n\nb", with
    // an empty line between.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_Memo2->setPlainText(text);
  }
  // With three mails, index 0 allows only ">>", index 1 both, and index 2 only "<<".
  m_Button1->setEnabled(index > 0);
  m_Button2->setEnabled(index < count - 1);
}

// The index is stepped without a check of its own: on the oldest mail the last ShowMail has turned
// this button off, so clicks do not take it below 0.
void TfrmBroadcastDlg::Button1Click() { ShowMail(--m_Index); }

void TfrmBroadcastDlg::Button2Click() { ShowMail(++m_Index); }

void TfrmBroadcastDlg::Button3Click() { close(); }
