/*
 * Checks that a distribution settings file loads into a TSoftDistribution. One table of names and
 * kinds, kFields, is the yardstick twice: for the order of the class's published properties and
 * for the values read from a fixture. The other tests cover the two pictures that follow the
 * record, each stored as a length and its bytes, and what a file that can't be read leaves behind.
 * Most input comes from fixture files, while the JPEG case puts its own file together at run time.
 * Each load reports through its return value and an error text, and the tests look at both the
 * record and the images afterwards.
 */
#include "records/USoftDistribution.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "foundation/GbkText.h"

namespace {

// The settings record's properties in wire order, with their kind (s: byte
// string, i: 32-bit integer).
const std::pair<const char*, char> kFields[] = {
    {"AdminUpdateFile", 's'},
    {"ClientUpdateFile", 's'},
    {"CompanyName", 's'},
    {"CompHomepage", 's'},
    {"CompShortName", 's'},
    {"CustPayType", 'i'},
    {"CustPayUrl", 's'},
    {"DataHost", 's'},
    {"DataHost2", 's'},
    {"DataPort", 'i'},
    {"DataPort2", 'i'},
    {"ImgCompTitleClassName", 's'},
    {"ImgSoftTitleClassName", 's'},
    {"ManageUpdateFile", 's'},
    {"SoftHelpUrl", 's'},
    {"SoftName", 's'},
    {"SoftStatement", 's'},
    {"TickHPort", 'i'},
    {"TickHPort2", 'i'},
    {"TickHPort3", 'i'},
    {"TickHPort4", 'i'},
    {"TickHPort5", 'i'},
    {"TickPort", 'i'},
    {"TickPort2", 'i'},
    {"TickPort3", 'i'},
    {"TickPort4", 'i'},
    {"TickPort5", 'i'},
    {"TradeHost", 's'},
    {"TradeHost2", 's'},
    {"TradeHost2B", 's'},
    {"TradeHost3", 's'},
    {"TradeHost3B", 's'},
    {"TradeHost4", 's'},
    {"TradeHost4B", 's'},
    {"TradeHost5", 's'},
    {"TradeHost5B", 's'},
    {"TradeHostB", 's'},
    {"TradeHostName", 's'},
    {"TradeHostName2", 's'},
    {"TradeHostName3", 's'},
    {"TradeHostName4", 's'},
    {"TradeHostName5", 's'},
    {"TradePort", 'i'},
    {"TradePort2", 'i'},
    {"TradePort3", 'i'},
    {"TradePort4", 'i'},
    {"TradePort5", 'i'},
    {"UpdateHost", 's'},
    {"UpdatePort", 'i'},
    {"UserRegType", 'i'},
    {"UserRegUrl", 's'},
};

// DEXARO_FIXTURES is a macro that must be defined when this is built. It names the root folder of
// the fixtures and carries no trailing slash of its own.
std::string Fixture(const char* name) { return std::string(DEXARO_FIXTURES) + "/distribution/" + name; }

TEST(WireOrder, TSoftDistribution) {
  // The list is copied out, so it stays valid whether ClassProperties() hands back a reference or
  // a temporary.
  const auto props = TSoftDistribution::ClassProperties().Props;
  // Must stop the test on a mismatch: the loop runs over props but indexes kFields, and a longer
  // list would read past the end of the array.
  ASSERT_EQ(props.size(), std::size(kFields));
  for (std::size_t i = 0; i < props.size(); ++i) {
    EXPECT_EQ(props[i].Name, kFields[i].first) << i;
    if (kFields[i].second == 's') {
      EXPECT_EQ(props[i].Kind, TPropKind::AnsiString) << kFields[i].first;
    } else {
      EXPECT_EQ(props[i].Kind, TPropKind::Integer) << kFields[i].first;
      // The width and sign are checked as well, because TPropKind::Integer alone doesn't say how
      // many bytes the value takes.
      EXPECT_EQ(props[i].OrdType, TOrdType::S32) << kFields[i].first;
    }
  }
}

// The fixtures hold, in the n-th property (1-based, wire order), n * 11 for
// an integer and the property's name followed by "!" for a string; the company
// name is a GBK text and the class names vary by file.
TEST(USoftDistribution, ReadsEveryFieldOfTheRecord) {
  TSoftDistribution d;
  std::string err;
  ASSERT_TRUE(d.LoadDistributionFile(Fixture("record_only.dst"), err)) << err;
  const TPropertyTable& table = d.Properties();
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    // Looked up by name here, while the expected number comes from the position in kFields. A
    // value read into the wrong property therefore shows up even if the order of the list is
    // right.
    const TPropInfo* p = table.Find(kFields[i].first);
    ASSERT_NE(p, nullptr) << kFields[i].first;
    const std::string name = kFields[i].first;
    if (kFields[i].second == 'i') {
      // The index counts from 0 and the fixture from 1. CustPayType has index 5, so its value is 6
      // * 11 = 66.
      EXPECT_EQ(p->GetOrd(d), static_cast<std::int64_t>((i + 1) * 11)) << name;
    } else if (name == "CompanyName") {
      EXPECT_EQ(p->GetStr(d), "德克萨罗交易"_gbk);
    } else if (name == "ImgSoftTitleClassName") {
      EXPECT_EQ(p->GetStr(d), "TBitmap");
    } else if (name == "ImgCompTitleClassName") {
      EXPECT_EQ(p->GetStr(d), "TGIFImage");
    } else {
      EXPECT_EQ(p->GetStr(d), name + "!");
    }
  }
  // The class names are filled in although no picture follows the record, so a name alone must not
  // produce an image.
  EXPECT_TRUE(d.ImgSoftTitle.isNull());
  EXPECT_TRUE(d.ImgCompTitle.isNull());
}

// One file and what loading it must give. The default QSize is (-1, -1), which stands for no
// picture.
struct FileCase {
  const char* File;
  bool Ok;
  QSize Soft;  // invalid: no picture
  QSize Comp;
};

TEST(USoftDistribution, PictureTable) {
  const FileCase cases[] = {
      {"record_only.dst", true, {}, {}},
      {"bmp_gif.dst", true, {2, 2}, {1, 1}},
      {"first_empty.dst", true, {}, {1, 1}},    // lower-case class name still decodes GIF
      {"unknown_class.dst", true, {}, {2, 2}},  // its bytes are skipped, picture 2 follows
      {"negative_length.dst", true, {}, {2, 2}},
      {"oversized_length.dst", false, {}, {}},
      {"length_past_end.dst", false, {}, {}},
      {"truncated_record.dst", false, {}, {}},
      {"bad_picture.dst", false, {}, {}},
      {"huge_picture.dst", false, {}, {}},  // refused by the allocation limit
      {"no_such_file.dst", false, {}, {}},
  };
  for (const FileCase& c : cases) {
    // A new object for each file, so a picture or a name left by an earlier case can't make a
    // later one pass.
    TSoftDistribution d;
    std::string err;
    EXPECT_EQ(d.LoadDistributionFile(Fixture(c.File), err), c.Ok) << c.File << ": " << err;
    EXPECT_EQ(err.empty(), c.Ok) << c.File;
    // A null QImage reports the size (0, 0), which differs from the invalid QSize() in the table,
    // so null images are mapped to QSize() before the comparison.
    EXPECT_EQ(d.ImgSoftTitle.isNull() ? QSize() : d.ImgSoftTitle.size(), c.Soft) << c.File;
    EXPECT_EQ(d.ImgCompTitle.isNull() ? QSize() : d.ImgCompTitle.size(), c.Comp) << c.File;
    if (!c.Ok) {
      EXPECT_TRUE(d.SoftName.empty()) << c.File << ": nothing half-applied";
    }
  }
}

TEST(USoftDistribution, DecodedPixels) {
  TSoftDistribution d;
  std::string err;
  ASSERT_TRUE(d.LoadDistributionFile(Fixture("bmp_gif.dst"), err));
  // Bitmap rows are stored bottom-up: red, green at the bottom; blue, white on top.
  EXPECT_EQ(d.ImgSoftTitle.pixel(0, 1) & 0xFFFFFF, 0xFF0000u);
  // pixel() counts rows from the top, so y = 1 is the bottom row of this 2 x 2 picture. The mask
  // drops the alpha byte and leaves red, green and blue.
  EXPECT_EQ(d.ImgSoftTitle.pixel(1, 1) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(d.ImgSoftTitle.pixel(0, 0) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(d.ImgSoftTitle.pixel(1, 0) & 0xFFFFFF, 0xFFFFFFu);
}

// Builds a file from a stored record, a JPEG encoded here and an empty second picture. The
// expected size and colour are thus known from the code alone.
TEST(USoftDistribution, JpegPicture) {
  QFile rec(QString::fromStdString(Fixture("jpeg_record.bin")));
  ASSERT_TRUE(rec.open(QIODevice::ReadOnly));
  QByteArray file = rec.readAll();

  QImage picture(24, 8, QImage::Format_RGB32);
  // A single colour over the whole picture keeps the loss of JPEG coding small, which the
  // tolerance at the end relies on.
  picture.fill(qRgb(200, 30, 30));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "JPEG"));
  // Appends a length as four bytes, lowest first: 300 is 0x12C and becomes 2C 01 00 00.
  const auto appendLength = [&file](qsizetype n) {
    for (int shift = 0; shift < 32; shift += 8) file.append(static_cast<char>((n >> shift) & 0xFF));
  };
  appendLength(jpeg.size());
  file.append(jpeg);
  // A length of 0 means that there is no second picture, so ImgCompTitle must stay null below.
  appendLength(0);

  QTemporaryDir tmp;
  const QString path = tmp.path() + "/Distribution.dst";
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(file);
  // Closing writes out what QFile still buffers. The loader opens the path on its own and might
  // otherwise find a short file.
  out.close();

  TSoftDistribution d;
  std::string err;
  ASSERT_TRUE(d.LoadDistributionFile(path.toStdString(), err)) << err;
  EXPECT_EQ(d.ImgSoftTitle.size(), QSize(24, 8));
  EXPECT_TRUE(d.ImgCompTitle.isNull());
  // Taken from the middle of the picture. JPEG is lossy, so red may differ from 200 by up to 8.
  EXPECT_NEAR(qRed(d.ImgSoftTitle.pixel(12, 4)), 200, 8);
}

// Uses one object for all loads: a good file first, then files that fail at different places.
// After each failure the record and the first picture must still be those of the good file.
TEST(USoftDistribution, FailedLoadKeepsWhatWasLoaded) {
  TSoftDistribution d;
  std::string err;
  ASSERT_TRUE(d.LoadDistributionFile(Fixture("bmp_gif.dst"), err));
  for (const char* bad : {"truncated_record.dst", "length_past_end.dst", "bad_picture.dst"}) {
    EXPECT_FALSE(d.LoadDistributionFile(Fixture(bad), err)) << bad;
    EXPECT_EQ(d.SoftName, "SoftName!") << bad;
    EXPECT_EQ(d.ImgCompTitleClassName, "TGIFImage") << bad;
    EXPECT_EQ(d.ImgSoftTitle.size(), QSize(2, 2)) << bad;
  }
}

}  // namespace
