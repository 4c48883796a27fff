// The news headlines' logic without widgets or threads: reading an RSS
// document into items, the publication date, the title rule for agency
// prefixes and the schedule of fetches.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/DateTimeUtils.h"

// The fetch thread's pass interval, the transfer time-out of one fetch, and
// the bounds of a feed: a longer body is a failed fetch, further items are
// not read.
inline constexpr int kNewsPassMs = 1000;
inline constexpr int kNewsFetchTimeoutMs = 15000;
inline constexpr std::size_t kNewsMaxBytes = 4 * 1024 * 1024;
inline constexpr int kNewsMaxItems = 500;
// Passes between two fetches after the first: about every 15 minutes.
inline constexpr int kNewsRefreshPasses = 900;

// One item of a feed, as read.
struct TNewsItem {
  QString Title;
  QString PubDate;
  QString Description;
};
// One fetched feed, handed from the fetch thread to the grid.
struct TNewsFeed {
  std::vector<TNewsItem> Items;
};
Q_DECLARE_METATYPE(TNewsFeed)

// Reads an RSS document: the title, pubDate and description of each item
// (of any channel), in document order, at most kNewsMaxItems. False for a
// document that is too long, not well-formed or cut off; an empty channel is
// a feed of no items.
bool ReadNewsFeed(const QByteArray& body, TNewsFeed& feed);

// Cuts Text at the first occurrence of Separator: the result is the trimmed
// part before it, Text keeps the trimmed part after it. Without the separator
// the result is empty and Text stays whole.
std::string SplitAt(std::string& text, std::string_view separator);

// A publication date as a wall-clock date and time. Read are the form
// "December 16, 2011 10:30:00" (a month name that is none gives January, a
// day that is no number 1, a year that is no number 2011) and the RFC 822
// form "Fri, 16 Dec 2011 10:30:00 +0800" (shown as written: its offset is
// ignored). Nothing when there is no readable time of day or the day does
// not exist in its month.
std::optional<TDateTime> ParsePubDate(std::string_view text);

// The time cell of a headline: "yyyy.mm.dd hh:nn", empty when the date
// cannot be read.
std::string NewsTimeText(const QString& pubDate);

// A title whose first "DJ" starts within its first four bytes loses
// everything up to and including that "DJ" (the rest is not trimmed); any
// other title stays whole. GBK bytes in, GBK bytes out.
std::string NewsTitleText(std::string title);

// The fetch thread's passes: a fetch on the first pass, then whenever the
// pass count since the last fetch (counting the first pass's as well)
// exceeds 900: passes 1, 901, 1802, 2703 ...
class TNewsSchedule {
 public:
  // One pass; true when it fetches.
  bool Pass() {
    ++m_Counter;
    if (m_FirstPass) {
      m_FirstPass = false;
      return true;
    }
    if (m_Counter > kNewsRefreshPasses) {
      m_Counter = 0;
      return true;
    }
    return false;
  }
  int Counter() const { return m_Counter; }

 private:
  bool m_FirstPass = true;
  int m_Counter = 0;
};
