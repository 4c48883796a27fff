/*
 * Checks which command-line arguments count as the debug switch and the updater switch. Each table
 * row goes to both functions, so a switch for one must not set off the other. A switch is one
 * leading dash, slash or backslash and then the exact word in any letter case.
 */
#include "client/ULaunchSwitches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SwitchCase {
  std::vector<const char*> Args;  // after the program name
  bool Debug;
  bool Updater;
};

TEST(ULaunchSwitches, SwitchTable) {
  const SwitchCase cases[] = {
      {{}, false, false},
      {{"-ZQVUM"}, false, true},
      {{"/zqvum"}, false, true},
      {{"/debug"}, true, false},
      {{"\\Debug"}, true, false},
      {{"-DEBUG"}, true, false},
      {{"--ZQVUM"}, false, false},
      {{"-ZQVUMX"}, false, false},
      {{"ZQVUM"}, false, false},
      {{"-ZQVUM "}, false, false},
      {{"-"}, false, false},
      {{""}, false, false},
      {{"x", "-zQvUm", "/DeBuG"}, true, true},
  };
  for (const SwitchCase& c : cases) {
    std::vector<const char*> argv{"zqvpro"};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    std::string shown;
    for (const char* a : c.Args) shown += std::string("[") + a + "]";
    const int argc = static_cast<int>(argv.size());
    EXPECT_EQ(IsDebugMode(argc, argv.data()), c.Debug) << shown;
    EXPECT_EQ(IsStartedByUpdater(argc, argv.data()), c.Updater) << shown;
  }
}

TEST(ULaunchSwitches, ProgramNameIsNotASwitch) {
  const char* argv[] = {"-ZQVUM"};
  // The first entry is skipped even when it reads like a switch; with a count of 0 the null array
  // must not be read.
  EXPECT_FALSE(IsStartedByUpdater(1, argv));
  EXPECT_FALSE(IsDebugMode(0, nullptr));
}

}  // namespace
