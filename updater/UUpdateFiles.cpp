#include "UUpdateFiles.h"

#include "FileUtil.h"
#include "GbkText.h"
#include "Md5.h"
#include "ProgramNames.h"
#include "ToolsUtils.h"
#include "UUpdateItems.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace {

std::string LastPart(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool IsFamilyProgram(const std::string& name) {
  for (const char* p : {kProgramTerminal, kProgramUpdater, kProgramAdmin, kProgramManager})
    if (name == ProgramFile(p)) return true;
  return name == kUpdaterNewFile;
}

}  // namespace

std::string UpdateRemoteName(const std::string& sourcePath, const std::string& fileName) {
  return NormalizeSlashes(sourcePath + "\\" + fileName);
}

bool UpdateLocalPath(const std::string& programDir, const std::string& desPath, const std::string& fileName,
                     std::string& out) {
  std::string name = GbkToUtf8(fileName);
  for (char& c : name)
    if (c == '\\') c = '/';
  const std::string last = LastPart(name);
  if (last.empty() || last == "." || last == "..") return false;
  std::string rel = GbkToUtf8(desPath);
  for (char& c : rel)
    if (c == '\\') c = '/';
  if (!rel.empty()) rel += '/';
  rel += name;
  // The destination folder is relative to the program folder: lists written
  // with a leading separator ("\Skins") mean the folder below it, as the
  // joined path always did. A drive or ".." part is still refused below.
  rel.erase(0, rel.find_first_not_of('/'));
  return ConfinedJoinPath(programDir, rel, out);
}

bool LooksLikeProgram(std::string_view bytes) {
  return bytes.substr(0, 4) == std::string_view(
                                   "\x7f"
                                   "ELF",
                                   4) ||
         bytes.substr(0, 2) == "#!";
}

TInstallResult InstallUpdateFile(const std::string& localPath, std::string_view bytes,
                                 const std::string& checkSum) {
  if (!SameCheckSum(Md5Hex(bytes), checkSum)) return TInstallResult::DigestMismatch;
  std::error_code ec;
  const std::string folder = FolderOf(localPath);
  if (!DirectoryExists(folder)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return TInstallResult::WriteFailed;
  }
  struct stat before {};
  const bool existed = ::stat(localPath.c_str(), &before) == 0;
  if (!WriteFileAtomic(localPath, bytes)) return TInstallResult::WriteFailed;
  if (!existed && (IsFamilyProgram(LastPart(localPath)) || LooksLikeProgram(bytes))) {
    // A new program can be run by whoever can read it.
    struct stat now {};
    if (::stat(localPath.c_str(), &now) == 0) {
      const mode_t mode = now.st_mode & 07777;
      ::chmod(localPath.c_str(), mode | ((mode & 0444) >> 2));
    }
  }
  return TInstallResult::Installed;
}
