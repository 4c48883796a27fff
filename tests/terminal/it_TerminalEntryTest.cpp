// The terminal's session as the program entry runs it, in process against
// the simulator: a cancelled login, an unreadable distribution file, a whole
// session ended by the server's forced log-off through the real event loop
// and the real quit function; and the built program without its switches.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "tests/support/AppDMSimSupport.h"
#include "foundation/ProgramNames.h"
#include "tests/support/RecordingServices.h"
#include "client/UAppDM.h"
#include "client/UClientTrading.h"
#include "client/WaitLoop.h"
#include "terminal/UExplorer.h"
#include "terminal/UTerminalEntry.h"

namespace {

// A loopback address that serves both as the key into m_Hosts and as the host named in the
// distribution.
constexpr const char* kHost = "127.0.0.2";

class TerminalEntryTest : public appdmtest::AppDMSim {
 protected:
  // The hosts start first because the distribution file is made from them. The session reads that
  // file when a test runs it.
  void SetUp() override {
    AppDMSim::SetUp();
    StartHosts({kHost});
    WriteDistribution(m_Hosts.Distribution({{kHost, kHost}}));
    m_Services = std::make_unique<TRecordingServices>();
  }
  // A finished session can leave the shutdown flag set, and the idle time may have been shortened;
  // both outlive the test unless reset here.
  void TearDown() override {
    SetShuttingDown(false);
    SetExplorerIdleMsForTests(0);
    m_Services.reset();
    AppDMSim::TearDown();
  }

  // Stands in for the login window. The session data is loaded only after a successful login, and
  // a failure of either step returns false, which the session takes as a cancelled login.
  static bool LogIn(TAppDM& dm) {
    dm.ClientTrading().RequestTimeout = 3000;
    int line = 0;
    int group = 0;
    std::string err;
    return dm.Login(kSimPracticeCustId, kSimPracticePassword, kAccountPractice, line, group, err) &&
           dm.LoadSessionData(err);
  }

  std::unique_ptr<TRecordingServices> m_Services;
};

TEST_F(TerminalEntryTest, ACancelledLoginRunsNoLoopAndFreesTheDataModule) {
  int logins = 0;
  int loops = 0;
  bool shown = false;
  TTerminalHooks hooks;
  // The global AppDM must already point to the data module when the hook is called; returning
  // false cancels.
  hooks.Login = [&](TAppDM& dm) {
    ++logins;
    EXPECT_EQ(AppDM, &dm);
    return false;
  };
  // The 7 differs from the expected 0, so a loop run by mistake would also show in the exit code.
  hooks.Loop = [&] {
    ++loops;
    return 7;
  };
  hooks.MainWindowShown = [&](TfrmExplorer&) { shown = true; };
  EXPECT_EQ(RunTerminalSession(hooks), 0);
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(loops, 0);
  EXPECT_FALSE(shown);
  EXPECT_EQ(AppDM, nullptr);
  EXPECT_TRUE(m_Services->Boxes().Infos.empty());
}

TEST_F(TerminalEntryTest, AnUnreadableDistributionFileShowsOneBoxAndEndsWithOne) {
  // Replaces the valid file written by SetUp, and closes it so that the bytes are on disk before
  // the session reads them.
  QFile file(QString::fromStdString(File(kDistributionFile)));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("not a distribution file");
  file.close();
  int logins = 0;
  TTerminalHooks hooks;
  // The hook would let the session go on, so a count of 0 proves that the session ended before
  // login.
  hooks.Login = [&](TAppDM&) { return ++logins > 0; };
  hooks.Loop = [] { return 0; };
  EXPECT_EQ(RunTerminalSession(hooks), 1);
  EXPECT_EQ(logins, 0);
  EXPECT_EQ(m_Services->Boxes().Infos.size(), 1u);
  EXPECT_EQ(AppDM, nullptr);
}

TEST_F(TerminalEntryTest, AForcedLogoffEndsTheRealLoopAndTheSession) {
  SetExplorerIdleMsForTests(100);
  // Clears itself when the window is destroyed, which the poll and the check after the session
  // both rely on.
  QPointer<TfrmExplorer> window;
  TTerminalHooks hooks;
  hooks.Login = [](TAppDM& dm) { return LogIn(dm); };
  hooks.MainWindowShown = [&](TfrmExplorer& w) {
    window = &w;
    EXPECT_TRUE(w.isMaximized());
    EXPECT_EQ(MainWindowTarget(), &w);
  };
  // Once the window has started, the server orders the terminal off; a
  // guard ends a loop that would not end.
  QTimer poll;
  // The timer is started before the session, so it can fire while there is no window yet. It stops
  // before the log-off is sent, so the order goes out once.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (window && window->Started()) {
      poll.stop();
      m_Hosts[kHost].Dealing.ForceLogoff(kSimPracticeCustId);
    }
  });
  poll.start(20);
  // Code 3 makes a hung loop fail the check for 0 instead of blocking the run.
  QTimer::singleShot(30000, [] { QCoreApplication::exit(3); });
  EXPECT_EQ(RunTerminalSession(hooks), 0);
  EXPECT_TRUE(IsShuttingDown());
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(AppDM, nullptr);
  // A forced log-off ends the session without a message or a close question.
  EXPECT_TRUE(m_Services->Boxes().Infos.empty());
  EXPECT_TRUE(m_Services->Boxes().Questions.empty());
}

TEST(TerminalProgram, WithoutASwitchItEndsAtOnceAndWritesNothing) {
  const QString built = QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(kProgramTerminal));
  ASSERT_TRUE(QFile::exists(built));
  // The program runs as a copy in an otherwise empty folder, which is also its working directory,
  // so files written beside it or by relative path appear in the listing.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString program = folder.filePath(QString::fromLatin1(kProgramTerminal));
  ASSERT_TRUE(QFile::copy(built, program));
  // No argument, an unrelated word and an upper-case "--DEBUG" must all end the same way, with
  // code 0. The folder is shared, so anything left by one run also fails the later ones.
  for (const QStringList& args : {QStringList{}, QStringList{"ZQVUM"}, QStringList{"--DEBUG"}}) {
    QProcess run;
    run.setWorkingDirectory(folder.path());
    run.start(program, args);
    ASSERT_TRUE(run.waitForFinished(30000)) << args.join(' ').toStdString();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QString::fromLatin1(kProgramTerminal)});
  }
}

}  // namespace
