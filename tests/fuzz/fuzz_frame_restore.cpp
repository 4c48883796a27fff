// Frame restore: a compressed frame payload as a peer sends it.
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/FrameCompression.h"

void FuzzOne(std::string_view data) {
  std::string payload;
  try {
    payload = DecompressFrameBytes(data);
  } catch (const EFrameDecompressError&) {
    return;
  }
  // What restores is exactly what the frame claimed, and compresses back to
  // a frame that restores the same.
  if (payload.size() != (static_cast<unsigned char>(data[0]) | static_cast<unsigned char>(data[1]) << 8 |
                         static_cast<unsigned char>(data[2]) << 16 |
                         static_cast<std::size_t>(static_cast<unsigned char>(data[3])) << 24))
    std::abort();
  if (DecompressFrameBytes(CompressFrameBytes(payload)) != payload) std::abort();
}

void WriteSeeds(TSeedWriter& seeds) {
  seeds.Add("six-bytes", CompressFrameBytes("abcdef"));
  seeds.Add("zeros", CompressFrameBytes(std::string(100000, '\0')));
  std::string mixed;
  for (int i = 0; i < 3000; ++i) mixed += static_cast<char>((i * 7) ^ (i >> 5));
  seeds.Add("mixed", CompressFrameBytes(mixed));
  seeds.Add("stored", CompressFrameBytes(mixed, 0));
  seeds.Add("empty-payload", CompressFrameBytes(""));
}
