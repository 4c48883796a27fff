// Helpers of the foundation tests: a temporary program folder, a time zone
// set for one test, bytes from hex digits and whole-file reads.
#pragma once

#include "foundation/FileUtil.h"
#include "tests/support/HexBytes.h"
#include "foundation/FormatSettings.h"
#include "foundation/DateTimeUtils.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>


inline std::string ReadAll(const std::string& path) {
  std::string out;
  ReadFileBytes(path, out);
  return out;
}

// A temporary folder that stands in for the program folder while it lives.
class TempProgramFolder {
 public:
  TempProgramFolder() { SetAppDirForTests(Path()); }
  ~TempProgramFolder() { SetAppFileNameForTests({}); }
  TempProgramFolder(const TempProgramFolder&) = delete;
  TempProgramFolder& operator=(const TempProgramFolder&) = delete;

  std::string Path() const { return m_Dir.path().toStdString(); }
  std::string File(std::string_view name) const { return Path() + "/" + std::string(name); }

 private:
  QTemporaryDir m_Dir;
};

// Sets TZ (and tzset) for one scope, restoring the previous value after.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) m_Old = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (m_Old) ::setenv("TZ", m_Old->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> m_Old;
};

// A fixed clock for one scope (milliseconds since 1970 UTC).
class ScopedClock {
 public:
  explicit ScopedClock(std::int64_t utcMillis) {
    SetClockForTests([utcMillis] { return utcMillis; });
  }
  ~ScopedClock() { SetClockForTests({}); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

// Pins the separators and formats of number and time texts for one scope.
class ScopedFormatSettings {
 public:
  explicit ScopedFormatSettings(const TFormatSettings& fs) { SetFormatSettings(fs); }
  ScopedFormatSettings() : ScopedFormatSettings(TFormatSettings{}) {}
  ~ScopedFormatSettings() { ResetFormatSettings(); }
  ScopedFormatSettings(const ScopedFormatSettings&) = delete;
  ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;
};
