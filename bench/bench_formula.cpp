// Formula engine: compiling and running MACD written in the formula language
// over 10 000 bars, beside the same series computed by hand-written C++ in
// the same run. The figures to read are the ratios printed at the end.
#include "gongsi.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kBars = 10000;

const char* const kMacd =
    "SHORT:=INPUT(2,200,12,12);\r\n"
    "LONG:=INPUT(2,200,26,26);\r\n"
    "MID:=INPUT(2,200,9,9);\r\n"
    "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\r\n"
    "DEA:EMA(DIF,MID);\r\n"
    "MACD:(DIF-DEA)*2,COLORSTICK;\r\n";

const std::vector<double>& Closes() {
  static const std::vector<double> closes = [] {
    std::vector<double> v(kBars);
    std::mt19937 random(20240131);
    std::normal_distribution<double> step(0.0, 0.0008);
    double price = 1.1;
    for (double& c : v) c = price += step(random);
    return v;
  }();
  return closes;
}

// The engine's EMA: the period grows with the bars until it reaches N.
void Ema(const std::vector<double>& x, int period, std::vector<double>& out) {
  out.resize(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (i == 0) {
      out[0] = x[0];
      continue;
    }
    const double p = i < static_cast<std::size_t>(period) ? static_cast<double>(i) : period;
    out[i] = (2 * x[i] + (p - 1) * out[i - 1]) / (p + 1);
  }
}

struct HandMacd {
  std::vector<double> fast, slow, dif, dea, macd;
  void Compute(const std::vector<double>& close) {
    Ema(close, 12, fast);
    Ema(close, 26, slow);
    dif.resize(close.size());
    for (std::size_t i = 0; i < close.size(); ++i) dif[i] = fast[i] - slow[i];
    Ema(dif, 9, dea);
    macd.resize(close.size());
    for (std::size_t i = 0; i < close.size(); ++i) macd[i] = (dif[i] - dea[i]) * 2;
  }
};

void FeedBars(TGS& engine) { engine.SetSeriesData("close", Closes()); }

// Both ways must give the same series, or the comparison means nothing.
bool SameResults() {
  TGS engine;
  FeedBars(engine);
  if (!engine.CompileText(kMacd)) return false;
  HandMacd hand;
  hand.Compute(Closes());
  const Tbian* macd = engine.FindSeries("macd");
  if (!macd || macd->Length() != kBars) return false;
  for (int i = 0; i < kBars; ++i)
    if (std::fabs(macd->At(i) - hand.macd[static_cast<std::size_t>(i)]) > 1e-12) return false;
  return true;
}

void BM_HandWrittenMacd(benchmark::State& state) {
  for (auto _ : state) {
    HandMacd hand;
    hand.Compute(Closes());
    benchmark::DoNotOptimize(hand.macd.data());
  }
  state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_HandWrittenMacd);

void BM_FormulaMacdCompileAndRun(benchmark::State& state) {
  TGS engine;
  FeedBars(engine);
  for (auto _ : state) {
    if (!engine.CompileText(kMacd)) state.SkipWithError("compile failed");
    benchmark::DoNotOptimize(engine.DrawList.data());
  }
  state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_FormulaMacdCompileAndRun);

void BM_FormulaMacdRun(benchmark::State& state) {
  TGS engine;
  FeedBars(engine);
  if (!engine.CompileText(kMacd)) state.SkipWithError("compile failed");
  for (auto _ : state) {
    if (engine.RunProgram() < 0) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(engine.DrawList.data());
  }
  state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_FormulaMacdRun);

// Keeps the time per iteration of every run to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> perIteration;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.iterations > 0 && !run.error_occurred)
        perIteration[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!SameResults()) {
    std::fprintf(stderr, "the formula engine and the hand-written MACD disagree\n");
    return EXIT_FAILURE;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto base = reporter.perIteration.find("BM_HandWrittenMacd");
  if (base != reporter.perIteration.end() && base->second > 0) {
    for (const char* name : {"BM_FormulaMacdCompileAndRun", "BM_FormulaMacdRun"}) {
      const auto it = reporter.perIteration.find(name);
      if (it != reporter.perIteration.end())
        std::printf("%s / BM_HandWrittenMacd = %.1f\n", name, it->second / base->second);
    }
  }
  return EXIT_SUCCESS;
}
