/*
 * Decides what a pay item should do without doing it: the two step functions turn account and
 * distribution fields into an action and an address, or an empty step when nothing applies. Where
 * an account id belongs in the address, PayAddress inserts it; PayAddressAllowed is a separate
 * test that the step functions do not run. The remaining functions look up desktop programs and
 * join days with times of day.
 */
#include "terminal/ExplorerActions.h"

#include <QByteArray>
#include <QStandardPaths>
#include <QString>

#include <cctype>
#include <cmath>

#include "records/UCustomers.h"
#include "records/USoftDistribution.h"

namespace {

constexpr std::string_view kPlaceholder = "%s";

bool IsLive(const TCustomerItem& customer) { return customer.itype != 0 && customer.bCanFund != 0; }

TPayStep Page(std::string address) { return {TPayAction::OpenPage, std::move(address)}; }

}  // namespace

std::string PayAddress(std::string_view address, std::string_view custId) {
  std::string upper(custId);
  // The cast matters because toupper is undefined for negative char values, which bytes above 127
  // can be.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Encoding follows the upper-casing: "ab&1" becomes "AB&1" and then "AB%261".
  const QByteArray encoded = QByteArray::fromStdString(upper).toPercentEncoding();
  const std::string id(encoded.constData(), static_cast<std::size_t>(encoded.size()));

  std::string out;
  out.reserve(address.size() + id.size());
  std::size_t from = 0;
  // The search runs over the template, not the output, so inserted text is never expanded.
  // "u=%s&v=%s" with "a1" gives "u=A1&v=A1".
  for (std::size_t at = address.find(kPlaceholder); at != std::string_view::npos;
       at = address.find(kPlaceholder, from)) {
    out.append(address.substr(from, at - from));
    out += id;
    from = at + kPlaceholder.size();
  }
  out.append(address.substr(from));
  return out;
}

bool PayAddressAllowed(std::string_view address) {
  // A scheme is a letter, then letters, digits, "+", "-" or ".", then ":",
  // unless a digit follows the colon (a host with its port).
  std::size_t i = 0;
  while (i < address.size() && std::isspace(static_cast<unsigned char>(address[i]))) ++i;
  const std::size_t begin = i;
  // Text that does not start with a letter cannot name a scheme.
  if (i >= address.size() || !std::isalpha(static_cast<unsigned char>(address[i]))) return !address.empty();
  while (i < address.size()) {
    const unsigned char c = static_cast<unsigned char>(address[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') break;
    ++i;
  }
  if (i >= address.size() || address[i] != ':') return true;  // no scheme
  if (i + 1 < address.size() && std::isdigit(static_cast<unsigned char>(address[i + 1]))) return true;
  std::string scheme(address.substr(begin, i - begin));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http" || scheme == "https";
}

TPayStep PayStep(const TCustomerItem& customer, const TSoftDistribution& distribution) {
  if (!IsLive(customer)) return {};
  if (distribution.CustPayType == 0) return {TPayAction::FundWindow, distribution.CustPayUrl};
  return Page(PayAddress(distribution.CustPayUrl, customer.CustId));
}

TPayStep CustodyPayStep(const TCustomerItem& customer, const TSoftDistribution& distribution) {
  if (!IsLive(customer) || distribution.TradeHost5B.empty()) return {};
  const std::string& mode5 = distribution.TradeHost5;
  const std::string& mode4 = distribution.TradeHost4B;
  // The order decides when the two modes differ: mode5 "2" wins over any mode4, and "0" in either
  // field wins over "1" in the other.
  if (mode5 == "2") return Page(distribution.TradeHost5B);
  if (mode4 == "0" || mode5 == "0") return {TPayAction::FundWindow, distribution.TradeHost5B};
  if (mode4 == "1" || mode5 == "1") return Page(PayAddress(distribution.TradeHost5B, customer.CustId));
  return {};
}

const std::vector<std::string>& CalculatorPrograms() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The order is the order of preference.
  static const std::vector<std::string> names{"gnome-calculator", "kcalc", "galculator", "mate-calc", "xcalc"};
  return names;
}

const std::vector<std::string>& EditorPrograms() {
  static const std::vector<std::string> names{
      "gnome-text-editor", "gedit", "kate", "mousepad", "pluma", "xed", "leafpad"};
  return names;
}

std::string FindFirstProgram(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const QString found = QStandardPaths::findExecutable(QString::fromStdString(name));
    if (!found.isEmpty()) return found.toStdString();
  }
  return {};
}

TDateTime CombineDateTime(TDateTime date, int hour, int minute, int second) {
  TDateTime time = 0;
  // A time that cannot be encoded counts as midnight.
  if (!EncodeTime(hour, minute, second, 0, time)) time = 0;
  // Dropping the date's own time first keeps the two from adding up: 45000.75 with 12:00:00 gives
  // 45000.5.
  return std::floor(date) + time;
}

void StatementPeriod(TDateTime firstDay, TDateTime lastDay, TDateTime& start, TDateTime& end) {
  start = CombineDateTime(firstDay, 0, 0, 0);
  // One second short of midnight keeps the end inside the last day, so the same day given twice
  // spans 86399 seconds.
  end = CombineDateTime(lastDay, 23, 59, 59);
}
