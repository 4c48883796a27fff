// Ending a running program of our program folder: the real search is a /proc
// scan of executables in our folder run by our own user; tests put another
// killer in its place.
#pragma once

#include <chrono>
#include <memory>
#include <string>

// How long KillProcessByName lets the program end by itself, then after
// SIGTERM before SIGKILL, then after SIGKILL.
inline constexpr std::chrono::milliseconds kKillProcessWait{5000};
inline constexpr std::chrono::milliseconds kKillTermGrace{2000};
inline constexpr std::chrono::milliseconds kKillFinalWait{2000};

struct TKillTimeouts {
  std::chrono::milliseconds Wait = kKillProcessWait;
  std::chrono::milliseconds TermGrace = kKillTermGrace;
  std::chrono::milliseconds FinalWait = kKillFinalWait;
};

// Ends one running program: the first process (lowest id) of our own user
// whose executable is the file moduleName in our program folder (never this
// process). Waits for it to end, then SIGTERM, then SIGKILL. A name with a
// path part is refused. True when such a process was found and has ended.
bool KillProcessByName(const std::string& moduleName, const TKillTimeouts& timeouts = {});

class IProcessKillerService {
 public:
  virtual ~IProcessKillerService() = default;
  // What KillProcessByName does, with the arguments it got.
  virtual bool KillProcessByName(const std::string& moduleName, const TKillTimeouts& timeouts) = 0;
};

// The service in force; never null.
std::shared_ptr<IProcessKillerService> GetProcessKillerService();
// Installs a service; null puts back the real one.
void SetProcessKillerService(std::shared_ptr<IProcessKillerService> service);
