#include "foundation/DebugLog.h"

#include "foundation/FileUtil.h"
#include "foundation/ProgramNames.h"
#include "foundation/DateTimeUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

std::string GetLogFileName() {
  std::string path = GetAppFileName();
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) path.resize(dot);
  return path + kLogFileExt;
}

void WriteLog(const std::string& msg) {
  // One mutex keeps entries of several threads whole and in order; O_APPEND
  // puts every entry at the end even when another process writes the file.
  static std::mutex mutex;
  try {
    std::string line = DateTimeToStr(NowDateTime());
    line += ';';
    line += msg;
    line += "\r\n";
    const std::string path = GetLogFileName();
    std::lock_guard<std::mutex> lock(mutex);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)WriteAllBytes(fd, line);  // a line that cannot be written is lost
    ::close(fd);
  } catch (...) {
    // The log never fails its caller: an entry that cannot be made is lost.
  }
}
