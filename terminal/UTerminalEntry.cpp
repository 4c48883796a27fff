/*
 * Runs the terminal from a prepared application to its exit code. RunTerminalSession builds the
 * data module, lets the user log in over it, shows the main window and enters the event loop;
 * hooks can replace the login and the loop. Exceptions inside events are caught in notify, so the
 * loop survives them, while those of login and window creation are caught in the session itself.
 * Both ways end in the same teardown.
 */
#include "terminal/UTerminalEntry.h"

#include <QIcon>

#include <exception>
#include <memory>

#include "foundation/DebugLog.h"
#include "foundation/FileUtil.h"
#include "foundation/ui/MessageBoxes.h"
#include "foundation/ProgramNames.h"
#include "client/UAppDM.h"
#include "client/UClientTrading.h"
#include "client/ULaunchSwitches.h"
#include "client/WaitLoop.h"
#include "terminal/UExplorer.h"
#include "terminal/UReportPreview.h"
#include "terminal/UTerminalLook.h"
#include "terminal/UloginX.h"

namespace {

void LogApplicationError(const char* what) { WriteLogFmt("Application Error: %s", std::string(what ? what : "")); }

// The login window, freed when it returns (also by an exception).
bool RunLoginWindow(TAppDM& appDM) {
  const auto login = std::make_unique<TfrmLoginX>(appDM);
  return login->ExecuteLogin();
}

}  // namespace

TTerminalApplication::TTerminalApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TTerminalApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    LogApplicationError(e.what());
  } catch (...) {
    LogApplicationError("unknown exception");
  }
  // After an exception the event counts as not handled.
  return false;
}

void PrepareTerminalApplication(QApplication& app, bool debugMode) {
  // The only way out is the quit function (Yes to the close question, or a
  // forced log-off); a hidden last window must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallDesktopServices();
  InstallReportPreview();
  ApplyTerminalLook(app);
  const std::string icon = JoinPath({GetAppDir(), kIconFile});
  // Comes after ApplyTerminalLook, which sets the built-in icon; a file in the program folder then
  // replaces it.
  if (FileExists(icon)) QApplication::setWindowIcon(QIcon(QString::fromStdString(icon)));
  QGuiApplication::setApplicationDisplayName(QString::fromLatin1(kTerminalTitle));
  SetDebugMode(debugMode);
}

int RunTerminalSession(const TTerminalHooks& hooks) {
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
    const bool loggedIn = hooks.Login ? hooks.Login(*appDM) : RunLoginWindow(*appDM);
    // The program may have begun to end while the login ran; then no main window is made, even
    // after a successful login.
    if (loggedIn && !IsShuttingDown()) {
      window = std::make_unique<TfrmExplorer>(*appDM);
      SetMainWindowTarget(window.get());
      window->showMaximized();
      if (hooks.MainWindowShown) hooks.MainWindowShown(*window);
    }
  } catch (const std::exception& e) {
    // Not rethrown, so the teardown below still runs; the result becomes 1 and the loop is
    // skipped, even if the window already exists.
    LogApplicationError(e.what());
    failed = true;
  }

  int result = failed ? 1 : 0;
  if (window && !failed) result = hooks.Loop ? hooks.Loop() : QApplication::exec();

  SetShuttingDown(true);
  // Cleared before the window is destroyed, so the target does not point to a dead window.
  SetMainWindowTarget(nullptr);
  window.reset();
  appDM.reset();
  return result;
}
