/*
 * Exercises message boxes, URL opening, sounds, file versions, field checks and the ending of
 * processes, partly through real files and child processes. Where a test puts in its own service
 * or callback, it later passes nullptr or an empty function, so that the following tests meet the
 * default again. TempProgramFolder supplies the folder in which the log, sounds and copied
 * programs are looked up. The KillProcess fixture starts copies of /bin/sleep and ends whatever a
 * test has not reaped itself.
 */
#include "SystemServices.h"

#include "DebugLog.h"
#include "FoundationTestSupport.h"
#include "RecordingServices.h"
#include "GbkText.h"
#include "ProgramNames.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; Start passes it on so that children inherit the
// environment.
extern char** environ;

namespace {


TEST(MessageBoxes, ServiceIsInjectableAndDefaultsToLogAndNo) {
  TempProgramFolder folder;
  EXPECT_FALSE(AskYesNo(nullptr, "close?"));  // the default answers No
  ShowInfo(nullptr, "done");
  // With no service set, both calls end up in the log. Its labels are GBK while the literals here
  // are UTF-8, hence the conversion before each search.
  const std::string log = ReadAll(GetLogFileName());
  EXPECT_NE(log.find(Utf8ToGbk("询问") + ": close?"), std::string::npos);
  EXPECT_NE(log.find(Utf8ToGbk("信息") + ": done"), std::string::npos);

  // The test keeps its own shared pointer, so the recorded texts can still be read after the
  // calls.
  auto fake = std::make_shared<TRecordingMessageBoxes>();
  SetMessageBoxService(fake);
  ShowInfo(nullptr, "info");
  EXPECT_TRUE(AskYesNo(nullptr, "sure?"));
  fake->Answer = false;
  EXPECT_FALSE(AskYesNo(nullptr, "again?"));
  EXPECT_EQ(fake->Infos, std::vector<std::string>{"info"});
  EXPECT_EQ(fake->Questions, (std::vector<std::string>{"sure?", "again?"}));
  SetMessageBoxService(nullptr);
  // Resetting gives some other service back, not the fake.
  EXPECT_NE(GetMessageBoxService(), fake);
}

TEST(OpenUrl, OnlyHttpAndHttpsReachTheBrowser) {
  TempProgramFolder folder;  // refusals are logged there
  std::vector<std::string> opened;
  // The callback holds a reference to the local list, so it has to be taken out before the test
  // returns.
  SetUrlOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  struct Case {
    std::string address;
    const char* expected;  // nullptr: not opened
  };
  const Case cases[] = {
      {"www.example.com", "http://www.example.com"},
      {"https://pay.example.com/deposit?id=ABC", "https://pay.example.com/deposit?id=ABC"},
      {"http://example.com/a b", "http://example.com/a%20b"},
      {"example.com/?ref=http", "http://example.com/?ref=http"},  // names http, has no scheme
      {"", nullptr},
      {"file:///etc/passwd#http", nullptr},
      {"javascript:alert(1)//http", nullptr},
      {"httpx://example.com", nullptr},
      {"http://", nullptr},
      {Utf8ToGbk("www.例子.com"), "http://www.xn--fsqu00a.com"},
  };
  for (const Case& c : cases) {
    // Emptied for each row, so that a refused address can't pass or fail because of the one
    // before.
    opened.clear();
    const bool ok = OpenUrl(c.address);
    if (c.expected) {
      EXPECT_TRUE(ok) << c.address;
      EXPECT_EQ(opened, std::vector<std::string>{c.expected}) << c.address;
    } else {
      EXPECT_FALSE(ok) << c.address;
      EXPECT_TRUE(opened.empty()) << c.address;
    }
  }
  SetUrlOpener({});
  EXPECT_NE(ReadAll(GetLogFileName()).find("OpenUrl: refused \"file:///etc/passwd#http\""), std::string::npos);
  // With no browser installed a valid address is not reported as opened.
  EXPECT_FALSE(OpenUrl("www.example.com"));
  EXPECT_NE(ReadAll(GetLogFileName()).find("OpenUrl: no browser to open \"http://www.example.com\""),
            std::string::npos);
}

TEST(PlaySound, MissingFileOrNoDeviceIsQuiet) {
  TempProgramFolder folder;
  EXPECT_FALSE(PlaySoundFile(folder.File(kWarningSoundFile)));
  // A valid, tiny wave file: plays where there is sound, is skipped where
  // there is none; either way the call returns at once.
  const std::string wav = FromHex(
      "52494646 2c000000 57415645 666d7420 10000000 0100 0100 401f0000 401f0000 0100 0800"
      "64617461 08000000 8080808080808080");
  ASSERT_TRUE(WriteFileAtomic(folder.File(kWarningSoundFile), wav));
  const auto start = std::chrono::steady_clock::now();
  // The result is ignored because it depends on the machine's sound device; only the time is
  // checked.
  PlaySoundFile(folder.File(kWarningSoundFile));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(PlaySound, TestsCanPutAPlayerInPlace) {
  TempProgramFolder folder;
  ASSERT_TRUE(WriteFileAtomic(folder.File(kWarningSoundFile), "RIFF"));
  // The player gets the existing files only.
  std::vector<std::string> played;
  // This player accepts everything, so the false for missing.wav must come from a check made
  // before the player is called. Like the URL callback, it refers to a local and is removed below.
  SetSoundPlayerForTests([&](const std::string& path) {
    played.push_back(path);
    return true;
  });
  EXPECT_TRUE(PlaySoundFile(folder.File(kWarningSoundFile)));
  EXPECT_FALSE(PlaySoundFile(folder.File("missing.wav")));
  SetSoundPlayerForTests({});
  EXPECT_EQ(played, std::vector<std::string>{folder.File(kWarningSoundFile)});
}

TEST(FileVersion, OwnProgramsCarryTheBuildVersion) {
  // Starting at -1 shows that the call really sets the numbers.
  int major = -1, minor = -1, release = -1, build = -1;
  const std::string expected = std::to_string(dexaro::version::kMajor) + "." +
                               std::to_string(dexaro::version::kMinor) + "." +
                               std::to_string(dexaro::version::kRelease) + "." +
                               std::to_string(dexaro::version::kBuild);
  EXPECT_EQ(GetFileVersionText(GetAppFileName(), major, minor, release, build), expected);
  EXPECT_EQ(major, dexaro::version::kMajor);
  EXPECT_EQ(build, dexaro::version::kBuild);

  TempProgramFolder folder;
  // /bin/true knows nothing of this build, so the version reported for the copy follows from its
  // folder and name, not from its contents.
  std::filesystem::copy_file("/bin/true", folder.File(ProgramFile(kProgramTerminal)));
  EXPECT_EQ(GetFileVersionText(folder.File(ProgramFile(kProgramTerminal)), major, minor, release, build), expected);
  // Any other file, a missing one, and a program of that name elsewhere carry none.
  EXPECT_EQ(GetFileVersionText("/bin/true", major, minor, release, build), "");
  // A file without a version sets the numbers to 0 instead of leaving those of the previous call.
  EXPECT_EQ(major, 0);
  EXPECT_EQ(GetFileVersionText(folder.File(ProgramFile(kProgramUpdater)), major, minor, release, build), "");
  QTemporaryDir elsewhere;
  const std::string other = elsewhere.path().toStdString() + "/" + ProgramFile(kProgramTerminal);
  std::filesystem::copy_file("/bin/true", other);
  EXPECT_EQ(GetFileVersionText(other, major, minor, release, build), "");
}

// The ID rows show a test of length and characters, not of a checksum: the letters A to R pass as
// 18 characters, while Y, Z and a blank are refused, as are 16, 17 or 19 characters. Phones need
// at least seven characters, digits or hyphens, so seven hyphens pass and a plus sign doesn't.
TEST(FieldChecks, IdCardAndPhone) {
  const std::pair<const char*, bool> idCards[] = {
      {"11010519491231002X", true}, {"11010519491231002x", true}, {"ABCDEFGHIJKLMNOPQR", true},
      {"11010519491231002Y", false}, {"Z10105194912310021", false}, {"1101051949123100", false},
      {"11010519491231002", false},  {"1101051949123100211", false}, {"11010519491231002 ", false},
  };
  for (const auto& [text, ok] : idCards) EXPECT_EQ(IsValidIdCard(text), ok) << text;
  const std::pair<const char*, bool> phones[] = {
      {"1234567", true}, {"010-12345678", true}, {"-------", true}, {"123456", false},
      {"123 4567", false}, {"+8613800000000", false}, {"", false},
  };
  for (const auto& [text, ok] : phones) EXPECT_EQ(IsValidPhone(text), ok) << text;
}

// A program of the folder: a copy of /bin/sleep under the updater's name.
class KillProcess : public ::testing::Test {
 protected:
  // Two copies share one name, and only exe_ lies in the program folder; outside_ is there to show
  // that the folder matters too.
  void SetUp() override {
    exe_ = folder_.File(ProgramFile(kProgramUpdater));
    std::filesystem::copy_file("/bin/sleep", exe_);
    outside_ = elsewhere_.path().toStdString() + "/" + ProgramFile(kProgramUpdater);
    std::filesystem::copy_file("/bin/sleep", outside_);
  }
  // Waiting after the kill leaves no zombie behind. It runs before the folder members are
  // destroyed, so the programs have ended by then.
  void TearDown() override {
    for (pid_t pid : started_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  pid_t Start(const std::string& exe, const char* seconds) {
    pid_t pid = 0;
    // posix_spawn wants non-const pointers but doesn't write through them; the list must end with
    // a null pointer.
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(seconds), nullptr};
    EXPECT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    started_.push_back(pid);
    return pid;
  }
  // Waits for a child we started and forgets it.
  int Reap(pid_t pid) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    // Once reaped, the pid may be given to another process, so TearDown must no longer signal it.
    started_.erase(std::remove(started_.begin(), started_.end(), pid), started_.end());
    return status;
  }
  // With WNOHANG, 0 means that the child has not ended. If it has, this call reaps it, and a later
  // Reap of that pid would fail.
  bool Running(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }
  // Until the child runs the copied program (bounded; exec is immediate).
  void WaitForExec(pid_t pid) {
    // At most 500 waits of 10 ms, about 5 seconds. Until exec is done, the link still names the
    // test program. Only exe_ is compared, so this does not work for the outside copy.
    for (int i = 0; i < 500; ++i) {
      std::error_code ec;
      // The error_code form gives an empty path instead of throwing when the link can't be read.
      if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == exe_) return;
      ::usleep(10000);
    }
  }

  TempProgramFolder folder_;
  QTemporaryDir elsewhere_;
  std::string exe_, outside_;
  std::vector<pid_t> started_;
};

TEST_F(KillProcess, EndsOurProgramAndLeavesOthersAlone) {
  const pid_t outside = Start(outside_, "30");  // same name, another folder
  const pid_t ours = Start(exe_, "30");
  WaitForExec(ours);
  TKillTimeouts quick;
  // Short, so that the test needn't sit out the 30 seconds of sleep.
  quick.Wait = std::chrono::milliseconds(100);
  EXPECT_TRUE(KillProcessByName(ProgramFile(kProgramUpdater), quick));
  // Reaped before the second call, as an ended child otherwise stays in the process table as a
  // zombie.
  const int status = Reap(ours);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(Running(outside));
  // Nothing of ours runs any more.
  EXPECT_FALSE(KillProcessByName(ProgramFile(kProgramUpdater), quick));
  EXPECT_TRUE(Running(outside));
}

TEST_F(KillProcess, WaitsForAProgramThatEndsByItself) {
  // 0.2 seconds lies well within the default wait of 5000 ms.
  const pid_t ours = Start(exe_, "0.2");
  WaitForExec(ours);
  EXPECT_TRUE(KillProcessByName(ProgramFile(kProgramUpdater)));
  const int status = Reap(ours);
  // A normal exit with code 0 proves that no signal ended the program.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(KillProcess, ProgramThatIgnoresTerminateIsKilled) {
  // SIGTERM ignored here while the program starts, so it is ignored there too.
  struct sigaction ignore {}, old {};
  // An ignored signal stays ignored across exec, whereas a handler would be reset. The old action
  // returns right after the start, so the test program itself ignores SIGTERM only briefly.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGTERM, &ignore, &old), 0);
  const pid_t ours = Start(exe_, "30");
  ::sigaction(SIGTERM, &old, nullptr);
  WaitForExec(ours);
  TKillTimeouts quick;
  quick.Wait = std::chrono::milliseconds(50);
  quick.TermGrace = std::chrono::milliseconds(100);
  EXPECT_TRUE(KillProcessByName(ProgramFile(kProgramUpdater), quick));
  const int status = Reap(ours);
  EXPECT_TRUE(WIFSIGNALED(status));
  // SIGKILL can't be ignored, so it ends the child where SIGTERM had no effect.
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST_F(KillProcess, TestsCanPutAKillerInPlace) {
  std::string asked;
  SetProcessKillerForTests([&](const std::string& name, const TKillTimeouts& timeouts) {
    // The call below gives no timeouts, so the recorded 5000 is the default wait in milliseconds.
    asked = name + " " + std::to_string(timeouts.Wait.count());
    return true;
  });
  EXPECT_TRUE(KillProcessByName(ProgramFile(kProgramUpdater)));
  SetProcessKillerForTests({});
  EXPECT_EQ(asked, ProgramFile(kProgramUpdater) + " 5000");
}

TEST_F(KillProcess, UnknownAndPathNamesDoNothing) {
  EXPECT_FALSE(KillProcessByName("no-such-program"));
  EXPECT_FALSE(KillProcessByName("../" + ProgramFile(kProgramUpdater)));
  // A full path gives false although SetUp has put a file there; the function takes bare program
  // names.
  EXPECT_FALSE(KillProcessByName(exe_));
  EXPECT_FALSE(KillProcessByName(""));
}

}  // namespace
