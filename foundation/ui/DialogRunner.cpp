#include "foundation/ui/DialogRunner.h"

#include <QDialog>
#include <utility>

namespace {
TDialogDriver& Driver() {
  static TDialogDriver driver;
  return driver;
}
}  // namespace

int RunDialog(QDialog& dialog) {
  if (Driver()) {
    // Copy first: a driver may install another driver while it runs.
    TDialogDriver driver = Driver();
    return driver(dialog);
  }
  return dialog.exec();
}

void SetDialogDriverForTests(TDialogDriver driver) { Driver() = std::move(driver); }
