// Restoring and applying one history reply of 20 000 bars.
//
// The reply is the 148-byte echo and 20 000 bars of a one-minute walk, as a
// compressed frame payload (4-byte raw length and a zlib stream):
//   BM_Baseline    inflates it with bare zlib into a buffer of the known size;
//   BM_ClientPath  restores it as the connection does and hands it to the
//                  chart's container, which checks the echo, reads, filters
//                  and sorts the bars and raises its load event.
// The figure to read is the ratio of the two, printed at the end (the target
// is a client path within 2 times the baseline).
#include "bench/BenchRatio.h"
#include "foundation/FrameCompression.h"
#include "chart/UChartData.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kBars = 20000;

THistoryRequest Request() {
  THistoryRequest r;
  r.SetSymbol("EURUSD");
  r.Period = kPeriodM1;
  r.Digits = 4;
  r.TimeZone = 8;
  return r;
}

// The raw reply: the echo, then minutes up to now with prices of four decimals.
const std::string& Payload() {
  static const std::string payload = [] {
    const THistoryRequest r = Request();
    std::string p(reinterpret_cast<const char*>(&r), sizeof r);
    std::mt19937_64 rng(42);
    std::normal_distribution<double> move(0.0, 0.0002);
    const auto round4 = [](double x) { return std::nearbyint(x * 1e4) / 1e4; };
    const TBarTime last = static_cast<TBarTime>(UnixNow() / 60 * 60);
    double close = 1.0850;
    for (int i = 0; i < kBars; ++i) {
      THistoryBar b;
      b.Time = last - static_cast<TBarTime>(kBars - 1 - i) * 60;
      const double open = close;
      close = round4(open + move(rng));
      b.Open = open;
      b.Close = close;
      b.High = round4(std::max(open, close) + std::fabs(move(rng)));
      b.Low = round4(std::min(open, close) - std::fabs(move(rng)));
      b.Extra = 120;
      p.append(reinterpret_cast<const char*>(&b), sizeof b);
    }
    return p;
  }();
  return payload;
}

const std::string& Frame() {
  static const std::string frame = CompressFrameBytes(Payload());
  return frame;
}

void BM_Baseline(benchmark::State& state) {
  const std::string& frame = Frame();
  const Bytef* z = reinterpret_cast<const Bytef*>(frame.data() + 4);
  const uLong zLen = static_cast<uLong>(frame.size() - 4);
  const std::size_t raw = Payload().size();
  for (auto _ : state) {
    std::vector<Bytef> out(raw);
    uLongf len = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &len, z, zLen) != Z_OK || len != raw) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_ClientPath(benchmark::State& state) {
  const std::string& frame = Frame();
  TChartDataContainer c;
  c.Symbol = "EURUSD";
  c.SetHistoryRequest(Request());
  int loads = 0;
  QObject::connect(&c, &TChartDataContainer::OnLoaded, [&](TChartDataContainer*) { ++loads; });
  for (auto _ : state) {
    const std::string payload = DecompressFrameBytes(frame);
    c.HistoryReceived(&c.Connection(), "127.0.0.1", 0, payload.data(), static_cast<int>(payload.size()));
    benchmark::DoNotOptimize(c.LastBar());
  }
  if (c.BarCount() != kBars || loads != static_cast<int>(state.iterations())) state.SkipWithError("bars lost");
}

BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientPath)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return RunRatioBenchmarks(argc, argv, "BM_ClientPath", "BM_Baseline", 2.0);
}
