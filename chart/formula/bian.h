// Tbian: one named series of doubles of a formula engine (bars, indicator
// lines, temporaries), in bar order: index 0 is the oldest bar.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The most values a series holds.
inline constexpr int kSeriesCapacity = 20000;
// The engine refuses every write to a series that holds this many values.
inline constexpr int kSeriesRefuseCount = 19999;

class Tbian {
 public:
  // A series of that name and count (clamped to 0 .. capacity); all values 0.
  explicit Tbian(std::string name = {}, int count = 0);
  Tbian(const Tbian&) = delete;
  Tbian& operator=(const Tbian&) = delete;

  // The engine stores names lower-cased.
  std::string Name;
  // Number of values in use. Values past it are kept: they are not cleared
  // when the count shrinks or grows again.
  std::int32_t Count = 0;

  // The stored values: at least Count of them for every series the engine
  // made or filled (the storage grows with the series, up to the capacity,
  // and never shrinks).
  std::span<double> Values() { return m_Values; }
  std::span<const double> Values() const { return m_Values; }
  // The stored value at an index; 0 outside the storage, so a position before
  // bar 0 or past the stored values is never read.
  double At(std::int64_t index) const {
    return index >= 0 && static_cast<std::uint64_t>(index) < m_Values.size() ? m_Values[static_cast<std::size_t>(index)]
                                                                             : 0.0;
  }
  // Count limited to the capacity (Count is a public field).
  int Length() const { return Count < 0 ? 0 : (Count > kSeriesCapacity ? kSeriesCapacity : Count); }
  // Grows the storage to hold n values (n limited to the capacity); the new
  // values are 0.
  void Reserve(int n);

  // Copies name, count and the first Count values of another series.
  void AssignSeries(const Tbian& other);
  // Count := n and the first n values from the array (n limited to 0 ..
  // capacity and to the array).
  void SetSeriesValues(std::span<const double> values);

 private:
  std::vector<double> m_Values;
};

// Binary search of x among the first Count values of a series whose values
// ascend (dates): the index of a value equal to x, or -1.
int FindValueIndex(const Tbian& series, double x);
