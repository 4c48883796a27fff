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

// Longest time one step of a wait lets the event loop block.
inline constexpr int kWaitStepMs = 10;

// Marks the process as shutting down (or not). Any thread may call it.
void SetShuttingDown(bool ShuttingDown);
bool IsShuttingDown();

// Runs the event loop of the calling thread in steps of at most kWaitStepMs
// until Done() returns true (result true) or more than TimeoutMs milliseconds
// have passed (result false). Done is tested before the first step and after
// every step, so a condition that already holds returns at once without
// dispatching anything. While the process is shutting down the result is false
// at once, also when Done would hold.
bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs);

