// A lock probe for tests that check no list stays locked while a handler
// runs.
#pragma once

#include <thread>

// Whether another thread can take the lock now (a lock this thread holds,
// even recursively, is not free for another thread).
template <class Lockable>
bool FreeForOtherThreads(Lockable& lock) {
  bool free = false;
  std::thread probe([&] {
    free = lock.try_lock();
    if (free) lock.unlock();
  });
  probe.join();
  return free;
}
