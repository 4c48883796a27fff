/*
 * Checks how StartProgram launches a program through a replaceable service. The real starter wants
 * an absolute path, hands the arguments over without a shell, and logs a refused or failed start;
 * the fake just records the calls and returns its Result.
 */
#include "foundation/ProgramStarter.h"

#include "foundation/DebugLog.h"
#include "tests/support/FoundationTestSupport.h"
#include "tests/support/RecordingServices.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace {

TEST(ProgramStarter, RealStarterRefusesRelativePathsAndLogsFailedStarts) {
  TempProgramFolder folder;
  EXPECT_FALSE(StartProgram("touch", {"x"}));
  EXPECT_FALSE(StartProgram("", {}));
  EXPECT_FALSE(StartProgram("/nonexistent/dexaro-no-such-program", {}));
  const std::string log = ReadAll(GetLogFileName());
  EXPECT_NE(log.find("not an absolute path: touch"), std::string::npos) << log;
  EXPECT_NE(log.find("could not start /nonexistent/dexaro-no-such-program"), std::string::npos) << log;
}

TEST(ProgramStarter, ArgumentsReachTheProgramLiterally) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // No shell: the quote, the semicolon and the space stay part of one name.
  const QString name = QStringLiteral("a b;'c $(x)");
  const QString target = QDir(dir.path()).filePath(name);
  ASSERT_TRUE(StartProgram("/usr/bin/touch", {target.toStdString()}));
  // StartProgram does not wait for the program to finish, so the test polls for the file for up to
  // 5 seconds.
  QElapsedTimer timer;
  timer.start();
  while (!QFileInfo::exists(target) && timer.elapsed() < 5000) QThread::msleep(10);
  EXPECT_TRUE(QFileInfo::exists(target));
  // Exactly one file with the full name proves that the argument was not split, since touch would
  // have made a file for each piece.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
}

TEST(ProgramStarter, ServiceIsInjectableAndNullRestoresTheRealOne) {
  const auto real = GetProgramStarterService();
  ASSERT_TRUE(real);
  auto fake = std::make_shared<TRecordingProgramStarter>();
  SetProgramStarterService(fake);
  EXPECT_TRUE(StartProgram("/usr/bin/gnome-calculator", {"--mode", "basic"}));
  fake->Result = false;
  // The fake records this relative path too, because the path check belongs to the real starter.
  EXPECT_FALSE(StartProgram("relative", {}));
  ASSERT_EQ(fake->Starts.size(), 2u);
  EXPECT_EQ(fake->Starts[0].Path, "/usr/bin/gnome-calculator");
  EXPECT_EQ(fake->Starts[0].Arguments, (std::vector<std::string>{"--mode", "basic"}));
  SetProgramStarterService(nullptr);
  EXPECT_NE(GetProgramStarterService(), fake);
  EXPECT_TRUE(GetProgramStarterService());
}

}  // namespace
