// The connection's receive buffer: a byte stream cut into frames at "SendOK",
// arriving in reads of any size. The input's first byte seeds the read sizes.
#include "tests/fuzz/FuzzSupport.h"

#include "client/UIPServer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The frames a plain search over the whole stream finds, and what is left.
std::vector<std::string> Reference(std::string_view stream, std::size_t& pending) {
  std::vector<std::string> frames;
  std::size_t start = 0;
  for (std::size_t p = stream.find("SendOK"); p != std::string_view::npos; p = stream.find("SendOK", start)) {
    frames.emplace_back(stream.substr(start, p - start));
    start = p + 6;
  }
  pending = stream.size() - start;
  return frames;
}

}  // namespace

void FuzzOne(std::string_view data) {
  if (data.empty()) return;
  unsigned seed = static_cast<unsigned char>(data[0]) | 1u;
  const std::string_view stream = data.substr(1);
  TFrameBuffer buffer;
  std::vector<std::string> frames;
  std::size_t at = 0;
  while (at < stream.size()) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t n = std::min<std::size_t>(1 + (seed >> 16) % 23, stream.size() - at);
    if (seed & 0x100) {
      buffer.Append(stream.substr(at, n));
    } else {
      char* room = buffer.Reserve(n + 7);
      std::memcpy(room, stream.data() + at, n);
      buffer.Commit(n);
    }
    at += n;
    std::string_view frame;
    while (buffer.NextFrame(frame)) frames.emplace_back(frame);
  }
  std::size_t pending = 0;
  if (frames != Reference(stream, pending) || buffer.Pending() != pending) std::abort();
}

void WriteSeeds(TSeedWriter& seeds) {
  seeds.Add("two-frames", std::string("\x05") + "abcSendOKdefgSendOKtail");
  seeds.Add("split-terminators", std::string("\x11") + "SSendOKSenSendOKSendOSendOK");
  seeds.Add("binary", std::string("\x01\x00\xffSendO\x00SendOK", 14));
}
