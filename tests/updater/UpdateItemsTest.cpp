// The update list record and the file digest the updater compares with it.
#include "foundation/MemoryStream.h"
#include "updater/UUpdateItems.h"
#include "tests/updater/UpdaterTestUtil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace updtest;

namespace {

// One record, written down by hand from the record layout: CheckSum, DesPath,
// FileName, FileSize, NeedRestart, SourcePath, Version.
std::string GoldenRecord() {
  // clang-format off
  const unsigned char bytes[] = {
      0x20, 0x00, 0x00, 0x00, 'D', '4', '1', 'D', '8', 'C', 'D', '9', '8', 'F', '0', '0', 'B', '2', '0', '4',
      'E',  '9',  '8',  '0',  '0', '9', '9', '8', 'E', 'C', 'F', '8', '4', '2', '7', 'E',  // CheckSum
      0x00, 0x00, 0x00, 0x00,                                                                // DesPath ""
      0x05, 0x00, 0x00, 0x00, 'a', '.', 'd', 'a', 't',                                       // FileName
      0x05, 0x00, 0x00, 0x00,                                                                // FileSize 5
      0x01, 0x00, 0x00, 0x00,                                                                // NeedRestart 1
      0x02, 0x00, 0x00, 0x00, 'u', 'p',                                                      // SourcePath
      0x03, 0x00, 0x00, 0x00, '1', '.', '0',                                                 // Version
  };
  // clang-format on
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST(UpdateItems, ReadsRecordsBackToBackAndKeepsThoseBeforeABrokenOne) {
  const std::string rec = GoldenRecord();
  struct Case {
    const char* what;
    std::string bytes;
    int count;
  } cases[] = {
      {"empty list", "", 0},
      {"one record", rec, 1},
      {"three records, the third cut off", rec + rec + rec.substr(0, rec.size() - 2), 2},
      {"a text length beyond the data", rec + std::string("\x7f\x00\x00\x00", 4), 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TUpdateItems list;
    TMemoryStream s(k.bytes);
    s.SetPosition(s.Size());  // loading reads from the first byte whatever the position
    list.LoadFromStream(s);
    ASSERT_EQ(list.Count(), k.count);
    for (int i = 0; i < list.Count(); ++i) {
      const TUpdateItem& it = *list.Items(i);
      EXPECT_EQ(it.CheckSum, "D41D8CD98F00B204E9800998ECF8427E");
      EXPECT_EQ(it.DesPath, "");
      EXPECT_EQ(it.FileName, "a.dat");
      EXPECT_EQ(it.FileSize, 5);
      EXPECT_EQ(it.NeedRestart, 1);
      EXPECT_EQ(it.SourcePath, "up");
      EXPECT_EQ(it.Version, "1.0");
    }
  }
  // Written back, a record gives the same bytes.
  TMemoryStream s(rec);
  TUpdateItems list;
  list.LoadFromStream(s);
  TMemoryStream out;
  ASSERT_EQ(list.Count(), 1);
  list.Items(0)->WriteToStream(out);
  EXPECT_EQ(out.Bytes(), rec);
}

TEST(UpdateItems, FileDigest) {
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString();
  PutFile(d, "empty", "");
  PutFile(d, "abc", "abc");
  PutFile(d, "big", Pattern(200000, 5));
  EXPECT_EQ(GetFileMD5(d + "/missing"), "");
  EXPECT_EQ(GetFileMD5(d), "");  // a folder is no file
  EXPECT_EQ(GetFileMD5(d + "/empty"), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(GetFileMD5(d + "/abc"), "900150983cd24fb0d6963f7d28e17f72");  // RFC 1321
  EXPECT_EQ(GetFileMD5(d + "/big"), Md5Hex(Pattern(200000, 5)));
  EXPECT_EQ(Md5ToHex(MD5File(d + "/missing")), "d41d8cd98f00b204e9800998ecf8427e");

  EXPECT_TRUE(SameCheckSum("900150983cd24fb0d6963f7d28e17f72", "900150983CD24FB0D6963F7D28E17F72"));
  EXPECT_FALSE(SameCheckSum("900150983cd24fb0d6963f7d28e17f72", "900150983cd24fb0d6963f7d28e17f7"));
  EXPECT_FALSE(SameCheckSum("900150983cd24fb0d6963f7d28e17f72", "800150983cd24fb0d6963f7d28e17f72"));
  EXPECT_FALSE(SameCheckSum("", ""));  // a missing file never matches
}

}  // namespace
