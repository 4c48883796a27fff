// The program folder and safe file writes.
//
// Paths here are file-system paths: UTF-8 bytes in std::string, joined with
// "/". A GBK name from the model goes through GbkToUtf8 first.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// Full path of the running program (the target of /proc/self/exe).
std::string GetAppFileName();
// Folder of the running program, never with a trailing "/" (except "/" itself).
std::string GetAppDir();

// Tests put the "running program" elsewhere: GetAppFileName returns the given
// path (and GetAppDir its folder); an empty path restores the real one.
void SetAppFileNameForTests(const std::string& path);
// The same, keeping the program's own file name but in another folder.
void SetAppDirForTests(const std::string& dir);

// Replaces (or creates) the file with the bytes through a temporary file in
// the same folder and a rename. An existing file keeps its mode; a new file
// gets 0666 less the umask. On any failure the old file is left untouched and
// the result is false.
bool WriteFileAtomic(const std::string& path, std::string_view bytes);

// The same in pieces, for contents that arrive over time: the bytes go to a
// new temporary file beside the target, which Commit renames over it in one
// step. Until then the target is never touched; Abort, a failed Commit or the
// destructor without a Commit remove the temporary file. A link is followed:
// the file it points to is replaced.
class TAtomicFileWriter {
 public:
  explicit TAtomicFileWriter(const std::string& path);
  ~TAtomicFileWriter();
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  // False when the temporary file could not be made, or the target exists
  // and is no regular file.
  bool Ok() const { return m_Fd >= 0; }
  // Appends bytes; false (and nothing more is written) after any failure.
  bool Write(std::string_view bytes);
  // Puts the file in place. An existing file keeps its mode; a new one gets
  // 0666 less the umask, plus execute bits beside its read bits when
  // executableIfNew is set. False, with the target untouched, on any failure.
  bool Commit(bool executableIfNew = false);
  // Drops what was written; the target stays as it was.
  void Abort();

 private:
  std::string m_Target;
  std::string m_TempPath;
  int m_Fd = -1;
  bool m_Existed = false;
  unsigned m_OldMode = 0;
};

// Reads a whole file; false when it cannot be opened or read, or is larger
// than maxBytes.
bool ReadFileBytes(const std::string& path, std::string& out, std::uint64_t maxBytes = 1ull << 30);

// Joins a relative path that came from outside (update list, template name)
// under base, confined there: "\" counts as "/", empty and "." parts are
// dropped; an absolute path, a drive ("C:"), a ".." part, a NUL byte or a path
// with no name at all is refused (false, out untouched).
bool ConfinedJoinPath(const std::string& base, std::string_view relative, std::string& out);

// Writes every byte to an open file, again after an interrupting signal;
// false on any error (what was written before it stays written).
bool WriteAllBytes(int fd, std::string_view bytes);

// The absolute path with every link resolved; "" when the path does not exist.
std::string RealPathOf(const std::string& path);
bool FileExists(const std::string& path);     // a regular file (or a link to one)
bool DirectoryExists(const std::string& path);

// The path without its last character when that character is a backslash;
// the last character is taken as a whole (GBK), so the second byte of a
// double-byte character is never taken for one.
std::string DropTrailingBackslash(std::string_view path);
// Every "/" becomes "\", then every pair "\\" becomes "\" in one left-to-right
// pass (GBK-aware). This is the form of names sent to the update server.
std::string NormalizeSlashes(std::string_view path);
// A file-system path from parts: "\" counts as "/" (a name with "\" is split
// into folders), the parts are joined with "/", runs of "/" become one and a
// trailing "/" is dropped: "/opt/app/", "\user.cfg" -> "/opt/app/user.cfg".
std::string JoinPath(std::initializer_list<std::string_view> parts);
std::string JoinPath(std::span<const std::string> parts);
