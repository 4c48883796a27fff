/*
 * Maps update list items to server names and local paths, and installs downloaded content under
 * those paths. TUpdateFileWriter's constructor makes absent folders and opens a TAtomicFileWriter;
 * each Write then feeds the same bytes to the file, the MD5 context and a short head buffer.
 * Finish compares the digest before it commits, and takes the program flag from the file name or
 * that head. Failed or unfinished writes end in Abort followed by RemoveMadeFolders.
 */
#include "updater/UUpdateFiles.h"

#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"
#include "foundation/Md5.h"
#include "foundation/ProgramNames.h"
#include "updater/UUpdateItems.h"

#include <unistd.h>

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
  // Conversion comes before the separator change because the second byte of a GBK character can be
  // 0x5C, the code of "\"; replacing it first would corrupt the name.
  std::string name = GbkToUtf8(fileName);
  for (char& c : name)
    if (c == '\\') c = '/';
  // Only the last part is tested here: "a/.." fails at once, while "../a" passes and is left to
  // ConfinedJoinPath.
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

TUpdateFileWriter::TUpdateFileWriter(const std::string& localPath) : m_LocalPath(localPath) {
  // Remember the outermost missing folder, so that a failed file leaves no
  // empty folders behind.
  std::string folder = FolderOf(localPath);
  // Climbs until a folder exists: for "/p/a/b/f" with only "/p" present, m_FirstMadeFolder becomes
  // "/p/a/b", then "/p/a".
  while (!folder.empty() && folder != "." && folder != "/" && !DirectoryExists(folder)) {
    m_FirstMadeFolder = folder;
    folder = FolderOf(folder);
  }
  if (!m_FirstMadeFolder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(FolderOf(localPath), ec);
    if (ec) {
      RemoveMadeFolders();
      return;
    }
  }
  m_File = std::make_unique<TAtomicFileWriter>(localPath);
  if (!m_File->Ok()) RemoveMadeFolders();
}

TUpdateFileWriter::~TUpdateFileWriter() {
  if (m_Finished || !m_File) return;
  // Abort goes first: a temporary file still in the folder would make rmdir fail.
  m_File->Abort();
  RemoveMadeFolders();
}

void TUpdateFileWriter::RemoveMadeFolders() {
  if (m_FirstMadeFolder.empty()) return;
  // Only empty folders go, deepest first; anything else put there stays.
  for (std::string folder = FolderOf(m_LocalPath);; folder = FolderOf(folder)) {
    if (::rmdir(folder.c_str()) != 0 || folder == m_FirstMadeFolder) break;
  }
  m_FirstMadeFolder.clear();
}

bool TUpdateFileWriter::Write(std::string_view bytes) {
  if (m_Finished || !Ok()) return false;
  // Fills up across calls, so pieces of 1, 2 and 5 bytes add 1, 2 and 1.
  if (m_Head.size() < 4) m_Head.append(bytes.substr(0, 4 - m_Head.size()));
  m_Md5.Update(bytes);
  return m_File->Write(bytes);
}

TInstallResult TUpdateFileWriter::Finish(const std::string& checkSum) {
  if (m_Finished || !Ok()) return TInstallResult::WriteFailed;
  // Set before the outcome is known, so later calls fail and the destructor does not clean up
  // twice.
  m_Finished = true;
  TInstallResult result = TInstallResult::Installed;
  if (!SameCheckSum(Md5ToHex(m_Md5.Final()), checkSum)) {
    result = TInstallResult::DigestMismatch;
  } else if (!m_File->Commit(IsFamilyProgram(LastPart(m_LocalPath)) || LooksLikeProgram(m_Head))) {
    result = TInstallResult::WriteFailed;
  }
  if (result != TInstallResult::Installed) {
    m_File->Abort();
    RemoveMadeFolders();
  }
  return result;
}

TInstallResult InstallUpdateFile(const std::string& localPath, std::string_view bytes, const std::string& checkSum) {
  TUpdateFileWriter writer(localPath);
  // On this early return the writer's destructor does the cleanup.
  if (!writer.Write(bytes)) return TInstallResult::WriteFailed;
  return writer.Finish(checkSum);
}
