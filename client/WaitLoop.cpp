#include "client/WaitLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <optional>

namespace {
std::atomic<bool> g_ShuttingDown{false};
}  // namespace

void SetShuttingDown(bool shuttingDown) { g_ShuttingDown.store(shuttingDown); }

bool IsShuttingDown() { return g_ShuttingDown.load(); }

TWaitResult WaitUntil(const std::function<bool()>& done, int timeoutMs, const QObject* guard) {
  const bool guarded = guard != nullptr;
  const QPointer<QObject> watched(const_cast<QObject*>(guard));
  // The guard, tested around every call of Done: Done may run handlers that
  // free it.
  const auto test = [&]() -> std::optional<TWaitResult> {
    if (guarded && !watched) return TWaitResult::GuardGone;
    const bool finished = done();
    if (guarded && !watched) return TWaitResult::GuardGone;
    if (finished) return TWaitResult::Done;
    return std::nullopt;
  };
  if (IsShuttingDown()) return TWaitResult::ShuttingDown;
  if (const auto result = test()) return *result;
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
    if (IsShuttingDown()) return TWaitResult::ShuttingDown;
    if (const auto result = test()) return *result;
    if (clock.elapsed() > timeoutMs) return TWaitResult::TimedOut;
  }
}
