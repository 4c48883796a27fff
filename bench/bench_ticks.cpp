// One tick through the data model's tick observers, in the order the data
// module registers them: the products (prices and conversion rates), the open
// positions (price, pips, floating profit), the pending orders (price) and the
// bill summaries. 1 000 open positions and 200 pending orders over 20 symbols.
//
// Beside it, in the same run, a plain implementation of the same valuation
// rules over std::vectors of plain structs, without collections, locks or
// observers, walking every bill on every tick. Read the figures as the ratio
// of the pair; the target is within 2x. (The bill lists find the bills of a
// tick through their per-symbol index, which is why they may come out ahead.)
#include <benchmark/benchmark.h>

#include <cstddef>

#include "bench/TickBenchModel.h"

namespace {

using namespace tickbench;

void BM_TickThroughObservers(benchmark::State& state) {
  TModel model;
  const auto ticks = TickStream();
  std::size_t i = 0;
  for (auto _ : state) {
    model.Tick(ticks[i]);
    i = (i + 1) % ticks.size();
  }
  benchmark::DoNotOptimize(model.Open.At(0).MTMpl);
}
BENCHMARK(BM_TickThroughObservers);

void BM_TickPlainBaseline(benchmark::State& state) {
  TPlain plain;
  const auto ticks = TickStream();
  std::size_t i = 0;
  for (auto _ : state) {
    plain.Tick(ticks[i]);
    i = (i + 1) % ticks.size();
  }
  benchmark::DoNotOptimize(plain.Open[0].MTMpl);
}
BENCHMARK(BM_TickPlainBaseline);

}  // namespace

BENCHMARK_MAIN();
