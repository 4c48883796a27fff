// The texts of the account information window, the statement period's
// default dates, the About box's version line and its statement, without
// widgets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/DateTimeUtils.h"

class TCustomerItem;

// One row of the account information window: the edit's name, its label
// (GBK) and the value's text.
struct TAccountInfoText {
  std::string Edit;
  std::string Label;
  std::string Value;
};
// The fourteen rows in window order, from the customer record: texts as they
// are, numbers by FormatAmount (the trade count without decimals, money with
// two); floating profit, fees, interest and net profit empty when zero.
std::vector<TAccountInfoText> AccountInfoTexts(const TCustomerItem& customer);

// The statement period's default dates for the server's current date and
// time: the first day of its month and its day, both at 00:00.
void ReportPeriodDefaults(TDateTime serverNow, TDateTime& start, TDateTime& end);

// "Version: %d.%d%d Build %d" from a program file's version (7.0.0.100 reads
// "Version: 7.00 Build 100"); empty for a file without version information.
std::string AboutVersionText(const std::string& fileName);
std::string AboutVersionLine(int major, int minor, int release, int build);

// The statement with every "<CompShortName>" (ASCII letter case ignored)
// replaced by the company's short name.
std::string AboutStatementText(std::string_view statement, std::string_view compShortName);
