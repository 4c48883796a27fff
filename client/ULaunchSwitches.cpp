/*
 * Matches whole command-line arguments against switch names and keeps one process-wide debug flag;
 * nothing here links the two, so the flag stays false until SetDebugMode is called.
 */
#include "client/ULaunchSwitches.h"

#include <atomic>
#include <cstring>

#include "foundation/GbkText.h"

namespace {

std::atomic<bool> gDebugMode{false};

bool IsSwitch(std::string_view arg, std::string_view name) {
  if (arg.empty()) return false;
  const char lead = arg.front();
  if (lead != '-' && lead != '/' && lead != '\\') return false;
  // Only one lead character is dropped, so "--DEBUG" compares as "-DEBUG" with the name and does
  // not match.
  return GbkSameText(arg.substr(1), name);
}

}  // namespace

bool HasSwitch(int argc, const char* const* argv, std::string_view name) {
  if (argv == nullptr) return false;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    if (IsSwitch(std::string_view(argv[i], std::strlen(argv[i])), name)) return true;
  }
  return false;
}

bool IsDebugMode(int argc, const char* const* argv) { return HasSwitch(argc, argv, "DEBUG"); }

bool IsStartedByUpdater(int argc, const char* const* argv) { return HasSwitch(argc, argv, "ZQVUM"); }

bool DebugMode() { return gDebugMode.load(std::memory_order_relaxed); }

void SetDebugMode(bool on) { gDebugMode.store(on, std::memory_order_relaxed); }
