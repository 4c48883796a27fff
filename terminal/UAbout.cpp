/*
 * Builds the About box once and fills it separately from the distribution settings. The
 * constructor creates the widgets and their layout without any company data; PrepareAbout puts in
 * the texts and the picture, and ShowAbout does that before it runs the dialog. PrepareAbout can
 * be repeated, as it replaces what each widget held.
 */
#include "terminal/UAbout.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "records/USoftDistribution.h"
#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"
#include "foundation/ui/DialogRunner.h"
#include "terminal/AccountWindows.h"
#include "terminal/SafeTextBrowser.h"

// The widgets get this dialog as parent, which deletes them; the members are plain pointers for
// refilling.
TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(kWidth, kHeight);
  auto* layout = new QVBoxLayout(this);
  m_Image1 = new QLabel(this);
  m_Image1->setObjectName(QStringLiteral("Image1"));
  m_Image1->setAlignment(Qt::AlignCenter);
  m_Label1 = new QLabel(this);
  m_Label1->setObjectName(QStringLiteral("Label1"));
  QFont title = m_Label1->font();
  title.setBold(true);
  title.setPointSize(title.pointSize() + 3);
  m_Label1->setFont(title);
  auto* fixed = new QLabel(QStringLiteral("交易终端 · 行情、交易与图表"), this);
  fixed->setObjectName(QStringLiteral("Label2"));
  m_Label3 = new QLabel(this);
  m_Label3->setObjectName(QStringLiteral("Label3"));
  m_Label4 = new QLabel(this);
  m_Label4->setObjectName(QStringLiteral("Label4"));
  // Plain text keeps Qt from guessing the format, so markup in a company or product name is shown
  // literally.
  for (QLabel* l : {m_Label1, fixed, m_Label3, m_Label4}) {
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
  }
  m_Content = new TSafeTextBrowser(this);
  m_Content->setObjectName(QStringLiteral("pnCentent"));
  auto* ok = new QPushButton(QStringLiteral("退出"), this);
  ok->setObjectName(QStringLiteral("btnOK"));
  layout->addWidget(m_Image1);
  layout->addWidget(m_Label1);
  layout->addWidget(fixed);
  layout->addWidget(m_Label3);
  layout->addWidget(m_Label4);
  // The only stretch in the column, so extra height goes to the statement.
  layout->addWidget(m_Content, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmAbout::PrepareAbout(const TSoftDistribution& distribution) {
  setWindowTitle(QGuiApplication::applicationDisplayName());
  // Without a title image an empty pixmap clears the picture of an earlier call.
  m_Image1->setPixmap(distribution.ImgCompTitle.isNull() ? QPixmap() : QPixmap::fromImage(distribution.ImgCompTitle));
  m_Label1->setText(GbkToQString(distribution.SoftName));
  m_Label3->setText(GbkToQString(distribution.CompShortName));
  // This text is converted as UTF-8, unlike the GBK names around it.
  m_Label4->setText(QString::fromStdString(AboutVersionText(GetAppFileName())));
  m_Content->setHtml(GbkToQString(AboutStatementText(distribution.SoftStatement, distribution.CompShortName)));
}

void TfrmAbout::ShowAbout(const TSoftDistribution& distribution) {
  PrepareAbout(distribution);
  RunDialog(*this);
}
