// The tradable products and their live prices and conversion rates.
//
// TProducts holds the products the dealing server sends (message 2012). As the
// first tick observer it keeps each product's Bid and Ask current and derives
// the two conversion rates that position valuation needs: Rate turns a price
// difference in the product's quote currency into the account currency, MRate
// is a mid-price factor. It answers lookups by symbol and gives the order
// dialogs a product's current price and minimum distances.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/GbkText.h"
#include "foundation/KQCollection.h"
#include "foundation/TickRecord.h"

class TProductItem : public TKQCollectionItem {
 public:
  double Ask = 0;           // current ask, from ticks, rounded to Digit decimals
  int32_t bCanClose = 0;
  int32_t bCanOpen = 0;
  double Bid = 0;           // current bid, from ticks, rounded to Digit decimals
  int32_t CanTrade = 0;
  double Comm = 0;
  double COMMCLOSE = 0;
  std::string Currency;
  int32_t CurrImgIdx = 0;
  std::string CurrRefSymbol;  // its mid USD price gives MRate when itype is 3
  int32_t DAmount = 0;        // amount of one lot
  std::string DesCurency;
  int32_t DesImgIdx = 0;
  int32_t Digit = 0;          // decimals of the product's prices
  std::string DSymbol;        // the history symbol of the tick-centre server
  double dUnit = 0;           // size of one pip
  int32_t FCOMMCAL = 0;
  double FMarginInit = 0;
  int32_t FMrgCal = 0;
  double FMrgRate = 0;
  double FPipValue = 0;
  int32_t FProfitCal = 0;
  int32_t HangPips = 0;       // least distance of a pending order's entry price
  int32_t itype = 0;          // conversion kind 1 to 4
  int32_t LimitPips = 0;      // least distance of a take-profit level
  double MRate = 0;
  int32_t Pips = 0;           // spread in pips
  double PrmBuy = 0;
  int32_t PRMCAL = 0;
  double PrmSell = 0;
  double Rate = 0;
  std::string RefSymbol;      // its USD price gives Rate when itype is 3
  int32_t reserved_1 = 0;
  int32_t reserved_2 = 0;
  std::string reserved_3;
  std::string reserved_4;
  double reserved_5 = 0;
  double reserved_6 = 0;
  int32_t Seq = 0;            // place on the quote board (1000 and above: reference board)
  std::string sName;          // display name
  int32_t State = 0;          // 1 when the product can be traded from the terminal
  int32_t StopPips = 0;       // least distance of a stop-loss level
  std::string Symbol;         // the product's key

  // Amount / DAmount; 0 when DAmount is 0.
  double AmountToLots(int32_t amount) const;
  // Bid when BidSide, else Ask.
  double CurrentPrice(bool bidSide) const;
  // The nearest allowed stop-loss (IsStop) or take-profit level of a position
  // of the given side. IsMinimum: the level entered must be at least the bound
  // (true) or at most the bound (false). Not rounded.
  double StopLimitBound(bool isSell, bool isStop, bool& isMinimum) const;
  // The nearest allowed entry price of a pending stop entry (IsStopEntry) or
  // limit entry of the given side; IsMinimum as above. Not rounded.
  double PendingPriceBound(bool isSell, bool isStopEntry, bool& isMinimum) const;

  DX_PROPERTIES(TProductItem)

 private:
  friend class TProducts;
  bool m_ZeroAskLogged = false;  // a product of itype 2 without an ask is logged once
};

DX_DEFINE_PROPERTIES(TProductItem, TKQCollectionItem, DX_PROP(TProductItem, Ask), DX_PROP(TProductItem, bCanClose),
                     DX_PROP(TProductItem, bCanOpen), DX_PROP(TProductItem, Bid), DX_PROP(TProductItem, CanTrade),
                     DX_PROP(TProductItem, Comm), DX_PROP(TProductItem, COMMCLOSE), DX_PROP(TProductItem, Currency),
                     DX_PROP(TProductItem, CurrImgIdx), DX_PROP(TProductItem, CurrRefSymbol),
                     DX_PROP(TProductItem, DAmount), DX_PROP(TProductItem, DesCurency),
                     DX_PROP(TProductItem, DesImgIdx), DX_PROP(TProductItem, Digit), DX_PROP(TProductItem, DSymbol),
                     DX_PROP(TProductItem, dUnit), DX_PROP(TProductItem, FCOMMCAL),
                     DX_PROP(TProductItem, FMarginInit), DX_PROP(TProductItem, FMrgCal),
                     DX_PROP(TProductItem, FMrgRate), DX_PROP(TProductItem, FPipValue),
                     DX_PROP(TProductItem, FProfitCal), DX_PROP(TProductItem, HangPips), DX_PROP(TProductItem, itype),
                     DX_PROP(TProductItem, LimitPips), DX_PROP(TProductItem, MRate), DX_PROP(TProductItem, Pips),
                     DX_PROP(TProductItem, PrmBuy), DX_PROP(TProductItem, PRMCAL), DX_PROP(TProductItem, PrmSell),
                     DX_PROP(TProductItem, Rate), DX_PROP(TProductItem, RefSymbol),
                     DX_PROP(TProductItem, reserved_1), DX_PROP(TProductItem, reserved_2),
                     DX_PROP(TProductItem, reserved_3), DX_PROP(TProductItem, reserved_4),
                     DX_PROP(TProductItem, reserved_5), DX_PROP(TProductItem, reserved_6), DX_PROP(TProductItem, Seq),
                     DX_PROP(TProductItem, sName), DX_PROP(TProductItem, State), DX_PROP(TProductItem, StopPips),
                     DX_PROP(TProductItem, Symbol))

class TProducts : public TKQCollectionT<TProductItem> {
 public:
  // Every tick reaches the products, also one that changed nothing.
  TProducts() { ReceiveUnchangedTicks = true; }

  // Under the list lock: the first product whose Symbol equals the text
  // (ASCII case ignored); Product is empty when there is none.
  bool FindBySymbol(std::string_view symbol, std::shared_ptr<TProductItem>& product);
  std::shared_ptr<TProductItem> GetBySymbol(std::string_view symbol);
  // The product's sName, or the symbol itself when there is no such product.
  std::string GetProductName(std::string_view symbol);
  // AmountToLots of the product; 0 without one.
  double SymbolAmountToLots(std::string_view symbol, int32_t amount);

  // The USD price of a reference symbol: Bid of a product of itype 1, 1 / Ask
  // of one of itype 2; walks every product of the symbol and the last one
  // decides. 0 when there is no such product, when its price is not known yet
  // (no bid, or no ask), and for another itype (logged, the walk stops).
  double GetSymbolUSDPrice(std::string_view symbol) const;
  // The mid USD price of a cross reference: (Ask + Bid) / 2 rounded to 4
  // decimals of a product of itype 1; 0 as above.
  double GetCrossSymbolMUSDPrice(std::string_view symbol) const;

  // Revalues the first product of the tick's symbol: Bid and Ask rounded to
  // its Digit decimals, then Rate and MRate by its itype. Changed is not set.
  void DoTick(const TTickRecord& tick, bool& changed) override;

  // What a reference price lookup found.
  enum class TRefPrice : uint8_t {
    Found,      // a price
    NoPrice,    // the reference exists with the right itype but has no price yet
    Missing,    // no product of the symbol
    WrongType,  // a product of another itype (logged)
  };
  TRefPrice LookupSymbolUSDPrice(std::string_view symbol, double& price) const;
  TRefPrice LookupCrossSymbolMUSDPrice(std::string_view symbol, double& price) const;

 private:
  void Revalue(TProductItem& product, const TTickRecord& tick) const;
  template <class F>
  TRefPrice WalkReference(std::string_view symbol, const char* wrongTypeLog, double& price, F&& priceOf) const;
};

// A conversion rate rounded to n decimals; a non-zero rate that would round to
// 0 keeps its unrounded value, so a valuation never silently drops to nothing.
double RoundRate(double rate, int n);
