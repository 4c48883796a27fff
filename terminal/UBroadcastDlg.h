// The system broadcasts: the mails the dealing server pushes, one at a time
// with its subject, sender and text, paged with "<<" and ">>". The main
// window keeps one viewer for the whole run and shows it on the newest mail
// whenever mails arrive. Not modal; stays on top; closing only hides it.
#pragma once

#include <QString>

#include "terminal/UBaseDlgEx.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TMails;

class TfrmBroadcastDlg : public TfrmBaseDlgEx {
 public:
  static constexpr int kWidth = 714;
  static constexpr int kHeight = 436;
  static constexpr int kBorderWidth = 6;
  static constexpr int kFieldFontPixels = 13;
  static constexpr std::uint32_t kFieldColor = 0x001A1A1A;      // RGB 26, 26, 26
  static constexpr std::uint32_t kFieldTextColor = 0x00C0C0C0;  // grey

  explicit TfrmBroadcastDlg(TAppDM& appDM, QWidget* parent = nullptr);

  // The data module's mail list (not owned); the mail is read at each show.
  void SetMails(TMails* mails) { m_Mails = mails; }
  // The newest mail, then the window is shown without waiting.
  void ShowLatestMail();
  // Positions the viewer on the newest mail.
  void LoadLatestMail();
  // Shows the mail at the index (another index leaves the fields) and sets
  // the paging buttons.
  void ShowMail(int index);
  int MailIndex() const { return m_Index; }

  void Button1Click();  // "<<": one mail older
  void Button2Click();  // ">>": one mail newer
  void Button3Click();  // "退出": hides the window

  QLineEdit& Edit1() { return *m_Edit1; }
  QLineEdit& Edit2() { return *m_Edit2; }
  QPlainTextEdit& Memo2() { return *m_Memo2; }
  QPushButton& Button1() { return *m_Button1; }
  QPushButton& Button2() { return *m_Button2; }
  QPushButton& Button3() { return *m_Button3; }

 private:
  TMails* m_Mails = nullptr;
  int m_Index = -1;
  QLineEdit* m_Edit1 = nullptr;
  QLineEdit* m_Edit2 = nullptr;
  QPlainTextEdit* m_Memo2 = nullptr;
  QPushButton* m_Button1 = nullptr;
  QPushButton* m_Button2 = nullptr;
  QPushButton* m_Button3 = nullptr;
};
