// The updater's window: what it shows, when its run starts, and what closing
// it does before, during and without a run.
#include "tests/updater/FtpTestServer.h"
#include "tests/support/RecordingServices.h"
#include "foundation/GbkText.h"
#include "foundation/MessageBoxService.h"
#include "updater/UUpdateClient.h"
#include "tests/updater/UpdaterTestUtil.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace updtest;

namespace {

// Opens TfrmUpdateClient on a temporary program folder and checks its labels, picture, progress
// bar and run state, along with the message boxes, starts and program end it asks for. Recorders
// stand in for those outside effects, and the message box service has to be installed before a
// window is built. Each test writes its own distribution file, or leaves it out, before
// constructing the window. The delay passed to Options then decides whether a close falls before
// or during the run.
class TFakeBoxes : public TRecordingMessageBoxes {
 public:
  TFakeBoxes() { Answer = false; }
};

class UpdateClientUi : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Prog = m_Dir.path().toStdString();
    PutFile(m_Prog, "zqvpro", "#!/bin/sh\n");
    PutFile(m_Prog, "zqvtum.ini", "[Ftp]\nFtpUserName=zqvuser\nFtpPassword=kelvorimbat\n");
    // Installed for the whole process, so the window's error goes to the recorder instead of a box
    // that would wait for a click.
    SetMessageBoxService(m_Boxes);
  }
  // Takes the service out again, so that later tests do not record into this fixture.
  void TearDown() override { SetMessageBoxService(nullptr); }

  TUpdateClientOptions Options(int startDelayMs) {
    TUpdateClientOptions o;
    o.ProgramDir = m_Prog;
    o.Launcher = m_Launcher;
    o.FtpLimits = QuickLimits();
    o.StartDelayMs = startDelayMs;
    o.EndApplication = [this] { ++m_Ends; };
    return o;
  }

  // Looks a widget up by its object name, so renaming one in the window breaks these tests.
  template <class T>
  static T* Child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }

  QTemporaryDir m_Dir;
  std::string m_Prog;
  std::shared_ptr<TFakeBoxes> m_Boxes = std::make_shared<TFakeBoxes>();
  std::shared_ptr<TRecordingLauncher> m_Launcher = std::make_shared<TRecordingLauncher>();
  int m_Ends = 0;
};

TEST_F(UpdateClientUi, ShowsTheDistributionsPictureTitleAndCompanyAndRunsOnceAfterTheDelay) {
  // One plain colour lets the centre pixel identify the picture at whatever size the window shows
  // it.
  QImage red(40, 30, QImage::Format_RGB32);
  red.fill(QColor(200, 10, 20));
  QByteArray bmp;
  QBuffer buf(&bmp);
  buf.open(QIODevice::WriteOnly);
  red.save(&buf, "BMP");
  // Nothing listens on this port, so the run finishes soon without a server.
  TSoftDistribution d = Distribution(ClosedPort());
  d.SoftName = "诺德交易"_gbk;
  d.CompanyName = "诺德金融"_gbk;
  d.ImgSoftTitleClassName = "TBitmap";
  WriteDistribution(m_Prog + "/Distribution.dst", d, bmp);

  QElapsedTimer t;
  // Started before the window is built, so the measured time covers the whole delay.
  t.start();
  TfrmUpdateClient frm(Options(300));
  QSignalSpy finished(&frm, &TfrmUpdateClient::RunFinished);
  frm.show();
  EXPECT_EQ(frm.size(), QSize(395, 307));
  EXPECT_EQ(frm.windowTitle(), QString::fromUtf8("诺德交易"));
  EXPECT_TRUE(Child<QLabel>(frm, "Label1")->text().endsWith(QString::fromUtf8("诺德金融")));
  EXPECT_EQ(Child<QLabel>(frm, "Label2")->text(), "Checking for application update...");
  const QImage shown = Child<QLabel>(frm, "Image1")->pixmap().toImage();
  EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(200, 10, 20));
  EXPECT_FALSE(Child<QProgressBar>(frm, "ProgressBar1")->isVisible());
  EXPECT_EQ(frm.RunState(), TfrmUpdateClient::TRunState::Waiting);

  ASSERT_TRUE(finished.wait(30000));
  // Ten milliseconds less than the delay, as a timer may fire slightly early.
  EXPECT_GE(t.elapsed(), 290);
  EXPECT_EQ(Child<QLabel>(frm, "Label2")->text(), "Check finished.");
  // Longer than the 300 ms delay, so a repeating timer would show up as a second run.
  QTest::qWait(400);  // the timer does not fire again
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(m_Launcher->Starts.size(), 1u);
  EXPECT_EQ(m_Ends, 1);
  // A failed connection is no reason to bother the user with a box.
  EXPECT_TRUE(m_Boxes->Infos.empty());
}

TEST_F(UpdateClientUi, WithoutADistributionFileItShowsTheErrorAndNeverRuns) {
  TfrmUpdateClient frm(Options(50));
  QSignalSpy finished(&frm, &TfrmUpdateClient::RunFinished);
  frm.show();
  EXPECT_EQ(frm.RunState(), TfrmUpdateClient::TRunState::Unusable);
  EXPECT_EQ(frm.windowTitle(), "Update");
  EXPECT_FALSE(Child<QLabel>(frm, "Image1")->pixmap().isNull());  // the window's own picture
  // Six times the delay, so a timer that had been started would have fired.
  QTest::qWait(300);
  EXPECT_EQ(finished.count(), 0);
  ASSERT_EQ(m_Boxes->Infos.size(), 1u);
  EXPECT_NE(m_Boxes->Infos[0].find("Distribution.dst"), std::string::npos);
  EXPECT_TRUE(m_Launcher->Starts.empty());
  EXPECT_EQ(m_Ends, 0);
  frm.close();  // closing is the only way out, and it ends the program
  EXPECT_EQ(m_Ends, 1);
  EXPECT_TRUE(m_Launcher->Starts.empty());
}

TEST_F(UpdateClientUi, ClosingBeforeTheRunEndsTheProgramWithoutUpdateOrStart) {
  std::filesystem::create_directories(m_Prog + "/srv");
  TFtpTestServer server(m_Dir.path() + "/srv");
  WriteDistribution(m_Prog + "/Distribution.dst", Distribution(server.Port()));
  TfrmUpdateClient frm(Options(200));
  QSignalSpy finished(&frm, &TfrmUpdateClient::RunFinished);
  frm.show();
  frm.close();
  EXPECT_EQ(m_Ends, 1);
  // Outlasts the 200 ms delay, which shows that closing cancelled the run and did not just hide
  // the window.
  QTest::qWait(500);
  EXPECT_EQ(finished.count(), 0);
  EXPECT_TRUE(m_Launcher->Starts.empty());
  EXPECT_TRUE(server.CommandsOf("USER").empty());
}

TEST_F(UpdateClientUi, ClosingDuringTheRunHidesTheWindowAndTheRunGoesOn) {
  const std::string srv = m_Prog + "/srv";
  PutFile(srv, "big.bin", Pattern(200000, 7));
  PutFile(srv, "client.lst", ListBytes({Item("", "", "big.bin", Md5Hex(Pattern(200000, 7)))}));
  // The pause after 50000 of 200000 bytes holds the transfer open long enough for the poll to see
  // it.
  TFtpTestServer server(QString::fromStdString(srv), {"--pause", "big.bin:50000"});
  WriteDistribution(m_Prog + "/Distribution.dst", Distribution(server.Port()));
  TfrmUpdateClient frm(Options(0));
  QSignalSpy finished(&frm, &TfrmUpdateClient::RunFinished);
  frm.show();
  bool closedWhileRunning = false;
  QProgressBar* bar = Child<QProgressBar>(frm, "ProgressBar1");
  bool barShown = false;
  // Close once the file's transfer shows its progress (the list's came
  // first): the window must still take events while the FTP call blocks.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // The maximum of 200000 tells this file from the much shorter list, and the flag keeps the
    // close from being repeated.
    if (bar->isVisible() && bar->maximum() == 200000 && bar->value() > 0 && !barShown) {
      barShown = true;
      // Read before the close, so it tells the state in which the close arrived.
      closedWhileRunning = frm.RunState() == TfrmUpdateClient::TRunState::Running;
      frm.close();
    }
  });
  poll.start(10);
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_TRUE(barShown);
  EXPECT_TRUE(closedWhileRunning);
  EXPECT_FALSE(frm.isVisible());
  // The run went on: the file is in place and the terminal started.
  EXPECT_EQ(ReadAll(m_Prog + "/big.bin"), Pattern(200000, 7));
  ASSERT_EQ(m_Launcher->Starts.size(), 1u);
  // Closing during the run must not end the program as well; the single end comes from the
  // finished run.
  EXPECT_EQ(m_Ends, 1);
  // The bar is back at zero once the transfer is over.
  EXPECT_EQ(bar->value(), 0);
}

}  // namespace
