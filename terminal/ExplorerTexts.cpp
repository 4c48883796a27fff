#include "terminal/ExplorerTexts.h"

#include "GbkText.h"
#include "foundation/NumberUtils.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"
#include "records/USYSResources.h"

namespace {

constexpr const char* kGap = "&nbsp;&nbsp;&nbsp;&nbsp;";

}  // namespace

std::string ExplorerCaption(TSYSResources& Resources, std::string_view SoftName, const TCustomerItem& Customer) {
  const char* key = Customer.itype == 0 ? "PRACTICE" : "LIVE";
  const std::string kind = Resources.GetText("", key, key);
  std::string caption(SoftName);
  caption += " (" + kind + ") " + Customer.CustId + "(" + Customer.FirstName + ")";
  return caption;
}

std::string HtmlEscape(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (const char c : Text) {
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

bool RiskRateWarns(double RiskRate, int ForceSell) {
  return RiskRate != 0 && RiskRate < static_cast<double>(ForceSell) + kRiskWarnMargin;
}

std::string CustInfoHtml(const TCustomerItem& Customer, int ForceSell) {
  // The status line's fixed labels.
  static const std::string labels[] = {"账户"_gbk,       "余额"_gbk,       "净值"_gbk,  "浮动盈亏"_gbk,
                                       "可用预付款"_gbk, "已用预付款"_gbk, "风险率"_gbk};
  const std::string values[] = {
      Customer.CustId,
      FormatAmount(Customer.Balance, 2),
      FormatAmount(Customer.Equity, 2),
      FormatAmount(Customer.MTMpl, 2),
      FormatAmount(Customer.usblMrg, 2),
      FormatAmount(Customer.usedMrg, 2),
      FormatAmount(Customer.RiskRate(), 2) + "%",
  };
  std::string line;
  for (std::size_t i = 0; i < std::size(values); ++i) {
    if (i > 0) line += kGap;
    line += labels[i] + " <B>" + HtmlEscape(values[i]) + "</B>";
  }
  if (RiskRateWarns(Customer.RiskRate(), ForceSell)) line = "<font color=\"#FF0000\">" + line + "</font>";
  return line;
}

std::string NewsFeedUrl(std::string_view NewsServer, std::uint8_t LanguageCode) {
  if (NewsServer.empty()) return {};
  std::string url(NewsServer);
  url += LanguageCode == 1 ? kNewsPathChinese : kNewsPathEnglish;
  return url;
}

bool HasReferenceProducts(TProducts& Products) {
  std::lock_guard lock(Products);
  for (int i = 0; i < Products.Count(); ++i) {
    if (Products.At(i).Seq >= kReferenceSeq) return true;
  }
  return false;
}
