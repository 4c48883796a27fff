/*
 * Reads an RSS body into news items and turns their dates and titles into display texts.
 * ReadNewsFeed builds a local feed and hands it over only when the whole document parsed.
 * NewsTimeText relies on ParsePubDate, which tries the RFC form first and then takes an English
 * long date apart with SplitAt. Bad input is reported by false, nullopt or an empty text.
 */
#include "terminal/NewsFeed.h"

#include <QDateTime>
#include <QTime>
#include <QXmlStreamReader>

#include <array>

#include "foundation/GbkText.h"
#include "foundation/TextUtils.h"
#include "foundation/NumberUtils.h"

bool ReadNewsFeed(const QByteArray& body, TNewsFeed& feed) {
  // Cleared before any check, so a failed read leaves no items from an earlier one.
  feed.Items.clear();
  if (static_cast<std::size_t>(body.size()) > kNewsMaxBytes) return false;
  QXmlStreamReader xml(body);
  TNewsFeed parsed;
  bool inItem = false;
  TNewsItem item;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const QStringView name = xml.name();
      if (name == u"item") {
        inItem = true;
        // Without inItem the channel's own title and description would be taken for news.
        item = TNewsItem();
      } else if (inItem && (name == u"title" || name == u"pubDate" || name == u"description")) {
        // The field is chosen before the text is read: reading moves the
        // reader on, and name views the reader's buffer.
        QString& field = name == u"title" ? item.Title : name == u"pubDate" ? item.PubDate : item.Description;
        // Child elements are included so that markup inside a description adds its text; by
        // default it would raise a parse error.
        field = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      }
    } else if (xml.isEndElement() && xml.name() == u"item" && inItem) {
      inItem = false;
      // Items beyond the limit are dropped but parsing goes on, so an error after them still
      // rejects the feed.
      if (static_cast<int>(parsed.Items.size()) < kNewsMaxItems) parsed.Items.push_back(std::move(item));
      item = TNewsItem();
    }
  }
  // atEnd is also true after an error, so the loop's end alone does not prove success; a body cut
  // off midway fails here.
  if (xml.hasError()) return false;
  feed = std::move(parsed);
  return true;
}

std::string SplitAt(std::string& text, std::string_view separator) {
  const std::size_t at = separator.empty() ? std::string::npos : text.find(separator);
  // Without the separator, text stays untouched and the result is empty, so the next split still
  // sees everything.
  if (at == std::string::npos) return {};
  std::string head = Trim(std::string_view(text).substr(0, at));
  text = Trim(std::string_view(text).substr(at + separator.size()));
  return head;
}

namespace {

int MonthOfName(std::string_view name) {
  static constexpr std::array<const char*, 12> months = {"January",   "February", "March",    "April",
                                                         "May",       "June",     "July",     "August",
                                                         "September", "October",  "November", "December"};
  for (std::size_t i = 0; i < months.size(); ++i) {
    if (GbkSameText(name, months[i])) return static_cast<int>(i) + 1;
  }
  // An unknown or empty name counts as January and does not make the date fail.
  return 1;
}

// "10:30:00" or "10:30", optionally followed by more (a zone); nothing else.
std::optional<TDateTime> TimeOfDay(std::string_view text) {
  const std::size_t end = text.find(' ');
  const QString first =
      QString::fromLatin1(text.substr(0, end).data(), static_cast<qsizetype>(text.substr(0, end).size()));
  QTime t = QTime::fromString(first, QStringLiteral("H:m:s"));
  if (!t.isValid()) t = QTime::fromString(first, QStringLiteral("H:m"));
  if (!t.isValid()) return std::nullopt;
  TDateTime out = 0;
  if (!EncodeTime(t.hour(), t.minute(), t.second(), 0, out)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<TDateTime> ParsePubDate(std::string_view text) {
  std::string rest = Trim(text);
  // The RFC 822 form, as most feeds write it: shown as written.
  const QDateTime rfc =
      QDateTime::fromString(QString::fromLatin1(rest.data(), static_cast<qsizetype>(rest.size())), Qt::RFC2822Date);
  if (rfc.isValid()) {
    TDateTime date = 0, time = 0;
    const QDate d = rfc.date();
    const QTime t = rfc.time();
    if (EncodeDate(d.year(), d.month(), d.day(), date) && EncodeTime(t.hour(), t.minute(), t.second(), 0, time)) {
      return date + time;
    }
    return std::nullopt;
  }
  // "December 16, 2011 10:30:00"
  const int month = MonthOfName(SplitAt(rest, " "));
  std::int32_t day = 1, year = 2011;
  if (!TryStrToInt(SplitAt(rest, ","), day)) day = 1;
  if (!TryStrToInt(SplitAt(rest, " "), year)) year = 2011;
  TDateTime date = 0;
  if (!EncodeDate(year, month, day, date)) return std::nullopt;
  const std::optional<TDateTime> time = TimeOfDay(rest);
  // A date without a time is refused: "December 16, 2011" leaves "2011" here, which is no time.
  if (!time) return std::nullopt;
  return date + *time;
}

std::string NewsTimeText(const QString& pubDate) {
  const QByteArray latin = pubDate.toLatin1();
  const std::optional<TDateTime> when =
      ParsePubDate(std::string_view(latin.constData(), static_cast<std::size_t>(latin.size())));
  if (!when) return {};
  return FormatUnixTimeText(DateTimeToUnix(*when), "yyyy.mm.dd hh:nn", ".");
}

std::string NewsTitleText(std::string title) {
  const std::size_t at = title.find("DJ");
  // Everything up to and including a "DJ" at byte 0 to 3 goes: "*DJ Gold" becomes " Gold", its
  // blank kept. A later one belongs to the title.
  if (at != std::string::npos && at < 4) return title.substr(at + 2);
  return title;
}
