/*
 * Starts a program detached through QProcess, with the free functions passing each call to
 * whichever service the slot holds.
 */
#include "foundation/ProgramStarter.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "foundation/DebugLog.h"
#include "foundation/ServiceSlot.h"

namespace {

// The desktop's way: a detached process, never a shell, so nothing in a path
// or an argument is read as a command.
class TDetachedProgramStarter : public IProgramStarterService {
 public:
  bool Start(const std::string& absolutePath, const std::vector<std::string>& arguments) override {
    const QString program = QString::fromStdString(absolutePath);
    // Without this test QProcess would look up a bare name in the search path, so the file started
    // would depend on the environment.
    if (program.isEmpty() || !QDir::isAbsolutePath(program)) {
      WriteLog("StartProgram: refused, not an absolute path: " + absolutePath);
      return false;
    }
    QStringList args;
    args.reserve(static_cast<qsizetype>(arguments.size()));
    // Each argument stays one list element, so "my file.txt" reaches the program whole, without
    // quoting.
    for (const std::string& argument : arguments) args << QString::fromStdString(argument);
    // Success means only that the program was launched; its exit code is not seen here.
    if (!QProcess::startDetached(program, args)) {
      WriteLog("StartProgram: could not start " + absolutePath);
      return false;
    }
    return true;
  }
};

using TSlot = TServiceSlot<IProgramStarterService, TDetachedProgramStarter>;

}  // namespace

std::shared_ptr<IProgramStarterService> GetProgramStarterService() { return TSlot::Get(); }

void SetProgramStarterService(std::shared_ptr<IProgramStarterService> service) { TSlot::Set(std::move(service)); }

bool StartProgram(const std::string& absolutePath, const std::vector<std::string>& arguments) {
  return GetProgramStarterService()->Start(absolutePath, arguments);
}
