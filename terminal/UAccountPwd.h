// The password dialog: checks the old password against the hash the customer
// record holds, the new one typed twice alike, and sends the new password's
// hash. Passwords never leave the dialog in clear.
#pragma once

#include "terminal/UBaseDlgEx.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmAccountPwd : public TfrmBaseDlgEx {
 public:
  explicit TfrmAccountPwd(TAppDM& appDM, QWidget* parent = nullptr);

  // Runs the dialog modally; true when the password was changed.
  bool Execute();

  QLabel* Label1;
  QLineEdit* Edit1;
  QLabel* Label2;
  QLineEdit* Edit2;
  QLabel* Label3;
  QLineEdit* Edit3;
  QPushButton* btnOk2;
  QPushButton* RzButton3;

  void btnOk2Click();
};
