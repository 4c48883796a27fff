// Compressing and restoring a 64 KiB frame payload with CompressFrame and
// DecompressFrame, each beside zlib's own compress2 and uncompress on the same
// data in the same run. Read the figures as ratios of each pair; the frame
// functions should stay within 1.1 times zlib's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "foundation/FrameCompression.h"

namespace {

// Times four operations on one shared payload: packing and unpacking through the frame functions,
// and the same through bare zlib. Payload builds the data once, and both unpacking benchmarks
// prepare their compressed frame before the timed loop. All four count uncompressed bytes, so
// their throughput figures compare directly.
constexpr std::size_t kPayloadSize = 64 * 1024;

// A payload shaped like a list reply: fixed-width records of symbols, ids,
// prices and counters, with the variation real records have.
const std::string& Payload() {
  static const std::string payload = [] {
    static const char* const kSymbols[] = {"EURUSD", "USDJPY", "GBPUSD", "XAUUSD", "AUDUSD", "USDCHF"};
    std::string p;
    // The fixed seed gives the same bytes in every run, so compression results stay comparable.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      // Drops the low bits, which repeat with short periods in this kind of generator and would
      // show in the small remainders taken below.
      return seed >> 8;
    };
    while (p.size() < kPayloadSize) {
      const char* symbol = kSymbols[next() % 6];
      const std::uint32_t len = static_cast<std::uint32_t>(std::strlen(symbol));
      p.append(reinterpret_cast<const char*>(&len), 4);
      p.append(symbol);
      const std::string billId = "B" + std::to_string(100000 + next() % 900000);
      const std::uint32_t idLen = static_cast<std::uint32_t>(billId.size());
      p.append(reinterpret_cast<const char*>(&idLen), 4);
      p += billId;
      for (int i = 0; i < 6; ++i) {
        const double price = 1.0 + static_cast<double>(next() % 100000) / 100000.0;
        p.append(reinterpret_cast<const char*>(&price), 8);
      }
      for (int i = 0; i < 4; ++i) {
        const std::int32_t v = static_cast<std::int32_t>(next() % 1000);
        p.append(reinterpret_cast<const char*>(&v), 4);
      }
    }
    // A record takes 85 bytes (4 + 6 + 4 + 7 + 48 + 16), so 771 of them reach 65535 and the next
    // one overshoots; the cut keeps just its first byte.
    p.resize(kPayloadSize);
    return p;
  }();
  return payload;
}

void BM_CompressFrame(benchmark::State& state) {
  const std::string& payload = Payload();
  for (auto _ : state) {
    // CompressFrame works on the stream itself, so each pass starts from a new one, and building
    // it is part of the time.
    TMemoryStream s(payload);
    benchmark::DoNotOptimize(CompressFrame(s));
    benchmark::DoNotOptimize(s.Bytes().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kPayloadSize));
}
BENCHMARK(BM_CompressFrame);

void BM_ZlibCompress2(benchmark::State& state) {
  const std::string& payload = Payload();
  for (auto _ : state) {
    // The bound covers the worst case, so the output always fits. compress2 then overwrites len
    // with the packed size, which is why it is reset on each pass.
    uLongf len = compressBound(static_cast<uLong>(payload.size()));
    std::vector<Bytef> out(len);
    compress2(out.data(), &len, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uLong>(payload.size()),
              kFrameCompressionLevel);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kPayloadSize));
}
BENCHMARK(BM_ZlibCompress2);

void BM_DecompressFrame(benchmark::State& state) {
  // Packed once outside the loop, so only restoring is timed.
  const std::string frame = CompressFrameBytes(Payload());
  for (auto _ : state) {
    TMemoryStream s(frame);
    DecompressFrame(s);
    benchmark::DoNotOptimize(s.Bytes().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kPayloadSize));
}
BENCHMARK(BM_DecompressFrame);

void BM_ZlibUncompress(benchmark::State& state) {
  const std::string frame = CompressFrameBytes(Payload());
  // The zlib data starts after the frame's first 4 bytes. The pointer looks into frame, which must
  // outlive the loop.
  const Bytef* z = reinterpret_cast<const Bytef*>(frame.data() + 4);
  const uLong zLen = static_cast<uLong>(frame.size() - 4);
  for (auto _ : state) {
    // uncompress needs room for the whole result up front; the payload size is known here.
    std::vector<Bytef> out(kPayloadSize);
    uLongf len = static_cast<uLongf>(out.size());
    uncompress(out.data(), &len, z, zLen);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kPayloadSize));
}
BENCHMARK(BM_ZlibUncompress);

}  // namespace

// Benchmarks run in the order they are registered, which puts each frame function right before its
// zlib counterpart.
BENCHMARK_MAIN();
