// Where a list item lives, on the server and in the program folder, and how a
// downloaded file takes the place of the old one.
#pragma once

#include "foundation/FileUtil.h"
#include "foundation/Md5.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The largest update list the updater takes (it is read into memory), and
// the largest file (written to disk as it arrives); more is refused.
inline constexpr std::uint64_t kMaxUpdateListBytes = 64ull << 20;
inline constexpr std::uint64_t kMaxUpdateFileBytes = 64ull << 30;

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

// Takes a downloaded file as its bytes arrive and puts it in the place of the
// local file only when their MD5 equals checkSum (any letter case). The bytes
// go to a new temporary file in the target's folder that Finish renames over
// the old file in one step; on any failure, or when the writer is dropped
// unfinished, the temporary file is removed, folders made for it are removed
// again, and the old file stays exactly as it was. A replaced file keeps its
// mode; a new file gets 0666 less the umask, and execute bits beside its read
// bits when it is a program (by its name in the program family or by its
// content). A missing folder on the way is created.
class TUpdateFileWriter {
 public:
  explicit TUpdateFileWriter(const std::string& localPath);
  ~TUpdateFileWriter();
  TUpdateFileWriter(const TUpdateFileWriter&) = delete;
  TUpdateFileWriter& operator=(const TUpdateFileWriter&) = delete;

  // False when the temporary file could not be made.
  bool Ok() const { return m_File && m_File->Ok(); }
  // Appends received bytes; false after any failure.
  bool Write(std::string_view bytes);
  TInstallResult Finish(const std::string& checkSum);

 private:
  void RemoveMadeFolders();

  std::string m_LocalPath;
  std::string m_FirstMadeFolder;  // the outermost folder made for the file, if any
  std::unique_ptr<TAtomicFileWriter> m_File;
  TMd5Context m_Md5;
  std::string m_Head;  // the first bytes, to tell a program by its content
  bool m_Finished = false;
};

// The whole of a file at once, through TUpdateFileWriter.
TInstallResult InstallUpdateFile(const std::string& localPath, std::string_view bytes,
                                 const std::string& checkSum);
