// The news logic: publication dates, the title rule, cutting texts, the fetch
// schedule and reading feeds.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/GbkText.h"
#include "foundation/DateTimeUtils.h"
#include "terminal/NewsFeed.h"

namespace {

// Turns a failed parse into "none", so one table can hold both readable and rejected dates.
std::string Shown(const char* text) {
  const std::optional<TDateTime> d = ParsePubDate(text);
  return d ? FormatDateTime("yyyy.mm.dd hh:nn:ss", *d) : "none";
}

// Unreadable parts fall back to defaults: an unknown month becomes January, a bad day the 1st and
// a bad year 2011. A missing time, hour 25 or February 30 rejects the whole text. Zone offsets are
// ignored, so "+0800" leaves 10:30 as written.
TEST(NewsFeed, PubDateTable) {
  struct Case {
    const char* Text;
    const char* Shown;
  } cases[] = {
      {"December 16, 2011 10:30:00", "2011.12.16 10:30:00"},
      {"  december 16, 2011 10:30:00 ", "2011.12.16 10:30:00"},
      {"Smarch 16, 2011 10:30:00", "2011.01.16 10:30:00"},
      {"December x, 2011 10:30:00", "2011.12.01 10:30:00"},
      {"December 16, yyyy 10:30:00", "2011.12.16 10:30:00"},
      {"March 3, 2020 7:05", "2020.03.03 07:05:00"},
      {"Fri, 16 Dec 2011 10:30:00 +0800", "2011.12.16 10:30:00"},
      {"16 Dec 2011 23:59:59 +0000", "2011.12.16 23:59:59"},
      {"February 30, 2011 10:00", "none"},
      {"December 16, 2011", "none"},
      {"December 16, 2011 25:00", "none"},
      {"garbage", "none"},
      {"", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.Text), c.Shown) << c.Text;
  EXPECT_EQ(NewsTimeText("December 16, 2011 10:30:00"), "2011.12.16 10:30");
  EXPECT_EQ(NewsTimeText("nonsense"), "");
}

// A "DJ" near the start is removed with everything before it. At byte 3, as in "abcDJ", it still
// counts; at byte 5, as in "abcdeDJ", the title stays whole.
TEST(NewsFeed, DjRule) {
  EXPECT_EQ(NewsTitleText("DJ Markets rally"), " Markets rally");
  EXPECT_EQ(NewsTitleText("abcDJ"), "");
  EXPECT_EQ(NewsTitleText("abcdeDJ rest"), "abcdeDJ rest");
  EXPECT_EQ(NewsTitleText("Plain title"), "Plain title");
  // Counted in bytes: one Chinese character is two.
  const std::string& gbk = "新DJ闻"_gbk;
  EXPECT_EQ(NewsTitleText(gbk), "闻"_gbk);
}

// Returns the trimmed part before the separator and leaves the trimmed rest in the argument.
// Without a separator the result is empty and the argument is untouched.
TEST(NewsFeed, SplitAt) {
  std::string text = " May  , 2011 ";
  EXPECT_EQ(SplitAt(text, ","), "May");
  EXPECT_EQ(text, "2011");
  std::string whole = "no separator here";
  EXPECT_EQ(SplitAt(whole, ","), "");
  EXPECT_EQ(whole, "no separator here");
}

// The first gap is 900 passes and the later ones are 901, because the first fetch happens on pass
// 1 itself. The loop runs to 2703 to include a second full gap.
TEST(NewsFeed, ScheduleFetchesAtPasses1_901_1802) {
  TNewsSchedule s;
  std::vector<int> fetches;
  for (int pass = 1; pass <= 2703; ++pass) {
    if (s.Pass()) fetches.push_back(pass);
  }
  EXPECT_EQ(fetches, (std::vector<int>{1, 901, 1802, 2703}));
}

TEST(NewsFeed, ReadsItemsInOrderWithinBounds) {
  // The first description keeps its tags because it is CDATA, while "&amp;" in the second is
  // decoded. The second item has no date, which must give an empty PubDate and not drop the item.
  const QByteArray body = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>Feed</title>
<item><title>First</title><pubDate>December 16, 2011 10:30:00</pubDate><description><![CDATA[<b>one</b>]]></description></item>
<item><title>第二</title><description>two &amp; more</description></item>
</channel></rss>)";
  TNewsFeed feed;
  ASSERT_TRUE(ReadNewsFeed(body, feed));
  ASSERT_EQ(feed.Items.size(), 2u);
  EXPECT_EQ(feed.Items[0].Title, "First");
  EXPECT_EQ(feed.Items[0].Description, "<b>one</b>");
  EXPECT_EQ(feed.Items[1].Title, QString::fromUtf8("第二"));
  EXPECT_EQ(feed.Items[1].PubDate, "");
  EXPECT_EQ(feed.Items[1].Description, "two & more");

  // The feed object is reused, so a successful read has to clear the two items from before.
  EXPECT_TRUE(ReadNewsFeed("<rss><channel></channel></rss>", feed));
  EXPECT_TRUE(feed.Items.empty());
  EXPECT_FALSE(ReadNewsFeed("<rss><channel><item><title>cut", feed));
  EXPECT_FALSE(ReadNewsFeed("<rss><channel></rss>", feed));
  // One byte over the size limit is enough to be refused.
  EXPECT_FALSE(ReadNewsFeed(QByteArray(kNewsMaxBytes + 1, ' '), feed));

  QByteArray many = "<rss><channel>";
  // Too many items are not an error: the read succeeds and the 20 beyond the limit are left out.
  for (int i = 0; i < kNewsMaxItems + 20; ++i) many += "<item><title>t</title></item>";
  many += "</channel></rss>";
  ASSERT_TRUE(ReadNewsFeed(many, feed));
  EXPECT_EQ(static_cast<int>(feed.Items.size()), kNewsMaxItems);
}

}  // namespace
