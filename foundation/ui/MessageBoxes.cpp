#include "MessageBoxes.h"

#include "GbkText.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>

namespace {

QWidget* OwnerWidget(QObject* owner) { return qobject_cast<QWidget*>(owner); }

QString Caption(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

void TQtMessageBoxService::ShowInfo(QObject* owner, const std::string& text) {
  QMessageBox box(QMessageBox::Information, Caption(kCaptionInfoUtf8), GbkToQString(text), QMessageBox::Ok,
                  OwnerWidget(owner));
  box.exec();
}

bool TQtMessageBoxService::AskYesNo(QObject* owner, const std::string& text) {
  QMessageBox box(QMessageBox::Question, Caption(kCaptionQuestionUtf8), GbkToQString(text),
                  QMessageBox::Yes | QMessageBox::No, OwnerWidget(owner));
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

void InstallQtMessageBoxService() { SetMessageBoxService(std::make_shared<TQtMessageBoxService>()); }

void InstallDesktopUrlOpener() {
  SetUrlOpener([](const std::string& url) {
    return QDesktopServices::openUrl(
        QUrl::fromEncoded(QByteArray(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode));
  });
}

void InstallDesktopServices() {
  InstallQtMessageBoxService();
  InstallDesktopUrlOpener();
}
