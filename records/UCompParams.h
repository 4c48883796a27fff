// Per-company terms of the products and the permission to trade a symbol
// (message 2501).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/KQCollection.h"

class TCompParamItem : public TKQCollectionItem {
 public:
  int32_t CanTrade = 0;  // 1 when the company may trade the symbol
  double Comm = 0;
  double COMMCLOSE = 0;
  std::string CompId;
  int32_t FCOMMCAL = 0;
  double PrmBuy = 0;
  int32_t PRMCAL = 0;
  double PrmSell = 0;
  int32_t reserved_1 = 0;
  int32_t reserved_2 = 0;
  std::string reserved_3;
  std::string reserved_4;
  double reserved_5 = 0;
  double reserved_6 = 0;
  std::string Symbol;

  DX_PROPERTIES(TCompParamItem)
};

DX_DEFINE_PROPERTIES(TCompParamItem, TKQCollectionItem, DX_PROP(TCompParamItem, CanTrade),
                     DX_PROP(TCompParamItem, Comm), DX_PROP(TCompParamItem, COMMCLOSE),
                     DX_PROP(TCompParamItem, CompId), DX_PROP(TCompParamItem, FCOMMCAL),
                     DX_PROP(TCompParamItem, PrmBuy), DX_PROP(TCompParamItem, PRMCAL),
                     DX_PROP(TCompParamItem, PrmSell), DX_PROP(TCompParamItem, reserved_1),
                     DX_PROP(TCompParamItem, reserved_2), DX_PROP(TCompParamItem, reserved_3),
                     DX_PROP(TCompParamItem, reserved_4), DX_PROP(TCompParamItem, reserved_5),
                     DX_PROP(TCompParamItem, reserved_6), DX_PROP(TCompParamItem, Symbol))

class TCompParams : public TKQCollectionT<TCompParamItem> {
 public:
  // The first row for the company and symbol (ASCII case ignored) decides:
  // true when its CanTrade is 1; true when there is no such row.
  bool IsSymbolAllowed(std::string_view compId, std::string_view symbol) const;
  // Under the list lock: the first row for the company and symbol.
  bool FindCompParam(std::string_view compId, std::string_view symbol, std::shared_ptr<TCompParamItem>& row);

 private:
  int IndexOfParam(std::string_view compId, std::string_view symbol) const;
};
