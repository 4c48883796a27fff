// Entry of the terminal. It runs only when the updater started it (switch
// ZQVUM) or for debugging (switch DEBUG); without either it ends at once,
// before any window, file or log exists.
#include "client/ULaunchSwitches.h"
#include "terminal/UTerminalEntry.h"

int main(int argc, char** argv) {
  const bool debugMode = IsDebugMode(argc, argv);
  if (!debugMode && !IsStartedByUpdater(argc, argv)) return 0;
  TTerminalApplication app(argc, argv);
  PrepareTerminalApplication(app, debugMode);
  return RunTerminalSession();
}
