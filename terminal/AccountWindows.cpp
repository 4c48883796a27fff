/*
 * Turns an account record, a server time, a program file's version and the About statement into
 * display texts and default dates. Nothing is kept between calls. The version line takes two
 * steps, a file lookup and then a formatter that also works on plain numbers.
 */
#include "terminal/AccountWindows.h"

#include <cmath>

#include "records/UCustomers.h"
#include "foundation/GbkText.h"
#include "foundation/SafeFormat.h"
#include "foundation/FileVersion.h"
#include "foundation/NumberUtils.h"

std::vector<TAccountInfoText> AccountInfoTexts(const TCustomerItem& c) {
  struct Row {
    const char* Edit;
    std::string_view Label;
    double Value;
    int Decimals;
    bool EmptyForZero;
  };
  // The trade count is cast to double so that one row type and one FormatAmount call serve counts
  // and amounts alike.
  const Row rows[] = {
      {"edtTrades", "订单数："_gbk, static_cast<double>(c.OpenTrades), 0, false},
      {"edtBalance", "余额："_gbk, c.Balance, 2, false},
      {"edtMt", "浮动盈/亏："_gbk, c.MTMpl, 2, true},
      {"edtEquity", "净值："_gbk, c.Equity, 2, false},
      {"edtComm", "加工费："_gbk, c.Comm, 2, true},
      {"edtMC", "冻结："_gbk, c.MC, 2, false},
      {"edtPrm", "隔夜费："_gbk, c.Prms, 2, true},
      {"edtusedMrgScale", "已用保证金%："_gbk, c.usedMrgScale, 2, false},
      {"edtNet", "净值盈/亏："_gbk, c.Netpl, 2, true},
      {"edtusblMrg", "可用保证金："_gbk, c.usblMrg, 2, false},
      {"edtusedMrg", "已用保证金："_gbk, c.usedMrg, 2, false},
      {"edtusblMrgScale", "可用保证金%："_gbk, c.usblMrgScale, 2, false},
  };
  std::vector<TAccountInfoText> out;
  out.push_back({"edtAccount", "账户："_gbk, c.CustId});
  out.push_back({"edtName", "客户名称："_gbk, c.FirstName});
  for (const Row& r : rows)
    out.push_back({r.Edit, std::string(r.Label), FormatAmount(r.Value, r.Decimals, r.EmptyForZero)});
  return out;
}

void ReportPeriodDefaults(TDateTime serverNow, TDateTime& start, TDateTime& end) {
  TDateTimeParts parts;
  if (!DecodeDateTime(serverNow, parts)) {
    start = end = 0;
    return;
  }
  // A TDateTime counts days with the time as the fraction, so 45000.75 becomes 45000.
  end = std::floor(serverNow);
  // If the first of the month cannot be encoded, the period shrinks to the server's day instead of
  // leaving start unset.
  if (!EncodeDate(parts.Year, parts.Month, 1, start)) start = end;
}

std::string AboutVersionText(const std::string& fileName) {
  int major = 0, minor = 0, release = 0, build = 0;
  if (GetFileVersionText(fileName, major, minor, release, build).empty()) return {};
  return AboutVersionLine(major, minor, release, build);
}

std::string AboutVersionLine(int major, int minor, int release, int build) {
  return SafeFormat("Version: %d.%d%d Build %d", {major, minor, release, build});
}

std::string AboutStatementText(std::string_view statement, std::string_view compShortName) {
  static constexpr std::string_view kMarker = "<CompShortName>";
  // Offsets found in this copy index the original statement, so the upper-casing has to keep every
  // byte's position.
  const std::string upper = GbkUpperCase(statement);
  const std::string marker = GbkUpperCase(kMarker);
  std::string out;
  std::size_t from = 0;
  // In "By <compshortname>!" the marker is found at 3, from becomes 3 + 15 = 18 and the "!" is
  // copied after the loop. The inserted name is not searched again.
  for (std::size_t at = upper.find(marker); at != std::string::npos; at = upper.find(marker, from)) {
    out.append(statement.substr(from, at - from));
    out.append(compShortName);
    from = at + marker.size();
  }
  out.append(statement.substr(from));
  return out;
}
