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
double Lots(const TProductItem& Product, std::int64_t Amount) {
  if (Product.DAmount == 0) return 0;
  return static_cast<double>(Amount) / static_cast<double>(Product.DAmount);
}

std::string TimeText(double Value) { return FormatTimeText(kGridTimeFormat, kGridDateSeparator, Value); }
std::string ShortTimeText(double Value) { return FormatTimeTextShort(kGridTimeFormat, kGridDateSeparator, Value); }

std::string Lookup(const TTextLookup& GlobalText, std::string_view Key, const std::string& fallback) {
  return GlobalText ? GlobalText(Key, fallback) : fallback;
}

}  // namespace

std::string GridTitleKey(std::string_view Section, int Index) {
  return std::string(Section) + "_GridTitle(" + std::to_string(Index) + ")";
}

const std::vector<std::string>& DefaultGridTitles(std::string_view Section) {
  // Open and pending orders share their columns.
  static const std::vector<std::string> orderTitles = {"订单"_gbk,   "商品"_gbk, "类型"_gbk, "数量"_gbk,   "建仓价"_gbk,
                                                       "平仓价"_gbk, "止损"_gbk, "止盈"_gbk, "保证金"_gbk, "利润"_gbk,
                                                       "加工费"_gbk, "利息"_gbk, "时间"_gbk};
  static const std::map<std::string, std::vector<std::string>, std::less<>> titles = {
      {"TKQRateGrid", std::vector<std::string>{"", "商品"_gbk, "卖价"_gbk, "买价"_gbk, "图表"_gbk}},
      {"TKQOrderGridS", orderTitles},
      {"TKQPendOrderGridS", orderTitles},
      {"TKQHistOrderGrid", std::vector<std::string>{"订单"_gbk, "商品"_gbk, "类型"_gbk, "数量"_gbk, "开仓时间"_gbk,
                                                    "建仓价"_gbk, "止损"_gbk, "止盈"_gbk, "平仓时间"_gbk, "平仓价"_gbk,
                                                    "利润"_gbk, "加工费"_gbk, "利息"_gbk}},
      {"TKQRSSNewsGrid", std::vector<std::string>{"时间"_gbk, "标题"_gbk}},
  };
  static const std::vector<std::string> none;
  const auto it = titles.find(Section);
  return it == titles.end() ? none : it->second;
}

std::string LotsText(const TProductItem& Product, std::int64_t Amount, bool Grouped) {
  const double lots = Lots(Product, Amount);
  const int decimals = std::fabs(lots) < 0.1 ? 2 : 1;
  return Grouped ? FormatAmount(lots, decimals) : FormatPrice(lots, decimals);
}

std::string SellText(const TTextLookup& GlobalText) { return Lookup(GlobalText, "Sell", "卖出"_gbk); }
std::string BuyText(const TTextLookup& GlobalText) { return Lookup(GlobalText, "Buy", "买入"_gbk); }

TOrderRowCells BillRowCells(const TCustBillItem& Bill, const TProductItem* Product, std::string_view SellText,
                            std::string_view BuyText) {
  TOrderRowCells c;
  if (!Product) return c;
  const int digits = Product->Digit;
  c[0] = Bill.BillId;
  c[1] = Product->sName;
  c[2] = Bill.itype == 0 ? SellText : BuyText;
  c[3] = LotsText(*Product, static_cast<std::int64_t>(Bill.Amount) - Bill.CloseAmount, false);
  c[4] = FormatPrice(Bill.OpenPrice, digits);
  c[5] = FormatPrice(Bill.ClosePrice, digits, true);
  c[6] = FormatPrice(Bill.Stop, digits, true);
  c[7] = FormatPrice(Bill.Limit, digits, true);
  c[8] = FormatAmount(Bill.usedMrg, 2);
  c[9] = FormatAmount(Bill.MTMpl, 2);
  c[10] = FormatAmount(Bill.Comm, 2);
  c[11] = FormatAmount(Bill.Prms, 2);
  c[12] = TimeText(Bill.dtOpen);
  return c;
}

std::string PendTypeText(std::int32_t itype, std::string_view stype, const TTextLookup& GlobalText) {
  const bool buy = itype != 0;
  if (stype == "ES")
    return buy ? Lookup(GlobalText, "BuyES", "买入止损"_gbk) : Lookup(GlobalText, "SellES", "卖出止损"_gbk);
  if (stype == "EL")
    return buy ? Lookup(GlobalText, "BuyEL", "买入止盈"_gbk) : Lookup(GlobalText, "SellEL", "卖出止盈"_gbk);
  return {};
}

TOrderRowCells PendRowCells(const TCustBillItem& Bill, const TProductItem* Product, const TTextLookup& GlobalText) {
  TOrderRowCells c;
  if (!Product) return c;
  const int digits = Product->Digit;
  c[0] = Bill.BillId;
  c[1] = Product->sName;
  c[2] = PendTypeText(Bill.itype, Bill.stype, GlobalText);
  c[3] = LotsText(*Product, static_cast<std::int64_t>(Bill.Amount) - Bill.CloseAmount, false);
  c[4] = FormatPrice(Bill.OpenPrice, digits);
  c[6] = FormatPrice(Bill.Stop, digits, true);
  c[7] = FormatPrice(Bill.Limit, digits, true);
  c[12] = TimeText(Bill.dtOpen);
  return c;
}

TOrderRowCells HistRowCells(const TCustHistoryItem& Trade, const TProductItem* Product, const TTextLookup& GlobalText) {
  TOrderRowCells c;
  if (!Product) return c;
  const int digits = Product->Digit;
  c[0] = Trade.OPENBILLID;
  c[1] = Product->sName;
  c[2] = Trade.ITYPE == 0 ? SellText(GlobalText) : BuyText(GlobalText);
  c[3] = LotsText(*Product, Trade.AMOUNT, true);
  c[4] = ShortTimeText(Trade.OPENDT);
  c[5] = FormatAmount(Trade.OPENPRICE, digits);
  c[6] = FormatAmount(Trade.Stop, digits, true);
  c[7] = FormatAmount(Trade.Limit, digits, true);
  c[8] = ShortTimeText(Trade.CLOSEDT);
  c[9] = FormatAmount(Trade.CLOSEPRICE, digits, true);
  c[10] = FormatAmount(Trade.MTMPL, 2);
  c[11] = FormatAmount(Trade.Comm, 2, true);
  c[12] = FormatAmount(Trade.Prms, 2, true);
  return c;
}

bool HistRowRising(const TCustHistoryItem& Trade) { return Trade.MTMPL >= 0; }

std::string AccountHeaderText() {
  static const std::string text = "基本信息资料"_gbk;
  return text;
}

const TAccountCells& DefaultAccountLabels() {
  static const TAccountCells labels = {"",         "余额"_gbk,       "净值"_gbk,       "冻结"_gbk,
                                       "盈亏"_gbk, "已用保证金"_gbk, "可用保证金"_gbk, "风险率"_gbk};
  return labels;
}

TAccountCells AccountValueCells(const TCustomerItem& Customer) {
  TAccountCells c;
  c[0] = Customer.FirstName;
  c[1] = FormatAmount(Customer.Balance, 2);
  c[2] = FormatAmount(Customer.Equity, 2);
  c[3] = FormatAmount(Customer.MC, 2);
  c[4] = FormatAmount(Customer.MTMpl, 2);
  c[5] = FormatAmount(Customer.usedMrg, 2);
  c[6] = FormatAmount(Customer.usblMrg, 2);
  c[7] = FormatAmount(Customer.RiskRate(), 2) + "%";
  return c;
}
