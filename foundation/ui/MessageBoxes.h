// The message boxes of both programs, over QMessageBox.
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
