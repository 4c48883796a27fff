// The broadcast viewer, the account information window, the statement
// period, the deposit window and the About box against the logged-in
// practice account of the simulator.
#include "tests/support/LoggedInFixture.h"

#include <QApplication>

#include <mutex>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "foundation/ui/DialogRunner.h"
#include "client/UClientTrading.h"
#include "records/UCustomers.h"
#include "records/UMails.h"
#include "records/USoftDistribution.h"
#include "client/UTickContainer.h"
#include "foundation/GbkText.h"
#include "foundation/FileUtil.h"
#include "terminal/AccountWindows.h"
#include "terminal/SafeTextBrowser.h"
#include "terminal/UAbout.h"
#include "terminal/UAccountDlgX.h"
#include "terminal/UAccountRpt.h"
#include "terminal/UBroadcastDlg.h"
#include "terminal/UCustFundInOut.h"
#include "foundation/NumberUtils.h"

namespace {

// Tests here start from the logged-in data module DM(). A window that runs modally is worked by a
// driver the test installs beforehand, because the call that shows it returns only when the driver
// has given a result. The broadcast viewer is not modal and is used directly.
class SmallWindowsTest : public TLoggedInFixture {
 protected:
  // The drivers capture locals of the test body by reference, so they must be dropped before
  // another dialog can run. The observer delay goes back to 0 for the same reason: it would carry
  // over into the next test.
  void TearDown() override {
    SetDialogDriverForTests(nullptr);
    SetDialogObserverDelayForTests(0);
    TLoggedInFixture::TearDown();
  }
  // The literals are UTF-8 while the records hold GBK, hence the conversion of each field. The new
  // mail becomes the last in the list, which is the one ShowLatestMail picks.
  void AddMail(const char* subject, const char* from, const char* content) {
    auto m = DM().Mails().Add();
    m->subject = Utf8ToGbk(subject);
    m->mailfrom = Utf8ToGbk(from);
    m->content = Utf8ToGbk(content);
  }
};

TEST_F(SmallWindowsTest, BroadcastViewerPagesThroughTheMails) {
  TfrmBroadcastDlg viewer(DM());
  viewer.SetMails(&DM().Mails());
  EXPECT_EQ(viewer.windowTitle(), QString::fromUtf8("系统广播"));
  EXPECT_TRUE(viewer.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(viewer.isModal());

  // An empty list still brings the window up, with index -1 standing for no mail and both paging
  // buttons off.
  viewer.ShowLatestMail();  // no mails
  EXPECT_TRUE(viewer.isVisible());
  EXPECT_EQ(viewer.MailIndex(), -1);
  EXPECT_EQ(viewer.Edit1().text(), "");
  EXPECT_FALSE(viewer.Button1().isEnabled());
  EXPECT_FALSE(viewer.Button2().isEnabled());

  // The CR LF pair in the record reads back from the memo as one newline. A single mail has no
  // neighbour, so both buttons stay off.
  AddMail("维护通知", "系统", "第一行\r\n第二行");
  viewer.ShowLatestMail();
  EXPECT_EQ(viewer.Edit1().text(), QString::fromUtf8("维护通知"));
  EXPECT_EQ(viewer.Edit2().text(), QString::fromUtf8("系统"));
  EXPECT_EQ(viewer.Memo2().toPlainText(), QString::fromUtf8("第一行\n第二行"));
  EXPECT_FALSE(viewer.Button1().isEnabled());
  EXPECT_FALSE(viewer.Button2().isEnabled());

  // Now indexes 0 to 2 exist and the latest is 2. Two clicks on Button1 go 2, 1, 0, where it
  // switches off; one click on Button2 then leads to index 1, "Second".
  AddMail("Second", "desk", "two");
  AddMail("Third", "desk", "three");
  viewer.ShowLatestMail();
  EXPECT_EQ(viewer.Edit1().text(), "Third");
  EXPECT_TRUE(viewer.Button1().isEnabled());
  EXPECT_FALSE(viewer.Button2().isEnabled());
  viewer.Button1().click();
  viewer.Button1().click();
  EXPECT_EQ(viewer.MailIndex(), 0);
  EXPECT_EQ(viewer.Edit1().text(), QString::fromUtf8("维护通知"));
  EXPECT_FALSE(viewer.Button1().isEnabled());
  EXPECT_TRUE(viewer.Button2().isEnabled());
  viewer.Button2().click();
  EXPECT_EQ(viewer.Edit1().text(), "Second");
  SaveShot(viewer, "broadcast_viewer");

  // A mail pushed by the server while an older one is shown: the viewer
  // jumps to it.
  const QMetaObject::Connection mails = QObject::connect(&DM().ClientTrading(), &TClientTrading::OnMailsChange,
                                                        &viewer, [&](TClientTrading*) { viewer.ShowLatestMail(); });
  std::string readyError;
  ASSERT_TRUE(DM().ClientTrading().NotifyClientReady(readyError)) << readyError;
  // Counted just before the push, so the wait below sees growth from this point.
  const int before = DM().Mails().Count();
  Host().Dealing.PushMail(DM().Customer().CustId, "新消息"_gbk, "pushed");
  const std::string& pushed = "新消息"_gbk;
  // The list is locked while it is read, because a push can change it meanwhile. The subject is
  // checked besides the count, since some other mail could also raise the count.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(DM().Mails());
    const int n = DM().Mails().Count();
    return n > before && DM().Mails().At(n - 1).subject == pushed;
  }));
  // The viewer stood at index 1 and nothing here calls ShowLatestMail directly, so the move to the
  // new mail comes from the connected signal.
  EXPECT_EQ(viewer.Edit1().text(), QString::fromUtf8("新消息"));
  EXPECT_EQ(viewer.MailIndex(), DM().Mails().Count() - 1);
  // While connected, a further mail change would show the window again after Button3 has hidden
  // it.
  QObject::disconnect(mails);

  viewer.Button3().click();  // "退出" hides
  EXPECT_FALSE(viewer.isVisible());
  viewer.ShowLatestMail();
  EXPECT_TRUE(viewer.isVisible());
}

TEST_F(SmallWindowsTest, AccountWindowShowsTheFiguresAndItsObserverComesAndGoes) {
  // Set before the dialog is built: the delay leaves a gap in which the observer can be seen as
  // not yet registered.
  SetDialogObserverDelayForTests(20);
  const TCustomerItem& c = DM().Customer();
  auto dialog = std::make_unique<TfrmAccountDlgX>(DM());
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("账户信息"));
  EXPECT_EQ(dialog->Edit("edtAccount")->text(), GbkToQString(c.CustId));
  EXPECT_EQ(dialog->Edit("edtBalance")->text(), QString::fromStdString(FormatAmount(c.Balance, 2)));
  EXPECT_TRUE(dialog->Edit("edtEquity")->isReadOnly());
  EXPECT_FALSE(dialog->ObserverRegistered());
  // Registration does not depend on the dialog being visible; show() comes only afterwards.
  ASSERT_TRUE(WaitFor([&] { return dialog->ObserverRegistered(); }));
  dialog->show();
  SaveShot(*dialog, "account_dialog");
  // The dialog object is still alive at the next check, so it is closing, not destruction, that
  // removes the observer.
  dialog->done(QDialog::Rejected);
  EXPECT_FALSE(dialog->ObserverRegistered());
}

TEST_F(SmallWindowsTest, PeriodDialogAcceptsOnlyAnEndNotBeforeTheStart) {
  TfrmAccountRpt dialog(DM());
  EXPECT_EQ(dialog.edtAccount().text(), GbkToQString(DM().Customer().CustId));
  EXPECT_EQ(dialog.DateTimePicker1().displayFormat(), "yyyy/MM/dd");
  EXPECT_EQ(dialog.DateTimePicker1().date().day(), 1);
  EXPECT_GE(dialog.DateTimePicker2().date(), dialog.DateTimePicker1().date());

  bool stayedOpen = false;
  // Works the dialog in two tries: 10 May to 9 May must leave it open, then 10 May to 10 May is
  // accepted, as equal dates are allowed. The first outcome is stored at once because the second
  // click changes it. Returning d.result() leaves the decision to the button.
  SetDialogDriverForTests([&](QDialog& d) {
    d.show();
    SaveShot(d, "period_dialog");
    dialog.DateTimePicker1().setDate(QDate(2026, 5, 10));
    dialog.DateTimePicker2().setDate(QDate(2026, 5, 9));
    dialog.AdvGlowButton4().click();
    stayedOpen = d.isVisible() && d.result() != QDialog::Accepted;
    dialog.DateTimePicker2().setDate(QDate(2026, 5, 10));
    dialog.AdvGlowButton4().click();
    return d.result();
  });
  TDateTime start = 0, end = 0;
  ASSERT_TRUE(dialog.ExecuteReportPeriod(start, end));
  EXPECT_TRUE(stayedOpen);
  // Both values are midnight, so a one-day period comes back as two equal times and the end does
  // not cover the hours of its day.
  EXPECT_EQ(FormatDateTime("yyyy.mm.dd hh:nn", start), "2026.05.10 00:00");
  EXPECT_EQ(FormatDateTime("yyyy.mm.dd hh:nn", end), "2026.05.10 00:00");
}

TEST_F(SmallWindowsTest, DepositWindowOpensTheAddressInTheBrowser) {
  TfrmCustFundInOut window(DM());
  QString shownStatus;
  // The status is copied while the dialog is up. The address itself goes to the recording
  // services, which keep it in Urls.
  SetDialogDriverForTests([&](QDialog& d) {
    d.show();
    shownStatus = window.Status().text();
    SaveShot(d, "deposit_window");
    return int(QDialog::Accepted);
  });
  window.ShowFundPage("http://127.0.0.1/pay");
  ASSERT_EQ(Services().Urls.size(), 1u);
  EXPECT_EQ(Services().Urls.front(), "http://127.0.0.1/pay");
  EXPECT_EQ(shownStatus, QString::fromUtf8("出入金页面已在浏览器中打开。"));

  TfrmCustFundInOut refused(DM());
  SetDialogDriverForTests([&](QDialog&) {
    shownStatus = refused.Status().text();
    return int(QDialog::Accepted);
  });
  // The address contains "http" only in its file name, so a plain text search would accept it; the
  // scheme decides. Urls keeps the one entry from the first window.
  refused.ShowFundPage("ftp://example.org/http.txt");
  EXPECT_EQ(Services().Urls.size(), 1u);
  EXPECT_TRUE(shownStatus.contains("http")) << shownStatus.toStdString();
  EXPECT_NE(shownStatus, QString::fromUtf8("出入金页面已在浏览器中打开。"));
}

TEST_F(SmallWindowsTest, AboutShowsTheDistributionsNamesPictureAndStatement) {
  TSoftDistribution dist;
  dist.SoftName = "Dexaro";
  dist.CompShortName = "Acme";
  // The placeholder is filled from CompShortName and the paragraph tags are taken as markup, which
  // gives "Provided by Acme." as plain text.
  dist.SoftStatement = "<p>Provided by <compshortname>.</p>";
  dist.ImgCompTitle = QImage(120, 40, QImage::Format_RGB32);
  dist.ImgCompTitle.fill(QColor(255, 163, 19));
  // The window title follows this application-wide name, not SoftName, so the two differ here on
  // purpose.
  QGuiApplication::setApplicationDisplayName("Dexaro Test");
  TfrmAbout about;
  SetDialogDriverForTests([&](QDialog& d) {
    d.show();
    SaveShot(d, "about_box");
    return int(QDialog::Accepted);
  });
  about.ShowAbout(dist);
  EXPECT_EQ(about.windowTitle(), "Dexaro Test");
  EXPECT_EQ(about.Label1().text(), "Dexaro");
  EXPECT_EQ(about.Label3().text(), "Acme");
  EXPECT_FALSE(about.Image1().pixmap().isNull());
  EXPECT_EQ(about.pnCentent().toPlainText(), "Provided by Acme.");
  // Compared with the text built for the running executable, so the test holds no fixed version.
  EXPECT_EQ(about.Label4().text().toStdString(), AboutVersionText(GetAppFileName()));
}

}  // namespace
