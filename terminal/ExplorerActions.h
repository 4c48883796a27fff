// The rules behind the main window's commands that tests pin without a
// window: which deposit or custody page a pay item opens and how its address
// is made, which desktop program the calculator and editor items start, and
// the periods of the history search and the statements. Texts are GBK.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/DateTimeUtils.h"

class TCustomerItem;
class TSoftDistribution;

// What a pay item does.
enum class TPayAction {
  None,        // nothing (practice account, no fund right, no address, no mode)
  FundWindow,  // the deposit window with Address
  OpenPage,    // Address in the browser
};

struct TPayStep {
  TPayAction Action = TPayAction::None;
  std::string Address;
};

// Every "%s" of the address replaced literally by the account id, ASCII
// upper-cased and percent-encoded (so the id can add no address syntax); an
// address without "%s" is returned unchanged.
std::string PayAddress(std::string_view address, std::string_view custId);

// Whether a pay address may go to the browser: an address that names a
// scheme must name http or https ("file:", "javascript:" are refused); one
// without a scheme gets "http://" from the browser opener.
bool PayAddressAllowed(std::string_view address);

// 银商转账: for a live account (itype not 0) with bCanFund not 0, by
// CustPayType: 0 the deposit window with CustPayUrl unchanged, 1 and any
// other the page PayAddress(CustPayUrl).
TPayStep PayStep(const TCustomerItem& customer, const TSoftDistribution& distribution);
// 农行托管: for a live account with bCanFund not 0 and a TradeHost5B, in this
// order: TradeHost5 "2" the page TradeHost5B unchanged; TradeHost4B or
// TradeHost5 "0" the deposit window with TradeHost5B; TradeHost4B or
// TradeHost5 "1" the page PayAddress(TradeHost5B); else nothing.
TPayStep CustodyPayStep(const TCustomerItem& customer, const TSoftDistribution& distribution);

// The desktop programs the calculator and the editor items look for on PATH,
// the first found wins.
const std::vector<std::string>& CalculatorPrograms();
const std::vector<std::string>& EditorPrograms();
// The absolute path of the first of the names found on PATH; empty for none.
std::string FindFirstProgram(const std::vector<std::string>& names);

// A date's day with a time of day (both TDateTime: days since 1899-12-30).
TDateTime CombineDateTime(TDateTime date, int hour, int minute, int second);
// A statement's period from the period dialog's two dates: the first day at
// 00:00:00 to the last day at 23:59:59, so the last day's trades count.
void StatementPeriod(TDateTime firstDay, TDateTime lastDay, TDateTime& start, TDateTime& end);
