// The news headlines: the time and title of each item of an RSS feed, in the
// feed's order. A worker thread fetches the feed on its first pass and then
// about every 15 minutes and hands each feed it read to the grid by a queued
// signal; a double-click on a headline opens the item's text.
#pragma once

#include <QMutex>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <vector>

#include "terminal/NewsFeed.h"
#include "terminal/UKQColGrid.h"

class TFormNewsDetail;

// The fetch thread: passes on its own timer, fetches with its own network
// access manager, never blocks, and hands what it read to FeedFetched.
class TMarketGetThread : public QThread {
  Q_OBJECT
 public:
  explicit TMarketGetThread(QObject* parent = nullptr);
  ~TMarketGetThread() override;

  void SetFeedUrl(const QString& url);
  QString FeedUrl() const;
  // Set before the thread starts (tests shorten them).
  int PassMs = kNewsPassMs;
  int FetchTimeoutMs = kNewsFetchTimeoutMs;

  // Ends the thread: aborts a running fetch, leaves the event loop and waits.
  void Stop();

 signals:
  // A feed read whole; an empty one when there is no address.
  void FeedFetched(const TNewsFeed& feed);

 protected:
  void run() override;

 private:
  mutable QMutex m_Mutex;
  QString m_FeedUrl;
  QObject* m_Context = nullptr;  // lives in the thread while it runs
};

class TKQRSSNewsGrid : public TKQColGrid {
  Q_OBJECT
 public:
  static constexpr int kTimeWidth = 100;
  static constexpr int kTitleWidth = 400;
  static constexpr int kGridWidth = 502;

  explicit TKQRSSNewsGrid(QWidget* parent = nullptr);
  // Stops and frees the thread before anything else goes.
  ~TKQRSSNewsGrid() override;

  // The address of the feed.
  void SetFeedUrl(const QString& url);
  QString FeedUrl() const { return m_Thread->FeedUrl(); }
  // With true the fetch thread starts (once); with false it stops.
  void StartNews(bool start);
  TMarketGetThread& Thread() { return *m_Thread; }

  // Replaces the rows by the feed's items.
  void FillFromFeed(const TNewsFeed& feed);
  // A headline's row (the header row opens nothing).
  void GridDblClickCell(int row, int col) override;
  // Opens the news item window on a row's item.
  void ShowNewsItem(int dataRow);
  // The description kept with a row.
  QString RowDescription(int dataRow) const;
  // The news item window, once made.
  TFormNewsDetail* NewsDetail() const { return m_Detail; }

 private:
  TMarketGetThread* m_Thread = nullptr;
  bool m_Started = false;
  std::vector<QString> m_Descriptions;
  QPixmap m_NewsPicture;
  QPointer<TFormNewsDetail> m_Detail;
};
