// The practice-account registration: seven personal fields, checked, then
// the trading channel is connected and the registration sent; the new
// account id (also its password) is shown and handed to the login window.
#pragma once

#include <string>

#include "terminal/UBaseDlgEx.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmCustRegister : public TfrmBaseDlgEx {
 public:
  explicit TfrmCustRegister(TAppDM& appDM, QWidget* parent = nullptr);

  // Keeps the trading client the registration is sent with.
  void PrepareRegistration(TClientTrading& trading);
  // PrepareRegistration, then modally. Afterwards, however the dialog
  // closed: true with the id when Edit8 (trimmed) holds one.
  bool ExecuteRegistration(TClientTrading& trading, std::string& id);

  QLabel* Label10;  // "个人资料"
  QLabel* Label11;  // "请填写下列所有字段以开设账户"
  QLabel* Label1;
  QLineEdit* Edit1;
  QLabel* Label5;
  QLineEdit* Edit3;
  QLabel* Label2;
  QLineEdit* Edit2;
  QLabel* Label8;
  QLineEdit* Edit6;
  QLabel* Label9;
  QLineEdit* Edit7;
  QLabel* Label6;
  QLineEdit* Edit4;
  QLabel* Label7;
  QLineEdit* Edit5;
  QLabel* Label3;
  QLineEdit* Edit8;
  QLabel* Label4;
  QLineEdit* Edit9;
  QPushButton* AdvGlowButton1;
  QPushButton* AdvGlowButton2;

  void Button1Click();

 private:
  void ResetFieldColours();
  void Register();

  TClientTrading* m_Trading = nullptr;
};
