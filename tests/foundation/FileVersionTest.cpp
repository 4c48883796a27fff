/*
 * Checks that a version is reported for the running test program and for a known program name
 * inside the program folder, and that other paths give an empty text. The folder is a temporary
 * one, filled with copies of a system tool.
 */
#include "foundation/FileVersion.h"

#include "Version.h"
#include "foundation/FileUtil.h"
#include "foundation/ProgramNames.h"
#include "tests/support/FoundationTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>

namespace {

TEST(FileVersion, OwnProgramsCarryTheBuildVersion) {
  int major = -1, minor = -1, release = -1, build = -1;
  const std::string expected = std::to_string(dexaro::version::kMajor) + "." +
                               std::to_string(dexaro::version::kMinor) + "." +
                               std::to_string(dexaro::version::kRelease) + "." +
                               std::to_string(dexaro::version::kBuild);
  EXPECT_EQ(GetFileVersionText(GetAppFileName(), major, minor, release, build), expected);
  EXPECT_EQ(major, dexaro::version::kMajor);
  EXPECT_EQ(build, dexaro::version::kBuild);

  TempProgramFolder folder;
  // The copied tool holds no version of ours, so the answer must come from the file's name and
  // place, not its content.
  std::filesystem::copy_file("/bin/true", folder.File(ProgramFile(kProgramTerminal)));
  EXPECT_EQ(GetFileVersionText(folder.File(ProgramFile(kProgramTerminal)), major, minor, release, build), expected);
  // Any other file, a missing one, and a program of that name elsewhere carry none.
  EXPECT_EQ(GetFileVersionText("/bin/true", major, minor, release, build), "");
  // Failure also clears the numbers, which still held the build version from the call before.
  EXPECT_EQ(major, 0);
  // The updater's name is known, but no such file was put here.
  EXPECT_EQ(GetFileVersionText(folder.File(ProgramFile(kProgramUpdater)), major, minor, release, build), "");
  QTemporaryDir elsewhere;
  const std::string other = elsewhere.path().toStdString() + "/" + ProgramFile(kProgramTerminal);
  std::filesystem::copy_file("/bin/true", other);
  EXPECT_EQ(GetFileVersionText(other, major, minor, release, build), "");
}

}  // namespace
