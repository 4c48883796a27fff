#include "WaitLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>

namespace {
std::atomic<bool> g_ShuttingDown{false};
}  // namespace

void SetShuttingDown(bool ShuttingDown) { g_ShuttingDown.store(ShuttingDown); }

bool IsShuttingDown() { return g_ShuttingDown.load(); }

bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs) {
  if (IsShuttingDown()) return false;
  if (Done()) return true;
  QElapsedTimer clock;
  clock.start();
  // The step timer guarantees that every blocking pass of the event loop ends
  // within kWaitStepMs; any other event (socket data, a posted call) ends the
  // pass earlier, so a reply is seen as soon as it has been handled.
  QTimer step;
  step.setTimerType(Qt::PreciseTimer);
  step.start(kWaitStepMs);
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (IsShuttingDown()) return false;
    if (Done()) return true;
    if (clock.elapsed() > TimeoutMs) return false;
  }
}
