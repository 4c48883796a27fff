/*
 * Turns the input of the order dialogs into bill items, checks price levels and words the
 * receipts. A new order goes through BuildOrder, which works out quantities and the order type,
 * and then ValidateOrder, which reads the built item and names the first faulty field. Closing
 * uses BuildCloseOrder, and changed levels use ValidateStopLimit or ValidatePendStopLimit. Nothing
 * is remembered between calls: prices are read from the product each time, so a preset can fail a
 * later check once the market has moved.
 */
#include "terminal/OrderTicket.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/GbkText.h"
#include "foundation/SafeFormat.h"
#include "records/UCustBillItem.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"
#include "records/USYSResources.h"
#include "foundation/NumberUtils.h"

namespace {

// Quantities and amounts are worked out in 64 bits and compared with this limit before they are
// narrowed to the 32-bit fields of a bill item.
constexpr std::int64_t kMaxField = std::numeric_limits<std::int32_t>::max();
// Decimals a price step or tolerance is taken to; beyond this a double has
// nothing left to say.
constexpr int kMaxDigit = 15;

bool IsSell(const TCustBillItem& bill) { return bill.itype == 0; }

// Whole customer units in the lots, rounded down: 0.5 lots at unit size 10000 is 50 * 1000 / 10000
// = 5. Callers first exclude a unit size of 0 or less and hundredths above kMaxField.
std::int64_t Qty(double lots, std::int32_t customerUnitSize) { return LotHundredths(lots) * 1000 / customerUnitSize; }

}  // namespace

// --- Lots ---------------------------------------------------------------------------

std::int64_t LotHundredths(double lots) {
  // NaN, infinity, zero and negative lots all become 0, which later fails as a quantity of 0.
  // Rounding repairs binary fractions: 0.29 * 100 is slightly below 29 and would otherwise be cut
  // to 28.
  if (!std::isfinite(lots) || lots <= 0) return 0;
  return SaturateToInt64(std::round(lots * 100));
}

// For 0.5 lots, unit size 10000 and dAmount 100000: Qty 5, UnitSize 10000, Amount 50000. With unit
// size 100000 the same lots give Qty 0 and Ok stays false, as the lots do not fill one unit.
TLotAmounts LotAmounts(double lots, std::int32_t customerUnitSize, std::int32_t dAmount) {
  TLotAmounts a;
  if (customerUnitSize <= 0 || LotHundredths(lots) > kMaxField) return a;
  a.Qty = Qty(lots, customerUnitSize);
  a.UnitSize = static_cast<std::int64_t>(customerUnitSize) * dAmount / 100000;
  // The customer's unit size divides in Qty and multiplies in UnitSize, so the product stays
  // within hundredths * dAmount / 100 and fits 64 bits before the limit is checked.
  a.Amount = a.Qty * a.UnitSize;
  // With Qty at least 1, the limit on Amount bounds UnitSize as well, so BuildOrder can narrow all
  // three once Ok is set.
  a.Ok = a.Qty > 0 && a.Qty <= kMaxField && a.Amount <= kMaxField && a.Amount >= -kMaxField;
  return a;
}

// Takes no account of the customer's unit size, so it is not cut to whole units: 0.55 lots of
// dAmount 100000 show 55000, while LotAmounts with unit size 10000 gives 50000.
std::int64_t ShownAmount(double lots, std::int32_t dAmount) {
  const std::int64_t h = LotHundredths(lots);
  if (h > kMaxField) return 0;
  return h * dAmount / 100;
}

TLotList OrderLotList(std::string_view qtyList, double lotFactor) {
  TLotList list;
  if (!qtyList.empty()) FillLotListFromText(qtyList, kQtyListSeparator, list, lotFactor, 0);
  else FillLotList(kBuiltInLots, list, lotFactor, 0);
  return list;
}

// Chooses between the given text and the built-in lots as OrderLotList does, but hands on the open
// quantity where that passes 0.
TLotList OpenLotList(std::string_view qtyList, std::int32_t openQty, double lotFactor) {
  TLotList list;
  if (!qtyList.empty()) FillLotListFromText(qtyList, kQtyListSeparator, list, lotFactor, openQty);
  else FillLotList(kBuiltInLots, list, lotFactor, openQty);
  return list;
}

// --- Bounds and ranges -----------------------------------------------------------

TPriceBound StopBound(const TProductItem& product, bool sell) {
  TPriceBound b;
  b.Value = product.StopLimitBound(sell, true, b.IsMinimum);
  return b;
}

TPriceBound LimitBound(const TProductItem& product, bool sell) {
  TPriceBound b;
  b.Value = product.StopLimitBound(sell, false, b.IsMinimum);
  return b;
}

TPriceBound EntryBound(const TProductItem& product, bool sell, bool stopEntry) {
  TPriceBound b;
  b.Value = product.PendingPriceBound(sell, stopEntry, b.IsMinimum);
  return b;
}

TPriceRange RangeOf(const TPriceBound& bound, double top) {
  // A minimum leaves the range open up to the given top; a maximum starts it at 0 and does not use
  // the top.
  if (bound.IsMinimum) return {bound.Value, top};
  return {0, bound.Value};
}

// Digit 4 gives 0.0001. A negative digit counts as 0 and gives 1; digits above 15 count as 15.
double PriceStep(std::int32_t digit) { return std::pow(10.0, -std::clamp(digit, 0, kMaxDigit)); }

bool KeepsBound(double price, const TPriceBound& bound, std::int32_t digit) {
  // The tolerance is a thousandth of a price step, so rounding noise passes but a real step does
  // not: at digit 4 and a minimum of 1.2050, 1.20499999 is accepted and 1.2049 refused. The inner
  // clamp leaves room for the three extra decimals.
  const double tolerance = PriceStep(std::clamp(digit, 0, kMaxDigit - 3) + 3);
  return bound.IsMinimum ? price >= bound.Value - tolerance : price <= bound.Value + tolerance;
}

std::string DistanceHint(const std::string& prefix, std::int32_t pips, const TProductItem& product) {
  return prefix + FormatPrice(pips * product.dUnit, product.Digit, true);
}

// --- Presets --------------------------------------------------------------------------

std::optional<double> SpinStep(double value, double increment, const TPriceRange& range, bool up) {
  // A value of 0, or of the one increment that a step up from 0 leaves, counts as not yet set. The
  // step then jumps to the range's lower end, or to the upper end if the lower is 0: {0, 1.1950}
  // gives 1.1950. With both ends 0 there is no result.
  if (value == 0 || value == increment) {
    if (range.Min != 0) return range.Min;
    if (range.Max != 0) return range.Max;
    return std::nullopt;
  }
  // An ordinary step is not held within the range; the validators judge the value later.
  return up ? value + increment : value - increment;
}

std::optional<double> EntryPresetForKind(const TProductItem& product, bool sell, bool stopEntry, double entry) {
  // The least distance from the market. With Bid 1.2000, Digit 4 and HangPips 50 it is 0.0050, so
  // a sell limit entry of 0 or 1.2030 moves to 1.2050, while 1.2100 is far enough away and gives
  // nullopt, meaning keep the entry.
  const double h = PriceStep(product.Digit) * product.HangPips;
  if (sell) {
    if (!stopEntry) {
      const double nearest = product.Bid + h;
      if (entry == 0 || entry < nearest) return nearest;
    } else {
      const double nearest = product.Bid - h;
      if (entry == 0 || entry > nearest) return nearest;
    }
  } else if (!stopEntry) {
    const double nearest = product.Ask - h;
    if (entry == 0 || entry > nearest) return nearest;
  } else {
    const double nearest = product.Ask + h;
    if (entry == 0 || entry < nearest) return nearest;
  }
  return std::nullopt;
}

TSidePreset EntryPresetForSide(const TProductItem& product, bool sell, double entry) {
  // Sell pairs with the limit entry, buy with the stop entry; in both the
  // entry price moves by the rule of the kind that is then shown.
  TSidePreset preset;
  preset.KindItem = sell ? 0 : 1;
  preset.Entry = EntryPresetForKind(product, sell, !sell, entry);
  return preset;
}

// A sell position is closed at the Ask and loses as it rises, so its stop lies above the Ask; a
// buy position's lies below the Bid. Ask 1.2002 with 30 pips at digit 4 gives 1.2032.
double PositionStopPreset(const TProductItem& product, bool sellPosition) {
  const double p = PriceStep(product.Digit);
  return sellPosition ? product.Ask + p * product.StopPips : product.Bid - p * product.StopPips;
}

double PositionLimitPreset(const TProductItem& product, bool sellPosition) {
  const double p = PriceStep(product.Digit);
  return sellPosition ? product.Ask - p * product.LimitPips : product.Bid + p * product.LimitPips;
}

// A pending order has no position yet, so its levels are measured from its own entry price and do
// not follow the market.
double PendingStopPreset(const TProductItem& product, const TCustBillItem& order) {
  const double p = PriceStep(product.Digit);
  return IsSell(order) ? order.OpenPrice + p * product.StopPips : order.OpenPrice - p * product.StopPips;
}

double PendingLimitPreset(const TProductItem& product, const TCustBillItem& order) {
  const double p = PriceStep(product.Digit);
  return IsSell(order) ? order.OpenPrice - p * product.LimitPips : order.OpenPrice + p * product.LimitPips;
}

TPriceRange PendingStopRange(const TProductItem& product, const TCustBillItem& order) {
  const double level = PendingStopPreset(product, order);
  // The preset is also the nearest level allowed, so it forms one end of the range: the lower for
  // a sell order's stop, the upper for a buy order's.
  return IsSell(order) ? TPriceRange{level, kPendingRangeTop} : TPriceRange{0, level};
}

TPriceRange PendingLimitRange(const TProductItem& product, const TCustBillItem& order) {
  const double level = PendingLimitPreset(product, order);
  return IsSell(order) ? TPriceRange{0, level} : TPriceRange{level, kPendingRangeTop};
}

// --- New order ----------------------------------------------------------------------

bool BuildOrder(const TProductItem& product, const TCustomerItem& customer, const TOrderInput& input,
                TCustBillItem& order, TOrderField& fault) {
  // Done before anything is written, so a refused quantity leaves the order untouched and sets
  // only the fault.
  const TLotAmounts lots = LotAmounts(input.Lots, customer.UnitSize, product.DAmount);
  if (!lots.Ok) {
    fault = TOrderField::Qty;
    return false;
  }
  // Fields not assigned below keep what the caller's item held, such as ClosePrice for a pending
  // order, so the item should be passed in fresh.
  fault = TOrderField::None;
  order.Symbol = product.Symbol;
  order.CustId = customer.CustId;
  order.itype = input.Sell ? 0 : 1;
  if (!input.Pending) {
    order.stype = "MO";
    order.OpenPrice = product.CurrentPrice(input.Sell);
    order.ClosePrice = product.CurrentPrice(!input.Sell);
  } else {
    order.OpenPrice = input.Entry;
    order.Price = product.CurrentPrice(input.Sell);
    // The kind follows from where the entry lies, whatever the kind list shows.
    const bool above = order.OpenPrice > order.Price;
    // With the market at 1.2000, an entry of 1.2100 is EL for a sell and ES for a buy. An entry
    // equal to the market counts as not above: ES for a sell, EL for a buy.
    order.stype = input.Sell ? (above ? "EL" : "ES") : (above ? "ES" : "EL");
  }
  // A level switched off is stored as 0, which ValidateOrder reads as no level and does not check.
  order.Stop = input.StopOn ? input.Stop : 0;
  order.Limit = input.LimitOn ? input.Limit : 0;
  order.dUnit = product.dUnit;
  order.UnitSize = static_cast<std::int32_t>(lots.UnitSize);
  order.Leverage = customer.Leverage;
  order.Qty = static_cast<std::int32_t>(lots.Qty);
  order.Amount = static_cast<std::int32_t>(lots.Amount);
  // This and the margin below read order.Amount, so they must come after it is set. An amount of
  // 50000 at leverage 100 and MRate 1 uses a margin of 500; leverage 0 gives 0 instead of a
  // division by zero.
  order.TradeNum = order.Amount * order.dUnit * product.Rate;
  order.usedMrg = order.Leverage != 0 ? static_cast<double>(order.Amount) / order.Leverage * product.MRate : 0;
  order.State = input.Pending ? 2 : 1;
  return true;
}

// The first fault found is returned. A market order's levels are checked against the live bounds
// and reported as Stop or Limit; a pending order's entry is checked first, then its levels against
// that entry, reported as Stop2 or Limit2.
TOrderField ValidateOrder(const TProductItem& product, const TCustBillItem& order) {
  const bool sell = IsSell(order);
  const std::int32_t digit = product.Digit;
  if (order.stype == "MO") {
    if (order.Stop != 0 && !KeepsBound(order.Stop, StopBound(product, sell), digit)) return TOrderField::Stop;
    if (order.Limit != 0 && !KeepsBound(order.Limit, LimitBound(product, sell), digit)) return TOrderField::Limit;
    return TOrderField::None;
  }
  if (order.OpenPrice == 0 || !KeepsBound(order.OpenPrice, EntryBound(product, sell, order.stype == "ES"), digit))
    return TOrderField::StopLimit;
  const double p = PriceStep(digit);
  if (order.Stop != 0) {
    // Rounded to the product's digits so that the bound is a price the user can enter. A sell
    // entry of 1.2100 with 30 stop pips at digit 4 needs a stop of at least 1.2130.
    const TPriceBound bound = sell ? TPriceBound{RoundToDecimals(order.OpenPrice + p * product.StopPips, digit), true}
                                   : TPriceBound{RoundToDecimals(order.OpenPrice - p * product.StopPips, digit), false};
    if (!KeepsBound(order.Stop, bound, digit)) return TOrderField::Stop2;
  }
  if (order.Limit != 0) {
    const TPriceBound bound = sell ? TPriceBound{RoundToDecimals(order.OpenPrice - p * product.LimitPips, digit), false}
                                   : TPriceBound{RoundToDecimals(order.OpenPrice + p * product.LimitPips, digit), true};
    if (!KeepsBound(order.Limit, bound, digit)) return TOrderField::Limit2;
  }
  return TOrderField::None;
}

// --- Position and pending order ---------------------------------------------------

bool BuildCloseOrder(const TCustBillItem& position, double lots, std::int32_t customerUnitSize, TCustBillItem& order) {
  if (customerUnitSize <= 0 || LotHundredths(lots) > kMaxField) return false;
  const std::int64_t qty = Qty(lots, customerUnitSize);
  // Uses the unit size stored in the position, so the closed amount is counted in the units it was
  // opened with.
  const std::int64_t amount = qty * position.UnitSize;
  if (qty <= 0 || qty > kMaxField || amount > kMaxField || amount < -kMaxField) return false;
  // Copies everything first, then overwrites what makes a close order differ. The order must be
  // another object than the position, because BillId is cleared before RefBillId is taken from the
  // position.
  order.Assign(position);
  order.FId = 0;
  order.BillId.clear();
  order.stype = "CT";
  order.reserved_1 = 0;
  order.itype = IsSell(position) ? 1 : 0;
  order.Qty = static_cast<std::int32_t>(qty);
  order.CloseQty = 0;
  order.Amount = static_cast<std::int32_t>(amount);
  order.CloseAmount = 0;
  order.RefBillId = position.BillId;
  return true;
}

TOrderField ValidateStopLimit(const TProductItem& product, const TCustBillItem& position, double stop, double limit) {
  const bool sell = IsSell(position);
  // A level left as it was is not checked, so one level can be changed even after the market has
  // moved too close to the other. A level of 0 removes it and passes as well.
  if (stop != position.Stop && stop != 0) {
    TPriceBound bound = StopBound(product, sell);
    bound.Value = RoundToDecimals(bound.Value, product.Digit);
    if (!KeepsBound(stop, bound, product.Digit)) return TOrderField::Stop2;
  }
  if (limit != position.Limit && limit != 0 && !KeepsBound(limit, LimitBound(product, sell), product.Digit))
    return TOrderField::Limit2;
  return TOrderField::None;
}

TOrderField ValidatePendStopLimit(const TProductItem& product, const TCustBillItem& order, double stop, double limit) {
  const bool sell = IsSell(order);
  // As in ValidateStopLimit, unchanged and zero levels pass. The preset measured from the entry
  // serves as the bound: a minimum for a sell order's stop, a maximum for a buy order's.
  if (stop != order.Stop && stop != 0 &&
      !KeepsBound(stop, TPriceBound{PendingStopPreset(product, order), sell}, product.Digit))
    return TOrderField::Stop2;
  // The limit lies on the other side of the entry from the stop, hence the inverted flag.
  if (limit != order.Limit && limit != 0 &&
      !KeepsBound(limit, TPriceBound{PendingLimitPreset(product, order), !sell}, product.Digit))
    return TOrderField::Limit2;
  return TOrderField::None;
}

// Rows are sell limit 0, sell stop 1, buy limit 2 and buy stop 3. A type other than EL counts as a
// stop entry.
int PendKindItem(const TCustBillItem& order) {
  const bool limitEntry = order.stype == "EL";
  if (IsSell(order)) return limitEntry ? 0 : 1;
  return limitEntry ? 2 : 3;
}

// --- Receipts ----------------------------------------------------------------------

std::string ReceiptPrice(double price) { return SafeFormat("%.15g", {price}); }

// The price shown is the one in the trade result, not the one in the order. A type that is neither
// MO nor EL is worded as ES.
std::string NewOrderReceipt(TSYSResources& resources, TProducts& products, const TCustBillItem& order,
                            const TTradeResult& result) {
  const bool market = order.stype == "MO";
  const bool sell = IsSell(order);
  const char* sideKey = market                ? (sell ? "Sell" : "Buy")
                        : order.stype == "EL" ? (sell ? "SellEL" : "BuyEL")
                                              : (sell ? "SellES" : "BuyES");
  // Converted once, on first use. The format and the Chinese texts put into it are GBK, so the
  // receipt does not mix encodings.
  static const std::string format = "%s #%s \n\n%s %s %s \n\n于价位: %s 成功"_gbk;
  return SafeFormat(
      format, {market ? "市价订单"_gbk : "预约订单"_gbk, TradeResultBillId(result), resources.GetText("", sideKey, ""),
               FormatAmount(products.SymbolAmountToLots(order.Symbol, order.Amount), 2, true),
               products.GetProductName(order.Symbol), ReceiptPrice(result.Price)});
}

// Names the side of the position, since the close order carries the opposite one. Closing 0.5 of 2
// bought lots shows a buy of 2 lots at the open price, then 0.5 lots closed at the result's price.
std::string CloseReceipt(TSYSResources& resources, TProducts& products, const TCustBillItem& position,
                         const TCustBillItem& closeOrder, const TTradeResult& result) {
  static const std::string format = "%s #%s \n\n%s %s %s 于价位: %s 成功\n\n平仓 %s 于价位 %s"_gbk;
  return SafeFormat(
      format,
      {"市价订单"_gbk, TradeResultBillId(result), resources.GetText("", IsSell(position) ? "Sell" : "Buy", ""),
       FormatAmount(products.SymbolAmountToLots(position.Symbol, position.Amount), 2, true),
       products.GetProductName(position.Symbol), ReceiptPrice(position.OpenPrice),
       FormatAmount(products.SymbolAmountToLots(closeOrder.Symbol, closeOrder.Amount), 2), ReceiptPrice(result.Price)});
}

std::string TradeErrorText(TSYSResources& resources, int errorCode) {
  return resources.GetCodeText("", errorCode, "交易发生未知错误."_gbk);
}
