// The login window against the simulator: creation from the saved choices,
// the checks before a login, the login and the load, the network panel, the
// registration link and dragging the frameless window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/AppDMSimSupport.h"
#include "tests/support/RecordingServices.h"
#include "tests/support/RegistrationFields.h"
#include "tests/support/SaveShot.h"

#include "foundation/ui/DialogRunner.h"
#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"
#include "foundation/ProgramNames.h"
#include "simulator/SimAccounts.h"
#include "simulator/SimDealing.h"
#include "simulator/SimProxy.h"
#include "client/UAppDM.h"
#include "client/UClientConfig.h"
#include "records/USYSResources.h"
#include "foundation/ui/ColorConvert.h"
#include "terminal/ClickLabel.h"
#include "terminal/SafeTextBrowser.h"
#include "terminal/LoginRules.h"
#include "terminal/OrderDialogParts.h"
#include "terminal/UCustRegister.h"
#include "terminal/UTerminalLook.h"
#include "terminal/UWarningDlg.h"
#include "terminal/UloginX.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// --- Rules without a window ---------------------------------------------------------

TEST(LoginRules, DragBandIsTheTopBandWithoutTheClosePicture) {
  // With a form width of 516 the band covers x 0..515 and y 0..119. The picture grown by one pixel
  // on each side covers x 492..510 and y 5..23, so 492 does not drag and 491 does.
  const QRect close(493, 6, 17, 17);  // x 493..509, y 6..22
  struct Case {
    QPoint at;
    bool drags;
  };
  const Case cases[] = {
      {{0, 0}, true},     {{515, 119}, true}, {{10, 120}, false},                      // below the band
      {{-1, 10}, false},  {{516, 10}, false}, {{10, -1}, false},                       // outside the form
      {{500, 14}, false},                                                              // on the close picture
      {{492, 14}, false}, {{510, 14}, false}, {{500, 5}, false},  {{500, 23}, false},  // its 1-pixel margin
      {{491, 14}, true},  {{511, 14}, true},  {{500, 4}, true},   {{500, 24}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(InLoginDragBand(c.at, 516, close), c.drags) << c.at.x() << "," << c.at.y();
}

TEST(LoginRules, ProxyPortIsAWholeNumberUpTo65535) {
  std::int32_t port = -1;
  // Outer spaces and leading zeros are accepted. The last text of the list, "00080", leaves 80 in
  // the variable, and the refused texts below are checked against that value.
  for (const char* ok : {"0", "1080", "65535", " 8080 ", "00080"}) EXPECT_TRUE(ValidProxyPort(ok, port)) << ok;
  EXPECT_EQ(port, 80);
  // Besides range and sign, the list covers exponent notation, an inner space and a number too
  // large for 32 bits. The full-width digits count as digits in Unicode, so a check by character
  // class would let them through.
  for (const char* bad : {"", " ", "65536", "-1", "+80", "80a", "1e3", "8 0", "99999999999", "１０８０"})
    EXPECT_FALSE(ValidProxyPort(QString::fromUtf8(bad), port)) << bad;
  EXPECT_EQ(port, 80);  // untouched by a refused text
}

TEST(LoginRules, ServerItemsMapToGroups) {
  // The list holds the group behind each item of the server box. Group 2 is missing, so item 2
  // means group 3. An index outside the list, including the -1 of an empty selection, falls back
  // to 0, the automatic choice.
  const std::vector<int> groups{0, 1, 3};
  EXPECT_EQ(ServerGroupOfItem(groups, 0), 0);
  EXPECT_EQ(ServerGroupOfItem(groups, 2), 3);
  EXPECT_EQ(ServerGroupOfItem(groups, 3), 0);
  EXPECT_EQ(ServerGroupOfItem(groups, -1), 0);
}

// --- The window against the simulator --------------------------------------------------

constexpr const char* kHostA = "127.0.0.2";  // group 1 (and 2 or 3 where a test says)
// Two hosts with separate counters let a test see which server group a login reached.
constexpr const char* kHostB = "127.0.0.3";

class LoginWindow : public appdmtest::AppDMSim {
 protected:
  void SetUp() override {
    AppDMSim::SetUp();
    m_Services = std::make_unique<TRecordingServices>();
    // The cast gives null when the running application is not a QApplication, and the look is then
    // skipped.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) ApplyTerminalLook(*app);
    StartHosts({kHostA, kHostB});
    // The distribution is built from the hosts, so they have to be started first. Tests may still
    // alter m_Dist until they call Open, which writes it to disk.
    m_Dist = m_Hosts.Distribution({{kHostA, kHostA}, {kHostB, kHostB}});
    m_Dist.SoftName = "Dexaro";
    m_Dist.CompHomepage = "https://www.example.com";
  }
  void TearDown() override {
    // The driver goes first because it may refer to locals of the finished test. The window was
    // built on the data module and must be destroyed before it; the recording services go after
    // both.
    SetDialogDriverForTests({});
    m_Window.reset();
    m_DM.reset();
    m_Services.reset();
    AppDMSim::TearDown();
  }

  // Writes the distribution and the saved choices, then makes the data
  // module and the window.
  TfrmLoginX& Open(const TClientConfig* saved = nullptr) {
    WriteDistribution(m_Dist);
    if (saved) {
      // The caller's settings are const, so a copy is saved.
      TClientConfig copy = *saved;
      EXPECT_TRUE(copy.SaveUserConfig());
    }
    m_DM = std::make_unique<TAppDM>();
    // Short limits make an unanswered request or probe fail within seconds. A test that needs a
    // shorter one must set it after Open, which makes a new data module and sets these values.
    m_DM->ClientTrading().RequestTimeout = 3000;
    m_DM->ProbeTimeoutMs = 1000;
    m_Window = std::make_unique<TfrmLoginX>(*m_DM);
    m_Window->show();
    return *m_Window;
  }
  void WriteFile(const char* name, const QByteArray& bytes) {
    QFile file(QString::fromStdString(File(name)));
    // A failed ASSERT leaves this helper but not the calling test. The file is closed when the
    // function ends, so its bytes are there for whatever opens it next.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  void WriteAgreement() {
    WriteFile(kAgreementFile,
              "{\\rtf1\\ansi{\\b \\'c8\\'eb\\'ca\\'d0\\'d0\\'ad\\'d2\\'e9}\\par "
              "\\'b5\\'da\\'d2\\'bb\\'cc\\'f5 ...}");
  }
  static void Fill(TfrmLoginX& w, const char* user, const char* password, int type) {
    w.cmbtype->setCurrentIndex(type);
    w.cmbUser->setEditText(QString::fromLatin1(user));
    w.edtPwd->setText(QString::fromLatin1(password));
  }
  // Probes count as well as logins, so 0 means that the host was not contacted in either way.
  int Frames(const char* host) { return m_Hosts[host].Logins() + m_Hosts[host].Probes(); }
  TClientConfig Saved() {
    // A fresh object is loaded from disk, so the values prove what was saved and not what the
    // window still has in memory.
    TClientConfig after;
    after.LoadUserConfig();
    return after;
  }
  TRecordingServices& Services() { return *m_Services; }
  TRecordingMessageBoxes& Boxes() { return m_Services->Boxes(); }
  // Used as the message of failed checks; it must not index an empty list when no box was shown.
  std::string FirstBox() { return Boxes().Infos.empty() ? std::string("no box") : GbkToUtf8(Boxes().Infos[0]); }

  // Members are destroyed in reverse order, so the window goes before the data module here too.
  TSoftDistribution m_Dist;
  std::unique_ptr<TRecordingServices> m_Services;
  std::unique_ptr<TAppDM> m_DM;
  std::unique_ptr<TfrmLoginX> m_Window;
};

TEST_F(LoginWindow, CreationFromTheSavedChoices) {
  // The language files must exist before Open, because the window takes its captions while it is
  // created.
  TSYSResources simplified;
  simplified.CollectionFile = File(std::string(kLanguageSimplified) + kLanguageFileExt);
  simplified.SetText("frmLoginX", "BitBtn4", true, "进入"_gbk);
  ASSERT_TRUE(simplified.SaveToFile());
  TSYSResources english;
  english.CollectionFile = File(std::string(kLanguageEnglish) + kLanguageFileExt);
  english.SetText("frmLoginX", "BitBtn4", true, "Log in");
  english.SetText("", "PRACTICE", true, "Practice");
  ASSERT_TRUE(english.SaveToFile());
  TClientConfig saved;
  // An unknown language falls back to Simplified Chinese, and an unlisted server group to the
  // automatic item. The server box has three entries: that item and the two hosts.
  saved.Language = "Klingon";
  saved.LastServer = 5;  // not listed
  saved.UserList = {"800001", "800002"};
  saved.LastUser = "800002";
  saved.LastUserType = 1;
  saved.LastNet = 2;
  saved.ProxyIs = 3;
  saved.ProxyHost = "proxy.example";
  saved.ProxyPort = 3128;
  saved.ProxyUser = "trader";
  TfrmLoginX& w = Open(&saved);

  EXPECT_EQ(w.cmblanguage->currentText(), U("简体中文"));
  EXPECT_EQ(w.BitBtn4->text(), U("进入"));  // the Simplified file's caption
  EXPECT_EQ(w.cmbServer->count(), 3);
  EXPECT_EQ(w.cmbServer->currentText(), U("自动选择"));
  EXPECT_EQ(w.cmbtype->currentIndex(), 1);
  EXPECT_EQ(w.cmbUser->count(), 2);
  EXPECT_EQ(w.cmbUser->currentText(), "800002");
  EXPECT_EQ(w.Edit1->text(), "proxy.example");
  EXPECT_EQ(w.Edit2->text(), "3128");
  EXPECT_EQ(w.Edit3->text(), "trader");
  EXPECT_EQ(w.Edit4->echoMode(), QLineEdit::Password);
  EXPECT_EQ(w.edtPwd->echoMode(), QLineEdit::Password);
  // Proxy type and line are never restored.
  EXPECT_EQ(w.ComboBox1->currentText(), "None");
  EXPECT_EQ(w.cmbNet->currentText(), U("自动选择"));
  // No agreement file: no agreement to confirm.
  EXPECT_FALSE(w.chbConfirm->isVisibleTo(&w));
  EXPECT_FALSE(w.lblConfirm->isVisibleTo(&w));
  EXPECT_TRUE(w.chbRemind->isChecked());
  EXPECT_EQ(w.lblHomePage->text(), "https://www.example.com");
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Dexaro");
  EXPECT_EQ(w.size(), QSize(kLoginWidth, kLoginHeight));
  EXPECT_EQ(w.pnOption->pos(), QPoint(0, kLoginPanelTop));
  EXPECT_FALSE(w.pnOption->isVisible());
  // The labels' clicked signal is raised directly, which runs the connected handler without aiming
  // at a point.
  w.Label13->clicked();
  EXPECT_TRUE(w.pnOption->isVisible());
  w.AdvGlowButton2->click();
  EXPECT_FALSE(w.pnOption->isVisible());

  // Typed account ids are upper-cased (ASCII letters only).
  w.cmbUser->setEditText({});
  // The keys go to the combo box's inner line edit, so the text takes the path of real typing,
  // where the upper-casing must apply.
  QTest::keyClicks(w.cmbUser->lineEdit(), "ab1");
  EXPECT_EQ(w.cmbUser->currentText(), "AB1");

  // Another language: its file, and the account types' texts with the
  // selection kept.
  w.cmblanguage->setCurrentIndex(0);
  EXPECT_EQ(w.BitBtn4->text(), "Log in");
  EXPECT_EQ(w.cmbtype->itemText(0), "Practice");
  // The item texts are replaced for the new language, and the account type chosen before must
  // survive that.
  EXPECT_EQ(w.cmbtype->currentIndex(), 1);
}

TEST_F(LoginWindow, ForgottenUserLeavesTheAccountEmpty) {
  TClientConfig saved;
  saved.UserList = {"800001", "800002"};
  // A QComboBox selects its first item when it is filled, so an empty last user needs the text
  // cleared on purpose; otherwise 800001 would appear.
  saved.LastUser.clear();
  TfrmLoginX& w = Open(&saved);
  EXPECT_EQ(w.cmbUser->count(), 2);
  EXPECT_TRUE(w.cmbUser->currentText().isEmpty());
}

TEST_F(LoginWindow, EmptyPasswordAndUnconfirmedAgreementSendNothing) {
  // The agreement is written before Open, since the window shows the confirmation box only if the
  // file is there when it is created.
  WriteAgreement();
  WriteFile(kWarningSoundFile, "RIFF");
  TfrmLoginX& w = Open();
  ASSERT_TRUE(w.chbConfirm->isVisible());
  Fill(w, kSimPracticeCustId, "  ", kAccountPractice);
  QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
  EXPECT_TRUE(TfrmLoginX::HasAttention(*w.Label10));
  EXPECT_EQ(w.Label10->palette().color(QPalette::WindowText), TColorToQColor(kLoginAttentionColor));
  EXPECT_EQ(w.focusWidget(), w.edtPwd);
  // The password is checked before the agreement. The first click stops there, so the agreement's
  // warning sound must not have been asked for.
  EXPECT_TRUE(Services().Sounds.empty());

  w.edtPwd->setText(kSimPracticePassword);
  QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
  EXPECT_FALSE(TfrmLoginX::HasAttention(*w.Label10));
  // Label3 was not marked and serves as the reference for the normal text colour, which Label10
  // has to get back.
  EXPECT_EQ(w.Label10->palette().color(QPalette::WindowText), w.Label3->palette().color(QPalette::WindowText));
  EXPECT_TRUE(TfrmLoginX::HasAttention(*w.lblConfirm));
  EXPECT_EQ(w.lblConfirm->palette().color(QPalette::WindowText), TColorToQColor(kLoginAttentionColor));
  EXPECT_EQ(w.focusWidget(), w.chbConfirm);
  // One entry after two clicks: the sound belongs to the missing confirmation alone. The recording
  // services note the path, so the file needs no playable content.
  EXPECT_EQ(Services().Sounds, std::vector<std::string>{File(kWarningSoundFile)});
  SaveShot(w, "login_attention");
  EXPECT_EQ(Frames(kHostA) + Frames(kHostB), 0);
  EXPECT_TRUE(Boxes().Infos.empty());
  EXPECT_TRUE(w.isVisible());

  // The agreement link shows the viewer with the file's text.
  QString shown;
  SetDialogDriverForTests([&](QDialog& d) {
    // Another kind of dialog leaves the text empty, and the check below then fails. Returning a
    // result at once stands in for the user closing the viewer.
    if (auto* viewer = dynamic_cast<TfrmWarningDlg*>(&d)) shown = viewer->edtContent->toPlainText();
    return int(QDialog::Rejected);
  });
  w.lblConfirm->clicked();
  EXPECT_TRUE(shown.contains(U("入市协议"))) << shown.toStdString();
}

TEST_F(LoginWindow, PracticeLoginSavesTheChoicesAndLoads) {
  WriteAgreement();
  TfrmLoginX& w = Open();
  Fill(w, kSimPracticeCustId, kSimPracticePassword, kAccountPractice);
  w.chbConfirm->setChecked(true);
  // With the reminder off, the login must save an empty last user, while the other choices are
  // kept.
  w.chbRemind->setChecked(false);
  SaveShot(w, "login");
  struct Seen {
    int value, maximum;
    bool visible;
  };
  std::vector<Seen> progress;
  // Maximum and visibility are noted at each change, because the bar is hidden again by the time
  // the click returns.
  QObject::connect(w.ProgressBar1, &QProgressBar::valueChanged, &w, [&](int v) {
    progress.push_back({v, w.ProgressBar1->maximum(), w.ProgressBar1->isVisible()});
  });
  // The click runs the whole login and load before it returns, so the result can be read straight
  // away.
  QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
  ASSERT_EQ(w.result(), QDialog::Accepted) << FirstBox();
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(Boxes().Infos.empty());
  // Start (0 of 9), steps 1 to 9, then hidden.
  ASSERT_EQ(progress.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(progress[i].value, i);
    EXPECT_EQ(progress[i].maximum, kLoadSessionSteps);
    EXPECT_TRUE(progress[i].visible);
  }
  EXPECT_FALSE(w.ProgressBar1->isVisibleTo(&w));
  const TClientConfig after = Saved();
  EXPECT_EQ(after.Language, "简体中文"_gbk);
  EXPECT_EQ(after.LastUserType, kAccountPractice);
  EXPECT_EQ(after.LastUser, "");
  EXPECT_EQ(after.LastServer, 1);  // a practice account always uses group 1
  EXPECT_EQ(after.LastNet, kLineMain);
  EXPECT_EQ(after.ProxyIs, 0);
  EXPECT_EQ(m_DM->Customer().CustId, kSimPracticeCustId);
}

TEST_F(LoginWindow, LiveLoginGoesFirstToTheChosenGroup) {
  struct Case {
    const char* what;
    bool unnamedSecond;  // group 2 without a name is not listed
    int item;
    int group;
  };
  const Case cases[] = {{"group 2", false, 2, 2}, {"group 3 after an unnamed group 2", true, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_Dist = m_Hosts.Distribution({{kHostA, kHostA}, {kHostB, kHostB}, {kHostB, kHostB}});
    m_Dist.TradeHostName3 = "Third";
    // Clearing the name takes group 2 out of the box, so group 3 moves up to item 2. Saving the
    // item number instead of the group would give 2 here, and the window would open on the wrong
    // server next time.
    if (c.unnamedSecond) m_Dist.TradeHostName2.clear();
    TClientConfig saved;
    saved.LastServer = c.group;
    TfrmLoginX& w = Open(&saved);
    ASSERT_EQ(w.cmbServer->count(), c.unnamedSecond ? 3 : 4);
    EXPECT_EQ(w.cmbServer->currentIndex(), c.item);  // "LastServer" keeps the group
    EXPECT_EQ(w.cmbServer->itemText(c.unnamedSecond ? 2 : 3), "Third");
    // The hosts keep counting through both cases, so the login is measured as a difference. Host A
    // is checked against 0 because neither case may reach it.
    const int loginsBefore = m_Hosts[kHostA].Logins() + m_Hosts[kHostB].Logins();
    Fill(w, kSimLiveCustId, kSimLivePassword, kAccountLive);
    QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted) << FirstBox();
    EXPECT_EQ(m_Hosts[kHostA].Logins() + m_Hosts[kHostB].Logins() - loginsBefore, 1);
    EXPECT_EQ(m_Hosts[kHostA].Logins(), 0);
    const TClientConfig after = Saved();
    EXPECT_EQ(after.LastServer, c.group);
    EXPECT_EQ(after.LastUser, kSimLiveCustId);
    EXPECT_EQ(after.LastUserType, kAccountLive);
    // Open replaces the data module before the window, so the old window has to be destroyed here
    // first, while the module it refers to still exists.
    m_Window.reset();
    m_DM.reset();
  }
}

TEST_F(LoginWindow, Socks5ChosenInThePanelCarriesTheLogin) {
  SimProxy proxy;
  ASSERT_TRUE(proxy.Start());
  TfrmLoginX& w = Open();
  Fill(w, kSimPracticeCustId, kSimPracticePassword, kAccountPractice);
  w.Label13->clicked();
  // Item 3 is SOCKS5, and the same number is saved as ProxyIs.
  w.ComboBox1->setCurrentIndex(3);
  w.Edit1->setText("127.0.0.1");
  w.Edit2->setText(QString::number(proxy.Port()));
  SaveShot(w, "login_network");
  QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
  ASSERT_EQ(w.result(), QDialog::Accepted) << FirstBox();
  bool dealing = false;
  // The login may open several tunnels. Each must be SOCKS5, and at least one must lead to the
  // dealing port of the host; a direct connection would not appear here.
  for (const SimProxyTunnel& t : proxy.Tunnels()) {
    EXPECT_EQ(t.Kind, SimProxyKind::Socks5);
    if (t.Host == kHostA && t.Port == m_Hosts.TradePort) dealing = true;
  }
  EXPECT_TRUE(dealing);
  const TClientConfig after = Saved();
  EXPECT_EQ(after.ProxyIs, 3);
  EXPECT_EQ(after.ProxyPort, proxy.Port());
}

TEST_F(LoginWindow, BadProxyPortStoresAndSendsNothing) {
  TfrmLoginX& w = Open();
  Fill(w, kSimPracticeCustId, kSimPracticePassword, kAccountPractice);
  w.ComboBox1->setCurrentIndex(3);
  w.Edit1->setText("proxy.example");
  w.Edit2->setText("70000");
  QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
  // The test did not open the panel. The refused port opens it, so that the user sees the marked
  // field and the focus in it.
  EXPECT_TRUE(w.pnOption->isVisible());
  EXPECT_TRUE(IsMarkedFaulty(*w.Edit2));
  EXPECT_EQ(w.focusWidget(), w.Edit2);
  // The port is checked before anything is stored: neither the settings in memory nor the file on
  // disk has taken the proxy host.
  EXPECT_EQ(m_DM->ClientConfig().ProxyIs, 0);
  EXPECT_EQ(m_DM->ClientConfig().ProxyHost, "");
  EXPECT_FALSE(FileExists(File(kUserConfigFile)));
  EXPECT_EQ(Frames(kHostA) + Frames(kHostB), 0);
  EXPECT_TRUE(w.isVisible());
  // Mended, the next click logs in and the mark goes.
  w.Edit2->setText("1080");
  // The proxy is switched off as well, since "proxy.example" could not carry the login. The mark
  // must go even though the port is then not used.
  w.ComboBox1->setCurrentIndex(0);
  QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
  EXPECT_FALSE(IsMarkedFaulty(*w.Edit2));
  EXPECT_EQ(w.result(), QDialog::Accepted) << FirstBox();
}

TEST_F(LoginWindow, RefusedPasswordShowsItsText) {
  TfrmLoginX& w = Open();
  Fill(w, kSimPracticeCustId, "wrong", kAccountPractice);
  QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
  ASSERT_EQ(Boxes().Infos.size(), 1u);
  EXPECT_EQ(Boxes().Infos[0], "密码错误,登录失败"_gbk);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.BitBtn4->isEnabled());
  EXPECT_EQ(w.focusWidget(), w.edtPwd);
  // The choices are saved only once the server has accepted the login, so a refused password
  // leaves no settings file.
  EXPECT_FALSE(FileExists(File(kUserConfigFile)));
}

TEST_F(LoginWindow, UnansweredLoadStepShowsItsErrorAndStaysOpen) {
  SimFault silent;
  silent.Times = 0;
  silent.Silent = true;
  // The login itself is answered and one request of the load after it is not, so this covers a
  // failure between the two.
  m_Hosts[kHostA].Dealing.ScriptReply(kSimMsgCompParams, silent);
  TfrmLoginX& w = Open();
  // This has to follow Open, which sets 3000 on the new data module; with 200 ms the silent step
  // fails quickly.
  m_DM->ClientTrading().RequestTimeout = 200;
  Fill(w, kSimPracticeCustId, kSimPracticePassword, kAccountPractice);
  QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
  ASSERT_EQ(Boxes().Infos.size(), 1u);
  EXPECT_TRUE(w.isVisible());
  EXPECT_NE(w.result(), QDialog::Accepted);
  EXPECT_TRUE(w.BitBtn4->isEnabled());
  EXPECT_FALSE(w.ProgressBar1->isVisibleTo(&w));
}

TEST_F(LoginWindow, ClosingIsRefusedWhileTheLoginWaits) {
  SimFault slow;
  slow.DelayMs = 400;
  m_Hosts[kHostA].Dealing.ScriptReply(kSimMsgLogin, slow);
  TfrmLoginX& w = Open();
  Fill(w, kSimPracticeCustId, kSimPracticePassword, kAccountPractice);
  bool checked = false;
  // The reply takes 400 ms and the timer fires after 100, so the lambda runs inside the click's
  // wait. It tries three ways of closing: the picture, close() and Escape.
  QTimer::singleShot(100, &w, [&] {
    checked = true;
    w.Image2->clicked();
    w.close();
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.Busy());
    // The list type is spelled out because the entries are pointers to different widget classes.
    for (QWidget* input : std::initializer_list<QWidget*>{w.BitBtn4, w.Label4, w.Label13, w.lblHomePage, w.cmbUser,
                                                          w.edtPwd, w.cmblanguage, w.cmbtype, w.Edit2})
      EXPECT_FALSE(input->isEnabled()) << input->objectName().toStdString();
  });
  QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
  // Without this check the test would pass even if the login had finished before the timer fired.
  EXPECT_TRUE(checked);
  EXPECT_EQ(w.result(), QDialog::Accepted) << FirstBox();
  EXPECT_FALSE(w.Busy());
  EXPECT_TRUE(w.BitBtn4->isEnabled());
}

TEST_F(LoginWindow, RegisteredAccountIsFilledIn) {
  TfrmLoginX& w = Open();
  // The type starts as live, so the change to practice after the registration can be seen.
  w.cmbtype->setCurrentIndex(kAccountLive);
  SetDialogDriverForTests([](QDialog& d) {
    // The cast to a reference throws if the link opens another dialog, so a wrong one cannot pass
    // unnoticed.
    auto& r = dynamic_cast<TfrmCustRegister&>(d);
    r.show();
    TRegistrationFields{}.Fill(r);
    r.Button1Click();
    return r.result();
  });
  w.Label4->clicked();
  const QString id = w.cmbUser->currentText();
  EXPECT_FALSE(id.isEmpty()) << FirstBox();
  // The server hands out the id as the first password too, so both fields receive the same text.
  EXPECT_EQ(w.edtPwd->text(), id);
  EXPECT_EQ(w.cmbtype->currentIndex(), kAccountPractice);
  EXPECT_EQ(w.cmbtype->currentText(), U("模拟账户"));
  EXPECT_EQ(m_Hosts[kHostA].Count(kSimMsgRegister), 1);
  // The new account logs in with the filled-in fields.
  SetDialogDriverForTests({});
  QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
  EXPECT_EQ(w.result(), QDialog::Accepted) << FirstBox();
}

TEST_F(LoginWindow, RegistrationLinkAndHomePageFollowTheDistribution) {
  m_Dist.UserRegType = 1;
  m_Dist.UserRegUrl = "https://example.com/register";
  TfrmLoginX& web = Open();
  web.Label4->clicked();
  web.lblHomePage->clicked();
  // The recording services keep the addresses in the order of the clicks instead of opening a
  // browser. With type 1 the link leads to the web page; with type 2, tested next, it is hidden.
  EXPECT_EQ(Services().Urls, (std::vector<std::string>{"https://example.com/register", "https://www.example.com"}));
  m_Window.reset();
  m_DM.reset();
  m_Dist.UserRegType = 2;
  TfrmLoginX& none = Open();
  EXPECT_FALSE(none.Label4->isVisibleTo(&none));
}

TEST_F(LoginWindow, DraggedByTheTopBandClosedByThePicture) {
  TfrmLoginX& w = Open();
  const auto send = [&w](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    // The global point is worked out from the window's position at the moment of sending, so it
    // shifts once the window has moved.
    QMouseEvent event(type, QPointF(at), QPointF(w.mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
  };
  const QPoint start = w.pos();
  send(QEvent::MouseButtonPress, {60, 50}, Qt::LeftButton);
  send(QEvent::MouseMove, {100, 70}, Qt::LeftButton);
  // The window has moved by then, so the same local point lies another (40, 20) further on the
  // screen. The expected position shows that the release does not move the window again.
  send(QEvent::MouseButtonRelease, {100, 70}, Qt::NoButton);
  EXPECT_EQ(w.pos(), start + QPoint(40, 20));
  // Below the band nothing moves.
  const QPoint moved = w.pos();
  // At y 125 the press is below the 120-pixel band, so no drag starts, and the moves that follow
  // must be ignored even with the button held.
  send(QEvent::MouseButtonPress, {60, 125}, Qt::LeftButton);
  send(QEvent::MouseMove, {100, 160}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {100, 160}, Qt::NoButton);
  EXPECT_EQ(w.pos(), moved);

  EXPECT_EQ(w.Image2->size(), QSize(17, 17));
  // Outside a running login the picture closes the window with Rejected, unlike the attempt made
  // while the login was waiting.
  QTest::mouseClick(w.Image2, Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Rejected);
}

}  // namespace
