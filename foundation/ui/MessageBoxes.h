// The desktop services of both programs: message boxes over QMessageBox and
// the browser over QDesktopServices.
#pragma once

#include "foundation/MessageBoxService.h"
#include "foundation/WebAddress.h"

class TQtMessageBoxService : public IMessageBoxService {
 public:
  void ShowInfo(QObject* owner, const std::string& text) override;
  bool AskYesNo(QObject* owner, const std::string& text) override;
};

// Makes the Qt message boxes the service in force (call once a QApplication
// exists).
void InstallQtMessageBoxService();

// Opens checked web addresses through QDesktopServices.
class TDesktopUrlOpenerService : public IUrlOpenerService {
 public:
  bool OpenCheckedUrl(const std::string& url) override;
};

// Makes QDesktopServices the opener of checked web addresses.
void InstallDesktopUrlOpener();

// Both of the above; each program calls it once its QApplication exists.
void InstallDesktopServices();
