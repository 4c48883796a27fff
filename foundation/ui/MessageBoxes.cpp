#include "foundation/ui/MessageBoxes.h"

#include "foundation/GbkText.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace {

QWidget* OwnerWidget(QObject* owner) { return qobject_cast<QWidget*>(owner); }

QString Caption(const char* utf8) { return QString::fromUtf8(utf8); }

// Boxes exist only on the user-interface thread: a call from another thread
// (the news fetch, say) is carried there and waits for the answer. Its owner
// belongs to that other thread's world and is not used as the parent.
bool OnUiThread(QObject*& owner, const std::function<bool(QObject*)>& show) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) return show(owner);
  bool result = false;
  QMetaObject::invokeMethod(
      app, [&] { result = show(nullptr); }, Qt::BlockingQueuedConnection);
  return result;
}

// Texts carry server data: always shown as plain text, never as markup.
bool RunBox(QMessageBox::Icon icon, const char* caption, const std::string& text,
            QMessageBox::StandardButtons buttons, QObject* owner) {
  QMessageBox box(icon, Caption(caption), GbkToQString(text), buttons, OwnerWidget(owner));
  box.setTextFormat(Qt::PlainText);
  if (buttons & QMessageBox::Yes) box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace

void TQtMessageBoxService::ShowInfo(QObject* owner, const std::string& text) {
  OnUiThread(owner, [&](QObject* o) {
    return RunBox(QMessageBox::Information, kCaptionInfoUtf8, text, QMessageBox::Ok, o);
  });
}

bool TQtMessageBoxService::AskYesNo(QObject* owner, const std::string& text) {
  return OnUiThread(owner, [&](QObject* o) {
    return RunBox(QMessageBox::Question, kCaptionQuestionUtf8, text, QMessageBox::Yes | QMessageBox::No, o);
  });
}

void InstallQtMessageBoxService() { SetMessageBoxService(std::make_shared<TQtMessageBoxService>()); }

bool TDesktopUrlOpenerService::OpenCheckedUrl(const std::string& url) {
  return QDesktopServices::openUrl(
      QUrl::fromEncoded(QByteArray(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode));
}

void InstallDesktopUrlOpener() { SetUrlOpenerService(std::make_shared<TDesktopUrlOpenerService>()); }

void InstallDesktopServices() {
  InstallQtMessageBoxService();
  InstallDesktopUrlOpener();
}
