// The news feed reader: any bytes are read as a feed; an accepted feed holds
// at most the item bound, and every item's time cell and title go through the
// rules the headlines grid applies. The bytes are also read as one
// publication date on their own.
#include "tests/fuzz/FuzzSupport.h"

#include <optional>

#include "foundation/GbkText.h"
#include "terminal/NewsFeed.h"

namespace {

void CheckTimeCell(const QString& pubDate) {
  const std::string cell = NewsTimeText(pubDate);
  // "yyyy.mm.dd hh:nn", nothing, or for a date before 1900 only the time of
  // day "hh:nn:ss" (the date-time formatting shows values below one day so).
  if (!cell.empty() && cell.size() != 16 && cell.size() != 8) std::abort();
}

}  // namespace

void FuzzOne(std::string_view data) {
  const std::optional<TDateTime> when = ParsePubDate(data);
  if (when && !(*when == *when)) std::abort();  // never a NaN date
  CheckTimeCell(QString::fromLatin1(data.data(), static_cast<qsizetype>(data.size())));

  TNewsFeed feed;
  const QByteArray body(data.data(), static_cast<qsizetype>(data.size()));
  if (!ReadNewsFeed(body, feed)) return;
  if (feed.Items.size() > static_cast<std::size_t>(kNewsMaxItems)) std::abort();
  for (const TNewsItem& item : feed.Items) {
    CheckTimeCell(item.PubDate);
    const std::string title = Utf8ToGbk(item.Title.toStdString());
    const std::string shown = NewsTitleText(title);
    // The rule only ever cuts a prefix away.
    if (shown.size() > title.size() || title.compare(title.size() - shown.size(), shown.size(), shown) != 0)
      std::abort();
  }
}

void WriteSeeds(TSeedWriter& seeds) {
  seeds.Add("feed", R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>Feed</title>
<item><title>DJ First</title><pubDate>December 16, 2011 10:30:00</pubDate><description><![CDATA[<b>one</b>]]></description></item>
<item><title>第二</title><pubDate>Fri, 16 Dec 2011 10:30:00 +0800</pubDate><description>two &amp; more</description></item>
</channel></rss>)");
  seeds.Add("empty", "<rss><channel></channel></rss>");
  seeds.Add("date-long", "December 16, 2011 10:30:00");
  seeds.Add("date-rfc", "16 Dec 2011 23:59:59 +0000");
  seeds.Add("date-bad-day", "February 30, 2011 10:00");
}
