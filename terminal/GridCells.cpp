/*
 * Turns records into fixed arrays of cell texts, with a separate function for each kind of row.
 * The product supplies the price digits and the lot size, so the order rows stay blank without
 * one. An array index is a grid column and has to agree with DefaultGridTitles: open and pending
 * orders share one layout, while closed trades have their own. The account functions pair labels
 * and values by row in the same way.
 */
#include "terminal/GridCells.h"

#include <cmath>
#include <map>

#include "records/UCustBillItem.h"
#include "records/UCustHistorys.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"
#include "foundation/GbkText.h"
#include "foundation/NumberUtils.h"
#include "foundation/DateTimeUtils.h"

namespace {

// Lots of an amount: the amount over the product's lot amount (none without one).
double Lots(const TProductItem& product, std::int64_t amount) {
  // Guards the division; LotsText then formats the resulting 0 with two decimals.
  if (product.DAmount == 0) return 0;
  // Both sides become double first, so part lots survive: 150000 over a lot amount of 100000 gives
  // 1.5, not 1.
  return static_cast<double>(amount) / static_cast<double>(product.DAmount);
}

std::string TimeText(double value) { return FormatTimeText(kGridTimeFormat, kGridDateSeparator, value); }
std::string ShortTimeText(double value) { return FormatTimeTextShort(kGridTimeFormat, kGridDateSeparator, value); }

std::string Lookup(const TTextLookup& globalText, std::string_view key, const std::string& fallback) {
  // Calling an empty std::function throws, so a caller without a language table gets the fallback
  // instead.
  return globalText ? globalText(key, fallback) : fallback;
}

}  // namespace

std::string GridTitleKey(std::string_view section, int index) {
  // Section "TKQOrderGridS" with index 3 gives "TKQOrderGridS_GridTitle(3)".
  return std::string(section) + "_GridTitle(" + std::to_string(index) + ")";
}

const std::vector<std::string>& DefaultGridTitles(std::string_view section) {
  // Open and pending orders share their columns.
  static const std::vector<std::string> orderTitles = {"订单"_gbk,   "商品"_gbk, "类型"_gbk, "数量"_gbk,   "建仓价"_gbk,
                                                       "平仓价"_gbk, "止损"_gbk, "止盈"_gbk, "保证金"_gbk, "利润"_gbk,
                                                       "加工费"_gbk, "利息"_gbk, "时间"_gbk};
  // Static, because the function returns a reference into the map. The transparent comparison
  // std::less<> lets find take the string_view without building a std::string.
  static const std::map<std::string, std::vector<std::string>, std::less<>> titles = {
      {"TKQRateGrid", std::vector<std::string>{"", "商品"_gbk, "卖价"_gbk, "买价"_gbk, "图表"_gbk}},
      {"TKQOrderGridS", orderTitles},
      {"TKQPendOrderGridS", orderTitles},
      {"TKQHistOrderGrid", std::vector<std::string>{"订单"_gbk, "商品"_gbk, "类型"_gbk, "数量"_gbk, "开仓时间"_gbk,
                                                    "建仓价"_gbk, "止损"_gbk, "止盈"_gbk, "平仓时间"_gbk, "平仓价"_gbk,
                                                    "利润"_gbk, "加工费"_gbk, "利息"_gbk}},
      {"TKQRSSNewsGrid", std::vector<std::string>{"时间"_gbk, "标题"_gbk}},
  };
  // Static for the same reason: an unknown section also needs a vector that outlives the call.
  static const std::vector<std::string> none;
  const auto it = titles.find(section);
  return it == titles.end() ? none : it->second;
}

std::string LotsText(const TProductItem& product, std::int64_t amount, bool grouped) {
  const double lots = Lots(product, amount);
  // The choice uses the absolute, unrounded value: 0.05 lots gets two decimals, while 0.25 gets
  // one and loses its last digit. A negative amount is treated like a positive one.
  const int decimals = std::fabs(lots) < 0.1 ? 2 : 1;
  return grouped ? FormatAmount(lots, decimals) : FormatPrice(lots, decimals);
}

std::string SellText(const TTextLookup& globalText) { return Lookup(globalText, "Sell", "卖出"_gbk); }
std::string BuyText(const TTextLookup& globalText) { return Lookup(globalText, "Buy", "买入"_gbk); }

// The side texts come in ready made, so a caller filling many rows can look them up once;
// HistRowCells looks its text up for each row.
TOrderRowCells BillRowCells(const TCustBillItem& bill, const TProductItem* product, std::string_view sellText,
                            std::string_view buyText) {
  TOrderRowCells c;
  if (!product) return c;
  const int digits = product->Digit;
  c[0] = bill.BillId;
  c[1] = product->sName;
  c[2] = bill.itype == 0 ? sellText : buyText;
  // Shows what is still open: 300000 with 100000 closed, at a lot amount of 100000, gives 2 lots.
  // The cast comes before the subtraction so that it is done in 64 bits.
  c[3] = LotsText(*product, static_cast<std::int64_t>(bill.Amount) - bill.CloseAmount, false);
  c[4] = FormatPrice(bill.OpenPrice, digits);
  c[5] = FormatPrice(bill.ClosePrice, digits, true);
  c[6] = FormatPrice(bill.Stop, digits, true);
  c[7] = FormatPrice(bill.Limit, digits, true);
  c[8] = FormatAmount(bill.usedMrg, 2);
  c[9] = FormatAmount(bill.MTMpl, 2);
  c[10] = FormatAmount(bill.Comm, 2);
  c[11] = FormatAmount(bill.Prms, 2);
  c[12] = TimeText(bill.dtOpen);
  return c;
}

std::string PendTypeText(std::int32_t itype, std::string_view stype, const TTextLookup& globalText) {
  const bool buy = itype != 0;
  // The kind is compared exactly, so "es" in lower case falls through to the empty text.
  if (stype == "ES")
    return buy ? Lookup(globalText, "BuyES", "买入止损"_gbk) : Lookup(globalText, "SellES", "卖出止损"_gbk);
  if (stype == "EL")
    return buy ? Lookup(globalText, "BuyEL", "买入止盈"_gbk) : Lookup(globalText, "SellEL", "卖出止盈"_gbk);
  return {};
}

TOrderRowCells PendRowCells(const TCustBillItem& bill, const TProductItem* product, const TTextLookup& globalText) {
  TOrderRowCells c;
  if (!product) return c;
  const int digits = product->Digit;
  c[0] = bill.BillId;
  c[1] = product->sName;
  c[2] = PendTypeText(bill.itype, bill.stype, globalText);
  c[3] = LotsText(*product, static_cast<std::int64_t>(bill.Amount) - bill.CloseAmount, false);
  c[4] = FormatPrice(bill.OpenPrice, digits);
  // The index jumps from 4 to 6 because column 5 is the closing price in the shared titles; moving
  // the later cells up would put them under the wrong titles.
  c[6] = FormatPrice(bill.Stop, digits, true);
  c[7] = FormatPrice(bill.Limit, digits, true);
  c[12] = TimeText(bill.dtOpen);
  return c;
}

TOrderRowCells HistRowCells(const TCustHistoryItem& trade, const TProductItem* product, const TTextLookup& globalText) {
  TOrderRowCells c;
  if (!product) return c;
  const int digits = product->Digit;
  c[0] = trade.OPENBILLID;
  c[1] = product->sName;
  c[2] = trade.ITYPE == 0 ? SellText(globalText) : BuyText(globalText);
  // The whole traded amount, with nothing subtracted for a closed part as the other two row
  // functions do.
  c[3] = LotsText(*product, trade.AMOUNT, true);
  // This layout has the opening time at 4 and the closing time at 8, so from here on the indices
  // differ from BillRowCells; only stop and limit keep 6 and 7.
  c[4] = ShortTimeText(trade.OPENDT);
  c[5] = FormatAmount(trade.OPENPRICE, digits);
  c[6] = FormatAmount(trade.Stop, digits, true);
  c[7] = FormatAmount(trade.Limit, digits, true);
  c[8] = ShortTimeText(trade.CLOSEDT);
  c[9] = FormatAmount(trade.CLOSEPRICE, digits, true);
  c[10] = FormatAmount(trade.MTMPL, 2);
  c[11] = FormatAmount(trade.Comm, 2, true);
  c[12] = FormatAmount(trade.Prms, 2, true);
  return c;
}

// A NaN profit compares false and so counts as falling.
bool HistRowRising(const TCustHistoryItem& trade) { return trade.MTMPL >= 0; }

std::string AccountHeaderText() {
  static const std::string text = "基本信息资料"_gbk;
  return text;
}

const TAccountCells& DefaultAccountLabels() {
  // Index i labels the value at index i of AccountValueCells, so both arrays must keep the same
  // order.
  static const TAccountCells labels = {"",         "余额"_gbk,       "净值"_gbk,       "冻结"_gbk,
                                       "盈亏"_gbk, "已用保证金"_gbk, "可用保证金"_gbk, "风险率"_gbk};
  return labels;
}

TAccountCells AccountValueCells(const TCustomerItem& customer) {
  TAccountCells c;
  c[0] = customer.FirstName;
  c[1] = FormatAmount(customer.Balance, 2);
  c[2] = FormatAmount(customer.Equity, 2);
  c[3] = FormatAmount(customer.MC, 2);
  c[4] = FormatAmount(customer.MTMpl, 2);
  c[5] = FormatAmount(customer.usedMrg, 2);
  c[6] = FormatAmount(customer.usblMrg, 2);
  // The rate is already a percentage and is not multiplied: 85.5 shows as "85.50%".
  c[7] = FormatAmount(customer.RiskRate(), 2) + "%";
  return c;
}
