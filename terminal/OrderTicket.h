// The rules of the order dialogs, free of widgets: lot arithmetic, the bounds
// of stop, limit and entry prices with the editor ranges they give, the
// presets of the price editors, building and checking a new order, the
// closing order of a position, the checks of a stop/limit change of a
// position or a pending order, the receipts and the kind item of a pending
// order. The dialogs read their controls, call these and show the outcome.
//
// Lot arithmetic is exact: a lot entry's value (lot texts carry at most two
// decimals) is taken in hundredths h and everything else is integer:
//   Qty          = h * 1000 / customer UnitSize            (truncated)
//   order UnitSize = customer UnitSize * DAmount / 100000  (truncated)
//   Amount       = Qty * order UnitSize
//   amount shown = h * DAmount / 100                       (truncated)
// so 0.3 lots of a 10000 account are Qty 3, and 2.3 lots of a product of
// DAmount 100000 show 230000.
//
// Price bounds: a price within 10^-(Digit+3) of its bound is on it, so a level
// the editor shows on its bound is never refused for a binary rounding error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/LotList.h"
#include "client/UClientTrading.h"

class TCustBillItem;
class TCustomerItem;
class TProductItem;
class TProducts;
class TSYSResources;

// Upper ends of the editor ranges: the market dialogs' and the pending dialog's.
inline constexpr double kMarketRangeTop = 1000000;
inline constexpr double kPendingRangeTop = 10000000;
// The built-in lot sizes, when the company gives no list of its own.
inline constexpr int kBuiltInLots[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, 30, 35, 40, 50, 60, 70, 80, 90, 100};
// Separator of the company's QtyList.
inline constexpr const char* kQtyListSeparator = ";";

// The editor or field that a check found wrong.
enum class TOrderField : std::uint8_t {
  None,
  Product,    // no product chosen, or it left the list
  Qty,        // the quantity gives no order (cmbQty / cmbQty2)
  Stop,       // edtStop
  Limit,      // edtLimit
  StopLimit,  // edtStopLimit (the entry price)
  Stop2,      // edtStop2
  Limit2,     // edtLimit2
};

// --- Lots ---------------------------------------------------------------------------

// A lot value in hundredths (rounded to the nearest hundredth; negative and
// non-finite values give 0).
std::int64_t LotHundredths(double lots);

struct TLotAmounts {
  std::int64_t Qty = 0;
  std::int64_t UnitSize = 0;  // the order's lot size
  std::int64_t Amount = 0;
  // False when nothing may be sent: customer UnitSize 0 or below, Qty 0, or
  // an amount beyond a signed 32-bit field.
  bool Ok = false;
};
TLotAmounts LotAmounts(double lots, std::int32_t customerUnitSize, std::int32_t dAmount);
// The amount shown beside a quantity: h * DAmount / 100, truncated.
std::int64_t ShownAmount(double lots, std::int32_t dAmount);

// The quantity list of a new order: the company's QtyList (";") when not
// empty, else the built-in sizes, each times the lot factor.
TLotList OrderLotList(std::string_view qtyList, double lotFactor);
// The quantity list of a position or pending order with q units open: the
// company's sizes up to q (q put in front when not among them), else the
// built-in sizes up to the first above q, each times the lot factor.
TLotList OpenLotList(std::string_view qtyList, std::int32_t openQty, double lotFactor);

// --- Bounds and ranges -----------------------------------------------------------

struct TPriceBound {
  double Value = 0;
  bool IsMinimum = false;  // the price must be at least Value (else at most)
};
struct TPriceRange {
  double Min = 0;
  double Max = 0;
};

// StopLimitBound and PendingPriceBound of the product.
TPriceBound StopBound(const TProductItem& product, bool sell);
TPriceBound LimitBound(const TProductItem& product, bool sell);
TPriceBound EntryBound(const TProductItem& product, bool sell, bool stopEntry);
// [bound, top] for a lower bound, [0, bound] for an upper one.
TPriceRange RangeOf(const TPriceBound& bound, double top = kMarketRangeTop);
// Whether the price keeps its bound; within 10^-(digit+3) counts as on it.
bool KeepsBound(double price, const TPriceBound& bound, std::int32_t digit);
// 10^-digit: the price step of a product's decimals.
double PriceStep(std::int32_t digit);
// A hint beside a price editor: the prefix and the distance pips * dUnit with
// the product's decimals (no number for a zero distance).
std::string DistanceHint(const std::string& prefix, std::int32_t pips, const TProductItem& product);

// --- Presets --------------------------------------------------------------------------

// The spin buttons of edtStop, edtLimit and edtStopLimit: a value of 0 (or
// one equal to the increment) jumps to the range's non-zero end (Min first);
// otherwise it moves by the increment. nullopt: nothing changes. The editor
// clamps the result.
std::optional<double> SpinStep(double value, double increment, const TPriceRange& range, bool up);

// The entry price after the pending page's kind changed (cmbPendTypeChange),
// with h = 10^-Digit * HangPips; nullopt when it stays.
std::optional<double> EntryPresetForKind(const TProductItem& product, bool sell, bool stopEntry, double entry);
// The side changed on the pending page (rbSellClick): the kind item to select
// (sell: 0 limit entry, buy: 1 stop entry) and the entry price, moved onto
// the nearest price of that kind when it is 0 or on the wrong side of it.
struct TSidePreset {
  int KindItem = 0;
  std::optional<double> Entry;
};
TSidePreset EntryPresetForSide(const TProductItem& product, bool sell, double entry);

// A position's stop and limit presets when its check box is ticked with an
// empty editor (p = 10^-Digit): sell Ask + p*StopPips / Ask - p*LimitPips,
// buy Bid - p*StopPips / Bid + p*LimitPips.
double PositionStopPreset(const TProductItem& product, bool sellPosition);
double PositionLimitPreset(const TProductItem& product, bool sellPosition);
// A pending order's levels and ranges from its entry price.
double PendingStopPreset(const TProductItem& product, const TCustBillItem& order);
double PendingLimitPreset(const TProductItem& product, const TCustBillItem& order);
TPriceRange PendingStopRange(const TProductItem& product, const TCustBillItem& order);
TPriceRange PendingLimitRange(const TProductItem& product, const TCustBillItem& order);

// --- New order ----------------------------------------------------------------------

// What the new-order dialog's page holds.
struct TOrderInput {
  bool Pending = false;  // the pending page (else the market page)
  bool Sell = false;
  double Lots = 0;  // the chosen lot entry's value
  bool StopOn = false;
  double Stop = 0;
  bool LimitOn = false;
  double Limit = 0;
  double Entry = 0;  // the pending page's entry price
};

// Fills the order record from the page (fields not named keep what they
// hold). False with Fault = Qty when the quantity gives no order; the record
// is then unchanged.
bool BuildOrder(const TProductItem& product, const TCustomerItem& customer, const TOrderInput& input,
                TCustBillItem& order, TOrderField& fault);
// Checks a built order against the product's bounds, in the dialog's order;
// the first failure names its editor.
TOrderField ValidateOrder(const TProductItem& product, const TCustBillItem& order);

// --- Position and pending order ---------------------------------------------------

// The closing order of a position for a lot value: a copy of the position
// with FId 0, no BillId, stype "CT", reserved_1 0, the opposite side, Qty
// and Amount from the lots (the position's UnitSize), nothing closed yet and
// RefBillId the position's BillId. False (record untouched) when the
// quantity gives no order.
bool BuildCloseOrder(const TCustBillItem& position, double lots, std::int32_t customerUnitSize, TCustBillItem& order);
// A stop/limit change of a position (s, l: 0 for none): a level that differs
// from the present one and is not 0 must keep its bound (the stop bound
// rounded to Digit decimals).
TOrderField ValidateStopLimit(const TProductItem& product, const TCustBillItem& position, double stop, double limit);
// The same for a pending order, bounds from its entry price, not rounded.
TOrderField ValidatePendStopLimit(const TProductItem& product, const TCustBillItem& order, double stop, double limit);
// The item of cmbBS2 for a pending order: sell limit 0, sell stop 1, buy
// limit 2, buy stop 3.
int PendKindItem(const TCustBillItem& order);

// --- Receipts ----------------------------------------------------------------------

// A price as the shortest text of at most 15 significant digits.
std::string ReceiptPrice(double price);
// The receipt of a done new order (GBK).
std::string NewOrderReceipt(TSYSResources& resources, TProducts& products, const TCustBillItem& order,
                            const TTradeResult& result);
// The receipt of a done closing order.
std::string CloseReceipt(TSYSResources& resources, TProducts& products, const TCustBillItem& position,
                         const TCustBillItem& closeOrder, const TTradeResult& result);
// The text of a refused order: the language text of its code.
std::string TradeErrorText(TSYSResources& resources, int errorCode);
