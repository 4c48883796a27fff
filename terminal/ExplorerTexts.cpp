/*
 * Builds the main window's strings from the values and records passed in, keeping no state between
 * calls, so they can come in any order. CustInfoHtml relies on HtmlEscape for its values and on
 * RiskRateWarns for its colour. HasReferenceProducts differs from the rest: it scans a list that
 * it must lock first.
 */
#include "terminal/ExplorerTexts.h"

#include "foundation/GbkText.h"
#include "foundation/NumberUtils.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"
#include "records/USYSResources.h"

namespace {

constexpr const char* kGap = "&nbsp;&nbsp;&nbsp;&nbsp;";

}  // namespace

std::string ExplorerCaption(TSYSResources& resources, std::string_view softName, const TCustomerItem& customer) {
  const char* key = customer.itype == 0 ? "PRACTICE" : "LIVE";
  const std::string kind = resources.GetText("", key, key);
  std::string caption(softName);
  caption += " (" + kind + ") " + customer.CustId + "(" + customer.FirstName + ")";
  return caption;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the ampersand of an entity already written to out is not escaped a
  // second time.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

bool RiskRateWarns(double riskRate, int forceSell) {
  // With forceSell 70 the limit is 90: 89.99 warns, 90 does not, and a negative rate does.
  return riskRate != 0 && riskRate < static_cast<double>(forceSell) + kRiskWarnMargin;
}

std::string CustInfoHtml(const TCustomerItem& customer, int forceSell) {
  // The status line's fixed labels.
  static const std::string labels[] = {"账户"_gbk,       "余额"_gbk,       "净值"_gbk,  "浮动盈亏"_gbk,
                                       "可用预付款"_gbk, "已用预付款"_gbk, "风险率"_gbk};
  // Entry i is printed after labels[i], so a change of order or number must be made in both
  // arrays.
  const std::string values[] = {
      customer.CustId,
      FormatAmount(customer.Balance, 2),
      FormatAmount(customer.Equity, 2),
      FormatAmount(customer.MTMpl, 2),
      FormatAmount(customer.usblMrg, 2),
      FormatAmount(customer.usedMrg, 2),
      FormatAmount(customer.RiskRate(), 2) + "%",
  };
  std::string line;
  for (std::size_t i = 0; i < std::size(values); ++i) {
    if (i > 0) line += kGap;
    line += labels[i] + " <B>" + HtmlEscape(values[i]) + "</B>";
  }
  // The font tag is added after the values were escaped; escaping the finished line would show the
  // tags as text.
  if (RiskRateWarns(customer.RiskRate(), forceSell)) line = "<font color=\"#FF0000\">" + line + "</font>";
  return line;
}

std::string NewsFeedUrl(std::string_view newsServer, std::uint8_t languageCode) {
  if (newsServer.empty()) return {};
  std::string url(newsServer);
  url += languageCode == 1 ? kNewsPathChinese : kNewsPathEnglish;
  return url;
}

bool HasReferenceProducts(TProducts& products) {
  // Held until either return, so Count and At see the same list.
  std::lock_guard lock(products);
  for (int i = 0; i < products.Count(); ++i) {
    if (products.At(i).Seq >= kReferenceSeq) return true;
  }
  return false;
}
