// The one guard around code that must not let an exception escape: event
// handlers, slots and anything else called from inside the Qt event loop.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/DebugLog.h"

// Runs Call. An exception it throws is logged as "Application Error: <Where>:
// <what>" and swallowed. True when Call returned normally.
template <class F>
bool GuardedCall(std::string_view where, F&& call) {
  try {
    std::forward<F>(call)();
    return true;
  } catch (const std::exception& e) {
    WriteLogFmt("Application Error: %s", std::string(where) + ": " + e.what());
  } catch (...) {
    WriteLogFmt("Application Error: %s", std::string(where) + ": unknown exception");
  }
  return false;
}
