// The account information rows, the statement period's defaults for the
// server's clock, the About box's version line and statement.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

#include "records/UCustomers.h"
#include "records/USYSParams.h"
#include "foundation/GbkText.h"
#include "foundation/FileUtil.h"
#include "foundation/FormatSettings.h"
#include "foundation/DateTimeUtils.h"
#include "terminal/AccountWindows.h"

namespace {

TEST(AccountWindows, AccountRowsForOneCustomer) {
  SetFormatSettings(TFormatSettings{});
  TCustomerItem c;
  c.CustId = "8001";
  c.FirstName = "张三"_gbk;
  c.OpenTrades = 1234;
  c.Balance = 1234567.5;
  c.MTMpl = 0;
  c.Equity = 0;
  c.Comm = -3.456;
  c.Prms = 0;
  c.Netpl = 0;
  c.usedMrgScale = 12.5;
  const std::vector<TAccountInfoText> rows = AccountInfoTexts(c);
  ASSERT_EQ(rows.size(), 14u);
  std::map<std::string, std::string> v;
  for (const auto& r : rows) v[r.Edit] = r.Value;
  EXPECT_EQ(rows[0].Edit, "edtAccount");
  EXPECT_EQ(rows[0].Label, "账户："_gbk);
  EXPECT_EQ(v["edtAccount"], "8001");
  EXPECT_EQ(v["edtName"], "张三"_gbk);
  EXPECT_EQ(v["edtTrades"], "1,234");
  EXPECT_EQ(v["edtBalance"], "1,234,567.50");
  EXPECT_EQ(v["edtEquity"], "0.00");   // zero shown
  EXPECT_EQ(v["edtMC"], "0.00");
  EXPECT_EQ(v["edtComm"], "-3.46");
  EXPECT_EQ(v["edtusedMrgScale"], "12.50");
  // The four fields that are empty for zero.
  for (const char* e : {"edtMt", "edtPrm", "edtNet"}) EXPECT_EQ(v[e], "") << e;
  c.Comm = 0;
  EXPECT_EQ(AccountInfoTexts(c)[6].Value, "");
  EXPECT_EQ(AccountInfoTexts(c)[6].Edit, "edtComm");
  ResetFormatSettings();
}

// The period dialog's defaults for the server's current date, with the
// clock and the local offset injected.
TEST(AccountWindows, PeriodDefaultsFollowTheServersDate) {
  struct Case {
    const char* Utc;  // the instant, as UTC
    int ServerZone;
    const char* Start;
    const char* End;
  } cases[] = {
      {"2026-03-14 15:30", 8, "2026.03.01", "2026.03.14"},   // 23:30 at the server
      {"2026-03-14 16:30", 8, "2026.03.01", "2026.03.15"},   // past midnight at the server
      {"2026-03-01 03:00", -5, "2026.02.01", "2026.02.28"},  // still February at the server
      {"2026-03-01 05:00", -5, "2026.03.01", "2026.03.01"},  // the first of a month
  };
  for (const Case& c : cases) {
    TDateTime utc = 0;
    int y, mo, d, h, mi;
    ASSERT_EQ(std::sscanf(c.Utc, "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi), 5);
    TDateTime date = 0, time = 0;
    ASSERT_TRUE(EncodeDate(y, mo, d, date));
    ASSERT_TRUE(EncodeTime(h, mi, 0, 0, time));
    utc = date + time;
    const std::int64_t millis = DateTimeToUnix(utc) * 1000;
    SetClockForTests([millis] { return millis; });
    SetUtcOffsetProviderForTests([](std::int64_t) { return std::int64_t{3600}; });  // local UTC+1
    TSYSParams params;
    auto row = params.Add();
    row->ParamId = "ServerTimeZone";
    row->ParamValue = std::to_string(c.ServerZone);
    row->State = 1;
    TDateTime start = 0, end = 0;
    ReportPeriodDefaults(params.ServerNow(), start, end);
    EXPECT_EQ(FormatDateTime("yyyy.mm.dd hh:nn", start), std::string(c.Start) + " 00:00") << c.Utc << c.ServerZone;
    EXPECT_EQ(FormatDateTime("yyyy.mm.dd hh:nn", end), std::string(c.End) + " 00:00") << c.Utc << c.ServerZone;
  }
  SetClockForTests(nullptr);
  SetUtcOffsetProviderForTests(nullptr);
}

TEST(AccountWindows, VersionTextAndStatement) {
  // The running test program is ours; a file that is not ours has no version.
  EXPECT_EQ(AboutVersionText("/etc/hostname"), "");
  const std::string own = AboutVersionText(GetAppFileName());
  EXPECT_EQ(own.rfind("Version: ", 0), 0u) << own;
  EXPECT_EQ(AboutVersionLine(7, 0, 0, 100), "Version: 7.00 Build 100");

  EXPECT_EQ(AboutStatementText("By <compshortname>, <CompShortName>!", "Acme"), "By Acme, Acme!");
  EXPECT_EQ(AboutStatementText("No marker here", "Acme"), "No marker here");
  EXPECT_EQ(AboutStatementText("<CompShortName", "Acme"), "<CompShortName");
}

}  // namespace
