// Reading and writing records in the binary record format through the
// property table, each beside a hand-written reader and writer of the same
// record that touches the fields directly. Read the figures as ratios of each
// pair measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KQCollection.h"
#include "foundation/Serializer.h"

namespace {

// A position record of the size of the terminal's bills: 12 integers, 12
// doubles (two of them date-times) and 4 strings.
class TBenchBill : public TKQCollectionItem {
 public:
  // One body takes 12 * 4 bytes of integers, 12 * 8 of doubles and a 4-byte length for each of the
  // 4 strings, so 160 bytes plus the text itself. A field added here must also go into the
  // property table, HandRead, HandWrite and the size sum in HandWrite, or the two sides stop
  // agreeing.
  int32_t Amount = 0, CloseAmount = 0, CloseQty = 0, CompType = 0, FId = 0, itype = 0, Leverage = 0, pips = 0, Qty = 0,
          State = 0, StopMPips = 0, UnitSize = 0;
  double ClosePrice = 0, Comm = 0, dtOpen = 0, dUnit = 0, Limit = 0, MTMpl = 0, OpenPrice = 0, Price = 0, Prms = 0,
         Stop = 0, usedMrg = 0, validDt = 0;
  std::string BillId, CustId, stype, Symbol;
  DX_PROPERTIES(TBenchBill)
};
// The entries are grouped by type, which is not the order on the wire. The bodies run
// alphabetically by name, ignoring case (Amount, BillId, CloseAmount and so on), and kChecked
// aborts the program unless the table yields exactly that sequence. The two DateTime entries
// travel as plain 8-byte doubles, which is how the hand-written code treats them.
DX_DEFINE_PROPERTIES(TBenchBill, TKQCollectionItem, DX_PROP(TBenchBill, Amount), DX_PROP(TBenchBill, CloseAmount),
                     DX_PROP(TBenchBill, CloseQty), DX_PROP(TBenchBill, CompType), DX_PROP(TBenchBill, FId),
                     DX_PROP(TBenchBill, itype), DX_PROP(TBenchBill, Leverage), DX_PROP(TBenchBill, pips),
                     DX_PROP(TBenchBill, Qty), DX_PROP(TBenchBill, State), DX_PROP(TBenchBill, StopMPips),
                     DX_PROP(TBenchBill, UnitSize), DX_PROP(TBenchBill, ClosePrice), DX_PROP(TBenchBill, Comm),
                     DX_PROP_AS(TBenchBill, dtOpen, DateTime), DX_PROP(TBenchBill, dUnit),
                     DX_PROP(TBenchBill, Limit), DX_PROP(TBenchBill, MTMpl), DX_PROP(TBenchBill, OpenPrice),
                     DX_PROP(TBenchBill, Price), DX_PROP(TBenchBill, Prms), DX_PROP(TBenchBill, Stop),
                     DX_PROP(TBenchBill, usedMrg), DX_PROP_AS(TBenchBill, validDt, DateTime),
                     DX_PROP(TBenchBill, BillId), DX_PROP(TBenchBill, CustId), DX_PROP(TBenchBill, stype),
                     DX_PROP(TBenchBill, Symbol))

class TBenchBills : public TKQCollectionT<TBenchBill> {};

// --- the hand-written baseline: the same wire order, bounds checked ----------

struct HandReader {
  // The reader borrows the caller's buffer: p is the next unread byte and end is one past the
  // last. Since p moves only after a length check, it never passes end and the difference stays
  // non-negative.
  const char* p;
  const char* end;
  // Once false it stays false, so HandRead can run through all the fields and test the outcome a
  // single time at the end.
  bool ok = true;
  template <class T>
  T Get() {
    // A short read leaves p where it is and yields zero. A later, smaller field may still fit in
    // the remaining bytes, which is why success is judged by ok and not by the last value read.
    if (static_cast<std::size_t>(end - p) < sizeof(T)) {
      ok = false;
      return T{};
    }
    T v;
    // Copied bytewise because a field after a string can start at any address, where a direct load
    // through a cast pointer would be undefined.
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    return v;
  }
  void Str(std::string& s, std::size_t total) {
    const auto n = Get<int32_t>();
    if (!ok) return;
    // Rejects a length greater than the whole input. The stricter test against the bytes still
    // unread follows below.
    if (n > 0 && static_cast<std::size_t>(n) > total) {
      ok = false;
      return;
    }
    // Zero and negative lengths both read as an empty string and consume just the 4 length bytes.
    if (n <= 0) {
      s.clear();
      return;
    }
    if (end - p < n) {
      ok = false;
      return;
    }
    s.assign(p, static_cast<std::size_t>(n));
    p += n;
  }
};

// On failure the bill is left partly overwritten and consumed tells how far the reader got, so
// both are meaningful only when the result is true. The sequence of calls is the format itself:
// swapping two lines shifts every field between them.
bool HandRead(TBenchBill& b, const char* data, std::size_t len, std::size_t& consumed) {
  HandReader r{data, data + len};
  b.Amount = r.Get<int32_t>();
  r.Str(b.BillId, len);
  b.CloseAmount = r.Get<int32_t>();
  b.ClosePrice = r.Get<double>();
  b.CloseQty = r.Get<int32_t>();
  b.Comm = r.Get<double>();
  b.CompType = r.Get<int32_t>();
  r.Str(b.CustId, len);
  b.dtOpen = r.Get<double>();
  b.dUnit = r.Get<double>();
  b.FId = r.Get<int32_t>();
  b.itype = r.Get<int32_t>();
  b.Leverage = r.Get<int32_t>();
  b.Limit = r.Get<double>();
  b.MTMpl = r.Get<double>();
  b.OpenPrice = r.Get<double>();
  b.pips = r.Get<int32_t>();
  b.Price = r.Get<double>();
  b.Prms = r.Get<double>();
  b.Qty = r.Get<int32_t>();
  b.State = r.Get<int32_t>();
  b.Stop = r.Get<double>();
  b.StopMPips = r.Get<int32_t>();
  r.Str(b.stype, len);
  r.Str(b.Symbol, len);
  b.UnitSize = r.Get<int32_t>();
  b.usedMrg = r.Get<double>();
  b.validDt = r.Get<double>();
  consumed = static_cast<std::size_t>(r.p - data);
  return r.ok;
}

struct HandWriter {
  // Unlike the reader, the writer checks no bounds. HandWrite must have proved that the whole body
  // fits before the first Put.
  char* p;
  template <class T>
  void Put(T v) {
    std::memcpy(p, &v, sizeof(T));
    p += sizeof(T);
  }
  void Str(const std::string& s) {
    Put(static_cast<int32_t>(s.size()));
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  }
};

bool HandWrite(const TBenchBill& b, char* buf, std::size_t capacity, std::size_t& written) {
  // The exact body size, worked out up front so that one comparison covers all the writes. For the
  // bills of FillBill the texts have 15, 9, 1 and 6 characters, giving 160 + 31 = 191 bytes.
  const std::size_t size = 12 * 4 + 12 * 8 + 4 * 4 + b.BillId.size() + b.CustId.size() + b.stype.size() + b.Symbol.size();
  if (size > capacity) return false;
  HandWriter w{buf};
  w.Put(b.Amount);
  w.Str(b.BillId);
  w.Put(b.CloseAmount);
  w.Put(b.ClosePrice);
  w.Put(b.CloseQty);
  w.Put(b.Comm);
  w.Put(b.CompType);
  w.Str(b.CustId);
  w.Put(b.dtOpen);
  w.Put(b.dUnit);
  w.Put(b.FId);
  w.Put(b.itype);
  w.Put(b.Leverage);
  w.Put(b.Limit);
  w.Put(b.MTMpl);
  w.Put(b.OpenPrice);
  w.Put(b.pips);
  w.Put(b.Price);
  w.Put(b.Prms);
  w.Put(b.Qty);
  w.Put(b.State);
  w.Put(b.Stop);
  w.Put(b.StopMPips);
  w.Str(b.stype);
  w.Str(b.Symbol);
  w.Put(b.UnitSize);
  w.Put(b.usedMrg);
  w.Put(b.validDt);
  written = size;
  return true;
}

// --- fixtures -----------------------------------------------------------------

constexpr int kRecords = 10000;

// Only some fields vary with i, and none of them changes the length of a body: the bill number
// keeps 15 digits for each i below kRecords. Bill 1, for example, has Amount 100001, CloseQty 1
// and dtOpen 45001.5.
void FillBill(TBenchBill& b, int i) {
  b.Amount = 100000 + i;
  b.CloseAmount = i;
  b.CloseQty = i % 7;
  b.CompType = 2;
  b.FId = i;
  b.itype = i % 2;
  b.Leverage = 100;
  b.pips = 3;
  b.Qty = 10;
  b.State = 1;
  b.StopMPips = 20;
  b.UnitSize = 100000;
  b.ClosePrice = 1.08123 + i * 1e-5;
  b.Comm = 2.5;
  b.dtOpen = 45000.5 + i;
  b.dUnit = 0.0001;
  b.Limit = 1.1;
  b.MTMpl = -12.75;
  b.OpenPrice = 1.08;
  b.Price = 1.0813;
  b.Prms = 0.25;
  b.Stop = 1.07;
  b.usedMrg = 1080.0;
  b.validDt = 45100.25;
  b.BillId = std::to_string(202405170010000LL + i);  // 15 digits, as the server numbers bills
  // Whole strings moved in: assigning a literal trips a false -Wrestrict of g++ 12 at -O3.
  b.CustId = std::string("880012345");
  b.stype = std::string("B");
  b.Symbol = std::string("EURUSD");
}

std::string OneBody() {
  // Written through the property table, so both single-record read benchmarks parse the same
  // table-made bytes. The 512-byte buffer leaves ample room for a body of 191 and is then cut to
  // the length reported in n.
  TBenchBill b;
  FillBill(b, 1);
  std::string out(512, '\0');
  int64_t n = 0;
  b.WriteObjectToBuf(out.data(), static_cast<int64_t>(out.size()), n);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Bodies are laid end to end with no header or separator, so a reader finds the next record only
// by the consumed count of the one before. With 10 000 bodies of 191 bytes the result is 1 910 000
// bytes.
std::string ManyBodies() {
  std::string out;
  for (int i = 0; i < kRecords; ++i) {
    TBenchBill b;
    FillBill(b, i);
    char buf[512];
    std::size_t n = 0;
    HandWrite(b, buf, sizeof buf, n);
    out.append(buf, n);
  }
  return out;
}

// The two implementations must agree byte for byte before they are timed.
const bool kChecked = [] {
  // Runs during static initialization, ahead of main. There is no benchmark state to report to at
  // that point, so a mismatch prints a message and aborts.
  const std::string table = OneBody();
  TBenchBill b;
  FillBill(b, 1);
  char buf[512];
  std::size_t n = 0;
  if (!HandWrite(b, buf, sizeof buf, n) || std::string(buf, n) != table) {
    std::fprintf(stderr, "hand-written and table-driven bodies differ\n");
    std::abort();
  }
  return true;
}();

void BM_ReadOne_Table(benchmark::State& state) {
  const std::string body = OneBody();
  // One bill is reused for all iterations, here and in the hand-written twin, so neither side is
  // charged for constructing a record.
  TBenchBill b;
  for (auto _ : state) {
    int64_t consumed = 0;
    benchmark::DoNotOptimize(b.ReadObjectFromBuf(body.data(), static_cast<int64_t>(body.size()), consumed));
    // Makes the compiler assume that memory is observed here, so that the stores into the bill
    // cannot be dropped as unused.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReadOne_Table);

void BM_ReadOne_Hand(benchmark::State& state) {
  const std::string body = OneBody();
  TBenchBill b;
  for (auto _ : state) {
    std::size_t consumed = 0;
    benchmark::DoNotOptimize(HandRead(b, body.data(), body.size(), consumed));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReadOne_Hand);

void BM_WriteOne_Table(benchmark::State& state) {
  TBenchBill b;
  FillBill(b, 1);
  char buf[512];
  for (auto _ : state) {
    int64_t n = 0;
    benchmark::DoNotOptimize(b.WriteObjectToBuf(buf, sizeof buf, n));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WriteOne_Table);

void BM_WriteOne_Hand(benchmark::State& state) {
  TBenchBill b;
  FillBill(b, 1);
  char buf[512];
  for (auto _ : state) {
    std::size_t n = 0;
    benchmark::DoNotOptimize(HandWrite(b, buf, sizeof buf, n));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WriteOne_Hand);

void BM_ReadList_Table(benchmark::State& state) {
  const std::string bytes = ManyBodies();
  TBenchBills list;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list.ReadFromBuf(bytes.data(), static_cast<int64_t>(bytes.size()), true));
  }
  // The list is kept across iterations, so this count holds only if each read replaces the
  // previous contents instead of appending to them.
  if (list.Count() != kRecords) state.SkipWithError("records lost");
}
BENCHMARK(BM_ReadList_Table)->Unit(benchmark::kMicrosecond);

void BM_ReadList_Hand(benchmark::State& state) {
  const std::string bytes = ManyBodies();
  std::vector<std::shared_ptr<TBenchBill>> list;
  for (auto _ : state) {
    // Releases the 10 000 bills of the previous pass inside the timed loop, while the vector keeps
    // its capacity.
    list.clear();
    std::size_t offset = 0;
    while (offset < bytes.size()) {
      auto b = std::make_shared<TBenchBill>();
      std::size_t consumed = 0;
      // The length passed on is what remains from offset, which also caps the string lengths. A
      // failed read ends the loop, and the shortened list is caught by the size check after
      // timing.
      if (!HandRead(*b, bytes.data() + offset, bytes.size() - offset, consumed)) break;
      list.push_back(std::move(b));
      offset += consumed;
    }
    benchmark::DoNotOptimize(list.data());
  }
  if (list.size() != kRecords) state.SkipWithError("records lost");
}
BENCHMARK(BM_ReadList_Hand)->Unit(benchmark::kMicrosecond);

void BM_WriteList_Table(benchmark::State& state) {
  const std::string bytes = ManyBodies();
  TBenchBills list;
  list.ReadFromBuf(bytes.data(), static_cast<int64_t>(bytes.size()), true);
  // Sized to the expected output with no slack, so a writer that needed even one extra byte could
  // not fit. Filling the list above is outside the timing.
  std::string out(bytes.size(), '\0');
  for (auto _ : state) {
    int64_t length = 0;
    benchmark::DoNotOptimize(list.WriteToBuf(out.data(), static_cast<int64_t>(out.size()), length));
    benchmark::ClobberMemory();
  }
  // The input came from the hand-written writer, so equality confirms the table's reading and
  // writing together over all the records.
  if (out != bytes) state.SkipWithError("bytes differ");
}
BENCHMARK(BM_WriteList_Table)->Unit(benchmark::kMicrosecond);

void BM_WriteList_Hand(benchmark::State& state) {
  const std::string bytes = ManyBodies();
  // The same collection type as in the table benchmark, so both sides fetch their bills from the
  // same kind of storage and differ in how they encode them.
  TBenchBills list;
  list.ReadFromBuf(bytes.data(), static_cast<int64_t>(bytes.size()), true);
  std::string out(bytes.size(), '\0');
  for (auto _ : state) {
    std::size_t offset = 0;
    for (int i = 0; i < list.Count(); ++i) {
      std::size_t n = 0;
      if (!HandWrite(list.At(i), out.data() + offset, out.size() - offset, n)) break;
      offset += n;
    }
    benchmark::DoNotOptimize(offset);
    benchmark::ClobberMemory();
  }
  if (out != bytes) state.SkipWithError("bytes differ");
}
BENCHMARK(BM_WriteList_Hand)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
