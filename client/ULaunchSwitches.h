// Command-line switches of the terminal.
//
// The terminal runs only when the updater started it (switch ZQVUM) or when it
// is started for debugging (switch DEBUG). A switch is one whole argument: one
// of the characters '-', '/' or '\' followed by the switch name in any letter
// case, and nothing else. Both tests only read argv, so the program entry can
// decide before any Qt object exists.
//
// Debug mode is a program-wide flag: false until the program entry records the
// result of IsDebugMode once; the configuration, the data module and the login
// read it through DebugMode().
#pragma once

#include <string_view>

// True when argv[i] (i >= 1) is the switch Name ("DEBUG", "ZQVUM").
bool HasSwitch(int argc, const char* const* argv, std::string_view name);

// True when one argument after the program name is the switch DEBUG.
bool IsDebugMode(int argc, const char* const* argv);

// True when one argument after the program name is the switch ZQVUM.
bool IsStartedByUpdater(int argc, const char* const* argv);

// The program-wide debug mode (false until recorded).
bool DebugMode();
// Recorded once by the program entry; tests set and reset it.
void SetDebugMode(bool on);
