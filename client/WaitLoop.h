// The one way the user-interface thread waits: a connect and a synchronous
// request both run the event loop in short steps until their condition holds
// or their time runs out. Pushes, ticks, timers, user input and further
// (nested) requests are handled inside such a wait.
//
// A process-wide "shutting down" flag makes every wait give up at once, so a
// program that is ending never sits in a wait for a server that is gone.
// Deferred deletions (deleteLater) are not relied upon inside a wait.
#pragma once

#include <functional>

class QObject;

// Longest time one step of a wait lets the event loop block.
inline constexpr int kWaitStepMs = 10;

// Marks the process as shutting down (or not). Any thread may call it.
void SetShuttingDown(bool shuttingDown);
bool IsShuttingDown();

// Why a wait ended.
enum class TWaitResult {
  Done,          // the condition holds
  TimedOut,      // more than the time-out passed
  ShuttingDown,  // the process is shutting down
  GuardGone,     // the guard object was destroyed during the wait
};

// Runs the event loop of the calling thread in steps of at most kWaitStepMs
// until Done() returns true or more than TimeoutMs milliseconds have passed.
// Done is tested before the first step and after every step, so a condition
// that already holds returns at once without dispatching anything.
//
// Guard (optional) is the object the caller belongs to: when it is destroyed
// during the wait (an event handled inside the wait freed it), the result is
// GuardGone and Done is not called again; the caller returns without
// touching it. The guard is checked before and after every call of Done. While
// the process is shutting down the result is ShuttingDown at once, also when
// Done would hold.
[[nodiscard]] TWaitResult WaitUntil(const std::function<bool()>& done, int timeoutMs, const QObject* guard = nullptr);
