/*
 * Starts real child processes and checks which of them KillProcessByName ends, and by which
 * signal. A call first waits for the program to end by itself, then sends SIGTERM, and after a
 * grace time SIGKILL; the tests shorten these times to reach the later steps quickly. The fixture
 * keeps the pids of its children so that none outlives a test, and a child's wait status tells how
 * it ended.
 */
#include "foundation/ProcessKiller.h"

#include "foundation/ProgramNames.h"
#include "tests/support/FoundationTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A program of the folder: a copy of /bin/sleep under the updater's name.
class KillProcess : public ::testing::Test {
 protected:
  // Both copies have the same file name, so the folder is all that tells our program from the
  // outside one.
  void SetUp() override {
    m_Exe = m_Folder.File(ProgramFile(kProgramUpdater));
    std::filesystem::copy_file("/bin/sleep", m_Exe);
    m_Outside = m_Elsewhere.path().toStdString() + "/" + ProgramFile(kProgramUpdater);
    std::filesystem::copy_file("/bin/sleep", m_Outside);
  }
  // SIGKILL also ends a child that ignores SIGTERM, and waitpid then clears its process entry.
  void TearDown() override {
    for (pid_t pid : m_Started) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  pid_t Start(const std::string& exe, const char* seconds) {
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(seconds), nullptr};
    EXPECT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    m_Started.push_back(pid);
    return pid;
  }
  // Waits for a child we started and forgets it.
  int Reap(pid_t pid) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    // Once reaped, a pid may be given to another process, so it must leave the list before
    // TearDown sends its signals.
    m_Started.erase(std::remove(m_Started.begin(), m_Started.end(), pid), m_Started.end());
    return status;
  }
  // With WNOHANG, waitpid returns 0 while the child still runs and the pid once it has ended.
  bool Running(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }
  // Until the child runs the copied program (bounded; exec is immediate).
  void WaitForExec(pid_t pid) {
    // Until exec the link still names the test program. 500 rounds of 10 ms bound the wait at
    // about 5 seconds, and the error code keeps a failed read from throwing.
    for (int i = 0; i < 500; ++i) {
      std::error_code ec;
      if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == m_Exe) return;
      ::usleep(10000);
    }
  }

  TempProgramFolder m_Folder;
  QTemporaryDir m_Elsewhere;
  std::string m_Exe, m_Outside;
  std::vector<pid_t> m_Started;
};

TEST_F(KillProcess, EndsOurProgramAndLeavesOthersAlone) {
  const pid_t outside = Start(m_Outside, "30");  // same name, another folder
  const pid_t ours = Start(m_Exe, "30");
  WaitForExec(ours);
  TKillTimeouts quick;
  // The child sleeps for 30 seconds, so a wait of 100 ms is sure to run out and SIGTERM has to
  // follow.
  quick.Wait = std::chrono::milliseconds(100);
  EXPECT_TRUE(KillProcessByName(ProgramFile(kProgramUpdater), quick));
  const int status = Reap(ours);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(Running(outside));
  // Nothing of ours runs any more.
  EXPECT_FALSE(KillProcessByName(ProgramFile(kProgramUpdater), quick));
  EXPECT_TRUE(Running(outside));
}

TEST_F(KillProcess, WaitsForAProgramThatEndsByItself) {
  const pid_t ours = Start(m_Exe, "0.2");
  WaitForExec(ours);
  // The default wait is far longer than the 0.2 seconds of this child, so a normal exit with code
  // 0 shows that no signal cut it short.
  EXPECT_TRUE(KillProcessByName(ProgramFile(kProgramUpdater)));
  const int status = Reap(ours);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(KillProcess, ProgramThatIgnoresTerminateIsKilled) {
  // SIGTERM ignored here while the program starts, so it is ignored there too.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGTERM, &ignore, &old), 0);
  // An ignored signal stays ignored across exec, while a handler function would be reset. The old
  // action is put back right after the start so that the test process does not go on ignoring
  // SIGTERM.
  const pid_t ours = Start(m_Exe, "30");
  ::sigaction(SIGTERM, &old, nullptr);
  WaitForExec(ours);
  TKillTimeouts quick;
  quick.Wait = std::chrono::milliseconds(50);
  quick.TermGrace = std::chrono::milliseconds(100);
  EXPECT_TRUE(KillProcessByName(ProgramFile(kProgramUpdater), quick));
  const int status = Reap(ours);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST_F(KillProcess, TestsCanPutAKillerInPlace) {
  struct TAskedKiller : IProcessKillerService {
    bool KillProcessByName(const std::string& name, const TKillTimeouts& timeouts) override {
      Asked = name + " " + std::to_string(timeouts.Wait.count());
      return true;
    }
    std::string Asked;
  };
  auto killer = std::make_shared<TAskedKiller>();
  SetProcessKillerService(killer);
  EXPECT_TRUE(KillProcessByName(ProgramFile(kProgramUpdater)));
  SetProcessKillerService(nullptr);
  // The call gives no timeouts, so 5000 is the default wait in milliseconds.
  EXPECT_EQ(killer->Asked, ProgramFile(kProgramUpdater) + " 5000");
  EXPECT_NE(GetProcessKillerService(), killer);
}

// A call that ends nothing reports false instead of throwing, also for an empty name or one with a
// path in it.
TEST_F(KillProcess, UnknownAndPathNamesDoNothing) {
  EXPECT_FALSE(KillProcessByName("no-such-program"));
  EXPECT_FALSE(KillProcessByName("../" + ProgramFile(kProgramUpdater)));
  EXPECT_FALSE(KillProcessByName(m_Exe));
  EXPECT_FALSE(KillProcessByName(""));
}

}  // namespace
