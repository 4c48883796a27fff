/*
 * Checks the program folder lookup, whole-file replacement and confined path joining against a
 * real file system. Each file test works in a TempProgramFolder, which also becomes the answer of
 * GetAppDir while it lives. The write tests compare content, permission bits and the number of
 * folder entries, so a leftover temporary file shows up as one entry too many. Process-wide
 * settings such as the umask and the file size limit are changed for a few lines and then put
 * back.
 */
#include "foundation/FileUtil.h"

#include "tests/support/FoundationTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Permission bits only: the mask drops the file type, so results compare directly with octal
// modes. A failed stat leaves the zeroed struct and gives 0.
mode_t ModeOf(const std::string& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Hidden names count too, since only the two dot entries are skipped; a temporary file with a
// leading dot would still be noticed.
int EntryCount(const std::string& dir) {
  int n = 0;
  DIR* d = ::opendir(dir.c_str());
  while (dirent* e = ::readdir(d))
    if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") ++n;
  ::closedir(d);
  return n;
}

TEST(FileUtil, ProgramFolderIsTheExecutablesFolder) {
  const std::string dir = GetAppDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_NE(dir.back(), '/');
  EXPECT_EQ(GetAppFileName().rfind(dir + "/", 0), 0u);
  EXPECT_TRUE(FileExists(GetAppFileName()));
  {
    // The inner block ends the folder's life, after which the real program folder must be reported
    // again.
    TempProgramFolder folder;
    EXPECT_EQ(GetAppDir(), folder.Path());
  }
  EXPECT_EQ(GetAppDir(), dir);
}

TEST(FileUtil, AtomicWriteCreatesAndReplacesKeepingMode) {
  TempProgramFolder folder;
  const std::string path = folder.File("user.cfg");
  ASSERT_TRUE(WriteFileAtomic(path, "first"));
  EXPECT_EQ(ReadAll(path), "first");
  // The umask can only be read by setting it, so it is put back at once. With 022 a new file gets
  // 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(ModeOf(path), 0666 & ~mask);

  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  // The explicit length keeps the zero byte inside the text: 6 + 1 + 5 = 12 bytes.
  ASSERT_TRUE(WriteFileAtomic(path, std::string("second\0bytes", 12)));
  EXPECT_EQ(ReadAll(path), std::string("second\0bytes", 12));
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(EntryCount(folder.Path()), 1);  // no temporary file left behind
}

TEST(FileUtil, AtomicWriteThroughLinkReplacesTheTarget) {
  TempProgramFolder folder;
  const std::string target = folder.File("real.ini");
  const std::string link = folder.File("link.ini");
  ASSERT_TRUE(WriteFileAtomic(target, "old"));
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_TRUE(WriteFileAtomic(link, "new"));
  struct stat st{};
  // lstat looks at the link itself; stat would follow it and hide that the link had been replaced
  // by a plain file.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadAll(target), "new");
}

TEST(FileUtil, FailedAtomicWriteLeavesTheOldFile) {
  TempProgramFolder folder;
  const std::string path = folder.File("CntConfig.ini");
  ASSERT_TRUE(WriteFileAtomic(path, "[Client]\r\nDebug=1\r\n"));

  // A file size limit makes the write itself fail (root passes every
  // permission check, so permissions cannot).
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // The default action of SIGXFSZ ends the process; ignoring it turns the oversized write into an
  // ordinary error.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit drops, so an unprivileged process can raise it again afterwards.
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept until limit and handler are restored, so a failing expectation cannot leave
  // them changed.
  const bool ok = WriteFileAtomic(path, std::string(64 * 1024, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadAll(path), "[Client]\r\nDebug=1\r\n");
  EXPECT_EQ(EntryCount(folder.Path()), 1);

  EXPECT_FALSE(WriteFileAtomic(folder.File("no-such-folder/x.ini"), "x"));
  EXPECT_FALSE(WriteFileAtomic(folder.Path(), "a folder is not replaced"));
  EXPECT_TRUE(DirectoryExists(folder.Path()));
}

// Pieces written over time: the old file stays whole until the commit, and
// an abandoned write leaves nothing behind.
TEST(FileUtil, PiecewiseAtomicWriteTouchesTheTargetOnlyAtCommit) {
  TempProgramFolder folder;
  const std::string path = folder.File("quotes.dat");
  ASSERT_TRUE(WriteFileAtomic(path, "old"));
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  {
    TAtomicFileWriter writer(path);
    ASSERT_TRUE(writer.Ok());
    EXPECT_TRUE(writer.Write("new "));
    EXPECT_TRUE(writer.Write("bytes"));
    EXPECT_EQ(ReadAll(path), "old");
    // The target and the writer's uncommitted file stand side by side in the same folder.
    EXPECT_EQ(EntryCount(folder.Path()), 2);
  }  // never committed
  EXPECT_EQ(ReadAll(path), "old");
  EXPECT_EQ(EntryCount(folder.Path()), 1);

  TAtomicFileWriter writer(path);
  ASSERT_TRUE(writer.Write("new "));
  ASSERT_TRUE(writer.Write("bytes"));
  ASSERT_TRUE(writer.Commit(true));
  EXPECT_EQ(ReadAll(path), "new bytes");
  EXPECT_EQ(ModeOf(path), 0604u) << "an existing file keeps its mode";
  EXPECT_FALSE(writer.Write("more")) << "nothing is written after the commit";
  EXPECT_EQ(EntryCount(folder.Path()), 1);

  // A new file gets execute bits beside its read bits only when asked to.
  const mode_t mask = ::umask(022);
  for (const bool executable : {false, true}) {
    const std::string fresh = folder.File(executable ? "tool" : "data");
    TAtomicFileWriter w(fresh);
    ASSERT_TRUE(w.Write("#!/bin/sh\n"));
    ASSERT_TRUE(w.Commit(executable));
    // Under umask 022 the plain file gets 0666 & ~022 = 0644 and the executable one 0777 & ~022 =
    // 0755.
    EXPECT_EQ(ModeOf(fresh), executable ? 0755u : 0644u);
  }
  ::umask(mask);

  TAtomicFileWriter intoFolder(folder.Path());
  EXPECT_FALSE(intoFolder.Ok());
  EXPECT_FALSE(intoFolder.Commit());
}

TEST(FileUtil, ConfinedJoinKeepsOutsidePathsInsideTheBase) {
  struct Case {
    const char* relative;
    const char* expected;  // nullptr: refused
  };
  // Backslashes separate like slashes, and empty or "." parts vanish. Two dots matter only as a
  // whole part, so "a..b" and "..c" are ordinary names.
  const Case cases[] = {
      {"zqvpro", "/app/zqvpro"},
      {"data\\sub\\x.dat", "/app/data/sub/x.dat"},
      {"./a//b/./c", "/app/a/b/c"},
      {"..\\zqvtum", nullptr},
      {"a/../../etc/passwd", nullptr},
      {"/etc/passwd", nullptr},
      {"\\\\server\\share\\x", nullptr},
      {"C:\\Windows\\x.dll", nullptr},
      {"c:x", nullptr},
      {"", nullptr},
      {"./", nullptr},
      {"..", nullptr},
      {"a..b/..c", "/app/a..b/..c"},
  };
  for (const Case& c : cases) {
    // The marker text shows that a refused path leaves the output argument alone.
    std::string out = "untouched";
    const bool ok = ConfinedJoinPath("/app/", c.relative, out);
    if (c.expected) {
      EXPECT_TRUE(ok) << c.relative;
      EXPECT_EQ(out, c.expected) << c.relative;
    } else {
      EXPECT_FALSE(ok) << c.relative;
      EXPECT_EQ(out, "untouched") << c.relative;
    }
  }
  std::string out;
  EXPECT_FALSE(ConfinedJoinPath("/app", std::string_view("a\0b", 3), out));
}

}  // namespace
