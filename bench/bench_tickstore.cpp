// One quote message of one tick through the tick store: decoded, filed under
// its symbol (the newest 30 kept, stamped with the arrival time) and handed to
// the observers the data module registers: the products (prices and rates),
// 1 000 open positions (price, pips, floating profit), 200 pending orders
// (price) and the bill summaries.
//
// Beside it, in the same run, a plain implementation of the same work over
// std::vectors, without collections, locks or observers. Read the figures as
// the ratio of the pair; the target is within 2x.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bench/TickBenchModel.h"
#include "client/UTickContainer.h"
#include "foundation/DateTimeUtils.h"

namespace {

using namespace tickbench;

// The 45-byte bodies of the tick stream, as the quote connection hands them on.
std::vector<std::array<char, sizeof(TTickRecord)>> Bodies() {
  std::vector<std::array<char, sizeof(TTickRecord)>> out;
  for (const TTickRecord& t : TickStream()) {
    std::array<char, sizeof(TTickRecord)> b{};
    std::memcpy(b.data(), &t, sizeof t);
    out.push_back(b);
  }
  return out;
}

struct TStoreModel {
  TModel Model;
  TTickContainer Store;

  TStoreModel() {
    for (const TSymbolDef& d : SymbolDefs()) Store.AddSymbol(d.Symbol, d.Symbol, d.Unit(), 2);
    for (TKQCollection* o : Model.Observers()) Store.AddObserver(o);
    // Active without a quote server: nothing listens on port 1.
    Store.Connection().ConnectTimeoutMs = 100;
    Store.Host = "127.0.0.1";
    Store.Port = 1;
    Store.SetTickActive(true);
    Store.Connection().SetActive(false);
  }
};

// The plain side of the store: the newest ticks of each symbol in a ring.
struct TPlainStore {
  struct Ring {
    std::string Symbol;
    std::array<TTickRecord, kDefaultMaxTicks> Ticks{};
    int Next = 0, Count = 0;
  };
  std::vector<Ring> Rings;
  TPlain Plain;

  TPlainStore() {
    for (const TSymbolDef& d : SymbolDefs()) Rings.push_back({d.Symbol});
  }

  void Receive(const char* body) {
    TTickRecord t;
    std::memcpy(&t, body, sizeof t);
    if (t.Bid == 0) return;
    t.Time = static_cast<TBarTime>(UnixNow());
    const std::string symbol = TickSymbol(t);
    for (Ring& r : Rings) {
      if (!SameTextAscii(r.Symbol, symbol)) continue;
      r.Ticks[static_cast<std::size_t>(r.Next)] = t;
      r.Next = (r.Next + 1) % kDefaultMaxTicks;
      if (r.Count < kDefaultMaxTicks) ++r.Count;
      Plain.Tick(t);
      return;
    }
  }
};

void BM_TickThroughStore(benchmark::State& state) {
  TStoreModel m;
  const auto bodies = Bodies();
  std::size_t i = 0;
  for (auto _ : state) {
    m.Store.OnIPClientRecvDataX(&m.Store.Connection(), "", 0, kTickMsgId, bodies[i].data(),
                                static_cast<int>(sizeof(TTickRecord)));
    i = (i + 1) % bodies.size();
  }
  benchmark::DoNotOptimize(m.Model.Open.At(0).MTMpl);
}
BENCHMARK(BM_TickThroughStore);

void BM_TickStorePlainBaseline(benchmark::State& state) {
  TPlainStore plain;
  const auto bodies = Bodies();
  std::size_t i = 0;
  for (auto _ : state) {
    plain.Receive(bodies[i].data());
    i = (i + 1) % bodies.size();
  }
  benchmark::DoNotOptimize(plain.Plain.Open[0].MTMpl);
}
BENCHMARK(BM_TickStorePlainBaseline);

}  // namespace

int main(int argc, char** argv) {
  // The store's connection is a Qt object.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
