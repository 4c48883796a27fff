/*
 * Holds a series as a count over storage that grows but does not shrink. Filling sets the count,
 * reserves room, then copies; reading through At yields 0 outside the storage.
 */
#include "chart/formula/bian.h"

#include <algorithm>

namespace {

int ClampCount(std::int64_t n) { return static_cast<int>(std::clamp<std::int64_t>(n, 0, kSeriesCapacity)); }

}  // namespace

Tbian::Tbian(std::string name, int count) : Name(std::move(name)), Count(ClampCount(count)) { Reserve(Count); }

void Tbian::Reserve(int n) {
  const auto wanted = static_cast<std::size_t>(ClampCount(n));
  // A smaller request changes nothing, so values past a reduced count survive.
  if (wanted <= m_Values.size()) return;
  if (wanted > m_Values.capacity()) {
    // Geometric growth for bars appended one by one, never past the capacity.
    const std::size_t grown = std::max(wanted, 2 * m_Values.capacity());
    // With capacity 100, a request for 101 reserves 200; from 15000 the doubling is cut to 20000.
    m_Values.reserve(std::min<std::size_t>(grown, kSeriesCapacity));
  }
  m_Values.resize(wanted, 0.0);
}

void Tbian::AssignSeries(const Tbian& other) {
  if (&other == this) return;
  Name = other.Name;
  Count = other.Length();
  Reserve(Count);
  // At supplies 0 where the other count exceeds its storage.
  for (int i = 0; i < Count; ++i) m_Values[static_cast<std::size_t>(i)] = other.At(i);
}

void Tbian::SetSeriesValues(std::span<const double> values) {
  Count = ClampCount(static_cast<std::int64_t>(values.size()));
  Reserve(Count);
  std::copy_n(values.data(), Count, m_Values.begin());
}

int FindValueIndex(const Tbian& series, double x) {
  int lo = 0;
  int hi = series.Length() - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const double v = series.At(mid);
    // With equal values, whichever one the halving meets first is returned.
    if (v == x) return mid;
    if (v < x) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}
