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

bool IsLive(const TCustomerItem& Customer) { return Customer.itype != 0 && Customer.bCanFund != 0; }

TPayStep Page(std::string Address) { return {TPayAction::OpenPage, std::move(Address)}; }

}  // namespace

std::string PayAddress(std::string_view Address, std::string_view CustId) {
  std::string upper(CustId);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const QByteArray encoded = QByteArray::fromStdString(upper).toPercentEncoding();
  const std::string id(encoded.constData(), static_cast<std::size_t>(encoded.size()));

  std::string out;
  out.reserve(Address.size() + id.size());
  std::size_t from = 0;
  for (std::size_t at = Address.find(kPlaceholder); at != std::string_view::npos;
       at = Address.find(kPlaceholder, from)) {
    out.append(Address.substr(from, at - from));
    out += id;
    from = at + kPlaceholder.size();
  }
  out.append(Address.substr(from));
  return out;
}

bool PayAddressAllowed(std::string_view Address) {
  // A scheme is a letter, then letters, digits, "+", "-" or ".", then ":",
  // unless a digit follows the colon (a host with its port).
  std::size_t i = 0;
  while (i < Address.size() && std::isspace(static_cast<unsigned char>(Address[i]))) ++i;
  const std::size_t begin = i;
  if (i >= Address.size() || !std::isalpha(static_cast<unsigned char>(Address[i]))) return !Address.empty();
  while (i < Address.size()) {
    const unsigned char c = static_cast<unsigned char>(Address[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') break;
    ++i;
  }
  if (i >= Address.size() || Address[i] != ':') return true;  // no scheme
  if (i + 1 < Address.size() && std::isdigit(static_cast<unsigned char>(Address[i + 1]))) return true;
  std::string scheme(Address.substr(begin, i - begin));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http" || scheme == "https";
}

TPayStep PayStep(const TCustomerItem& Customer, const TSoftDistribution& Distribution) {
  if (!IsLive(Customer)) return {};
  if (Distribution.CustPayType == 0) return {TPayAction::FundWindow, Distribution.CustPayUrl};
  return Page(PayAddress(Distribution.CustPayUrl, Customer.CustId));
}

TPayStep CustodyPayStep(const TCustomerItem& Customer, const TSoftDistribution& Distribution) {
  if (!IsLive(Customer) || Distribution.TradeHost5B.empty()) return {};
  const std::string& mode5 = Distribution.TradeHost5;
  const std::string& mode4 = Distribution.TradeHost4B;
  if (mode5 == "2") return Page(Distribution.TradeHost5B);
  if (mode4 == "0" || mode5 == "0") return {TPayAction::FundWindow, Distribution.TradeHost5B};
  if (mode4 == "1" || mode5 == "1") return Page(PayAddress(Distribution.TradeHost5B, Customer.CustId));
  return {};
}

const std::vector<std::string>& CalculatorPrograms() {
  static const std::vector<std::string> names{"gnome-calculator", "kcalc", "galculator", "mate-calc", "xcalc"};
  return names;
}

const std::vector<std::string>& EditorPrograms() {
  static const std::vector<std::string> names{
      "gnome-text-editor", "gedit", "kate", "mousepad", "pluma", "xed", "leafpad"};
  return names;
}

std::string FindFirstProgram(const std::vector<std::string>& Names) {
  for (const std::string& name : Names) {
    const QString found = QStandardPaths::findExecutable(QString::fromStdString(name));
    if (!found.isEmpty()) return found.toStdString();
  }
  return {};
}

TDateTime CombineDateTime(TDateTime Date, int Hour, int Minute, int Second) {
  TDateTime time = 0;
  if (!EncodeTime(Hour, Minute, Second, 0, time)) time = 0;
  return std::floor(Date) + time;
}

void StatementPeriod(TDateTime FirstDay, TDateTime LastDay, TDateTime& Start, TDateTime& End) {
  Start = CombineDateTime(FirstDay, 0, 0, 0);
  End = CombineDateTime(LastDay, 23, 59, 59);
}
