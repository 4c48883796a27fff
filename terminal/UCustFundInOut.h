// The deposit and withdrawal page: opened in the system browser, with a
// small window that names the address and can open it again.
#pragma once

#include <string>

#include "terminal/UBaseDlgEx.h"

class QLabel;
class QPushButton;

class TfrmCustFundInOut : public TfrmBaseDlgEx {
 public:
  explicit TfrmCustFundInOut(TAppDM& appDM, QWidget* parent = nullptr);

  // Opens the address in the system browser, says how that went, then
  // shows the window modally.
  void ShowFundPage(const std::string& address);
  // Opens the address (again); false when it was refused.
  bool OpenPage();

  QLabel& Status() { return *m_Status; }
  QPushButton& btnReopen() { return *m_Reopen; }

 private:
  std::string m_Address;
  QLabel* m_AddressLabel = nullptr;
  QLabel* m_Status = nullptr;
  QPushButton* m_Reopen = nullptr;
};
