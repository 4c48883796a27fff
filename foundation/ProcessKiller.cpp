/*
 * Ends a running program of the program folder by scanning /proc. The numeric entries are tried in
 * ascending order, and the first one whose owner and executable match is opened as a pidfd. That
 * descriptor then carries the waits and signals, so they stay with this process even if its number
 * is reused. The free functions at the end reach the scan through the service slot.
 */
#include "foundation/ProcessKiller.h"

#include "foundation/DebugLog.h"
#include "foundation/FileUtil.h"
#include "foundation/ServiceSlot.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int PidfdSignal(int pidfd, int sig) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

// Waits until the process behind the pidfd has ended; false on time-out.
bool WaitPidfd(int pidfd, std::chrono::milliseconds timeout) {
  // The deadline is fixed once, so a poll interrupted by a signal resumes with only the rest:
  // interrupted after 1200 of 5000 ms, it waits at most 3800 more.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{pidfd, POLLIN, 0};
    // A pidfd turns readable when its process ends. The time left is held at 0 or above because
    // poll takes a negative time-out as no limit.
    const int rc = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Whether /proc/<pid> is a process of our user running exactly that file.
bool ProcessRuns(pid_t pid, const std::string& exe) {
  const std::string dir = "/proc/" + std::to_string(pid);
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0 || st.st_uid != ::getuid()) return false;
  char buf[PATH_MAX];
  const ssize_t n = ::readlink((dir + "/exe").c_str(), buf, sizeof buf);
  // readlink cuts a long path silently and adds no terminator, so a completely filled buffer
  // counts as no match.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return false;
  return std::string(buf, static_cast<std::size_t>(n)) == exe;
}

std::vector<pid_t> ProcessIds() {
  std::vector<pid_t> pids;
  DIR* d = ::opendir("/proc");
  if (!d) return pids;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    const long v = std::strtol(e->d_name, &end, 10);
    // Only names that are numbers to their last character pass: "1234" is kept, while "self" stops
    // the parse at its first letter.
    if (end && *end == '\0' && v > 0 && v <= INT_MAX) pids.push_back(static_cast<pid_t>(v));
  }
  ::closedir(d);
  // readdir promises no order; sorting makes the lowest matching id the one that is ended.
  std::sort(pids.begin(), pids.end());
  return pids;
}

// The /proc scan and the signals.
class TProcKillerService : public IProcessKillerService {
 public:
  bool KillProcessByName(const std::string& moduleName, const TKillTimeouts& timeouts) override;
};

bool TProcKillerService::KillProcessByName(const std::string& moduleName, const TKillTimeouts& timeouts) {
  if (moduleName.empty() || moduleName.find('/') != std::string::npos || moduleName == "." || moduleName == "..") {
    WriteLogFmt("KillProcessByName: refused \"%s\"", moduleName);
    return false;
  }
  // The exe link in /proc names the real file, so the path compared with it has to be resolved
  // too.
  const std::string exe = RealPathOf(GetAppDir() + "/" + moduleName);
  if (exe.empty()) return false;  // no such program in our folder: nothing of ours runs it
  const pid_t self = ::getpid();
  for (pid_t pid : ProcessIds()) {
    if (pid == self || !ProcessRuns(pid, exe)) continue;
    const int pidfd = PidfdOpen(pid);
    if (pidfd < 0) continue;
    // The id may have been reused between the scan and the open: check again
    // through the handle's process.
    if (!ProcessRuns(pid, exe)) {
      ::close(pidfd);
      continue;
    }
    bool ended = WaitPidfd(pidfd, timeouts.Wait);
    if (!ended) {
      WriteLogFmt("KillProcessByName: %s (%d) still running, terminating it", moduleName, static_cast<int>(pid));
      PidfdSignal(pidfd, SIGTERM);
      ended = WaitPidfd(pidfd, timeouts.TermGrace);
    }
    if (!ended) {
      PidfdSignal(pidfd, SIGKILL);
      ended = WaitPidfd(pidfd, timeouts.FinalWait);
    }
    ::close(pidfd);
    if (!ended) WriteLogFmt("KillProcessByName: %s (%d) did not end", moduleName, static_cast<int>(pid));
    // The first match decides the result; further processes running the same file are left alone.
    return ended;
  }
  return false;
}

using TSlot = TServiceSlot<IProcessKillerService, TProcKillerService>;

}  // namespace

std::shared_ptr<IProcessKillerService> GetProcessKillerService() { return TSlot::Get(); }

void SetProcessKillerService(std::shared_ptr<IProcessKillerService> service) { TSlot::Set(std::move(service)); }

bool KillProcessByName(const std::string& moduleName, const TKillTimeouts& timeouts) {
  return GetProcessKillerService()->KillProcessByName(moduleName, timeouts);
}
