#include "bian.h"

#include <algorithm>

namespace {

int ClampCount(std::int64_t n) {
  return static_cast<int>(std::clamp<std::int64_t>(n, 0, kSeriesCapacity));
}

}  // namespace

Tbian::Tbian(std::string name, int count)
    : Name(std::move(name)), Count(ClampCount(count)), values_(std::make_unique<double[]>(kSeriesCapacity)) {}

void Tbian::AssignSeries(const Tbian& other) {
  if (&other == this) return;
  Name = other.Name;
  Count = other.Length();
  std::copy_n(other.values_.get(), Count, values_.get());
}

void Tbian::SetSeriesValues(std::span<const double> values) {
  Count = ClampCount(static_cast<std::int64_t>(values.size()));
  std::copy_n(values.data(), Count, values_.get());
}

int FindValueIndex(const Tbian& series, double x) {
  int lo = 0;
  int hi = series.Length() - 1;
  const auto values = series.Values();
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const double v = values[static_cast<std::size_t>(mid)];
    if (v == x) return mid;
    if (v < x) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}
