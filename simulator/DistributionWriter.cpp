/*
 * Builds the settings for a development server running on one host, draws two title pictures in
 * memory, and stores both in a distribution file beside a client configuration file.
 * WriteSimulatorDistribution runs the whole sequence: it fills the record, names the picture
 * classes, creates the folder, encodes the pictures, then writes the distribution file and last
 * the configuration. The steps can also be called singly. The first failure ends the sequence, and
 * its reason travels back through errText. The byte order produced here must stay in step with
 * TSoftDistribution::LoadDistributionFile.
 */
#include "simulator/DistributionWriter.h"

#include <QBuffer>
#include <QImage>

#include <filesystem>
#include <string_view>

#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"
#include "foundation/IniFile.h"
#include "foundation/ProgramNames.h"
#include "foundation/SafeFormat.h"
#include "foundation/Serializer.h"
#include "simulator/SimFraming.h"
#include "records/ClientConfigKeys.h"
#include "records/USoftDistribution.h"

namespace {

// Returns false so that a caller can store the reason and leave in one statement; a null errText
// drops the reason.
bool Fail(std::string* errText, std::string reason) {
  if (errText != nullptr) *errText = std::move(reason);
  return false;
}

// Port 0 fails here, so a port that may be absent has to be tested for 0 before this call.
bool ValidPort(std::int32_t port) { return port > 0 && port <= 65535; }

// A title picture of our own: a horizontal gradient with a thin light band
// in its upper part, clear of the white texts the updater writes over the
// bottom of the picture; encoded in the given format ("JPEG", "BMP").
QByteArray TitlePicture(int width, int height, QRgb from, QRgb to, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int x = 0; x < width; ++x) {
    // The position across the picture is scaled to 0..255: at width 480, column 0 gives 0 and
    // column 479 gives 255. A width of 1 would divide by zero and takes 0 instead.
    const int t = width > 1 ? x * 255 / (width - 1) : 0;
    // Integer blend of one colour channel: from 16 to 47, t = 128 gives 16 + 31 * 128 / 255 = 31,
    // and t = 255 gives exactly 47.
    const auto mix = [t](int a, int b) { return a + (b - a) * t / 255; };
    const QRgb c =
        qRgb(mix(qRed(from), qRed(to)), mix(qGreen(from), qGreen(to)), mix(qBlue(from), qBlue(to)));
    // The band lies strictly between a sixth and a quarter of the height: rows 17 to 23 for height
    // 96, rows 11 to 15 for height 64.
    for (int y = 0; y < height; ++y)
      image.setPixel(x, y, (y > height / 6 && y < height / 4) ? 0xFFFFFFu : c);
  }
  // The result of the save is not returned separately; the caller recognises a picture that was
  // not encoded by its empty array.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

}  // namespace

// All checks come before the first assignment, so a refusal leaves rec unchanged. The picture
// class names are not set here; whoever adds pictures must set them.
bool FillSimulatorDistribution(TSoftDistribution& rec, const TSimEndpoints& ep, std::string* errText) {
  if (ep.Host.empty()) return Fail(errText, "the server host is empty");
  for (const std::int32_t port : {ep.TradePort, ep.TickPort, ep.DataPort})
    if (!ValidPort(port)) return Fail(errText, SafeFormat("port %d is out of range", {port}));
  if (ep.UpdatePort != 0 && !ValidPort(ep.UpdatePort))
    return Fail(errText, SafeFormat("port %d is out of range", {ep.UpdatePort}));
  if (ep.TickPort == ep.DataPort)
    return Fail(errText, SafeFormat("the quote and history servers cannot share port %d", {ep.TickPort}));

  rec.SoftName = "Dexaro";
  rec.CompanyName = "Dexaro 模拟交易商"_gbk;
  rec.CompShortName = "Dexaro";
  rec.CompHomepage = "http://" + ep.Host + "/";
  rec.SoftStatement = "<p><b>Dexaro</b></p><p>Development server of <CompShortName>.</p>";
  rec.SoftHelpUrl.clear();
  rec.AdminUpdateFile = "AdminUpdate.lst";
  rec.ClientUpdateFile = "ClientUpdate.lst";
  rec.ManageUpdateFile = "ManageUpdate.lst";
  rec.UpdateHost = ep.Host;
  rec.UpdatePort = ep.UpdatePort;
  rec.CustPayType = 0;
  rec.CustPayUrl.clear();
  rec.UserRegType = 0;
  rec.UserRegUrl.clear();

  rec.DataHost = ep.Host;
  rec.DataHost2 = ep.Host;
  rec.DataPort = ep.DataPort;
  rec.DataPort2 = ep.DataPort;

  // The six arrays run in parallel: index g stands for group g + 1 in each of them. An entry out
  // of order would give one group's host or port to another.
  std::string* mainHosts[] = {&rec.TradeHost, &rec.TradeHost2, &rec.TradeHost3, &rec.TradeHost4,
                              &rec.TradeHost5};
  std::string* backupHosts[] = {&rec.TradeHostB, &rec.TradeHost2B, &rec.TradeHost3B, &rec.TradeHost4B,
                                &rec.TradeHost5B};
  std::string* names[] = {&rec.TradeHostName, &rec.TradeHostName2, &rec.TradeHostName3, &rec.TradeHostName4,
                          &rec.TradeHostName5};
  std::int32_t* tradePorts[] = {&rec.TradePort, &rec.TradePort2, &rec.TradePort3, &rec.TradePort4,
                                &rec.TradePort5};
  std::int32_t* tickPorts[] = {&rec.TickPort, &rec.TickPort2, &rec.TickPort3, &rec.TickPort4, &rec.TickPort5};
  std::int32_t* historyPorts[] = {&rec.TickHPort, &rec.TickHPort2, &rec.TickHPort3, &rec.TickHPort4,
                                  &rec.TickHPort5};
  for (int g = 0; g < 5; ++g) {
    *mainHosts[g] = ep.Host;
    *backupHosts[g] = ep.Host;
    *names[g] = "模拟服务器"_gbk + std::to_string(g + 1);
    *tradePorts[g] = ep.TradePort;
    *tickPorts[g] = ep.TickPort;
    *historyPorts[g] = ep.DataPort;
  }
  return true;
}

// The file is put together in memory first, so a record that cannot be serialised or is too long
// is refused before anything on disk changes.
bool WriteDistributionFile(const std::string& fileName, const TSoftDistribution& rec, const QByteArray& softTitle,
                           const QByteArray& compTitle, std::string* errText) {
  TSerializerObj serializer;
  try {
    serializer.WriteObject(&rec);
  } catch (const std::exception& e) {
    return Fail(errText, std::string("the settings record cannot be written: ") + e.what());
  }
  const std::vector<std::uint8_t>& body = serializer.WorkArea();
  // The reader parses the record from the first 8192 bytes alone, so a longer one would be cut
  // off. Exactly 8192 bytes still pass.
  if (static_cast<std::int64_t>(body.size()) > kDistributionRecordMaxBytes)
    return Fail(errText, SafeFormat("the settings record takes %d bytes, more than the readers read",
                                    {static_cast<std::uint64_t>(body.size())}));
  QByteArray bytes(reinterpret_cast<const char*>(body.data()), static_cast<qsizetype>(body.size()));
  // The software title comes first because the reader expects that order. An empty picture still
  // gets its length field, with the value 0; a picture of 300 bytes is preceded by 2C 01 00 00.
  for (const QByteArray* picture : {&softTitle, &compTitle}) {
    // The length field is signed: a larger size would not fit, and the reader takes a length of 0
    // or less as no picture.
    if (picture->size() > INT32_MAX) return Fail(errText, "a title picture is too large");
    SimPutLE(bytes, static_cast<std::int32_t>(picture->size()));
    bytes.append(*picture);
  }
  if (!WriteFileAtomic(fileName, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
    return Fail(errText, SafeFormat("\"%s\" cannot be written", {Utf8ToGbk(fileName)}));
  return true;
}

bool WriteClientConfigFile(const std::string& fileName, const TSimEndpoints& ep, bool debugConfiguration,
                           std::string* errText) {
  TIniFile ini(fileName);
  ini.WriteString(kSvrConfigSection, "ZQV_Host", ep.Host);
  ini.WriteInteger(kSvrConfigSection, "Trade_Port", ep.TradePort);
  ini.WriteInteger(kSvrConfigSection, "Tick_Port", ep.TickPort);
  ini.WriteInteger(kSvrConfigSection, "Tick_Interval", kDefaultTickInterval);
  ini.WriteString(kSvrConfigSection, "TickCenter_Host", ep.Host);
  ini.WriteInteger(kSvrConfigSection, "TickCenter_Port", ep.DataPort);
  ini.WriteBool(kClientSection, kDebugKey, debugConfiguration);
  // Without a news port the key is not written, and a value the file already holds stays.
  if (ep.NewsPort > 0) {
    ini.WriteString(kClientSection, kNewsServerKey, SafeFormat("http://%s:%d", {ep.Host, ep.NewsPort}));
  }
  if (!ini.UpdateFile()) return Fail(errText, SafeFormat("\"%s\" cannot be written", {Utf8ToGbk(fileName)}));
  return true;
}

bool WriteSimulatorDistribution(const std::string& dir, const TSimEndpoints& ep, std::string* errText) {
  TSoftDistribution rec;
  if (!FillSimulatorDistribution(rec, ep, errText)) return false;
  // These names must agree with the formats given to TitlePicture below: the reader chooses its
  // decoder by class name and has format detection switched off.
  rec.ImgSoftTitleClassName = kPictureClassJpeg;
  rec.ImgCompTitleClassName = kPictureClassBitmap;

  std::error_code ec;
  // The error code form does not throw on a file system error. Success is judged by whether the
  // folder exists afterwards, which also covers a folder that was there before.
  std::filesystem::create_directories(dir, ec);
  if (!DirectoryExists(dir)) return Fail(errText, SafeFormat("folder \"%s\" cannot be created", {Utf8ToGbk(dir)}));
  const std::filesystem::path outDir(dir);
  const QByteArray softTitle = TitlePicture(480, 96, qRgb(0x10, 0x2A, 0x55), qRgb(0x2F, 0x7F, 0xC8), "JPEG");
  const QByteArray compTitle = TitlePicture(240, 64, qRgb(0x3A, 0x3A, 0x3A), qRgb(0xC8, 0x8A, 0x2F), "BMP");
  if (softTitle.isEmpty() || compTitle.isEmpty()) return Fail(errText, "the title pictures cannot be encoded");
  // The distribution file stays in place when the configuration file after it fails.
  if (!WriteDistributionFile((outDir / kDistributionFile).string(), rec, softTitle, compTitle, errText)) return false;
  return WriteClientConfigFile((outDir / kClientConfigFile).string(), ep, false, errText);
}
