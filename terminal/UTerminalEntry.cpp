#include "terminal/UTerminalEntry.h"

#include <QIcon>

#include <exception>
#include <memory>

#include "DebugLog.h"
#include "FileUtil.h"
#include "MessageBoxes.h"
#include "ProgramNames.h"
#include "UAppDM.h"
#include "UClientTrading.h"
#include "ULaunchSwitches.h"
#include "WaitLoop.h"
#include "terminal/UExplorer.h"
#include "terminal/UReportPreview.h"
#include "terminal/UTerminalLook.h"
#include "terminal/UloginX.h"

namespace {

void LogApplicationError(const char* What) { WriteLogFmt("Application Error: %s", std::string(What ? What : "")); }

// The login window, freed when it returns (also by an exception).
bool RunLoginWindow(TAppDM& AppDM) {
  const auto login = std::make_unique<TfrmLoginX>(AppDM);
  return login->ExecuteLogin();
}

}  // namespace

TTerminalApplication::TTerminalApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

bool TTerminalApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception& e) {
    LogApplicationError(e.what());
  } catch (...) {
    LogApplicationError("unknown exception");
  }
  return false;
}

void PrepareTerminalApplication(QApplication& App, bool DebugMode) {
  // The only way out is the quit function (Yes to the close question, or a
  // forced log-off); a hidden last window must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallDesktopServices();
  InstallReportPreview();
  ApplyTerminalLook(App);
  const std::string icon = JoinPath({GetAppDir(), kIconFile});
  if (FileExists(icon)) QApplication::setWindowIcon(QIcon(QString::fromStdString(icon)));
  QGuiApplication::setApplicationDisplayName(QString::fromLatin1(kTerminalTitle));
  SetDebugMode(DebugMode);
}

int RunTerminalSession(const TTerminalHooks& Hooks) {
  std::unique_ptr<TAppDM> appDM;
  try {
    appDM = std::make_unique<TAppDM>();
  } catch (const EDistributionFileError& e) {
    WriteLogFmt("The terminal cannot start: %s", std::string(e.what()));
    ShowInfo(nullptr, e.what());
    return 1;
  }

  std::unique_ptr<TfrmExplorer> window;
  bool failed = false;
  try {
    const bool loggedIn = Hooks.Login ? Hooks.Login(*appDM) : RunLoginWindow(*appDM);
    if (loggedIn && !IsShuttingDown()) {
      window = std::make_unique<TfrmExplorer>(*appDM);
      SetMainWindowTarget(window.get());
      window->showMaximized();
      if (Hooks.MainWindowShown) Hooks.MainWindowShown(*window);
    }
  } catch (const std::exception& e) {
    LogApplicationError(e.what());
    failed = true;
  }

  int result = failed ? 1 : 0;
  if (window && !failed) result = Hooks.Loop ? Hooks.Loop() : QApplication::exec();

  SetShuttingDown(true);
  SetMainWindowTarget(nullptr);
  window.reset();
  appDM.reset();
  return result;
}
