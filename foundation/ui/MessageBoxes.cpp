#include "MessageBoxes.h"

#include "GbkText.h"

#include <QMessageBox>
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
