/*
 * Checks which addresses OpenUrl passes to the browser, using a service that records them instead
 * of opening anything. A row with a null expected address must return false and record nothing.
 * Afterwards the recorder is destroyed, and the log is read for the refusal and for a valid
 * address that had no browser to go to.
 */
#include "foundation/WebAddress.h"

#include "foundation/DebugLog.h"
#include "foundation/GbkText.h"
#include "tests/support/FoundationTestSupport.h"
#include "tests/support/RecordingServices.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(OpenUrl, OnlyHttpAndHttpsReachTheBrowser) {
  TempProgramFolder folder;  // refusals are logged there
  auto services = std::make_unique<TRecordingServices>();
  struct Case {
    std::string address;
    const char* expected;  // nullptr: not opened
  };
  // Several refused rows contain "http" somewhere, so searching for the word is not enough; the
  // scheme itself must match.
  const Case cases[] = {
      {"www.example.com", "http://www.example.com"},
      {"https://pay.example.com/deposit?id=ABC", "https://pay.example.com/deposit?id=ABC"},
      {"http://example.com/a b", "http://example.com/a%20b"},
      {"example.com/?ref=http", "http://example.com/?ref=http"},  // names http, has no scheme
      {"", nullptr},
      {"file:///etc/passwd#http", nullptr},
      {"javascript:alert(1)//http", nullptr},
      {"httpx://example.com", nullptr},
      {"http://", nullptr},
      {"www.例子.com"_gbk, "http://www.xn--fsqu00a.com"},
  };
  for (const Case& c : cases) {
    // An address left from the row before would make a refused row look opened.
    services->Urls.clear();
    const bool ok = OpenUrl(c.address);
    if (c.expected) {
      EXPECT_TRUE(ok) << c.address;
      EXPECT_EQ(services->Urls, std::vector<std::string>{c.expected}) << c.address;
    } else {
      EXPECT_FALSE(ok) << c.address;
      EXPECT_TRUE(services->Urls.empty()) << c.address;
    }
  }
  services.reset();  // the default again: no browser
  EXPECT_NE(ReadAll(GetLogFileName()).find("OpenUrl: refused \"file:///etc/passwd#http\""), std::string::npos);
  // With no browser installed a valid address is not reported as opened.
  EXPECT_FALSE(OpenUrl("www.example.com"));
  EXPECT_NE(ReadAll(GetLogFileName()).find("OpenUrl: no browser to open \"http://www.example.com\""),
            std::string::npos);
}

}  // namespace
