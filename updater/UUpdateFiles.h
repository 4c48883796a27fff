// Where a list item lives, on the server and in the program folder, and how a
// downloaded file takes the place of the old one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The largest file (and list) the updater takes; more is refused.
inline constexpr std::uint64_t kMaxUpdateFileBytes = 1ull << 30;

// The name of an item on the server: SourcePath, "\" and FileName with every
// "/" turned into "\" and doubled backslashes made single, GBK bytes as the
// list gives them ("" and "a.dat" give "\a.dat").
std::string UpdateRemoteName(const std::string& sourcePath, const std::string& fileName);

// The local file of an item: DesPath and FileName (GBK, "\" or "/" between
// folders) turned into UTF-8 and joined under the program folder. False, and
// out untouched, for a name that would leave the folder (absolute, a drive,
// "..") or names no file (an empty or "." last part).
bool UpdateLocalPath(const std::string& programDir, const std::string& desPath, const std::string& fileName,
                     std::string& out);

// Whether bytes are a program: an ELF file or a script ("#!").
bool LooksLikeProgram(std::string_view bytes);

enum class TInstallResult { Installed, DigestMismatch, WriteFailed };

// Puts downloaded bytes in the place of the local file, only when their MD5
// equals checkSum (any letter case). The bytes go to a new temporary file in
// the target's folder that is then renamed over the old file in one step; on
// any failure the temporary file is removed and the old file stays exactly as
// it was. A replaced file keeps its mode; a new file gets 0666 less the
// umask, and execute bits beside its read bits when it is a program (by its
// name in the program family or by its content). A missing folder on the way
// is created.
TInstallResult InstallUpdateFile(const std::string& localPath, std::string_view bytes,
                                 const std::string& checkSum);
