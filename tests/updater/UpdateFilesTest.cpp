// Names of list items on the server and locally, and putting a downloaded
// file in place.
#include "foundation/GbkText.h"
#include "foundation/Md5.h"
#include "updater/UUpdateFiles.h"
#include "tests/updater/UpdaterTestUtil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

using namespace updtest;

namespace {

TEST(UpdateFiles, RemoteNamesUseBackslashesAndKeepGbkBytes) {
  struct Case {
    std::string source, file, remote;
  } cases[] = {
      {"", "a.dat", "\\a.dat"},
      {"pkg", "a.dat", "pkg\\a.dat"},
      {"pkg/", "a.dat", "pkg\\a.dat"},
      {"pkg\\", "a.dat", "pkg\\a.dat"},
      {"a/b", "c/d.dat", "a\\b\\c\\d.dat"},
      // A GBK character whose second byte is 0x5C is no backslash.
      {"\x95\x5C", "f", "\x95\x5C\\f"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(UpdateRemoteName(k.source, k.file), k.remote) << k.source << " " << k.file;
}

TEST(UpdateFiles, LocalPathsStayInTheProgramFolder) {
  const std::string prog = "/opt/dexaro";
  struct Case {
    std::string des, file, local;  // local "": refused
  } cases[] = {
      {"", "a.dat", "/opt/dexaro/a.dat"},
      {"data\\sub", "a.dat", "/opt/dexaro/data/sub/a.dat"},
      {"data/", "x\\y.dat", "/opt/dexaro/data/x/y.dat"},
      {"", "\xCA\xFD\xBE\xDD.dat", "/opt/dexaro/\xE6\x95\xB0\xE6\x8D\xAE.dat"},  // GBK name, UTF-8 path
      {"", "\x95\x5C.dat", "/opt/dexaro/" + GbkToUtf8("\x95\x5C.dat")},
      {"..", "a.dat", ""},
      {"a\\..\\..", "b", ""},
      {"\\Skins", "a", "/opt/dexaro/Skins/a"},  // a leading separator stays below the program folder
      {"/etc", "passwd", "/opt/dexaro/etc/passwd"},
      {"C:\\x", "a", ""},
      {"", "", ""},
      {"sub", ".", ""},
      {"", "..", ""},
      {"", "a\\..", ""},
      {"sub", "x\\", ""},
  };
  for (const Case& k : cases) {
    std::string out = "untouched";
    const bool ok = UpdateLocalPath(prog, k.des, k.file, out);
    EXPECT_EQ(ok, !k.local.empty()) << k.des << " | " << k.file;
    EXPECT_EQ(out, ok ? k.local : "untouched") << k.des << " | " << k.file;
  }
}

TEST(UpdateFiles, InstallChecksTheDigestAndReplacesInOneStep) {
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString();
  const unsigned fresh = 0666u & ~Umask();
  const unsigned freshProgram = fresh | ((fresh & 0444u) >> 2);

  PutFile(d, "keep.dat", "old");
  std::filesystem::permissions(d + "/keep.dat", std::filesystem::perms(0640));
  PutFile(d, "dir.dat/inside", "x");
  const TSnapshot before = Snapshot(d);
  // A wrong digest and a target that cannot be replaced leave everything as it was.
  EXPECT_EQ(InstallUpdateFile(d + "/keep.dat", "new", Md5Hex("other")), TInstallResult::DigestMismatch);
  EXPECT_EQ(InstallUpdateFile(d + "/dir.dat", "new", Md5Hex("new")), TInstallResult::WriteFailed);
  EXPECT_EQ(InstallUpdateFile(d + "/keep.dat/x", "new", Md5Hex("new")), TInstallResult::WriteFailed);
  // Nor do a wrong digest for a file in new folders and a transfer that
  // breaks off part way: not even the folders made for it stay.
  EXPECT_EQ(InstallUpdateFile(d + "/fresh/deeper/a.dat", "new", Md5Hex("other")), TInstallResult::DigestMismatch);
  {
    TUpdateFileWriter broken(d + "/fresh/b.dat");
    ASSERT_TRUE(broken.Ok());
    ASSERT_TRUE(broken.Write("the first half"));
    EXPECT_TRUE(std::filesystem::exists(d + "/fresh"));
    TUpdateFileWriter other(d + "/keep.dat");
    ASSERT_TRUE(other.Write("part"));
    EXPECT_EQ(ReadAll(d + "/keep.dat"), "old");
  }
  EXPECT_FALSE(std::filesystem::exists(d + "/fresh"));
  EXPECT_EQ(Snapshot(d), before);

  // Bytes given in pieces are the file.
  TUpdateFileWriter pieces(d + "/keep.dat");
  for (const char* part : {"n", "e", "w"}) ASSERT_TRUE(pieces.Write(part));
  EXPECT_EQ(pieces.Finish(UpperHex(Md5Hex("new"))), TInstallResult::Installed);
  EXPECT_FALSE(pieces.Write("more"));
  EXPECT_EQ(ReadAll(d + "/keep.dat"), "new");
  EXPECT_EQ(ModeOf(d + "/keep.dat"), 0640u);

  EXPECT_EQ(InstallUpdateFile(d + "/keep.dat", "new", UpperHex(Md5Hex("new"))), TInstallResult::Installed);
  EXPECT_EQ(ReadAll(d + "/keep.dat"), "new");
  EXPECT_EQ(ModeOf(d + "/keep.dat"), 0640u);

  struct Case {
    const char* name;
    std::string bytes;
    unsigned mode;
  } cases[] = {
      {"new/deeper/data.bin", "plain data", fresh},           // folders made on the way
      {"zqvmanager", "a program by its name", freshProgram},  // a program of the family
      {"zqvtum.new", "the next updater", freshProgram},
      {"tools/helper",
       std::string("\x7f"
                   "ELF...",
                   7),
       freshProgram},  // a program by its content
      {"tools/run.sh", "#!/bin/sh\n", freshProgram},
  };
  for (const Case& k : cases) {
    const std::string path = d + "/" + k.name;
    EXPECT_EQ(InstallUpdateFile(path, k.bytes, Md5Hex(k.bytes)), TInstallResult::Installed) << k.name;
    EXPECT_EQ(ReadAll(path), k.bytes) << k.name;
    EXPECT_EQ(ModeOf(path), k.mode) << k.name;
  }
  // No temporary file stays behind anywhere.
  for (const auto& e : std::filesystem::recursive_directory_iterator(d))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

}  // namespace
