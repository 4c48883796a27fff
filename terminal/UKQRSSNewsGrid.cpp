/*
 * Fetches a news feed in a worker thread and shows its items as rows. The thread's run() owns the
 * timer, the schedule and the network objects, and emits FeedFetched, which a queued connection
 * delivers to FillFromFeed in the grid's own thread. The feed address and the pointer to the
 * thread's context object are shared between threads under m_Mutex. The thread must be stopped
 * before the grid goes, which the grid's destructor sees to.
 */
#include "terminal/UKQRSSNewsGrid.h"

#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "foundation/DebugLog.h"
#include "foundation/GbkText.h"
#include "terminal/UTerminalLook.h"
#include "terminal/UFormNewsDetail.h"

// ---------------------------------------------------------------------------
// Fetch thread

TMarketGetThread::TMarketGetThread(QObject* parent) : QThread(parent) { qRegisterMetaType<TNewsFeed>(); }

TMarketGetThread::~TMarketGetThread() { Stop(); }

void TMarketGetThread::SetFeedUrl(const QString& url) {
  QMutexLocker lock(&m_Mutex);
  m_FeedUrl = url;
}

QString TMarketGetThread::FeedUrl() const {
  QMutexLocker lock(&m_Mutex);
  return m_FeedUrl;
}

// The interruption flag is set first, so a reply that finishes during the shutdown is dropped. The
// mutex keeps m_Context alive while the quit is queued, because run() clears the pointer under the
// same mutex before its locals go. As wait() blocks until run() returns, this must be called from
// another thread.
void TMarketGetThread::Stop() {
  requestInterruption();
  {
    QMutexLocker lock(&m_Mutex);
    // The running fetch is aborted inside the thread, which then leaves its loop.
    if (m_Context)
      QMetaObject::invokeMethod(
          m_Context, [this] { quit(); }, Qt::QueuedConnection);
  }
  quit();
  wait();
}

void TMarketGetThread::run() {
  // These objects are made here and not in the constructor, since a QObject belongs to the thread
  // that creates it and their events must be handled in this one.
  QObject context;
  QNetworkAccessManager nam;
  QTimer passTimer;
  TNewsSchedule schedule;
  QPointer<QNetworkReply> reply;
  {
    QMutexLocker lock(&m_Mutex);
    m_Context = &context;
  }
  const auto fetch = [&] {
    const QString url = FeedUrl();
    if (url.isEmpty()) {
      // Without an address an empty feed is sent, which clears the headlines in the grid.
      emit FeedFetched(TNewsFeed());
      return;
    }
    if (reply) return;  // the previous fetch is still running
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(FetchTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    reply = nam.get(request);
    QNetworkReply* r = reply;
    connect(r, &QNetworkReply::downloadProgress, &context, [r](qint64 received, qint64) {
      // Limits the size of a download. abort() makes the reply finish with an error, so a feed
      // that is too large ends in the error branch below.
      if (received > static_cast<qint64>(kNewsMaxBytes)) r->abort();
    });
    connect(r, &QNetworkReply::finished, &context, [this, r] {
      r->deleteLater();
      if (isInterruptionRequested()) return;
      if (r->error() != QNetworkReply::NoError) {
        WriteLogFmt("News: the feed could not be fetched: %s", r->errorString().toStdString());
        // Nothing is emitted after a failed fetch or an unreadable feed, so the grid keeps its
        // earlier headlines.
        return;
      }
      TNewsFeed feed;
      if (!ReadNewsFeed(r->readAll(), feed)) {
        WriteLog("News: the feed could not be read");
        return;
      }
      emit FeedFetched(feed);
    });
  };
  connect(&passTimer, &QTimer::timeout, &context, [&] {
    if (isInterruptionRequested()) {
      quit();
      return;
    }
    if (schedule.Pass()) fetch();
  });
  // The timer first fires after PassMs, hence the separate queued call for the first pass.
  passTimer.start(PassMs);
  // The first pass comes at once.
  QMetaObject::invokeMethod(
      &context,
      [&] {
        if (schedule.Pass()) fetch();
      },
      Qt::QueuedConnection);
  if (!isInterruptionRequested()) exec();
  passTimer.stop();
  if (reply) {
    // abort() emits finished while context still exists, and the reply is then deleted before the
    // network manager that made it.
    reply->abort();
    delete reply.data();
  }
  // Declared last, so the mutex is released before context is destroyed, and by then Stop() finds
  // a null pointer.
  QMutexLocker lock(&m_Mutex);
  m_Context = nullptr;
}

// ---------------------------------------------------------------------------
// Grid

TKQRSSNewsGrid::TKQRSSNewsGrid(QWidget* parent) : TKQColGrid("TKQRSSNewsGrid", parent) {
  m_Thread = new TMarketGetThread(this);
  m_NewsPicture = AppPicture("NEWS");
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  LayoutColumns({kTimeWidth, kTitleWidth}, 2, 2);
  for (int c = 0; c < 2; ++c) SetHeaderAlignment(c, Qt::AlignHCenter);
  // No language table is known yet: the default titles.
  ApplyDefaultTitles();
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::black);
  setPalette(pal);
  connect(m_Thread, &TMarketGetThread::FeedFetched, this, &TKQRSSNewsGrid::FillFromFeed, Qt::QueuedConnection);
}

TKQRSSNewsGrid::~TKQRSSNewsGrid() {
  m_Thread->Stop();
  delete m_Thread;
  m_Thread = nullptr;
  delete m_Detail.data();
}

void TKQRSSNewsGrid::SetFeedUrl(const QString& url) { m_Thread->SetFeedUrl(url); }

void TKQRSSNewsGrid::StartNews(bool start) {
  // m_Started stays true after a stop, so a later start request does nothing.
  if (start && !m_Started) {
    m_Started = true;
    m_Thread->start();
  } else if (!start && m_Started) {
    m_Thread->Stop();
  }
}

void TKQRSSNewsGrid::FillFromFeed(const TNewsFeed& feed) {
  BeginRebuild();
  ClearRows();
  // Descriptions are refilled in step with the rows: entry i belongs to row i, which
  // RowDescription relies on.
  m_Descriptions.clear();
  const int count = static_cast<int>(feed.Items.size());
  SetDataRowCount(count);
  for (int i = 0; i < count; ++i) {
    const TNewsItem& item = feed.Items[static_cast<std::size_t>(i)];
    WriteCell(0, i, NewsTimeText(item.PubDate));
    WriteCell(1, i, NewsTitleText(QStringToGbk(item.Title)));
    SetCellPicture(0, i, m_NewsPicture, false);
    m_Descriptions.push_back(item.Description);
  }
  EndRebuild();
  ApplyTerminalScheme();
}

void TKQRSSNewsGrid::GridDblClickCell(int row, int) {
  // Turns a grid row into a data row; header rows come out negative and are ignored.
  const int dataRow = row - FixedRows;
  if (dataRow >= 0 && dataRow < DataRowCount()) ShowNewsItem(dataRow);
}

QString TKQRSSNewsGrid::RowDescription(int dataRow) const {
  if (dataRow < 0 || dataRow >= static_cast<int>(m_Descriptions.size())) return {};
  return m_Descriptions[static_cast<std::size_t>(dataRow)];
}

void TKQRSSNewsGrid::ShowNewsItem(int dataRow) {
  if (dataRow < 0 || dataRow >= DataRowCount()) return;
  // The window is made on first use and then reused. The QPointer turns null if the window is
  // destroyed elsewhere, and a new one is made.
  if (!m_Detail) m_Detail = new TFormNewsDetail(this);
  m_Detail->ShowItem(CellText(0, dataRow), CellText(1, dataRow), RowDescription(dataRow));
}
