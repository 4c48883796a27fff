/*
 * Both public lookups share one linear scan from index 0, so duplicate rows for a company and
 * symbol resolve to the lowest index.
 */
#include "records/UCompParams.h"

#include <mutex>

#include "foundation/GbkText.h"

int TCompParams::IndexOfParam(std::string_view compId, std::string_view symbol) const {
  for (int i = 0; i < Count(); ++i) {
    const TCompParamItem& row = At(i);
    if (GbkSameText(row.CompId, compId) && GbkSameText(row.Symbol, symbol)) return i;
  }
  return -1;
}

bool TCompParams::IsSymbolAllowed(std::string_view compId, std::string_view symbol) const {
  const int i = IndexOfParam(compId, symbol);
  return i < 0 || At(i).CanTrade == 1;
}

bool TCompParams::FindCompParam(std::string_view compId, std::string_view symbol,
                                std::shared_ptr<TCompParamItem>& row) {
  // The lock covers both scan and fetch, so the index still names the matched row; on a miss, row
  // is left untouched.
  const std::lock_guard<TKQCollection> guard(*this);
  const int i = IndexOfParam(compId, symbol);
  if (i < 0) return false;
  row = Items(i);
  return true;
}
