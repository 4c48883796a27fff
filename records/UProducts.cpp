#include "records/UProducts.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "DebugLog.h"
#include "GbkText.h"
#include "foundation/NumberUtils.h"

double RoundRate(double Rate, int n) {
  const double rounded = RoundToDecimals(Rate, n);
  return (rounded == 0 && Rate != 0) ? Rate : rounded;
}

// --- TProductItem ----------------------------------------------------------------

double TProductItem::AmountToLots(int32_t Amount) const {
  if (DAmount == 0) return 0;
  return static_cast<double>(Amount) / DAmount;
}

double TProductItem::CurrentPrice(bool BidSide) const { return BidSide ? Bid : Ask; }

double TProductItem::StopLimitBound(bool IsSell, bool IsStop, bool& IsMinimum) const {
  // A sell closes at the ask, a buy at the bid: the stop lies on the losing
  // side of that price, the limit on the winning side.
  if (IsSell) {
    IsMinimum = IsStop;
    return IsStop ? Ask + StopPips * dUnit : Ask - LimitPips * dUnit;
  }
  IsMinimum = !IsStop;
  return IsStop ? Bid - StopPips * dUnit : Bid + LimitPips * dUnit;
}

double TProductItem::PendingPriceBound(bool IsSell, bool IsStopEntry, bool& IsMinimum) const {
  // A sell opens at the bid, a buy at the ask: a stop entry waits for the
  // price to move on in the order's direction, a limit entry for it to come back.
  if (IsSell) {
    IsMinimum = !IsStopEntry;
    return IsStopEntry ? Bid - HangPips * dUnit : Bid + HangPips * dUnit;
  }
  IsMinimum = IsStopEntry;
  return IsStopEntry ? Ask + HangPips * dUnit : Ask - HangPips * dUnit;
}

// --- TProducts -------------------------------------------------------------------

bool TProducts::FindBySymbol(std::string_view Symbol, std::shared_ptr<TProductItem>& Product) {
  const std::lock_guard<TKQCollection> guard(*this);
  for (int i = 0; i < Count(); ++i) {
    if (GbkSameText(At(i).Symbol, Symbol)) {
      Product = Items(i);
      return true;
    }
  }
  Product.reset();
  return false;
}

std::shared_ptr<TProductItem> TProducts::GetBySymbol(std::string_view Symbol) {
  std::shared_ptr<TProductItem> product;
  FindBySymbol(Symbol, product);
  return product;
}

std::string TProducts::GetProductName(std::string_view Symbol) {
  std::shared_ptr<TProductItem> product;
  if (FindBySymbol(Symbol, product)) return product->sName;
  return std::string(Symbol);
}

double TProducts::SymbolAmountToLots(std::string_view Symbol, int32_t Amount) {
  std::shared_ptr<TProductItem> product;
  if (FindBySymbol(Symbol, product)) return product->AmountToLots(Amount);
  return 0;
}

// Walks every product of the symbol in list order; the last one decides.
// priceOf gives the product's reference price: true with a price, false when
// it has none yet, nothing for an itype that cannot serve (logged by the
// format with the symbol and the itype; the walk stops).
template <class F>
TProducts::TRefPrice TProducts::WalkReference(std::string_view Symbol, const char* WrongTypeLog, double& Price,
                                              F&& priceOf) const {
  TRefPrice state = TRefPrice::Missing;
  Price = 0;
  for (int i = 0; i < Count(); ++i) {
    const TProductItem& p = At(i);
    if (!GbkSameText(p.Symbol, Symbol)) continue;
    const std::optional<bool> priced = priceOf(p, Price);
    if (!priced) {
      Price = 0;
      WriteLogFmt(WrongTypeLog, Symbol, p.itype);
      return TRefPrice::WrongType;
    }
    state = *priced ? TRefPrice::Found : TRefPrice::NoPrice;
  }
  return state;
}

TProducts::TRefPrice TProducts::LookupSymbolUSDPrice(std::string_view Symbol, double& Price) const {
  return WalkReference(Symbol, "Error, GetSymbolUSDPrice symbol:%s itype:%d", Price,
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

TProducts::TRefPrice TProducts::LookupCrossSymbolMUSDPrice(std::string_view Symbol, double& Price) const {
  return WalkReference(Symbol, "Error, GetCrossSymbolMUSDPrice symbol:%s itype:%d", Price,
                       [](const TProductItem& p, double& price) -> std::optional<bool> {
                         if (p.itype != 1) return std::nullopt;
                         const bool priced = p.Bid != 0 && p.Ask != 0;
                         price = priced ? RoundToDecimals((p.Ask + p.Bid) / 2, 4) : 0;
                         return priced;
                       });
}

double TProducts::GetSymbolUSDPrice(std::string_view Symbol) const {
  double price = 0;
  LookupSymbolUSDPrice(Symbol, price);
  return price;
}

double TProducts::GetCrossSymbolMUSDPrice(std::string_view Symbol) const {
  double price = 0;
  LookupCrossSymbolMUSDPrice(Symbol, price);
  return price;
}

void TProducts::DoTick(const TTickRecord& Tick, bool& Changed) {
  (void)Changed;  // the products never report a change
  if (!std::isfinite(Tick.Bid) || !std::isfinite(Tick.Ask)) return;
  const std::string symbol = TickSymbol(Tick);
  const std::lock_guard<TKQCollection> guard(*this);
  for (int i = 0; i < Count(); ++i) {
    TProductItem& product = At(i);
    if (GbkSameText(product.Symbol, symbol)) {
      Revalue(product, Tick);
      return;
    }
  }
}

void TProducts::Revalue(TProductItem& p, const TTickRecord& Tick) const {
  p.Bid = RoundToDecimals(Tick.Bid, p.Digit);
  p.Ask = RoundToDecimals(Tick.Ask, p.Digit);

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
