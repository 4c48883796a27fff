// The shared window fixture itself: after SetUp the practice account is
// loaded, quotes flow into the products, the terminal's look is in force and
// the recording services catch what the code shows or opens.
#include "tests/support/LoggedInFixture.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QTemporaryDir>

#include "foundation/MessageBoxService.h"
#include "foundation/WebAddress.h"
#include "client/UClientTrading.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"
#include "client/UTickContainer.h"
#include "foundation/ui/ColorConvert.h"
#include "terminal/UTerminalLook.h"

namespace {

class LoggedInFixtureTest : public TLoggedInFixture {};

TEST_F(LoggedInFixtureTest, PracticeAccountLoadedWithQuotesLookAndFakes) {
  EXPECT_EQ(DM().Customer().CustId, kSimPracticeCustId);
  EXPECT_TRUE(DM().ClientTrading().AccountLoaded);
  EXPECT_GT(DM().Products().Count(), 0);
  EXPECT_TRUE(Quote("EURUSD", 1.2345));

  EXPECT_EQ(QApplication::palette().color(QPalette::Window), TColorToQColor(kLookWindow));
  EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor(255, 163, 19));
  EXPECT_FALSE(AppPicture("app").isNull());
  EXPECT_TRUE(AppPicture("no-such-picture").isNull());

  ShowInfo(nullptr, "hello");
  EXPECT_TRUE(AskYesNo(nullptr, "sure?"));
  EXPECT_TRUE(OpenUrl("https://example.org/"));
  EXPECT_EQ(Boxes().Infos, std::vector<std::string>{"hello"});
  EXPECT_EQ(Boxes().Questions, std::vector<std::string>{"sure?"});
  EXPECT_EQ(Services().Urls.size(), 1u);
}

// Without quotes the tick store stays idle: the main window starts them.
class QuietFixture : public TLoggedInFixture {
 protected:
  TLoggedInOptions Options() const override {
    TLoggedInOptions o;
    o.StartQuotes = false;
    return o;
  }
};

TEST_F(QuietFixture, LeavesQuotesToTheWindow) {
  EXPECT_TRUE(DM().ClientTrading().AccountLoaded);
  Pump(50);
  EXPECT_FALSE(DM().TickContainer().Connection().IsConnected());
}

// Shots are written only where the environment asks for them.
TEST(SaveShotTest, WritesOnlyWithTheDirectorySet) {
  const QByteArray previous = qgetenv("DEXARO_SCREENSHOT_DIR");
  QLabel label("shot");
  label.resize(40, 20);
  qunsetenv("DEXARO_SCREENSHOT_DIR");
  EXPECT_FALSE(SaveShot(label, "none"));
  QTemporaryDir dir;
  qputenv("DEXARO_SCREENSHOT_DIR", dir.path().toUtf8());
  EXPECT_TRUE(SaveShot(label, "label"));
  EXPECT_TRUE(QFile::exists(dir.filePath("label.png")));
  if (previous.isEmpty()) qunsetenv("DEXARO_SCREENSHOT_DIR");
  else qputenv("DEXARO_SCREENSHOT_DIR", previous);
}

}  // namespace
