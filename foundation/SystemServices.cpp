/*
 * Message boxes, address opening, sound and process ending each have a replaceable implementation,
 * kept in a function-local static and guarded by one shared mutex. Callers copy the installed
 * implementation under that lock and run it after releasing it, so a slow box or browser start
 * does not hold up the other services. With nothing installed, boxes go to the log and addresses
 * are refused, while sound and process ending use the real code here. Version lookup and process
 * search compare paths resolved by RealPathOf, so different spellings of one file match.
 */
#include "SystemServices.h"

#include "DebugLog.h"
#include "FileUtil.h"
#include "GbkText.h"
#include "ProgramNames.h"
#include "Version.h"

#include <QUrl>

#include <algorithm>
#include <canberra.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// ===========================================================================
// Message boxes

namespace {

// Without a window system: the box goes to the log, a question is answered No.
class TLogMessageBoxService : public IMessageBoxService {
 public:
  void ShowInfo(QObject*, const std::string& text) override {
    // The caption is converted because the text is GBK already; the log line must not mix two
    // encodings.
    WriteLog(Utf8ToGbk(kCaptionInfoUtf8) + ": " + text);
  }
  bool AskYesNo(QObject*, const std::string& text) override {
    WriteLog(Utf8ToGbk(kCaptionQuestionUtf8) + ": " + text + " -> No");
    return false;
  }
};

// Built on first use, so a setter also works while other files' static objects are still being
// constructed.
std::mutex& ServiceMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<IMessageBoxService>& MessageBoxService() {
  static std::shared_ptr<IMessageBoxService> service;
  return service;
}

}  // namespace

std::shared_ptr<IMessageBoxService> GetMessageBoxService() {
  std::lock_guard<std::mutex> lock(ServiceMutex());
  // Covers both the first use and a preceding null in SetMessageBoxService, which is why callers
  // need no null check.
  if (!MessageBoxService()) MessageBoxService() = std::make_shared<TLogMessageBoxService>();
  return MessageBoxService();
}

void SetMessageBoxService(std::shared_ptr<IMessageBoxService> service) {
  std::lock_guard<std::mutex> lock(ServiceMutex());
  MessageBoxService() = std::move(service);
}

// The temporary shared_ptr keeps the service alive until the box closes, even if another thread
// installs a different one meanwhile.
void ShowInfo(QObject* owner, const std::string& text) { GetMessageBoxService()->ShowInfo(owner, text); }

bool AskYesNo(QObject* owner, const std::string& text) { return GetMessageBoxService()->AskYesNo(owner, text); }

// ===========================================================================
// Web addresses

namespace {

TUrlOpener& UrlOpenerOverride() {
  static TUrlOpener opener;
  return opener;
}

}  // namespace

void SetUrlOpener(TUrlOpener opener) {
  std::lock_guard<std::mutex> lock(ServiceMutex());
  UrlOpenerOverride() = std::move(opener);
}

bool OpenUrl(const std::string& address) {
  if (address.empty()) return false;
  // An address that names http anywhere is taken as it is; any other gets
  // "http://" in front, and so does one that turns out to have no scheme.
  std::string full = address.find("http") != std::string::npos ? address : "http://" + address;
  QUrl url(GbkToQString(full).trimmed(), QUrl::TolerantMode);
  if (url.scheme().isEmpty()) {
    full = "http://" + full;
    url = QUrl(GbkToQString(full).trimmed(), QUrl::TolerantMode);
  }
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      url.host().isEmpty()) {
    WriteLogFmt("OpenUrl: refused \"%s\" (only http and https addresses are opened)", full);
    return false;
  }
  // The opener gets the encoded form of the very URL that was checked, not the caller's GBK text.
  const QByteArray encoded = url.toEncoded();
  const std::string checked(encoded.constData(), static_cast<std::size_t>(encoded.size()));
  TUrlOpener opener;
  {
    std::lock_guard<std::mutex> lock(ServiceMutex());
    opener = UrlOpenerOverride();
  }
  if (!opener) {
    WriteLogFmt("OpenUrl: no browser to open \"%s\"", checked);
    return false;
  }
  return opener(checked);
}

// ===========================================================================
// Sound

namespace {

struct TCanberraContext {
  // Null means no context is open; PlaySoundFile restores that state after each failure, so the
  // destructor never destroys a context twice.
  ca_context* ctx = nullptr;
  ~TCanberraContext() {
    if (ctx) ca_context_destroy(ctx);
  }
};

}  // namespace

namespace {

TSoundPlayer& SoundPlayerOverride() {
  static TSoundPlayer player;
  return player;
}

}  // namespace

void SetSoundPlayerForTests(TSoundPlayer player) {
  std::lock_guard<std::mutex> lock(ServiceMutex());
  SoundPlayerOverride() = std::move(player);
}

bool PlaySoundFile(const std::string& path) {
  if (!FileExists(path)) return false;
  TSoundPlayer player;
  {
    std::lock_guard<std::mutex> lock(ServiceMutex());
    player = SoundPlayerOverride();
  }
  // A replacement player stands in only for the playback; a missing file has already returned
  // false.
  if (player) return player(path);
  // Separate from ServiceMutex, so a slow sound library does not block service lookups. It
  // serialises creating, using and destroying the shared context.
  static std::mutex mutex;
  // One context for the program's lifetime: a sound keeps playing after the
  // call returns, which needs its context alive.
  static TCanberraContext holder;
  std::lock_guard<std::mutex> lock(mutex);
  if (!holder.ctx) {
    if (ca_context_create(&holder.ctx) != CA_SUCCESS) {
      holder.ctx = nullptr;
      return false;
    }
  }
  const int rc = ca_context_play(holder.ctx, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), nullptr);
  if (rc != CA_SUCCESS) {
    // No sound device or no backend: give the context up, a later call tries
    // again from scratch.
    ca_context_destroy(holder.ctx);
    holder.ctx = nullptr;
    return false;
  }
  return true;
}

// ===========================================================================
// File versions

namespace {

// Resolves symbolic links and relative parts. A path that does not exist gives the empty string,
// which callers must test before comparing.
std::string RealPathOf(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

bool IsOwnProgramFile(const std::string& fileName) {
  const std::string real = RealPathOf(fileName);
  // Without this test, two paths that both fail to resolve would compare equal as empty strings.
  if (real.empty()) return false;
  if (real == RealPathOf(GetAppFileName())) return true;
  for (const char* program : {kProgramTerminal, kProgramUpdater, kProgramSimulator}) {
    const std::string candidate = RealPathOf(GetAppDir() + "/" + ProgramFile(program));
    if (!candidate.empty() && candidate == real) return true;
  }
  return false;
}

}  // namespace

std::string GetFileVersionText(const std::string& fileName, int& major, int& minor, int& release, int& build) {
  // Cleared first, so the early return below leaves defined values in the caller's variables.
  major = minor = release = build = 0;
  if (!FileExists(fileName) || !IsOwnProgramFile(fileName)) return {};
  // The numbers are those compiled into this program; nothing is read from the named file.
  major = dexaro::version::kMajor;
  minor = dexaro::version::kMinor;
  release = dexaro::version::kRelease;
  build = dexaro::version::kBuild;
  return SafeFormat("%d.%d.%d.%d", {major, minor, release, build});
}

// ===========================================================================
// Processes

namespace {

// A pidfd stays tied to one process, so a signal sent through it cannot hit a later process that
// was given the same id. Returns -1 on failure.
int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int PidfdSignal(int pidfd, int sig) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

// Waits until the process behind the pidfd has ended; false on time-out.
bool WaitPidfd(int pidfd, std::chrono::milliseconds timeout) {
  // The deadline is fixed once, so a wait interrupted by signals and restarted does not grow
  // longer.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{pidfd, POLLIN, 0};
    // Clamped at 0 because poll takes a negative time-out as "wait forever". A time-out of 0 still
    // checks the process once. The pidfd becomes readable when the process ends.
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
  // readlink adds no terminating zero and cuts long paths silently, so a completely filled buffer
  // counts as a failure.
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
    // Keeps only entries that are numbers throughout: "12" passes, "self" and "12a" do not. The
    // upper bound keeps the cast to pid_t from changing the value.
    if (end && *end == '\0' && v > 0 && v <= INT_MAX) pids.push_back(static_cast<pid_t>(v));
  }
  ::closedir(d);
  // readdir promises no order; sorting makes KillProcessByName take the lowest matching id.
  std::sort(pids.begin(), pids.end());
  return pids;
}

}  // namespace

namespace {

TProcessKiller& ProcessKillerOverride() {
  static TProcessKiller killer;
  return killer;
}

}  // namespace

void SetProcessKillerForTests(TProcessKiller killer) {
  std::lock_guard<std::mutex> lock(ServiceMutex());
  ProcessKillerOverride() = std::move(killer);
}

bool KillProcessByName(const std::string& moduleName, const TKillTimeouts& timeouts) {
  TProcessKiller killer;
  {
    std::lock_guard<std::mutex> lock(ServiceMutex());
    killer = ProcessKillerOverride();
  }
  // Comes before the name checks, so a replacement also sees names that the real code would
  // refuse.
  if (killer) return killer(moduleName, timeouts);
  // Such names could lead out of the program folder.
  if (moduleName.empty() || moduleName.find('/') != std::string::npos || moduleName == "." || moduleName == "..") {
    WriteLogFmt("KillProcessByName: refused \"%s\"", moduleName);
    return false;
  }
  // Resolved because the /proc exe link holds a resolved path, and ProcessRuns compares the two as
  // plain strings.
  const std::string exe = RealPathOf(GetAppDir() + "/" + moduleName);
  if (exe.empty()) return false;  // no such program in our folder: nothing of ours runs it
  const pid_t self = ::getpid();
  for (pid_t pid : ProcessIds()) {
    if (pid == self || !ProcessRuns(pid, exe)) continue;
    const int pidfd = PidfdOpen(pid);
    // No handle, for instance because the process has just ended: go on to the next candidate.
    if (pidfd < 0) continue;
    // The id may have been reused between the scan and the open: check again
    // through the handle's process.
    if (!ProcessRuns(pid, exe)) {
      ::close(pidfd);
      continue;
    }
    // With the default time-outs the three waits add up to at most about 5000 + 2000 + 2000 = 9000
    // ms, and the caller is blocked throughout.
    bool ended = WaitPidfd(pidfd, timeouts.Wait);
    if (!ended) {
      WriteLogFmt("KillProcessByName: %s (%d) still running, terminating it", moduleName, static_cast<int>(pid));
      // The result is not needed: if the process ended just before the signal, the next wait
      // reports that at once.
      PidfdSignal(pidfd, SIGTERM);
      ended = WaitPidfd(pidfd, timeouts.TermGrace);
    }
    if (!ended) {
      PidfdSignal(pidfd, SIGKILL);
      ended = WaitPidfd(pidfd, timeouts.FinalWait);
    }
    ::close(pidfd);
    if (!ended) WriteLogFmt("KillProcessByName: %s (%d) did not end", moduleName, static_cast<int>(pid));
    // Returns after the first match whether or not it ended; further instances of the program are
    // left running.
    return ended;
  }
  return false;
}

// ===========================================================================
// Field checks

bool IsValidIdCard(std::string_view text) {
  if (text.size() != 18) return false;
  // Explicit byte ranges keep the result independent of the locale.
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'X') || (c >= 'a' && c <= 'x');
  });
}

bool IsValidPhone(std::string_view text) {
  // "123456" fails with 6 bytes, "12-3456" passes with 7. This also rejects empty text, for which
  // all_of would return true.
  if (text.size() <= 6) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}
