// The main window's texts and rules without a window.
#include <gtest/gtest.h>

#include "foundation/GbkText.h"
#include "records/UCustomers.h"
#include "records/USYSResources.h"
#include "terminal/ExplorerTexts.h"

namespace {

// The limit itself does not warn: with ForceSell 70 it is 90, so 89.99 warns and 90.00 does not.
// Exactly 0 is exempt, yet -5 warns.
TEST(ExplorerTexts, RiskRateWarnsBelowForceSellPlusTwentyButNotAtZero) {
  struct Case {
    double Rate;
    int ForceSell;
    bool Warns;
  };
  for (const Case& c : {Case{0, 70, false}, Case{89.99, 70, true}, Case{90.00, 70, false}, Case{-5, 70, true},
                        Case{69.99, 50, true}, Case{70.00, 50, false}, Case{250, 70, false}}) {
    EXPECT_EQ(RiskRateWarns(c.Rate, c.ForceSell), c.Warns) << c.Rate << " " << c.ForceSell;
  }
}

TEST(ExplorerTexts, StatusLineEscapesEveryValue) {
  TCustomerItem customer;
  customer.CustId = "a&b<c>\"d\"";
  customer.Balance = 1234567.891;
  const std::string line = CustInfoHtml(customer, 70);
  // Searching backwards from position 0 can only match at the start, so this is a prefix check.
  EXPECT_EQ(line.rfind("账户 <B>a&amp;b&lt;c&gt;&quot;d&quot;</B>&nbsp;&nbsp;&nbsp;&nbsp;余额 <B>1,234,567.89</B>"_gbk, 0),
            0u)
      << line;
  EXPECT_NE(line.find("风险率 <B>0.00%</B>"_gbk), std::string::npos);
  // GBK double-byte characters pass unchanged.
  EXPECT_EQ(HtmlEscape("模拟<"_gbk), "模拟&lt;"_gbk);
}

// The caption keeps "<b>" as typed, unlike the status line, which escapes it. A fresh customer
// counts as a practice account; itype 1 switches the text.
TEST(ExplorerTexts, CaptionTakesTheAccountKindFromTheLanguageTable) {
  TSYSResources resources;
  resources.LoadFromFile();
  TCustomerItem customer;
  customer.CustId = "800001";
  customer.FirstName = "<b>x";
  EXPECT_EQ(ExplorerCaption(resources, "Dexaro", customer), "Dexaro (模拟账户) 800001(<b>x)"_gbk);
  customer.itype = 1;
  EXPECT_EQ(ExplorerCaption(resources, "Dexaro", customer), "Dexaro (真实账户) 800001(<b>x)"_gbk);
}

// Language 1 selects the CHS path, while 0 and 2 both give EN. An empty base address yields an
// empty result instead of a bare path.
TEST(ExplorerTexts, NewsAddressByLanguage) {
  EXPECT_EQ(NewsFeedUrl("", 1), "");
  EXPECT_EQ(NewsFeedUrl("http://n:81", 1), "http://n:81/CHS/news/content/xml/rss.xml");
  EXPECT_EQ(NewsFeedUrl("http://n:81", 0), "http://n:81/EN/news/content/xml/rss.xml");
  EXPECT_EQ(NewsFeedUrl("http://n:81", 2), "http://n:81/EN/news/content/xml/rss.xml");
}

}  // namespace
