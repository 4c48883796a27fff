/*
 * Shows the agreement text in a modal dialog. The constructor does all the work: it builds the
 * controls with a placeholder text, then reads a limited part of the file, converts it to HTML and
 * puts it in the viewer. Execute then runs the finished dialog.
 */
#include "terminal/UWarningDlg.h"

#include <QFile>
#include <QLabel>
#include <QTextDocument>
#include <QVBoxLayout>

#include "foundation/ui/DialogRunner.h"
#include "foundation/FileUtil.h"
#include "terminal/OrderDialogParts.h"
#include "terminal/RtfToHtml.h"
#include "terminal/SafeTextBrowser.h"

TfrmWarningDlg::TfrmWarningDlg(TAppDM& appDM, QWidget* parent) : TfrmBaseDlgEx(appDM, parent) {
  setObjectName(QStringLiteral("frmWarningDlg"));
  setWindowTitle(Utf("文本内容"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(12, 10, 12, 12);
  Label1 = new QLabel(Utf("请认真阅读以下文字"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont font = Label1->font();
  font.setBold(true);
  Label1->setFont(font);
  Label1->setStyleSheet(QStringLiteral("color: #ffa313;"));
  edtContent = new TSafeTextBrowser(this);
  edtContent->setObjectName(QStringLiteral("edtContent"));
  edtContent->setPlainText(Utf("入市协议"));
  edtContent->document()->setDocumentMargin(12);
  v->addWidget(Label1);
  v->addWidget(edtContent, 1);
  resize(627, 472);
  FormCreate();
  // Only the first kAgreementMaxBytes of the file are ever read.
  QFile file(QString::fromStdString(JoinPath({GetAppDir(), kAgreementFile})));
  // If the file is missing or cannot be opened, the placeholder set above stays.
  if (file.exists() && file.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = file.read(static_cast<qint64>(kAgreementMaxBytes));
    // The view points into bytes without copying, so bytes must outlive the conversion.
    edtContent->setHtml(RtfToHtml(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
  }
}

void TfrmWarningDlg::Execute() { RunDialog(*this); }
