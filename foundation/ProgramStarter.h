// Starting another program of the desktop (the calculator, the text editor)
// without waiting for it. A service behind a small interface, like the
// foundation's other services: the real one starts the program detached
// over QProcess; tests put a recording one in its place.
#pragma once

#include <memory>
#include <string>
#include <vector>

class IProgramStarterService {
 public:
  virtual ~IProgramStarterService() = default;
  // Starts the program at an absolute path (UTF-8) with its arguments and
  // returns at once; true when it was started.
  virtual bool Start(const std::string& absolutePath, const std::vector<std::string>& arguments) = 0;
};

// The service in force; never null.
std::shared_ptr<IProgramStarterService> GetProgramStarterService();
// Installs a service; null puts back the real one.
void SetProgramStarterService(std::shared_ptr<IProgramStarterService> service);

// Starts a program through the service in force. The real service refuses a
// path that is not absolute and logs a start that failed; either gives false.
bool StartProgram(const std::string& absolutePath, const std::vector<std::string>& arguments);
