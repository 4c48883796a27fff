// The rules behind the main window's pay items, desktop programs and report
// periods, without a window.
#include "terminal/ExplorerActions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "records/UCustomers.h"
#include "records/USoftDistribution.h"

namespace {

// The placeholder is replaced as plain text, not through a format function, so "%20", "%d" and
// "%n" survive. The id is upper-cased first and then percent-encoded: "a&b" becomes "A%26B". An
// address without "%s" comes back as it was.
TEST(PayAddress, EveryPlaceholderGetsTheUpperCasedEncodedIdAndNothingElseChanges) {
  struct Case {
    const char* Address;
    const char* CustId;
    const char* Expected;
  };
  for (const Case& c : {
           Case{"https://pay.example/in?id=%s", "ab12", "https://pay.example/in?id=AB12"},
           Case{"https://pay.example/%20%s", "ab12", "https://pay.example/%20AB12"},  // no format function
           Case{"https://pay.example/%s/%s", "x", "https://pay.example/X/X"},
           Case{"https://pay.example/in", "ab12", "https://pay.example/in"},
           Case{"https://pay.example/?u=%s", "a&b", "https://pay.example/?u=A%26B"},
           Case{"https://pay.example/?u=%s", "a/b?c#d e", "https://pay.example/?u=A%2FB%3FC%23D%20E"},
           Case{"%d%n%s", "q", "%d%nQ"},
           Case{"", "q", ""},
       }) {
    EXPECT_EQ(PayAddress(c.Address, c.CustId), c.Expected) << c.Address << " / " << c.CustId;
  }
}

// An address without a scheme is allowed, so "localhost:8080/pay" must not be refused for having
// "localhost" before its colon. A leading space must not hide "file:" from the check, and an empty
// address is refused.
TEST(PayAddress, OnlyWebSchemesMayGoToTheBrowser) {
  for (const char* allowed :
       {"http://a.example/x", "HTTPS://a.example", "www.bank.example/pay", "localhost:8080/pay", "bank.example:443"})
    EXPECT_TRUE(PayAddressAllowed(allowed)) << allowed;
  for (const char* refused :
       {"file:///x", "javascript:x", "JavaScript:alert(1)", "mailto:a@b", "ftp://a.example", " file:///etc/passwd", ""})
    EXPECT_FALSE(PayAddressAllowed(refused)) << refused;
}

// Account kind 0 or a missing fund right gives no action and an empty address. Otherwise
// CustPayType 0 selects the fund window with the address still holding its "%s", and the other
// tested types open the page with the id filled in. Values above 1, as in the last case, count as
// set.
TEST(PayStep, DepositItemFollowsAccountRightsAndPayType) {
  TSoftDistribution d;
  TCustomerItem c;
  c.CustId = "ab1";
  struct Case {
    int IType;
    int CanFund;
    int PayType;
    const char* Url;
    TPayAction Action;
    const char* Address;
  };
  for (const Case& k : {
           Case{0, 1, 1, "https://p.example/%s", TPayAction::None, ""},  // practice account
           Case{1, 0, 1, "https://p.example/%s", TPayAction::None, ""},  // no fund right
           Case{1, 1, 0, "https://p.example/%s", TPayAction::FundWindow, "https://p.example/%s"},
           Case{1, 1, 1, "https://p.example/%s", TPayAction::OpenPage, "https://p.example/AB1"},
           Case{1, 1, 1, "https://p.example/%20%s", TPayAction::OpenPage, "https://p.example/%20AB1"},
           Case{1, 1, 1, "https://p.example/", TPayAction::OpenPage, "https://p.example/"},
           Case{1, 1, 2, "https://p.example/%s", TPayAction::OpenPage, "https://p.example/AB1"},
           Case{2, 3, 7, "https://p.example/", TPayAction::OpenPage, "https://p.example/"},
       }) {
    // The same customer and settings objects serve each case, so all four inputs are assigned anew
    // each time.
    c.itype = k.IType;
    c.bCanFund = k.CanFund;
    d.CustPayType = k.PayType;
    d.CustPayUrl = k.Url;
    const TPayStep step = PayStep(c, d);
    SCOPED_TRACE(testing::Message() << k.IType << "/" << k.CanFund << "/" << k.PayType << " " << k.Url);
    EXPECT_EQ(step.Action, k.Action);
    EXPECT_EQ(step.Address, k.Address);
  }
}

// The modes are tried in order. TradeHost5 "2" opens the page with "%s" left in place, even when
// TradeHost4B is "0". After that a "0" in either field selects the fund window, and then a "1" in
// either opens the page with the id filled in. Other values give nothing.
TEST(PayStep, CustodyItemModesInTheirOrder) {
  TSoftDistribution d;
  TCustomerItem c;
  c.CustId = "ab1";
  c.itype = 1;
  c.bCanFund = 1;
  struct Case {
    const char* Host5;
    const char* Host4B;
    const char* Host5B;
    TPayAction Action;
    const char* Address;
  };
  for (const Case& k : {
           Case{"2", "0", "https://b.example/%s", TPayAction::OpenPage, "https://b.example/%s"},  // "2" wins
           Case{"x", "0", "https://b.example/%s", TPayAction::FundWindow, "https://b.example/%s"},
           Case{"0", "1", "https://b.example/%s", TPayAction::FundWindow, "https://b.example/%s"},
           Case{"x", "1", "https://b.example/%s", TPayAction::OpenPage, "https://b.example/AB1"},
           Case{"1", "x", "https://b.example/%s", TPayAction::OpenPage, "https://b.example/AB1"},
           Case{"x", "x", "https://b.example/%s", TPayAction::None, ""},
           Case{"2", "x", "", TPayAction::None, ""},  // no address, no item
       }) {
    d.TradeHost5 = k.Host5;
    d.TradeHost4B = k.Host4B;
    d.TradeHost5B = k.Host5B;
    const TPayStep step = CustodyPayStep(c, d);
    SCOPED_TRACE(testing::Message() << k.Host5 << "/" << k.Host4B << "/" << k.Host5B);
    EXPECT_EQ(step.Action, k.Action);
    EXPECT_EQ(step.Address, k.Address);
  }
  // These settings would open the page, so the two None results below come from the account alone:
  // first itype 0, then bCanFund 0 with itype back at 1.
  d.TradeHost5 = "2";
  d.TradeHost5B = "https://b.example/";
  c.itype = 0;
  EXPECT_EQ(CustodyPayStep(c, d).Action, TPayAction::None);
  c.itype = 1;
  c.bCanFund = 0;
  EXPECT_EQ(CustodyPayStep(c, d).Action, TPayAction::None);
}

// PATH for the scope of a test.
class TPathScope {
 public:
  // The old value is read in the initializer, before the body overwrites it. PATH belongs to the
  // whole process, so the destructor has to put it back for later tests.
  explicit TPathScope(const QString& path) : m_Old(qgetenv("PATH")) { qputenv("PATH", path.toLocal8Bit()); }
  ~TPathScope() { qputenv("PATH", m_Old); }

 private:
  QByteArray m_Old;
};

// The script is never run; the lookup only needs a file with the execute bit. Returns false when
// the file can't be created or its permissions can't be set.
bool MakeExecutable(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write("#!/bin/sh\n");
  f.close();
  return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Both kcalc and xcalc lie in the second directory, so the order of directories can't decide
// between them.
TEST(DesktopPrograms, TheFirstNameFoundOnPathWinsByItsAbsolutePath) {
  QTemporaryDir first, second;
  ASSERT_TRUE(first.isValid() && second.isValid());
  ASSERT_TRUE(MakeExecutable(QDir(second.path()).filePath("kcalc")));
  ASSERT_TRUE(MakeExecutable(QDir(second.path()).filePath("xcalc")));
  // Not executable: not a program.
  QFile plain(QDir(first.path()).filePath("gnome-calculator"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  {
    // The two scratch directories replace PATH entirely, so programs installed on the machine
    // can't change the result. No editor was put there, hence the empty string.
    TPathScope path(first.path() + ":" + second.path());
    EXPECT_EQ(FindFirstProgram(CalculatorPrograms()), QDir(second.path()).filePath("kcalc").toStdString());
    EXPECT_EQ(FindFirstProgram(EditorPrograms()), "");
  }
  {
    TPathScope path{QString()};
    EXPECT_EQ(FindFirstProgram(CalculatorPrograms()), "");
  }
}

// Times are counted in days, so 0.25 is 06:00 and the start must fall back to midnight. The end
// moves from 00:00:00 on the 18th to 23:59:59 of the same day, which keeps that day's records
// inside the period.
TEST(ReportPeriod, TheLastDayCountsToItsLastSecond) {
  TDateTime first = 0, last = 0, start = 0, end = 0;
  ASSERT_TRUE(EncodeDate(2026, 12, 1, first));
  ASSERT_TRUE(EncodeDate(2026, 12, 18, last));
  StatementPeriod(first + 0.25, last, start, end);  // a time of day on the first is dropped
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", start), "2026-12-01 00:00:00");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", end), "2026-12-18 23:59:59");
}

}  // namespace
