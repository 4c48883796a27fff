/*
 * Reports the version compiled into this build for files recognised as the program's own; nothing
 * is read from the file itself.
 */
#include "foundation/FileVersion.h"

#include "foundation/FileUtil.h"
#include "foundation/ProgramNames.h"
#include "foundation/SafeFormat.h"
#include "Version.h"

namespace {

bool IsOwnProgramFile(const std::string& fileName) {
  // Resolved paths are compared, so a link or a relative spelling of a program file still matches.
  const std::string real = RealPathOf(fileName);
  if (real.empty()) return false;
  if (real == RealPathOf(GetAppFileName())) return true;
  for (const char* program : {kProgramTerminal, kProgramUpdater, kProgramSimulator}) {
    const std::string candidate = RealPathOf(GetAppDir() + "/" + ProgramFile(program));
    // A program that is not installed resolves to an empty path and is skipped.
    if (!candidate.empty() && candidate == real) return true;
  }
  return false;
}

}  // namespace

std::string GetFileVersionText(const std::string& fileName, int& major, int& minor, int& release, int& build) {
  major = minor = release = build = 0;
  if (!FileExists(fileName) || !IsOwnProgramFile(fileName)) return {};
  major = dexaro::version::kMajor;
  minor = dexaro::version::kMinor;
  release = dexaro::version::kRelease;
  build = dexaro::version::kBuild;
  return SafeFormat("%d.%d.%d.%d", {major, minor, release, build});
}
