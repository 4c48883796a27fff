// The one wait of the user-interface thread and the four reasons it ends.
#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>

#include <memory>

#include "client/WaitLoop.h"

TEST(WaitUntil, SaysWhyItEnded) {
  // Done: at once when the condition holds, else as soon as it comes to hold.
  EXPECT_EQ(WaitUntil([] { return true; }, 0), TWaitResult::Done);
  bool fired = false;
  QTimer::singleShot(5, [&] { fired = true; });
  EXPECT_EQ(WaitUntil([&] { return fired; }, 5000), TWaitResult::Done);

  // Timed out: the condition never held.
  EXPECT_EQ(WaitUntil([] { return false; }, 20), TWaitResult::TimedOut);

  // Shutting down: at once, also when the condition holds, and when it
  // starts during the wait.
  SetShuttingDown(true);
  EXPECT_EQ(WaitUntil([] { return true; }, 5000), TWaitResult::ShuttingDown);
  SetShuttingDown(false);
  QTimer::singleShot(5, [] { SetShuttingDown(true); });
  EXPECT_EQ(WaitUntil([] { return false; }, 5000), TWaitResult::ShuttingDown);
  SetShuttingDown(false);
}

TEST(WaitUntil, EndsWhenItsGuardIsDestroyed) {
  // An event handled inside the wait frees the guard: the condition, which
  // reads the guard's state, is not asked again.
  auto guard = std::make_unique<QObject>();
  int asked = 0;
  QTimer::singleShot(5, [&] { guard.reset(); });
  EXPECT_EQ(WaitUntil(
                [&] {
                  ++asked;
                  EXPECT_NE(guard, nullptr);
                  return false;
                },
                5000, guard.get()),
            TWaitResult::GuardGone);
  EXPECT_GT(asked, 0);

  // The condition itself frees the guard and reports success: the guard
  // still wins, so the caller knows not to touch it.
  guard = std::make_unique<QObject>();
  EXPECT_EQ(WaitUntil(
                [&] {
                  guard.reset();
                  return true;
                },
                5000, guard.get()),
            TWaitResult::GuardGone);

  // A guard that lives does not change the answer.
  QObject alive;
  EXPECT_EQ(WaitUntil([] { return true; }, 0, &alive), TWaitResult::Done);
  EXPECT_EQ(WaitUntil([] { return false; }, 10, &alive), TWaitResult::TimedOut);
}
