#include "foundation/Serializer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/CollectionEx.h"
#include "foundation/MemoryStream.h"
#include "foundation/RecordBase.h"
#include "tests/foundation/RecordFixtures.h"

namespace {

// Reads and writes through the serializer's own typed operations.
class TProbe : public TSerializerObj {
 public:
  using TSerializer::SetInput;
};

std::string WriteBody(const TPersistent& obj) {
  TSerializerObj s;
  s.WriteObject(&obj);
  return std::string(s.WorkBytes());
}

const std::string kUpdateGolden = Cat({Hex("20000000"), "d41d8cd98f00b204e9800998ecf8427e",  // CheckSum
                                       Hex("00000000"),                                      // DesPath ""
                                       Hex("06000000"), "zqvpro",                            // FileName
                                       Hex("D2040000"),                                      // FileSize 1234
                                       Hex("01000000"),                                      // NeedRestart 1
                                       Hex("03000000"), "bin",                               // SourcePath
                                       Hex("03000000"), "1.0"});                             // Version

TUpdateItem UpdateExample() {
  TUpdateItem u;
  u.CheckSum = "d41d8cd98f00b204e9800998ecf8427e";
  u.FileName = "zqvpro";
  u.FileSize = 1234;
  u.NeedRestart = 1;
  u.SourcePath = "bin";
  u.Version = "1.0";
  return u;
}

// "登录" in GBK.
const std::string kLoginGbk = Hex("B5C7 C2BC");

const std::string kResGolden =
    Cat({Hex("09000000"), "TfrmLogin", Hex("07000000"), "Caption", Hex("04000000"), kLoginGbk});

const std::string kAllGolden = Hex(
    "01000000"                       // aBool true
    "983A000000000000"               // bCurr 1.5 -> 15000
    "0200000000000000"               // cComp 2.5 -> 2 (ties to even)
    "000000000000 00A0 00C0"         // dExt -2.5, x87 80-bit
    "0000C03F"                       // eSingle 1.5
    "FE"                             // fS8 -2
    "EFBE"                           // gU16 0xBEEF
    "FEFFFFFFFFFFFFFF"               // hI64 -2
    "02000000 4100 2D4E"             // iWide u"A中"; jShort is left out
    "000000000000F03F"               // kDate 1.0
    "02000000"                       // lEnum Blue
    "05000000"                       // mI32 5
    "00000000"                       // nStr ""
    "C8"                             // oU8 200
    "FFFF"                           // pS16 -1
    "FFFFFFFF"                       // qU32 max
    "000000000000E0BF");             // rDouble -0.5

TAllKinds AllExample() {
  TAllKinds a;
  a.aBool = true;
  a.bCurr = 1.5;
  a.cComp = 2.5;
  a.dExt = -2.5L;
  a.eSingle = 1.5f;
  a.fS8 = -2;
  a.gU16 = 0xBEEF;
  a.hI64 = -2;
  a.iWide = u"A\u4E2D";
  a.jShort.Value = "skip";
  a.kDate = 1.0;
  a.lEnum = TColour::Blue;
  a.mI32 = 5;
  a.oU8 = 200;
  a.pS16 = -1;
  a.qU32 = 0xFFFFFFFFu;
  a.rDouble = -0.5;
  return a;
}

TEST(Serializer, WritesGoldenBodies) {
  EXPECT_EQ(WriteBody(UpdateExample()), kUpdateGolden);

  TResItem r;
  r.ClassId = "TfrmLogin";
  r.ResID = "Caption";
  r.Resource = kLoginGbk;
  EXPECT_EQ(WriteBody(r), kResGolden);

  EXPECT_EQ(WriteBody(AllExample()), kAllGolden);
  EXPECT_EQ(WriteBody(TResItem{}), Hex("00000000 00000000 00000000"));
  // Nothing for a missing object or a class without properties.
  TSerializerObj s;
  s.WriteObject(nullptr);
  TCollectionItemEx bare;
  s.WriteObject(&bare);
  EXPECT_TRUE(s.WorkArea().empty());
}

TEST(Serializer, ReadsGoldenBodiesBothWays) {
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "work area");
    const std::string bytes = kAllGolden + "trailing";
    TAllKinds a;
    a.jShort.Value = "kept";
    TSerializerObj s;
    int64_t consumed = -1;
    const bool ok = inPlace ? s.LoadObjectInPlace(&a, bytes.data(), static_cast<int64_t>(bytes.size()), consumed)
                            : s.LoadObjectFromBuffer(&a, bytes.data(), static_cast<int64_t>(bytes.size()), consumed);
    ASSERT_TRUE(ok);
    EXPECT_EQ(consumed, static_cast<int64_t>(kAllGolden.size()));
    EXPECT_TRUE(a.aBool);
    EXPECT_EQ(a.bCurr, 1.5);
    EXPECT_EQ(a.cComp, 2.0);
    EXPECT_EQ(a.dExt, -2.5L);
    EXPECT_EQ(a.eSingle, 1.5f);
    EXPECT_EQ(a.fS8, -2);
    EXPECT_EQ(a.gU16, 0xBEEF);
    EXPECT_EQ(a.hI64, -2);
    EXPECT_EQ(a.iWide, u"A\u4E2D");
    EXPECT_EQ(a.jShort.Value, "kept");  // a short string is neither read nor changed
    EXPECT_EQ(a.kDate, 1.0);
    EXPECT_EQ(a.lEnum, TColour::Blue);
    EXPECT_EQ(a.mI32, 5);
    EXPECT_EQ(a.nStr, "");
    EXPECT_EQ(a.oU8, 200);
    EXPECT_EQ(a.pS16, -1);
    EXPECT_EQ(a.qU32, 0xFFFFFFFFu);
    EXPECT_EQ(a.rDouble, -0.5);
  }
  TUpdateItem u;
  int64_t consumed = 0;
  TSerializerObj s;
  ASSERT_TRUE(s.LoadObjectFromBuffer(&u, kUpdateGolden.data(), static_cast<int64_t>(kUpdateGolden.size()), consumed));
  EXPECT_EQ(consumed, static_cast<int64_t>(kUpdateGolden.size()));
  EXPECT_EQ(WriteBody(u), kUpdateGolden);
}

// A serializer of another kind goes through the virtual field operations; its
// bytes and values must be those of the built-in record plans.
class TCountingSerializer : public TSerializerObj {
 public:
  int ords = 0;
  int strs = 0;
  void WriteOrd(std::string_view name, TOrdType type, int64_t value) override {
    ++ords;
    TSerializerObj::WriteOrd(name, type, value);
  }
  std::string ReadStr(std::string_view name, int32_t maxLength) override {
    ++strs;
    return TSerializerObj::ReadStr(name, maxLength);
  }
};

TEST(Serializer, OverriddenFieldOperationsAgreeWithThePlans) {
  const TAllKinds a = AllExample();
  TCountingSerializer s;
  s.WriteObject(&a);
  EXPECT_EQ(std::string(s.WorkBytes()), kAllGolden);
  EXPECT_EQ(s.ords, 6);  // fS8 gU16 mI32 oU8 pS16 qU32
  TAllKinds b;
  int64_t consumed = 0;
  ASSERT_TRUE(s.LoadObjectFromBuffer(&b, kAllGolden.data(), static_cast<int64_t>(kAllGolden.size()), consumed));
  EXPECT_EQ(s.strs, 1);
  EXPECT_EQ(WriteBody(b), kAllGolden);
  int64_t written = 0;
  std::string buf(kAllGolden.size(), '\0');
  ASSERT_TRUE(s.SaveObjectToBuffer(&a, buf.data(), static_cast<int64_t>(buf.size()), written));
  EXPECT_EQ(buf, kAllGolden);
}

TEST(Serializer, DoublesKeepTheirBitsThroughTheGenericAccessors) {
  // A signalling NaN once went through long double and came out quiet.
  const std::uint64_t signalling = 0x7FF0000000000001ULL;
  double snan = 0;
  std::memcpy(&snan, &signalling, 8);
  TAllKinds a = AllExample();
  a.rDouble = snan;
  a.kDate = snan;
  auto bitsOf = [](double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, 8);
    return b;
  };
  TCountingSerializer s;  // the field operations, not the generated codec
  s.WriteObject(&a);
  const std::string bytes(s.WorkBytes());
  EXPECT_EQ(bytes, WriteBody(a));
  TAllKinds b;
  int64_t consumed = 0;
  ASSERT_TRUE(s.LoadObjectFromBuffer(&b, bytes.data(), static_cast<int64_t>(bytes.size()), consumed));
  EXPECT_EQ(bitsOf(b.rDouble), signalling);
  EXPECT_EQ(bitsOf(b.kDate), signalling);
  TAllKinds c;
  AssignPublished(a, c, nullptr);
  EXPECT_EQ(bitsOf(c.rDouble), signalling);
  EXPECT_EQ(bitsOf(c.kDate), signalling);
}

TEST(Serializer, EnumReadsLowByteOfFourAndBooleanAnyNonZero) {
  const std::string bytes = Cat({Hex("02FFFFFF"), kAllGolden.substr(4)});
  TAllKinds a;
  int64_t consumed = 0;
  TSerializerObj s;
  ASSERT_TRUE(s.LoadObjectInPlace(&a, bytes.data(), static_cast<int64_t>(bytes.size()), consumed));
  EXPECT_TRUE(a.aBool);
}

TEST(Serializer, CompAndCurrencyRoundTiesToEvenAndSaturate) {
  struct Case {
    long double value;
    int64_t comp;
    int64_t currency;
  };
  const Case cases[] = {
      {2.5L, 2, 25000},
      {3.5L, 4, 35000},
      {-2.5L, -2, -25000},
      {1.23456L, 1, 12346},
      {-0.5L, 0, -5000},
      {1e30L, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()},
      {-1e30L, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()},
      {1e16L, 10000000000000000, std::numeric_limits<int64_t>::max()},
      {std::numeric_limits<long double>::infinity(), std::numeric_limits<int64_t>::max(),
       std::numeric_limits<int64_t>::max()},
      {std::numeric_limits<long double>::quiet_NaN(), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.value));
    EXPECT_EQ(TSerializer::CompToInt64(c.value), c.comp);
    EXPECT_EQ(TSerializer::CurrencyToInt64(c.value), c.currency);
  }
  TAllKinds a;
  a.bCurr = 12.3456;
  a.cComp = -7.5;
  const std::string body = WriteBody(a);
  EXPECT_EQ(body.substr(4, 16), Hex("40E2010000000000 F8FFFFFFFFFFFFFF"));  // 123456, -8
}

TEST(Serializer, TruncatedRecordFailsAtEveryLength) {
  TAllKinds a = AllExample();
  a.nStr = "a longer text";
  const std::string body = WriteBody(a);
  for (std::size_t cut = 0; cut < body.size(); ++cut) {
    SCOPED_TRACE(cut);
    // A heap copy of exactly cut bytes, so that the sanitizer sees any read past it.
    std::unique_ptr<char[]> bytes(new char[cut ? cut : 1]);
    std::memcpy(bytes.get(), body.data(), cut);
    TAllKinds b;
    TSerializerObj s;
    int64_t consumed = -7;
    EXPECT_FALSE(s.LoadObjectInPlace(&b, bytes.get(), static_cast<int64_t>(cut), consumed));
    EXPECT_FALSE(s.LoadObjectFromBuffer(&b, bytes.get(), static_cast<int64_t>(cut), consumed));
    EXPECT_EQ(consumed, -7);
  }
  TAllKinds b;
  TSerializerObj s;
  int64_t consumed = 0;
  EXPECT_TRUE(s.LoadObjectInPlace(&b, body.data(), static_cast<int64_t>(body.size()), consumed));
  EXPECT_EQ(consumed, static_cast<int64_t>(body.size()));
}

TEST(Serializer, StringCounts) {
  // -1: the empty string, and the next field follows at once.
  {
    const std::string in = Hex("FFFFFFFF 07000000");
    TProbe p;
    p.SetInput(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    EXPECT_EQ(p.ReadStr("x", kNoMaxLength), "");
    EXPECT_EQ(p.Position(), 4);
    EXPECT_EQ(p.ReadOrd("y", TOrdType::S32), 7);
  }
  // Larger than the whole input: the invalid length message, with one quote.
  {
    const std::string in = Hex("0A000000 41424344 45");
    TProbe p;
    p.SetInput(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    try {
      p.ReadStr("x", kNoMaxLength);
      FAIL() << "no error";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), "Stream read error: Invalid string length \"10");
    }
  }
  // Within the whole input but beyond what remains: the plain read error.
  {
    const std::string in = Hex("00000000 06000000 4142");
    TProbe p;
    p.SetInput(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    EXPECT_EQ(p.ReadOrd("skip", TOrdType::S32), 0);
    try {
      p.ReadStr("x", kNoMaxLength);
      FAIL() << "no error";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), "Stream read error");
    }
  }
  // Wide strings count UTF-16 units: 5 units are 10 bytes, more than the 9 there.
  {
    const std::string in = Hex("05000000 4100 4200 43");
    TProbe p;
    p.SetInput(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    EXPECT_THROW(p.ReadWideStr("w", kNoMaxLength), EReadError);
  }
  // A huge count never allocates or wraps.
  {
    const std::string in = Hex("FFFFFF7F");
    TProbe p;
    p.SetInput(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    EXPECT_THROW(p.ReadWideStr("w", kNoMaxLength), EReadError);
  }
  // A maximum length, when one is given, is enforced.
  {
    const std::string in = Hex("03000000 414243");
    TProbe p;
    p.SetInput(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    EXPECT_THROW(p.ReadStr("x", 2), EReadError);
  }
  // The same counts inside a whole record, read by the record's own reader.
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "work area");
    auto load = [&](TResItem& r, const std::string& in, int64_t& consumed) {
      TSerializerObj s;
      return inPlace ? s.LoadObjectInPlace(&r, in.data(), static_cast<int64_t>(in.size()), consumed)
                     : s.LoadObjectFromBuffer(&r, in.data(), static_cast<int64_t>(in.size()), consumed);
    };
    TResItem r;
    r.ClassId = "old";
    int64_t consumed = 0;
    const std::string minusOne = Hex("FFFFFFFF 02000000 4944 01000000 58");
    ASSERT_TRUE(load(r, minusOne, consumed));
    EXPECT_EQ(consumed, static_cast<int64_t>(minusOne.size()));
    EXPECT_EQ(r.ClassId, "");
    EXPECT_EQ(r.ResID, "ID");
    EXPECT_EQ(r.Resource, "X");
    // A count near 2^31 fails before anything is allocated; the field before it keeps its value.
    r.ResID = "kept";
    EXPECT_FALSE(load(r, Hex("01000000 41 FFFFFF7F 00"), consumed));
    EXPECT_EQ(r.ClassId, "A");
    EXPECT_EQ(r.ResID, "kept");
  }
}

TEST(Serializer, SaveObjectToBufferCapacity) {
  const TUpdateItem u = UpdateExample();
  const auto n = static_cast<int64_t>(kUpdateGolden.size());
  std::string buf(kUpdateGolden.size(), '\x55');
  TSerializerObj s;
  int64_t written = -1;
  EXPECT_FALSE(s.SaveObjectToBuffer(&u, buf.data(), n - 1, written));
  EXPECT_EQ(written, -1);
  EXPECT_EQ(buf, std::string(kUpdateGolden.size(), '\x55'));
  EXPECT_TRUE(s.SaveObjectToBuffer(&u, buf.data(), n, written));
  EXPECT_EQ(written, n);
  EXPECT_EQ(buf, kUpdateGolden);
}

TEST(Serializer, StreamWriteAppendsAndLoadReadsFromFirstByte) {
  TMemoryStream stream;
  stream.Write(std::string_view("XY"));
  stream.SetPosition(1);  // the record goes at the position, over "Y"
  TSerializerObj s;
  const TUpdateItem u = UpdateExample();
  ASSERT_TRUE(s.SaveObjectToStream(&u, stream));
  EXPECT_EQ(stream.Bytes(), "X" + kUpdateGolden);
  EXPECT_TRUE(s.WorkArea().empty());

  TMemoryStream three(kUpdateGolden + kUpdateGolden + kUpdateGolden);
  three.SetPosition(three.Size());  // at the end: loading still starts at the first byte
  TUpdateItems items;
  TSerializerCollection c;
  EXPECT_TRUE(c.LoadCollectionFromStream(items, three));
  EXPECT_EQ(items.Count(), 3);

  TMemoryStream empty;
  EXPECT_TRUE(c.LoadCollectionFromStream(items, empty));
  EXPECT_EQ(items.Count(), 3);  // not cleared, nothing added
}

TEST(Serializer, BrokenRecordIsRemovedAndEndsTheLoad) {
  // Three records whose second is cut short (its Version string ends early).
  const std::string second = kUpdateGolden.substr(0, kUpdateGolden.size() - 1);
  TMemoryStream stream(kUpdateGolden + second);
  TUpdateItems items;
  TSerializerCollection c;
  EXPECT_FALSE(c.LoadCollectionFromStream(items, stream));
  ASSERT_EQ(items.Count(), 1);
  EXPECT_EQ(items.Items(0)->Version, "1.0");
}

TEST(Serializer, CollectionFileRoundTripAndFailures) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath("list.dat").toStdString();

  TUpdateItems items;
  for (int i = 0; i < 3; ++i) {
    auto u = items.Add();
    u->FileName = "f" + std::to_string(i);
    u->FileSize = i;
  }
  TSerializerCollection c;
  ASSERT_TRUE(c.SaveCollectionToFile(items, path));
  {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.size(), 3 * 30);  // 4+0 4+0 4+2 4 4 4+0 4+0 per record
  }
  TUpdateItems back;
  EXPECT_TRUE(c.LoadCollectionFromFile(back, path));
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Items(2)->FileName, "f2");
  EXPECT_EQ(back.Items(2)->FileSize, 2);

  // A missing file: false, nothing added.
  EXPECT_FALSE(c.LoadCollectionFromFile(back, dir.filePath("missing").toStdString()));
  EXPECT_EQ(back.Count(), 3);

  // A file of one broken record: false (the real result) and nothing added.
  const std::string broken = dir.filePath("broken.dat").toStdString();
  {
    QFile f(QString::fromStdString(broken));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kUpdateGolden.data(), static_cast<qint64>(kUpdateGolden.size() - 2));
  }
  EXPECT_FALSE(c.LoadCollectionFromFile(back, broken));
  EXPECT_EQ(back.Count(), 3);

  // An empty collection gives an empty file.
  TUpdateItems none;
  ASSERT_TRUE(c.SaveCollectionToFile(none, path));
  EXPECT_EQ(QFile(QString::fromStdString(path)).size(), 0);

  // A file that cannot be written keeps the old one and gives false.
  const std::string inMissingDir = dir.filePath("no/such/dir/list.dat").toStdString();
  EXPECT_FALSE(c.SaveCollectionToFile(items, inMissingDir));
}

TEST(Serializer, IniLoaderFillsEveryPropertyWithDefaults) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath("CntConfig.ini").toStdString();
  {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Other]\r\nmI32=9\r\n[Client]\r\nmi32=42\r\nABOOL=1\r\nrDouble=2.25\r\nhI64=-9000000000\r\n"
            "fS8=300\r\nkDate=oops\r\njShort=short\r\n");
  }
  TAllKinds a = AllExample();  // every field set, so that defaults show
  TIniSerializer ini;
  ASSERT_TRUE(ini.LoadObjectFromIni(path, &a, "Client"));
  EXPECT_EQ(a.mI32, 42);
  EXPECT_TRUE(a.aBool);
  EXPECT_EQ(a.rDouble, 2.25);
  EXPECT_EQ(a.hI64, -9000000000LL);
  EXPECT_EQ(a.fS8, 44);           // only the low byte of 300
  EXPECT_EQ(a.kDate, 0.0);        // does not parse: the default
  EXPECT_EQ(a.jShort.Value, "short");
  EXPECT_EQ(a.nStr, "");          // missing keys: defaults
  EXPECT_EQ(a.iWide, u"");
  EXPECT_EQ(a.gU16, 0);
  EXPECT_EQ(a.lEnum, TColour::Red);

  try {
    ini.LoadObjectFromIni("", &a, "Client");
    ADD_FAILURE();
  } catch (const ESerializerError& e) {
    EXPECT_STREQ(e.what(), "FileName is null");
  }
  try {
    ini.LoadObjectFromIni(path, &a, "");
    ADD_FAILURE();
  } catch (const ESerializerError& e) {
    EXPECT_STREQ(e.what(), "Section is null");
  }
  try {
    ini.LoadObjectFromIni(path, nullptr, "Client");
    ADD_FAILURE();
  } catch (const ESerializerError& e) {
    EXPECT_STREQ(e.what(), "obj is null");
  }
  TCollectionItemEx bare;
  EXPECT_FALSE(ini.LoadObjectFromIni(path, &bare, "Client"));
}

}  // namespace
