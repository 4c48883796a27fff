// Lot lists: the entries of a quantity combo box. Each entry keeps its number
// beside its text, so a text with digit grouping ("1,000") is never parsed
// back.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TLotEntry {
  std::string Text;
  double Value = 0;
  bool operator==(const TLotEntry&) const = default;
};
using TLotList = std::vector<TLotEntry>;

// The values as decimal texts, in order; with a maximum other than 0 only the
// values before the first one above it.
void FillIntList(std::span<const int> values, TLotList& list, int maximum);
// FillIntList, then each x becomes v = factor * x, written by FormatAmount
// with 2 decimals for v < 0.1, none for v > 9, else 1; the entry's value is the
// number its text shows.
void FillLotList(std::span<const int> values, TLotList& list, double factor, int maximum);
// The numbers of a delimited text (SplitText): all of them with maximum 0;
// else those before the first one above the maximum, with the maximum put in
// front when it is not among them. Empty parts and parts that are not numbers
// are skipped (the latter logged).
void FillIntListFromText(std::string_view text, std::string_view delimiter, TLotList& list, int maximum);
// FillIntListFromText, then each entry scaled and written as in FillLotList.
void FillLotListFromText(std::string_view text, std::string_view delimiter, TLotList& list, double factor,
                         int maximum);
// Index of the first entry whose value equals the value within
// kLotValueTolerance relative (1e-12 absolute near zero), so that a quantity
// computed as 3 * 0.1 finds the entry "0.3"; else 0 for a non-empty list, -1
// for an empty one.
inline constexpr double kLotValueTolerance = 1e-9;
int IndexOfValue(const TLotList& list, double value);
