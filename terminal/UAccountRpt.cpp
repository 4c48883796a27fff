/*
 * Asks for the start and end date of a statement and hands them back as TDateTime values. The
 * constructor builds the window and fills it through PrepareReportPeriod; ExecuteReportPeriod then
 * runs it and converts the dates the user left in the edits. The two helpers below translate
 * between TDateTime and Qt's date type.
 */
#include "terminal/UAccountRpt.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/UAppDM.h"
#include "records/UCustomers.h"
#include "records/USYSParams.h"
#include "foundation/GbkText.h"
#include "foundation/ui/DialogRunner.h"
#include "terminal/AccountWindows.h"

namespace {

// The time of day is dropped. A value that cannot be decoded gives a null QDate.
QDate ToQDate(TDateTime value) {
  TDateTimeParts p;
  return DecodeDateTime(value, p) ? QDate(p.Year, p.Month, p.Day) : QDate();
}

// A date that cannot be encoded gives 0 instead of an error.
TDateTime FromQDate(const QDate& d) {
  TDateTime out = 0;
  return EncodeDate(d.year(), d.month(), d.day(), out) ? out : 0;
}

}  // namespace

TfrmAccountRpt::TfrmAccountRpt(TAppDM& appDM, QWidget* parent) : TfrmBaseDlgEx(appDM, parent) {
  setObjectName(QStringLiteral("frmAccountRpt"));
  setWindowTitle(QStringLiteral("客户报表"));
  resize(kWidth, kHeight);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  m_Account = new QLineEdit(this);
  m_Account->setObjectName(QStringLiteral("edtAccount"));
  m_Name = new QLineEdit(this);
  m_Name->setObjectName(QStringLiteral("edtName"));
  for (QLineEdit* e : {m_Account, m_Name}) e->setReadOnly(true);
  m_Start = new QDateEdit(this);
  m_Start->setObjectName(QStringLiteral("DateTimePicker1"));
  m_End = new QDateEdit(this);
  m_End->setObjectName(QStringLiteral("DateTimePicker2"));
  for (QDateEdit* d : {m_Start, m_End}) {
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    d->setCalendarPopup(true);
  }
  form->addRow(QStringLiteral("账户："), m_Account);
  form->addRow(QStringLiteral("客户名称："), m_Name);
  form->addRow(QStringLiteral("起始日期："), m_Start);
  form->addRow(QStringLiteral("截止日期："), m_End);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout();
  m_Submit = new QPushButton(QStringLiteral("提交"), this);
  m_Submit->setObjectName(QStringLiteral("AdvGlowButton4"));
  m_Submit->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("RzButton3"));
  buttons->addStretch(1);
  buttons->addWidget(m_Submit);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(m_Submit, &QPushButton::clicked, this, [this] { AdvGlowButton4Click(); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  FormCreate();
  // The fields are filled once, here; running the same window again shows the dates last left in
  // it unless PrepareReportPeriod is called anew.
  PrepareReportPeriod();
}

void TfrmAccountRpt::PrepareReportPeriod() {
  m_Account->setText(GbkToQString(Customer().CustId));
  m_Name->setText(GbkToQString(Customer().FirstName));
  TDateTime start = 0, end = 0;
  // The default period is reckoned from the server's time, so a wrong clock on the PC does not
  // shift it.
  ReportPeriodDefaults(AppDM().SYSParams().ServerNow(), start, end);
  m_Start->setDate(ToQDate(start));
  m_End->setDate(ToQDate(end));
}

void TfrmAccountRpt::AdvGlowButton4Click() {
  // Equal dates pass, so a period from the 5th to the 5th covers one day. With an earlier end the
  // click has no effect and the window stays open.
  if (m_End->date() < m_Start->date()) return;
  done(QDialog::Accepted);
}

bool TfrmAccountRpt::ExecuteReportPeriod(TDateTime& start, TDateTime& end) {
  // On cancel the caller's two variables keep their values.
  if (RunDialog(*this) != QDialog::Accepted) return false;
  start = FromQDate(m_Start->date());
  end = FromQDate(m_End->date());
  return true;
}
