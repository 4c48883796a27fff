#include "records/UCompParams.h"

#include <mutex>

#include "GbkText.h"

int TCompParams::IndexOfParam(std::string_view CompId, std::string_view Symbol) const {
  for (int i = 0; i < Count(); ++i) {
    const TCompParamItem& row = At(i);
    if (GbkSameText(row.CompId, CompId) && GbkSameText(row.Symbol, Symbol)) return i;
  }
  return -1;
}

bool TCompParams::IsSymbolAllowed(std::string_view CompId, std::string_view Symbol) const {
  const int i = IndexOfParam(CompId, Symbol);
  return i < 0 || At(i).CanTrade == 1;
}

bool TCompParams::FindCompParam(std::string_view CompId, std::string_view Symbol,
                                std::shared_ptr<TCompParamItem>& Row) {
  const std::lock_guard<TKQCollection> guard(*this);
  const int i = IndexOfParam(CompId, Symbol);
  if (i < 0) return false;
  Row = Items(i);
  return true;
}
