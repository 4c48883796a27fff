// The desktop services of both programs: message boxes over QMessageBox and
// the browser over QDesktopServices.
#pragma once

#include "SystemServices.h"

class TQtMessageBoxService : public IMessageBoxService {
 public:
  void ShowInfo(QObject* owner, const std::string& text) override;
  bool AskYesNo(QObject* owner, const std::string& text) override;
};

// Makes the Qt message boxes the service in force (call once a QApplication
// exists).
void InstallQtMessageBoxService();

// Makes QDesktopServices the opener of checked web addresses.
void InstallDesktopUrlOpener();

// Both of the above; each program calls it once its QApplication exists.
void InstallDesktopServices();
