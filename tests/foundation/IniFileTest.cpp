/*
 * Checks that an INI file can be read, edited and saved without disturbing what the editor does
 * not know about. Edits stay in memory, where ToBytes shows them, until UpdateFile writes them
 * out. Section and key names match in any letter case, while the spelling and line ends found in
 * the file are kept. Typed reads return the caller's default when a key is missing or its text
 * does not convert.
 */
#include "foundation/IniFile.h"

#include "tests/support/FoundationTestSupport.h"
#include "foundation/GbkText.h"

#include <gtest/gtest.h>

namespace {

// gtest builds a new fixture for each test, so the tests do not see each other's files.
class IniFileTest : public ::testing::Test {
 protected:
  // Each call replaces the same user.cfg, so a test has one such file at a time. Returning the
  // path lets the call stand directly in a TIniFile constructor.
  std::string Write(const std::string& bytes) {
    std::string path = m_Folder.File("user.cfg");
    EXPECT_TRUE(WriteFileAtomic(path, bytes));
    return path;
  }
  TempProgramFolder m_Folder;
};

TEST_F(IniFileTest, SavingKeepsUnknownKeysCommentsOrderAndGbkValues) {
  const std::string& name = "张三"_gbk;
  const std::string path = Write(
      "; written by hand\r\n"
      "[userConfig]\r\n"
      "SYSResourceFile = Simplified \r\n"
      "Unknown=keep me\r\n"
      "lastuser=" + name + "\r\n"
      "\r\n"
      "# other program\r\n"
      "[Other]\r\n"
      "x=1\r\n");
  TIniFile ini(path);
  // The blanks around the value are not part of it, yet the save below must keep them in the line.
  EXPECT_EQ(ini.ReadString("USERCONFIG", "sysresourcefile", ""), "Simplified");
  EXPECT_EQ(ini.ReadString("userConfig", "lastuser", ""), name);

  const std::string& other = "李四"_gbk;
  ini.WriteString("userconfig", "LASTUSER", other);  // in place, the key keeps its spelling
  ini.WriteInteger("userConfig", "LastNet", 2);      // new key at the end of its section
  ini.WriteBool("NetSetting", "FirewallTypes", true);  // new section at the end
  EXPECT_TRUE(ini.Modified());
  ASSERT_TRUE(ini.UpdateFile());
  // A successful save clears the flag that the edits had set.
  EXPECT_FALSE(ini.Modified());

  // The new key goes above the blank line that closes its section, and a blank line is put before
  // the new section.
  EXPECT_EQ(ReadAll(path),
            "; written by hand\r\n"
            "[userConfig]\r\n"
            "SYSResourceFile = Simplified \r\n"
            "Unknown=keep me\r\n"
            "lastuser=" + other + "\r\n"
            "LastNet=2\r\n"
            "\r\n"
            "# other program\r\n"
            "[Other]\r\n"
            "x=1\r\n"
            "\r\n"
            "[NetSetting]\r\n"
            "FirewallTypes=1\r\n");
  TIniFile again(path);
  EXPECT_EQ(again.ReadString("userConfig", "lastuser", ""), other);
  EXPECT_EQ(again.ReadInteger("userConfig", "LastNet", 0), 2);
}

TEST_F(IniFileTest, WhatWasSavedSavesAgainToTheSameBytes) {
  // Stray CRs once made the second save differ from the first: "\x1f\n\r\r"
  // was written with a CR LF, and read back as a file of the other style.
  const std::string inputs[] = {
      std::string("\x1f\n\r\r"), "a\r\r\n", "\r", "x\ry\n", "[s]\r\r\nk=v\r", "\xEF\xBB\xBF[s]\nk=v\r\r",
      "\n\r\n", "k=v\r\n\r\r\r", "",
  };
  for (const std::string& input : inputs) {
    // PrintToString escapes control characters, which would be unreadable in a failure message.
    SCOPED_TRACE(testing::PrintToString(input));
    const std::string first = TIniFile(Write(input)).ToBytes();
    TIniFile again(Write(first));
    // The first save may change stray line ends, so it is not compared with the input; from then
    // on the bytes must stay put.
    EXPECT_EQ(again.ToBytes(), first);
  }
}

TEST_F(IniFileTest, TypedReadsFallBackToTheirDefaults) {
  TIniFile ini(Write("[S]\nint=42\nneg= -7\nhex=$1F\nhex2=0x10\nbig=99999999999\ntext=abc\n"
                     "float=1.25\nbool0=0\nbool5=5\nyes=yes\nempty=\n"));
  EXPECT_EQ(ini.ReadInteger("S", "int", 0), 42);
  EXPECT_EQ(ini.ReadInteger("S", "neg", 0), -7);
  EXPECT_EQ(ini.ReadInteger("S", "hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("S", "hex2", 0), 16);
  // 99999999999 is above 2147483647, the largest 32-bit value, so the default comes back rather
  // than a truncated number. The 64-bit read holds it.
  EXPECT_EQ(ini.ReadInteger("S", "big", -1), -1);
  EXPECT_EQ(ini.ReadInt64("S", "big", -1), 99999999999);
  EXPECT_EQ(ini.ReadInteger("S", "text", 9), 9);
  EXPECT_EQ(ini.ReadInteger("S", "missing", 9), 9);
  EXPECT_EQ(ini.ReadFloat("S", "float", 0), 1.25);
  EXPECT_EQ(ini.ReadFloat("S", "text", 0.5), 0.5);
  EXPECT_FALSE(ini.ReadBool("S", "bool0", true));
  // Any integer other than zero counts as true, here 5.
  EXPECT_TRUE(ini.ReadBool("S", "bool5", false));
  EXPECT_TRUE(ini.ReadBool("S", "yes", true));    // not an integer: the default
  EXPECT_FALSE(ini.ReadBool("S", "yes", false));
  EXPECT_EQ(ini.ReadString("S", "empty", "d"), "");  // present but empty is not missing
  EXPECT_EQ(ini.ReadString("missing", "int", "d"), "d");
}

TEST_F(IniFileTest, SectionsKeysEraseAndFirstOccurrenceWins) {
  TIniFile ini(Write("[userlisg]\nu1=u1\nU2=U2\nu1=again\n[x]\nk=1\n[USERLISG]\nu3=u3\n"));
  EXPECT_EQ(ini.ReadString("userlisg", "u1", ""), "u1");
  // Both spellings of the section are read as one, and the repeated u1 is listed once, at its
  // first place.
  EXPECT_EQ(ini.ReadSection("UserLisg"), (std::vector<std::string>{"u1", "U2", "u3"}));
  EXPECT_EQ(ini.ReadSectionValues("userlisg"), (std::vector<std::string>{"u1=u1", "U2=U2", "u3=u3"}));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"userlisg", "x"}));
  EXPECT_TRUE(ini.SectionExists("X"));
  EXPECT_TRUE(ini.ValueExists("userlisg", "U3"));

  ini.EraseSection("userlisg");
  // Both blocks must be gone; erasing only the first would let u3 show through.
  EXPECT_FALSE(ini.SectionExists("userlisg"));
  ini.WriteString("userlisg", "new", "new");
  ini.DeleteKey("x", "K");
  // Deleting the last key leaves the bare [x] header in place.
  EXPECT_EQ(ini.ToBytes(), "[x]\n\n[userlisg]\nnew=new\n");  // the file's LF line ends kept
}

TEST_F(IniFileTest, WritesCannotInjectLinesOrSections) {
  TIniFile ini(m_Folder.File("new.ini"));  // a missing file reads as empty
  EXPECT_FALSE(ini.SectionExists("a"));
  ini.WriteString("a", "k", "v\r\n[evil]\r\nx=1");
  ini.WriteString("a", "bad=key", "v");
  ini.WriteString("a", "[evil]", "v");
  ini.WriteString("a", "two\nlines", "v");
  ini.WriteString("bad]section", "k", "v");
  // CR and LF each become a space, so "v", CR, LF, "[evil]" stays one line with two spaces. Names
  // holding "=", a line break, a leading "[" or a "]" in the section are dropped without an error.
  // A new file gets CR LF line ends.
  EXPECT_EQ(ini.ToBytes(), "[a]\r\nk=v  [evil]  x=1\r\n");
  ASSERT_TRUE(ini.UpdateFile());
  TIniFile back(m_Folder.File("new.ini"));
  EXPECT_FALSE(back.SectionExists("evil"));
  EXPECT_EQ(back.ReadString("a", "k", ""), "v  [evil]  x=1");
}

TEST_F(IniFileTest, IniReadBoolReadsOneKey) {
  const std::string path = Write("[Client]\r\nDebug=1\r\n");
  EXPECT_TRUE(IniReadBool(path, "client", "DEBUG", false));
  EXPECT_FALSE(IniReadBool(path, "client", "missing", false));
  // The default is true here and false above, so each result can only come from the default.
  EXPECT_TRUE(IniReadBool(m_Folder.File("missing.ini"), "client", "Debug", true));
}

}  // namespace
