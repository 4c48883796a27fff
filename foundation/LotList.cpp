/*
 * Turns int arrays or delimited texts into the entries of a quantity list and finds the entry for
 * a given number. The two Lot fillers run their plain counterpart first, then ScaleLots rewrites
 * the entries through LotEntry, so a maximum is compared with the numbers before scaling.
 */
#include "foundation/LotList.h"

#include "foundation/DebugLog.h"
#include "foundation/FormatSettings.h"
#include "foundation/NumberUtils.h"
#include "foundation/TextUtils.h"

#include <algorithm>
#include <cmath>

namespace {

TLotEntry LotEntry(double v) {
  const int d = v < 0.1 ? 2 : (v > 9 ? 0 : 1);
  TLotEntry e;
  e.Text = FormatAmount(v, d, true, {}, GetFormatSettings(), e.Value);
  return e;
}

void ScaleLots(TLotList& list, double factor) {
  for (TLotEntry& e : list) e = LotEntry(factor * e.Value);
}

}  // namespace

void FillIntList(std::span<const int> values, TLotList& list, int maximum) {
  list.clear();
  for (int v : values) {
    // Stops rather than skips, so the values need to be in ascending order: 1, 5, 20, 10 with
    // maximum 10 gives just 1 and 5.
    if (maximum != 0 && v > maximum) break;
    list.push_back({std::to_string(v), static_cast<double>(v)});
  }
}

void FillLotList(std::span<const int> values, TLotList& list, double factor, int maximum) {
  FillIntList(values, list, maximum);
  ScaleLots(list, factor);
}

void FillIntListFromText(std::string_view text, std::string_view delimiter, TLotList& list, int maximum) {
  list.clear();
  std::vector<std::string> parts;
  SplitText(text, delimiter, parts, false);
  for (const std::string& part : parts) {
    const std::string t = Trim(part);
    if (t.empty()) continue;
    double v = 0;
    if (!TryStrToFloat(t, v)) {
      WriteLogFmt("Lot list: \"%s\" is not a number, skipped", t);
      continue;
    }
    if (maximum != 0 && v > maximum) break;
    list.push_back({t, v});
  }
  // The text "1,2,5,10" with delimiter "," and maximum 6 gives 6, 1, 2, 5.
  if (maximum != 0) {
    const double m = maximum;
    if (std::none_of(list.begin(), list.end(), [&](const TLotEntry& e) { return e.Value == m; }))
      list.insert(list.begin(), {std::to_string(maximum), m});
  }
}

void FillLotListFromText(std::string_view text, std::string_view delimiter, TLotList& list, double factor,
                         int maximum) {
  FillIntListFromText(text, delimiter, list, maximum);
  ScaleLots(list, factor);
}

int IndexOfValue(const TLotList& list, double value) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const double a = list[i].Value;
    // 3 * 0.1 is 0.30000000000000004; against an entry of 0.3 the tolerance is 3e-10, far wider
    // than the difference.
    const double eps = std::max(std::min(std::fabs(a), std::fabs(value)) * kLotValueTolerance, 1e-12);
    if (std::fabs(a - value) <= eps) return static_cast<int>(i);
  }
  return list.empty() ? -1 : 0;
}
