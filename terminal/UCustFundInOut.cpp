/*
 * Opens the deposit and withdrawal page in the browser and keeps a small window beside it with the
 * address and the outcome. ShowFundPage stores the address that OpenPage uses, so it has to come
 * first; the reopen button then repeats OpenPage with the same address.
 */
#include "terminal/UCustFundInOut.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/GbkText.h"
#include "foundation/WebAddress.h"
#include "foundation/ui/DialogRunner.h"

TfrmCustFundInOut::TfrmCustFundInOut(TAppDM& appDM, QWidget* parent) : TfrmBaseDlgEx(appDM, parent) {
  setObjectName(QStringLiteral("frmCustFundInOut"));
  setWindowTitle(QStringLiteral("客户出入金"));
  resize(520, 170);
  auto* layout = new QVBoxLayout(this);
  m_AddressLabel = new QLabel(this);
  m_AddressLabel->setObjectName(QStringLiteral("lblAddress"));
  // Plain text keeps Qt from reading characters in the address as markup.
  m_AddressLabel->setTextFormat(Qt::PlainText);
  m_AddressLabel->setWordWrap(true);
  // Lets the user copy the address by hand when the browser does not open.
  m_AddressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_Status = new QLabel(this);
  m_Status->setObjectName(QStringLiteral("lblStatus"));
  m_Status->setTextFormat(Qt::PlainText);
  m_Status->setWordWrap(true);
  layout->addWidget(m_AddressLabel);
  layout->addWidget(m_Status);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout();
  m_Reopen = new QPushButton(QStringLiteral("重新打开"), this);
  m_Reopen->setObjectName(QStringLiteral("btnReopen"));
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  close->setObjectName(QStringLiteral("btnClose"));
  buttons->addStretch(1);
  buttons->addWidget(m_Reopen);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(m_Reopen, &QPushButton::clicked, this, [this] { OpenPage(); });
  connect(close, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  FormCreate();
}

bool TfrmCustFundInOut::OpenPage() {
  const bool opened = OpenUrl(m_Address);
  m_Status->setText(opened ? QStringLiteral("出入金页面已在浏览器中打开。")
                           : QStringLiteral("此地址无法打开：只打开 http 和 https 地址。"));
  return opened;
}

void TfrmCustFundInOut::ShowFundPage(const std::string& address) {
  m_Address = address;
  m_AddressLabel->setText(GbkToQString(address));
  // The result is ignored here because OpenPage has already put it in the status label, which is
  // therefore set when the window appears.
  OpenPage();
  RunDialog(*this);
}
