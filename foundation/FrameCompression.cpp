/*
 * Packs a payload into a frame made of a length field and a zlib stream, unpacks such a frame
 * again, and hashes passwords. The byte-string functions do the work; the stream versions build
 * the whole result first and assign it last, so a failure on the way leaves the caller's content
 * alone. Unpacking treats the length field as a claim: it is bounded before the output buffer is
 * made, then compared with what the stream really yields.
 */
#include "foundation/FrameCompression.h"

#include "foundation/GbkText.h"

#include "foundation/Md5.h"
#include "foundation/TextUtils.h"

#include <limits>
#include <zlib.h>

namespace {

// Appends the lowest byte first whatever the machine's byte order: 300 (0x12C) becomes 2C 01 00
// 00.
void PutLe32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>((v >> 16) & 0xFF));
  out.push_back(static_cast<char>((v >> 24) & 0xFF));
}

// Needs at least four bytes. Going through unsigned char keeps a byte such as 0x80 from being
// sign-extended into the higher ones.
std::uint32_t GetLe32(std::string_view b) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[3])) << 24;
}

}  // namespace

std::string CompressFrameBytes(std::string_view payload, int level) {
  // The length field has 32 bits and zlib counts in uLong, so the size must fit both before the
  // casts below.
  if (payload.size() > std::numeric_limits<std::uint32_t>::max() ||
      payload.size() > std::numeric_limits<uLong>::max())
    throw std::length_error("CompressFrame: payload of 4 GiB or more");
  if (level < Z_DEFAULT_COMPRESSION || level > Z_BEST_COMPRESSION) level = kFrameCompressionLevel;
  const uLong bound = compressBound(static_cast<uLong>(payload.size()));
  std::string out;
  out.resize(4 + static_cast<std::size_t>(bound));
  uLongf destLen = bound;
  const int rc = compress2(reinterpret_cast<Bytef*>(out.data() + 4), &destLen,
                           reinterpret_cast<const Bytef*>(payload.data()), static_cast<uLong>(payload.size()), level);
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  if (rc != Z_OK) throw std::runtime_error("CompressFrame: zlib error");
  out.resize(4 + static_cast<std::size_t>(destLen));
  std::string head;
  PutLe32(head, static_cast<std::uint32_t>(payload.size()));
  out.replace(0, 4, head);
  return out;
}

float CompressFrame(TMemoryStream& stream, int level) {
  const std::uint64_t n = stream.Size();
  if (n == 0) return -1;
  std::string frame = CompressFrameBytes(stream.View(), level);
  // 1000 raw bytes packed into a 250-byte stream give 254 / 1000 = 0.254; the length field counts,
  // so a tiny payload can give more than 1.
  const float ratio = static_cast<float>(static_cast<double>(frame.size()) / static_cast<double>(n));
  stream.Assign(std::move(frame));
  stream.SetPosition(stream.Size());
  return ratio;
}

std::string DecompressFrameBytes(std::string_view frame) {
  if (frame.size() < 4) throw EFrameDecompressError("DecompressFrame: payload shorter than its length field");
  const std::uint32_t rawLen = GetLe32(frame);
  if (rawLen > kMaxRestoredPayload)
    throw EFrameDecompressError("DecompressFrame: raw length " + std::to_string(rawLen) + " above the limit");
  // For 10 compressed bytes the check below accepts a raw length up to 1032 * 10 + 1024 = 11344.
  const std::string_view z = frame.substr(4);
  // Deflate codes at most 258 bytes in two bits, so no stream expands its
  // bytes more than 1032 times (plus a little for the first literals); a
  // larger claim cannot be backed, and is refused before the output buffer is
  // made, so a few bytes never cost a large allocation.
  if (rawLen > kMaxDeflateExpansion * static_cast<std::uint64_t>(z.size()) + kDeflateExpansionSlack)
    throw EFrameDecompressError("DecompressFrame: raw length " + std::to_string(rawLen) + " above what " +
                                std::to_string(z.size()) + " compressed bytes can hold");

  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw std::bad_alloc();
  std::string out(rawLen, '\0');
  // One spare byte: a stream that holds more than the raw length shows up as
  // output beyond it instead of as a full buffer.
  unsigned char spare = 0;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = rawLen;
  std::size_t inLeft = z.size();
  int rc = Z_OK;
  bool spareUsed = false;
  for (;;) {
    if (zs.avail_in == 0 && inLeft > 0) {
      // avail_in is a uInt while the size is a size_t, so input is fed in pieces of at most 1 GiB.
      const uInt chunk = inLeft > 0x40000000u ? 0x40000000u : static_cast<uInt>(inLeft);
      zs.avail_in = chunk;
      inLeft -= chunk;
    }
    // A full buffer does not mean the stream has ended: inflate may still have to read the end
    // marker and checksum. The spare byte lets it go on; a raw length of 0 comes here at once.
    if (zs.avail_out == 0 && !spareUsed) {
      zs.next_out = &spare;
      zs.avail_out = 1;
      spareUsed = true;
    }
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && inLeft == 0) break;  // input ran out
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    if (spareUsed && zs.avail_out == 0) break;  // more output than the raw length
  }
  const std::uint64_t produced = zs.total_out;
  inflateEnd(&zs);
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  if (rc != Z_STREAM_END) {
    if (produced > rawLen)
      throw EFrameDecompressError("DecompressFrame: stream inflates to more than the raw length");
    throw EFrameDecompressError("DecompressFrame: stream is not a complete zlib stream");
  }
  if (produced != rawLen)
    throw EFrameDecompressError("DecompressFrame: stream inflates to " + std::to_string(produced) +
                                " bytes, raw length " + std::to_string(rawLen));
  return out;
}

void DecompressFrame(TMemoryStream& stream) {
  std::string out = DecompressFrameBytes(stream.View());
  stream.Assign(std::move(out));
}

std::string PasswordHash(std::string_view text) {
  std::string upper(TrimView(text));
  // GbkUpperCase in its place would change the hash of some double-byte texts: 81 61 becomes 81 41
  // here, but stays as it is there.
  for (char& c : upper) c = AsciiUpper(c);
  return Md5Hex(upper).substr(0, 16);
}
