// The distribution file: the settings record, then two title pictures, each a
// 32-bit length and its bytes (decoded by the format the record names).
#include "tests/fuzz/FuzzSupport.h"

#include "records/USoftDistribution.h"
#include "simulator/DistributionWriter.h"

#include <QBuffer>
#include <QImage>

#include <fstream>
#include <sstream>

namespace {

// Binary mode keeps the bytes as written, without line-end translation on Windows.
std::string ReadBack(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Encodes a small test picture in memory. For "gif" the width and height are ignored and the fixed
// bytes are returned.
QByteArray Picture(const char* format, int width, int height) {
  if (std::string_view(format) == "gif") {
    // Qt writes no GIF: a 1 x 1 picture, laid out by hand.
    static const char gif[] =
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
        "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;";
    // The explicit size keeps the zero bytes inside the picture; the 1 taken off is the literal's
    // own terminator.
    return QByteArray(gif, sizeof(gif) - 1);
  }
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(0x203040);
  // Draws a diagonal that wraps at the bottom: at height 8, column 9 is set in row 1.
  for (int x = 0; x < width; ++x) image.setPixel(x, x % height, 0xE0C020);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

}  // namespace

// The loader takes a path, so each input is first written over the same scratch file. A refused
// file is a normal outcome, so the result is ignored.
void FuzzOne(std::string_view data) {
  const std::string path = fuzzsupport::ScratchFile("Distribution.dst", data);
  TSoftDistribution distribution;
  std::string error;
  (void)distribution.LoadDistributionFile(path, error);
}

void WriteSeeds(TSeedWriter& seeds) {
  TSimEndpoints ep;
  ep.TradePort = 9001;
  ep.TickPort = 9002;
  ep.DataPort = 9003;
  ep.UpdatePort = 2121;
  TSoftDistribution rec;
  if (!FillSimulatorDistribution(rec, ep)) std::abort();
  const std::string path = fuzzsupport::ScratchFolder() + "/seed.dst";
  struct Pictures {
    const char* name;
    const char* softClass;
    const char* softFormat;
    const char* compClass;
    const char* compFormat;
  };
  const Pictures kinds[] = {
      {"jpeg-bmp", kPictureClassJpeg, "jpeg", kPictureClassBitmap, "bmp"},
      {"gif-none", kPictureClassGif, "gif", "", nullptr},
      {"none", "", nullptr, "", nullptr},
  };
  for (const Pictures& k : kinds) {
    // One record serves all rows, so both class names are set each time, even to empty, or the
    // previous row's would remain.
    rec.ImgSoftTitleClassName = k.softClass;
    rec.ImgCompTitleClassName = k.compClass;
    const QByteArray soft = k.softFormat ? Picture(k.softFormat, 24, 8) : QByteArray();
    const QByteArray comp = k.compFormat ? Picture(k.compFormat, 12, 6) : QByteArray();
    if (!WriteDistributionFile(path, rec, soft, comp)) std::abort();
    // The writer produces a file while a seed needs bytes, so the file is read back before the
    // next row overwrites it.
    seeds.Add(k.name, ReadBack(path));
  }
}
