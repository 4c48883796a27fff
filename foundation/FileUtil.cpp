/*
 * Finds the program's own file, reads and replaces whole files, and joins or rewrites paths. A
 * replacement runs through TAtomicFileWriter: the constructor resolves the target and opens a
 * temporary file in its folder, Write appends, and Commit syncs and renames. m_Fd carries the
 * state, with -1 meaning failed or finished, so later calls do nothing and the destructor's Abort
 * removes only an unfinished temporary file. The program path can be overridden by one string
 * shared between threads behind a mutex; while it is empty, the real path applies.
 */
#include "foundation/FileUtil.h"

#include "foundation/GbkText.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::mutex& OverrideMutex() {
  static std::mutex m;
  return m;
}

std::string& AppFileOverride() {
  static std::string path;
  return path;
}

// readlink neither terminates the text nor reports a cut-off one, so a completely filled buffer
// counts as possibly cut and is doubled, from 512 up to 65536 bytes. An error, or a target that
// fills even the largest buffer, gives an empty string.
std::string ReadLinkText(const char* link) {
  std::vector<char> buf(512);
  for (;;) {
    const ssize_t n = ::readlink(link, buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    if (buf.size() >= 65536) return {};
    buf.resize(buf.size() * 2);
  }
}

const std::string& RealAppFileName() {
  static const std::string path = ReadLinkText("/proc/self/exe");
  return path;
}

std::string ParentDir(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens a new file beside the target under a name no one else uses. Mode 0666
// less the umask, as any new file gets.
int CreateTempBeside(const std::string& dir, const std::string& base, std::string& tempPath) {
  // The generator is shared by all threads and has no locking of its own, hence the mutex around
  // each draw.
  static std::mutex m;
  static std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t r;
    {
      std::lock_guard<std::mutex> lock(m);
      r = rng();
    }
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(r));
    tempPath = dir + "/." + base + suffix + ".tmp";
    // O_EXCL makes the open fail when the name exists, so a file of someone else is never reused.
    // Only that case (EEXIST) is worth another random name; other errors would just repeat.
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

std::string GetAppFileName() {
  {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    // The result is copied while the lock is still held, so a setter in another thread cannot
    // change the string midway.
    if (!AppFileOverride().empty()) return AppFileOverride();
  }
  return RealAppFileName();
}

std::string GetAppDir() { return ParentDir(GetAppFileName()); }

void SetAppFileNameForTests(const std::string& path) {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  AppFileOverride() = path;
}

void SetAppDirForTests(const std::string& dir) {
  if (dir.empty()) {
    SetAppFileNameForTests({});
    return;
  }
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  // Takes the name from the real program, not from an earlier override, so repeated calls do not
  // build on each other.
  SetAppFileNameForTests((d == "/" ? d : d + "/") + BaseName(RealAppFileName()));
}

TAtomicFileWriter::TAtomicFileWriter(const std::string& path) {
  if (path.empty()) return;
  // Through a symbolic link the file it points to is replaced, not the link.
  m_Target = path;
  struct stat lst{};
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) m_Target = resolved;
  }
  struct stat old{};
  m_Existed = ::stat(m_Target.c_str(), &old) == 0;
  // Leaves m_Fd at -1, which makes Ok, Write and Commit report false: a rename would replace a
  // device or pipe instead of writing to it.
  if (m_Existed && !S_ISREG(old.st_mode)) return;
  m_OldMode = old.st_mode & 07777;
  // The temporary file must share the target's folder, because rename cannot move a file across
  // file systems.
  m_Fd = CreateTempBeside(ParentDir(m_Target), BaseName(m_Target), m_TempPath);
}

TAtomicFileWriter::~TAtomicFileWriter() { Abort(); }

bool TAtomicFileWriter::Write(std::string_view bytes) {
  if (m_Fd < 0) return false;
  if (WriteAllBytes(m_Fd, bytes)) return true;
  // A partly written file must never be committed; after this, m_Fd is -1 and Commit refuses.
  Abort();
  return false;
}

void TAtomicFileWriter::Abort() {
  if (m_Fd < 0) return;
  ::close(m_Fd);
  m_Fd = -1;
  ::unlink(m_TempPath.c_str());
}

bool TAtomicFileWriter::Commit(bool executableIfNew) {
  if (m_Fd < 0) return false;
  bool ok = true;
  if (m_Existed) {
    ok = ::fchmod(m_Fd, m_OldMode) == 0;
  } else if (executableIfNew) {
    struct stat now {};
    ok = ::fstat(m_Fd, &now) == 0;
    const mode_t mode = now.st_mode & 07777;
    // Each read bit, moved down two places, becomes the execute bit of the same class: 0644 gives
    // 0111 and so 0755, while 0640 gives 0750.
    if (ok) ok = ::fchmod(m_Fd, mode | ((mode & 0444) >> 2)) == 0;
  }
  // The contents must reach the disk before the rename; otherwise a crash could leave the target's
  // name on an incomplete file.
  if (ok) ok = ::fsync(m_Fd) == 0;
  if (::close(m_Fd) != 0) ok = false;
  // Cleared even when close failed, since the descriptor must not be closed twice; a later Abort
  // then returns at once.
  m_Fd = -1;
  if (ok) ok = ::rename(m_TempPath.c_str(), m_Target.c_str()) == 0;
  if (!ok) {
    ::unlink(m_TempPath.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here leaves the new content in
  // place, so it does not count as a failed write.
  const int dfd = ::open(ParentDir(m_Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes) {
  TAtomicFileWriter writer(path);
  return writer.Write(bytes) && writer.Commit();
}

bool ReadFileBytes(const std::string& path, std::string& out, std::uint64_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return false;
  }
  std::string data;
  data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    // The size from fstat is only a first filter: the file may grow while it is read, so the limit
    // is checked again per block.
    if (data.size() + static_cast<std::size_t>(n) > maxBytes) {
      ::close(fd);
      return false;
    }
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Assigned only after a complete read, so a failure leaves the caller's string as it was.
  out = std::move(data);
  return true;
}

bool ConfinedJoinPath(const std::string& base, std::string_view relative, std::string& out) {
  if (base.empty() || relative.empty()) return false;
  if (relative.find('\0') != std::string_view::npos) return false;
  std::string rel(relative);
  for (char& c : rel)
    if (c == '\\') c = '/';
  if (rel.front() == '/') return false;
  if (rel.size() >= 2 && rel[1] == ':' &&
      ((rel[0] >= 'A' && rel[0] <= 'Z') || (rel[0] >= 'a' && rel[0] <= 'z')))
    return false;
  std::string joined;
  std::size_t pos = 0;
  // Splits at each "/" and compares whole parts, so "a..b" is an ordinary name while "a/../b" is
  // refused. For example, "x\.\y//z" becomes "x/y/z".
  while (pos <= rel.size()) {
    std::size_t slash = rel.find('/', pos);
    if (slash == std::string::npos) slash = rel.size();
    const std::string_view part(rel.data() + pos, slash - pos);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  if (joined.empty()) return false;
  std::string b = base;
  while (b.size() > 1 && b.back() == '/') b.pop_back();
  out = (b == "/" ? b : b + "/") + joined;
  return true;
}

bool WriteAllBytes(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // write may accept fewer bytes than asked, so the loop goes on with the rest.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string RealPathOf(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

bool FileExists(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DropTrailingBackslash(std::string_view path) {
  std::size_t last = std::string_view::npos;
  // Walks from the start because a GBK trail byte can equal a backslash; looking at the final byte
  // alone cannot tell them apart.
  for (std::size_t i = 0; i < path.size(); i += GbkCharLength(path, i)) last = i;
  if (last != std::string_view::npos && last == path.size() - 1 && path[last] == '\\')
    return std::string(path.substr(0, last));
  return std::string(path);
}

std::string NormalizeSlashes(std::string_view path) {
  std::string slashed;
  slashed.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    const std::size_t len = GbkCharLength(path, i);
    if (len == 1 && path[i] == '/') slashed += '\\';
    else slashed.append(path.substr(i, len));
    i += len;
  }
  std::string out;
  out.reserve(slashed.size());
  for (std::size_t i = 0; i < slashed.size();) {
    const std::size_t len = GbkCharLength(slashed, i);
    // The output is not examined again, so "a//b" ends with one backslash between the names, but
    // "a///b" keeps two.
    if (len == 1 && slashed[i] == '\\' && i + 1 < slashed.size() && slashed[i + 1] == '\\') {
      out += '\\';
      i += 2;
      continue;
    }
    out.append(slashed, i, len);
    i += len;
  }
  return out;
}

namespace {

template <typename Range>
std::string JoinPathParts(const Range& parts) {
  std::string joined;
  for (const auto& part : parts) {
    const std::string_view p(part);
    if (p.empty()) continue;  // an empty part never turns a relative path absolute
    joined.append(p);
    joined += '/';
  }
  std::string out;
  out.reserve(joined.size());
  // Collapses runs after joining, so slashes at the seams between parts are covered too. A result
  // of "/" alone keeps its slash.
  for (char c : joined) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

std::string JoinPath(std::initializer_list<std::string_view> parts) { return JoinPathParts(parts); }
std::string JoinPath(std::span<const std::string> parts) { return JoinPathParts(parts); }
