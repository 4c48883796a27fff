// The period of the account and activity statements: a start and an end
// date, the end not before the start.
#pragma once

#include "foundation/DateTimeUtils.h"
#include "terminal/UBaseDlgEx.h"

class QDateEdit;
class QLineEdit;
class QPushButton;

class TfrmAccountRpt : public TfrmBaseDlgEx {
 public:
  static constexpr int kWidth = 382;
  static constexpr int kHeight = 205;

  explicit TfrmAccountRpt(TAppDM& appDM, QWidget* parent = nullptr);

  // Fills the window: the account, and the server's month so far.
  void PrepareReportPeriod();
  // Runs the window; with OK the two dates (at 00:00) and true.
  bool ExecuteReportPeriod(TDateTime& start, TDateTime& end);
  // "提交": closes with OK only when the end is not before the start.
  void AdvGlowButton4Click();

  QDateEdit& DateTimePicker1() { return *m_Start; }
  QDateEdit& DateTimePicker2() { return *m_End; }
  QLineEdit& edtAccount() { return *m_Account; }
  QLineEdit& edtName() { return *m_Name; }
  QPushButton& AdvGlowButton4() { return *m_Submit; }

 private:
  QLineEdit* m_Account = nullptr;
  QLineEdit* m_Name = nullptr;
  QDateEdit* m_Start = nullptr;
  QDateEdit* m_End = nullptr;
  QPushButton* m_Submit = nullptr;
};
