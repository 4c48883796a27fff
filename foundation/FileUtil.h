// The program folder and safe file writes.
//
// Paths here are file-system paths: UTF-8 bytes in std::string, joined with
// "/". A GBK name from the model goes through GbkToUtf8 first.
#pragma once

#include <cstdint>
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

// Reads a whole file; false when it cannot be opened or read, or is larger
// than maxBytes.
bool ReadFileBytes(const std::string& path, std::string& out, std::uint64_t maxBytes = 1ull << 30);

// Joins a relative path that came from outside (update list, template name)
// under base, confined there: "\" counts as "/", empty and "." parts are
// dropped; an absolute path, a drive ("C:"), a ".." part, a NUL byte or a path
// with no name at all is refused (false, out untouched).
bool ConfinedJoinPath(const std::string& base, std::string_view relative, std::string& out);

bool FileExists(const std::string& path);     // a regular file (or a link to one)
bool DirectoryExists(const std::string& path);
