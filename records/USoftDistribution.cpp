#include "records/USoftDistribution.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

#include <cstring>

#include "foundation/DebugLog.h"
#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"
#include "foundation/ProgramNames.h"
#include "foundation/SafeFormat.h"

namespace {

// The reader format of a picture class; nullptr for a class without decoder.
const char* ReaderFormat(const std::string& className) {
  if (GbkSameText(className, kPictureClassGif)) return "gif";
  if (GbkSameText(className, kPictureClassJpeg)) return "jpeg";
  if (GbkSameText(className, kPictureClassBitmap)) return "bmp";
  return nullptr;
}

struct TPictureRead {
  bool Ok = true;
  bool EndOfFile = false;  // the length field is missing: the file ends here
  QImage Image;
  std::string Error;
};

// Reads one picture: its length field, then its bytes. The length is checked
// against the bytes left in the file before anything is allocated.
TPictureRead ReadPicture(QFile& file, const std::string& className, const char* which) {
  TPictureRead r;
  char lengthBytes[4];
  if (file.read(lengthBytes, 4) != 4) {
    r.EndOfFile = true;
    return r;
  }
  const auto b = [&](int i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(lengthBytes[i]));
  };
  const std::int32_t length = static_cast<std::int32_t>(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
  if (length <= 0) return r;

  const std::int64_t left = file.size() - file.pos();
  if (static_cast<std::int64_t>(length) > left) {
    r.Ok = false;
    r.Error = SafeFormat("the %s picture claims %d bytes, only %d are left", {which, length, left});
    return r;
  }
  const QByteArray bytes = file.read(length);
  if (bytes.size() != length) {
    r.Ok = false;
    r.Error = SafeFormat("the %s picture cannot be read", {which});
    return r;
  }
  const char* format = ReaderFormat(className);
  if (format == nullptr) return r;  // no decoder for that class: the bytes are skipped

  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAutoDetectImageFormat(false);
  reader.setAllocationLimit(kDistributionPictureAllocationLimitMB);
  if (!reader.read(&r.Image)) {
    r.Ok = false;
    r.Error = SafeFormat("the %s picture (%s) does not decode: %s",
                         {which, className, QStringToGbk(reader.errorString())});
    r.Image = QImage();
  }
  return r;
}

}  // namespace

std::string TSoftDistribution::DistributionFileName() { return JoinPath({GetAppDir(), kDistributionFile}); }

bool TSoftDistribution::LoadDistributionFile(const std::string& fileName, std::string& errText) {
  const auto fail = [&](const std::string& reason) {
    const std::string text = SafeFormat("Distribution file \"%s\": %s", {Utf8ToGbk(fileName), reason});
    WriteLog("TSoftDistribution.LoadDistributionFile: " + text);
    errText = text;
    return false;
  };

  QFile file(QString::fromStdString(fileName));
  if (!file.open(QIODevice::ReadOnly)) return fail("cannot be opened: " + QStringToGbk(file.errorString()));

  // The settings go into a copy first, so that a file that does not read whole
  // leaves no half-applied settings behind.
  TSoftDistribution loaded;
  const QByteArray head = file.read(kDistributionRecordMaxBytes);
  std::int64_t consumed = 0;
  if (!loaded.ReadObjectFromBuf(head.constData(), head.size(), consumed) || consumed <= 0)
    return fail("the settings record does not read");
  if (!file.seek(consumed)) return fail("cannot be read");

  TPictureRead soft = ReadPicture(file, loaded.ImgSoftTitleClassName, "software title");
  if (!soft.Ok) return fail(soft.Error);
  TPictureRead comp;
  if (!soft.EndOfFile) {
    comp = ReadPicture(file, loaded.ImgCompTitleClassName, "company title");
    if (!comp.Ok) return fail(comp.Error);
  }
  loaded.ImgSoftTitle = std::move(soft.Image);
  loaded.ImgCompTitle = std::move(comp.Image);
  *this = loaded;
  return true;
}
