// Formula engine: MACD, KDJ, BOLL and RSI, written in the formula language
// as the indicator library ships them, over 20 000 bars, beside the same four
// indicators written as plain C++ loops over std::vector<double> in the same
// run. The figures to read are printed at the end: the engine's run as a
// multiple of the plain loops (target: within 2x) and the time to compile
// all four programs (target: under 1 ms).
#include "bench/BenchRatio.h"
#include "chart/formula/gongsi.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kBars = 20000;

// The compile texts the indicator library gives the chart: name, title, the
// parameters as INPUT lines and the program.
const std::array<const char*, 4> kPrograms = {
    "TECHNAME:=MACD;\r\nTECHTITLE:=MACD;\r\n"
    "SHORT:=INPUT(2,200,12,12);\r\nLONG:=INPUT(2,200,26,26);\r\nMID:=INPUT(2,200,9,9);\r\n"
    "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\r\n"
    "DEA:EMA(DIF,MID);\r\n"
    "MACD:=(DIF-DEA)*2;\r\n"
    "COLORSTICK(MACD,COLORRED,COLORGREEN);\r\n",

    "TECHNAME:=KDJ;\r\nTECHTITLE:=KDJ;\r\n"
    "N:=INPUT(1,100,9,9);\r\nM1:=INPUT(2,40,3,3);\r\nM2:=INPUT(2,40,3,3);\r\n"
    "RSV:=(CLOSE-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100;\r\n"
    "K:SMA(RSV,M1,1);\r\n"
    "D:SMA(K,M2,1);\r\n"
    "J:3*K-2*D;\r\n",

    "TECHNAME:=BOLL;\r\nTECHTITLE:=BOLL;\r\n"
    "N:=INPUT(5,120,20,20);\r\nP:=INPUT(1,10,2,2);\r\n"
    "BOLL:MA(CLOSE,N);\r\n"
    "UB:BOLL+P*STD(CLOSE,N);\r\n"
    "LB:BOLL-P*STD(CLOSE,N);\r\n",

    "TECHNAME:=RSI;\r\nTECHTITLE:=RSI;\r\n"
    "N:=INPUT(2,100,14,14);\r\n"
    "LC:=REF(CLOSE,1);\r\n"
    "RSI:SMA(MAX(CLOSE-LC,0),N,1)/SMA(ABS(CLOSE-LC),N,1)*100;\r\n",
};

struct Prices {
  std::vector<double> Open, High, Low, Close;
};

const Prices& Bars() {
  static const Prices prices = [] {
    Prices p;
    std::mt19937 random(20240131);
    std::normal_distribution<double> step(0.0, 0.0008);
    std::normal_distribution<double> wick(0.0, 0.0003);
    double price = 1.1;
    for (int i = 0; i < kBars; ++i) {
      const double open = price;
      price += step(random);
      p.Open.push_back(open);
      p.Close.push_back(price);
      p.High.push_back(std::max(open, price) + std::fabs(wick(random)));
      p.Low.push_back(std::min(open, price) - std::fabs(wick(random)));
    }
    return p;
  }();
  return prices;
}

// ---- the four indicators as plain loops, with the engine's definitions

using Series = std::vector<double>;

// The period grows with the bars until it reaches N.
void Ema(const Series& x, int period, Series& out) {
  out.resize(x.size());
  out[0] = x[0];
  for (std::size_t i = 1; i < x.size(); ++i) {
    const double p = i < static_cast<std::size_t>(period) ? static_cast<double>(i) : period;
    out[i] = (2 * x[i] + (p - 1) * out[i - 1]) / (p + 1);
  }
}

void Sma(const Series& x, int n, int m, Series& out) {
  out.resize(x.size());
  out[0] = x[0] / n;
  for (std::size_t i = 1; i < x.size(); ++i) out[i] = (m * x[i] + (n - m) * out[i - 1]) / n;
}

void Ma(const Series& x, int period, Series& out) {
  out.resize(x.size());
  double sum = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sum += x[i];
    if (i >= static_cast<std::size_t>(period)) sum -= x[i - static_cast<std::size_t>(period)];
    out[i] = sum / static_cast<double>(std::min<std::size_t>(i + 1, static_cast<std::size_t>(period)));
  }
}

// Sample standard deviation of the last N values; the bars before the first
// full window take its value.
void Std(const Series& x, int period, Series& out) {
  const auto n = static_cast<std::size_t>(period);
  out.assign(x.size(), 0.0);
  for (std::size_t i = n - 1; i < x.size(); ++i) {
    double mean = 0;
    for (std::size_t k = i + 1 - n; k <= i; ++k) mean += x[k];
    mean /= period;
    double squares = 0;
    for (std::size_t k = i + 1 - n; k <= i; ++k) squares += (x[k] - mean) * (x[k] - mean);
    out[i] = std::sqrt(squares / (period - 1));
  }
  std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n - 1), out[n - 1]);
}

// Highest (lowest) of the last N values.
template <bool Highest>
void Extreme(const Series& x, int period, Series& out) {
  out.resize(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const std::size_t from =
        i + 1 >= static_cast<std::size_t>(period) ? i + 1 - static_cast<std::size_t>(period) : 0;
    double v = x[from];
    for (std::size_t k = from + 1; k <= i; ++k) v = Highest ? std::max(v, x[k]) : std::min(v, x[k]);
    out[i] = v;
  }
}

double Divide(double a, double b) { return b == 0 ? 0.0 : a / b; }

struct PlainIndicators {
  Series fast, slow, dif, dea, macd;
  Series llv, hhv, rsv, k, d, j;
  Series boll, sd, ub, lb;
  Series up, all, upAvg, allAvg, rsi;

  void Compute(const Prices& p) {
    const std::size_t n = p.Close.size();
    Ema(p.Close, 12, fast);
    Ema(p.Close, 26, slow);
    dif.resize(n);
    for (std::size_t i = 0; i < n; ++i) dif[i] = fast[i] - slow[i];
    Ema(dif, 9, dea);
    macd.resize(n);
    for (std::size_t i = 0; i < n; ++i) macd[i] = (dif[i] - dea[i]) * 2;

    Extreme<false>(p.Low, 9, llv);
    Extreme<true>(p.High, 9, hhv);
    rsv.resize(n);
    for (std::size_t i = 0; i < n; ++i) rsv[i] = Divide(p.Close[i] - llv[i], hhv[i] - llv[i]) * 100;
    Sma(rsv, 3, 1, k);
    Sma(k, 3, 1, d);
    j.resize(n);
    for (std::size_t i = 0; i < n; ++i) j[i] = 3 * k[i] - 2 * d[i];

    Ma(p.Close, 20, boll);
    Std(p.Close, 20, sd);
    ub.resize(n);
    lb.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      ub[i] = boll[i] + 2 * sd[i];
      lb[i] = boll[i] - 2 * sd[i];
    }

    up.resize(n);
    all.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double change = p.Close[i] - p.Close[i == 0 ? 0 : i - 1];
      up[i] = std::max(change, 0.0);
      all[i] = std::fabs(change);
    }
    Sma(up, 14, 1, upAvg);
    Sma(all, 14, 1, allAvg);
    rsi.resize(n);
    for (std::size_t i = 0; i < n; ++i) rsi[i] = Divide(upAvg[i], allAvg[i]) * 100;
  }
};

// ---- the same in the formula engine: one engine per pane, the panes sharing
// the chart's input series

struct Panes {
  std::unique_ptr<TGS> root = std::make_unique<TGS>();
  std::vector<std::unique_ptr<TGS>> panes;

  Panes() {
    const Prices& p = Bars();
    root->SetSeriesData("open", p.Open);
    root->SetSeriesData("high", p.High);
    root->SetSeriesData("low", p.Low);
    root->SetSeriesData("close", p.Close);
    for (std::size_t i = 0; i < kPrograms.size(); ++i) panes.push_back(std::make_unique<TGS>(root.get()));
  }
  bool Compile() {
    for (std::size_t i = 0; i < kPrograms.size(); ++i)
      if (!panes[i]->CompileText(kPrograms[i])) return false;
    return true;
  }
  bool Run() {
    for (const auto& pane : panes)
      if (pane->RunProgram() != static_cast<int>(pane->Instructions.size())) return false;
    return true;
  }
};

// Both ways must give the same series, or the comparison means nothing.
bool SameResults() {
  Panes engine;
  if (!engine.Compile()) return false;
  PlainIndicators plain;
  plain.Compute(Bars());
  struct Check {
    std::size_t pane;
    const char* name;
    const Series& values;
  };
  const Check checks[] = {
      {0, "dif", plain.dif}, {0, "dea", plain.dea}, {0, "macd", plain.macd}, {1, "k", plain.k},
      {1, "d", plain.d},     {1, "j", plain.j},     {2, "boll", plain.boll}, {2, "ub", plain.ub},
      {2, "lb", plain.lb},   {3, "rsi", plain.rsi},
  };
  for (const Check& c : checks) {
    const Tbian* s = engine.panes[c.pane]->FindSeries(c.name);
    if (!s || s->Length() != kBars) {
      std::fprintf(stderr, "no series %s\n", c.name);
      return false;
    }
    for (int i = 0; i < kBars; ++i) {
      const double expected = c.values[static_cast<std::size_t>(i)];
      if (std::fabs(s->At(i) - expected) > 1e-9 * std::max(1.0, std::fabs(expected))) {
        std::fprintf(stderr, "%s differs at bar %d: %.17g against %.17g\n", c.name, i, s->At(i), expected);
        return false;
      }
    }
  }
  return true;
}

void BM_PlainLoops(benchmark::State& state) {
  PlainIndicators plain;
  for (auto _ : state) {
    plain.Compute(Bars());
    benchmark::DoNotOptimize(plain.rsi.data());
  }
  state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_PlainLoops);

// What every tick costs: the four compiled programs run again.
void BM_FormulaRun(benchmark::State& state) {
  Panes engine;
  if (!engine.Compile()) state.SkipWithError("compile failed");
  for (auto _ : state) {
    if (!engine.Run()) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(engine.panes.back()->DrawList.data());
  }
  state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_FormulaRun);

// Compiling the four programs, without bars (so nothing runs).
void BM_FormulaCompile(benchmark::State& state) {
  std::array<TGS, kPrograms.size()> engines;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kPrograms.size(); ++i)
      if (!engines[i].CompileText(kPrograms[i])) state.SkipWithError("compile failed");
    benchmark::DoNotOptimize(engines.back().Instructions.data());
  }
}
BENCHMARK(BM_FormulaCompile);

// Applying the indicators to a chart: compile, which runs each program once.
void BM_FormulaCompileAndRun(benchmark::State& state) {
  Panes engine;
  for (auto _ : state) {
    if (!engine.Compile()) state.SkipWithError("compile failed");
    benchmark::DoNotOptimize(engine.panes.back()->DrawList.data());
  }
  state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_FormulaCompileAndRun);

}  // namespace

int main(int argc, char** argv) {
  if (!SameResults()) {
    std::fprintf(stderr, "the formula engine and the plain loops disagree\n");
    return EXIT_FAILURE;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  BenchRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  reporter.PrintRatio("BM_FormulaRun", "BM_PlainLoops", 2.0);
  const auto compile = reporter.PerIteration.find("BM_FormulaCompile");
  if (compile != reporter.PerIteration.end())
    std::printf("compiling the four programs: %.3f ms (target: under 1 ms)\n", compile->second * 1e3);
  return EXIT_SUCCESS;
}
