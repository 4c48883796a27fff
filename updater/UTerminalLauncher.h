// Starting the terminal (or a sibling program of its family) at the end of an
// update run. The window asks a launcher, so tests can record the start
// instead of running a program.
#pragma once

#include <memory>
#include <string>
#include <vector>

class ITerminalLauncher {
 public:
  virtual ~ITerminalLauncher() = default;
  // Starts the program (an absolute path) with the arguments, in its own
  // folder, without waiting for it; true when it started.
  virtual bool Start(const std::string& programPath, const std::vector<std::string>& args) = 0;
};

// The real launcher: a detached process.
class TProcessLauncher : public ITerminalLauncher {
 public:
  bool Start(const std::string& programPath, const std::vector<std::string>& args) override;
};
