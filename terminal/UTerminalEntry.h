// The terminal program after its switches have been read: the application
// object that guards every event, the preparation of the application (desktop
// services, report preview, look, icon, title, debug mode) and the session:
// data module, login window, main window and event loop.
//
// The program entry (main.cpp) reads the switches before any Qt object
// exists and ends at once without one of them; tests run the session in
// process with their own login step and loop.
#pragma once

#include <QApplication>

#include <functional>

class TAppDM;
class TfrmExplorer;

// The title every window starts with (the login window replaces it by the
// distribution record's name).
inline constexpr const char* kTerminalTitle = "Dexaro";

// The terminal's application: an exception that escapes an event handler is
// written to the debug log as "Application Error: %s" and the program goes on.
class TTerminalApplication : public QApplication {
 public:
  TTerminalApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Installs the desktop services and the report preview, applies the look
// (style, palette, fonts, our icon), loads "zqv.ico" of the program folder as
// the icon when it is there, sets the title and records debug mode.
void PrepareTerminalApplication(QApplication& app, bool debugMode);

// The steps a test or the picture maker replaces.
struct TTerminalHooks {
  // Runs the login over the data module; true when it succeeded and the
  // account is loaded. Empty: the login window.
  std::function<bool(TAppDM&)> Login;
  // Runs the event loop and returns its code. Empty: QApplication::exec.
  std::function<int()> Loop;
  // Called once the main window is shown, before the loop.
  std::function<void(TfrmExplorer&)> MainWindowShown;
};

// Creates the data module (an unreadable distribution file: an information
// box with the reason, result 1), runs the login, and after a successful one
// shows the main window maximised and runs the loop. The loop runs only with
// a main window. Afterwards every wait is told that the program is ending,
// and the window and the data module are destroyed, in that order. The
// result is the loop's code (0 when there was no loop).
int RunTerminalSession(const TTerminalHooks& hooks = {});
