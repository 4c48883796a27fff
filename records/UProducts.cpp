#include "records/UProducts.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "foundation/DebugLog.h"
#include "foundation/GbkText.h"
#include "foundation/NumberUtils.h"

double RoundRate(double rate, int n) {
  const double rounded = RoundToDecimals(rate, n);
  return (rounded == 0 && rate != 0) ? rate : rounded;
}

// --- TProductItem ----------------------------------------------------------------

double TProductItem::AmountToLots(int32_t amount) const {
  if (DAmount == 0) return 0;
  return static_cast<double>(amount) / DAmount;
}

double TProductItem::CurrentPrice(bool bidSide) const { return bidSide ? Bid : Ask; }

double TProductItem::StopLimitBound(bool isSell, bool isStop, bool& isMinimum) const {
  // A sell closes at the ask, a buy at the bid: the stop lies on the losing
  // side of that price, the limit on the winning side.
  if (isSell) {
    isMinimum = isStop;
    return isStop ? Ask + StopPips * dUnit : Ask - LimitPips * dUnit;
  }
  isMinimum = !isStop;
  return isStop ? Bid - StopPips * dUnit : Bid + LimitPips * dUnit;
}

double TProductItem::PendingPriceBound(bool isSell, bool isStopEntry, bool& isMinimum) const {
  // A sell opens at the bid, a buy at the ask: a stop entry waits for the
  // price to move on in the order's direction, a limit entry for it to come back.
  if (isSell) {
    isMinimum = !isStopEntry;
    return isStopEntry ? Bid - HangPips * dUnit : Bid + HangPips * dUnit;
  }
  isMinimum = isStopEntry;
  return isStopEntry ? Ask + HangPips * dUnit : Ask - HangPips * dUnit;
}

// --- TProducts -------------------------------------------------------------------

bool TProducts::FindBySymbol(std::string_view symbol, std::shared_ptr<TProductItem>& product) {
  const std::lock_guard<TKQCollection> guard(*this);
  for (int i = 0; i < Count(); ++i) {
    if (GbkSameText(At(i).Symbol, symbol)) {
      product = Items(i);
      return true;
    }
  }
  product.reset();
  return false;
}

std::shared_ptr<TProductItem> TProducts::GetBySymbol(std::string_view symbol) {
  std::shared_ptr<TProductItem> product;
  FindBySymbol(symbol, product);
  return product;
}

std::string TProducts::GetProductName(std::string_view symbol) {
  std::shared_ptr<TProductItem> product;
  if (FindBySymbol(symbol, product)) return product->sName;
  return std::string(symbol);
}

double TProducts::SymbolAmountToLots(std::string_view symbol, int32_t amount) {
  std::shared_ptr<TProductItem> product;
  if (FindBySymbol(symbol, product)) return product->AmountToLots(amount);
  return 0;
}

// Walks every product of the symbol in list order; the last one decides.
// priceOf gives the product's reference price: true with a price, false when
// it has none yet, nothing for an itype that cannot serve (logged by the
// format with the symbol and the itype; the walk stops).
template <class F>
TProducts::TRefPrice TProducts::WalkReference(std::string_view symbol, const char* wrongTypeLog, double& price,
                                              F&& priceOf) const {
  TRefPrice state = TRefPrice::Missing;
  price = 0;
  for (int i = 0; i < Count(); ++i) {
    const TProductItem& p = At(i);
    if (!GbkSameText(p.Symbol, symbol)) continue;
    const std::optional<bool> priced = priceOf(p, price);
    if (!priced) {
      price = 0;
      WriteLogFmt(wrongTypeLog, symbol, p.itype);
      return TRefPrice::WrongType;
    }
    state = *priced ? TRefPrice::Found : TRefPrice::NoPrice;
  }
  return state;
}

TProducts::TRefPrice TProducts::LookupSymbolUSDPrice(std::string_view symbol, double& price) const {
  return WalkReference(symbol, "Error, GetSymbolUSDPrice symbol:%s itype:%d", price,
                       [](const TProductItem& p, double& price) -> std::optional<bool> {
                         if (p.itype == 1) {
                           price = p.Bid;
                           return p.Bid != 0;
                         }
                         if (p.itype == 2) {
                           // Without an ask there is no price yet; 1 in its place
                           // would value a cross against the wrong currency.
                           price = p.Ask != 0 ? 1 / p.Ask : 0;
                           return p.Ask != 0;
                         }
                         return std::nullopt;
                       });
}

TProducts::TRefPrice TProducts::LookupCrossSymbolMUSDPrice(std::string_view symbol, double& price) const {
  return WalkReference(symbol, "Error, GetCrossSymbolMUSDPrice symbol:%s itype:%d", price,
                       [](const TProductItem& p, double& price) -> std::optional<bool> {
                         if (p.itype != 1) return std::nullopt;
                         const bool priced = p.Bid != 0 && p.Ask != 0;
                         price = priced ? RoundToDecimals((p.Ask + p.Bid) / 2, 4) : 0;
                         return priced;
                       });
}

double TProducts::GetSymbolUSDPrice(std::string_view symbol) const {
  double price = 0;
  LookupSymbolUSDPrice(symbol, price);
  return price;
}

double TProducts::GetCrossSymbolMUSDPrice(std::string_view symbol) const {
  double price = 0;
  LookupCrossSymbolMUSDPrice(symbol, price);
  return price;
}

void TProducts::DoTick(const TTickRecord& tick, bool& changed) {
  (void)changed;  // the products never report a change
  if (!std::isfinite(tick.Bid) || !std::isfinite(tick.Ask)) return;
  const std::string symbol = TickSymbol(tick);
  const std::lock_guard<TKQCollection> guard(*this);
  for (int i = 0; i < Count(); ++i) {
    TProductItem& product = At(i);
    if (GbkSameText(product.Symbol, symbol)) {
      Revalue(product, tick);
      return;
    }
  }
}

void TProducts::Revalue(TProductItem& p, const TTickRecord& tick) const {
  p.Bid = RoundToDecimals(tick.Bid, p.Digit);
  p.Ask = RoundToDecimals(tick.Ask, p.Digit);

  if (p.itype == 2) {
    if (p.Ask == 0) {
      // No ask, no conversion: the rates keep their values until one arrives.
      if (!p.m_ZeroAskLogged) {
        WriteLogFmt("TProducts.DoTick  %s  itype:2  Ask is 0, Rate kept", p.Symbol);
        p.m_ZeroAskLogged = true;
      }
      return;
    }
    p.m_ZeroAskLogged = false;
  }

  double price = 0;
  switch (p.itype) {
    case 1:
    case 4:
      p.Rate = 1;
      break;
    case 2:
      p.Rate = RoundRate(1 / p.Ask, 4);
      break;
    case 3:
      switch (LookupSymbolUSDPrice(p.RefSymbol, price)) {
        case TRefPrice::Found:
          p.Rate = RoundRate(price, 4);
          break;
        case TRefPrice::NoPrice:
          break;  // the reference has no price yet: keep the rate
        case TRefPrice::Missing:
        case TRefPrice::WrongType:
          p.Rate = 0;
          break;
      }
      break;
    default:
      break;
  }

  switch (p.itype) {
    case 1:
    case 4:
      p.MRate = RoundToDecimals((p.Ask + p.Bid) / 2, p.Digit);
      break;
    case 2:
      p.MRate = 1;
      break;
    case 3:
      switch (LookupCrossSymbolMUSDPrice(p.CurrRefSymbol, price)) {
        case TRefPrice::Found:
          p.MRate = RoundRate(price, p.Digit);
          break;
        case TRefPrice::NoPrice:
          break;
        case TRefPrice::Missing:
        case TRefPrice::WrongType:
          p.MRate = 0;
          break;
      }
      break;
    default:
      break;
  }
}
