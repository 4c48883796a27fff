// The news grid against a small feed server in the test: what each fetch
// brings (a feed, an error status, a cut or malformed body, silence), the
// schedule of fetches with shortened passes, freeing the grid during a fetch,
// and the news item window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <deque>
#include <functional>
#include <memory>

#include "tests/support/SimSupport.h"
#include "client/WaitLoop.h"
#include "foundation/GbkText.h"
#include "terminal/SafeTextBrowser.h"
#include "terminal/UFormNewsDetail.h"
#include "terminal/UKQRSSNewsGrid.h"

namespace {

// An HTTP server on 127.0.0.1 that answers each request by the next scripted
// reply (the last one repeats) and counts the requests.
class FeedServer : public QObject {
 public:
  struct Reply {
    int Status = 200;
    QByteArray Body;
    bool Cut = false;     // announces more than it sends, then closes
    bool Silent = false;  // never answers
  };

  FeedServer() {
    m_Server.listen(QHostAddress::LocalHost, 0);
    connect(&m_Server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = m_Server.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          m_Buffers[s] += s->readAll();
          if (!m_Buffers[s].contains("\r\n\r\n")) return;
          m_Buffers.remove(s);
          ++Requests;
          Answer(*s);
        });
      }
    });
  }
  QString Url() const { return QString("http://127.0.0.1:%1/CHS/news/content/xml/rss.xml").arg(m_Server.serverPort()); }
  void Script(std::deque<Reply> replies) { m_Replies = std::move(replies); }

  int Requests = 0;

 private:
  void Answer(QTcpSocket& s) {
    if (m_Replies.empty()) return;
    const Reply r = m_Replies.front();
    if (m_Replies.size() > 1) m_Replies.pop_front();
    if (r.Silent) return;
    const qsizetype announced = r.Body.size() + (r.Cut ? 1000 : 0);
    s.write("HTTP/1.1 " + QByteArray::number(r.Status) + " X\r\nContent-Type: application/rss+xml\r\nContent-Length: " +
            QByteArray::number(announced) + "\r\nConnection: close\r\n\r\n" + r.Body);
    s.flush();
    s.disconnectFromHost();
  }

  QTcpServer m_Server;
  std::deque<Reply> m_Replies;
  QHash<QTcpSocket*, QByteArray> m_Buffers;
};

QByteArray Feed(int items, const char* prefix = "Title") {
  QByteArray b = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>t</title>";
  for (int i = 1; i <= items; ++i) {
    b += "<item><title>" + QByteArray(prefix) + " " + QByteArray::number(i) + "</title><pubDate>December " +
         QByteArray::number(i) + ", 2011 10:30:00</pubDate><description>&lt;p&gt;Text " + QByteArray::number(i) +
         "&lt;/p&gt;</description></item>";
  }
  return b + "</channel></rss>";
}

class NewsTest : public ::testing::Test {
 protected:
  // A grid whose thread passes every few milliseconds.
  std::unique_ptr<TKQRSSNewsGrid> Grid(int passMs = 5, int timeoutMs = 2000) {
    auto g = std::make_unique<TKQRSSNewsGrid>();
    g->ApplyTerminalScheme();
    g->Thread().PassMs = passMs;
    g->Thread().FetchTimeoutMs = timeoutMs;
    return g;
  }
  FeedServer m_Server;
};

TEST_F(NewsTest, FeedFillsRowsInOrderAndFailuresKeepThem) {
  m_Server.Script({{200, Feed(3)}});
  auto grid = Grid(1000);
  grid->SetFeedUrl(m_Server.Url());
  grid->StartNews(true);
  ASSERT_TRUE(WaitFor([&] { return grid->DataRowCount() == 3; }, 5000));
  EXPECT_EQ(grid->GetDataCell(0, 0), "2011.12.01 10:30");
  EXPECT_EQ(grid->GetDataCell(1, 0), "Title 1");
  EXPECT_EQ(grid->GetDataCell(1, 2), "Title 3");
  EXPECT_EQ(grid->RowDescription(1), "<p>Text 2</p>");
  EXPECT_FALSE(grid->CellPicture(0, 0).isNull());
  EXPECT_EQ(grid->ColumnTitle(0), "时间"_gbk);
  EXPECT_EQ(grid->ColumnTitle(1), "标题"_gbk);

  // Each kind of failed fetch keeps the rows: fed one after another into a
  // grid whose fetches come right after each other.
  grid.reset();
  struct Case {
    const char* Name;
    FeedServer::Reply Reply;
  } cases[] = {{"404", {404, "not here"}},
               {"malformed", {200, "<rss><channel><item><title>x</channel>"}},
               {"cut", {200, Feed(2, "Cut"), true}},
               {"silent", {200, {}, false, true}}};
  for (const Case& c : cases) {
    FeedServer server;
    server.Script({{200, Feed(3)}, c.Reply});
    auto g = Grid(1, 300);
    // Every pass past the first fetches: the schedule is the thread's, so
    // the second fetch needs 900 passes, 1 ms each.
    g->SetFeedUrl(server.Url());
    g->StartNews(true);
    ASSERT_TRUE(WaitFor([&] { return g->DataRowCount() == 3; }, 5000)) << c.Name;
    ASSERT_TRUE(WaitFor([&] { return server.Requests >= 2; }, 10000)) << c.Name;
    Pump(700);  // past the shortened time-out
    EXPECT_EQ(g->DataRowCount(), 3) << c.Name;
    EXPECT_EQ(g->GetDataCell(1, 0), "Title 1") << c.Name;
  }
}

TEST_F(NewsTest, EmptyChannelGivesNoRowsAndNoAddressSendsNothing) {
  m_Server.Script({{200, Feed(2)}, {200, Feed(0)}});
  auto grid = Grid(1);
  grid->SetFeedUrl(m_Server.Url());
  grid->StartNews(true);
  ASSERT_TRUE(WaitFor([&] { return grid->DataRowCount() == 2; }, 5000));
  ASSERT_TRUE(WaitFor([&] { return grid->DataRowCount() == 0; }, 10000));

  FeedServer quiet;
  auto none = Grid(1);
  none->StartNews(true);
  Pump(200);
  EXPECT_EQ(quiet.Requests, 0);
  EXPECT_EQ(none->DataRowCount(), 0);
}

TEST_F(NewsTest, FreeingTheGridDuringASilentFetchReturnsPromptly) {
  m_Server.Script({{200, {}, false, true}});
  auto grid = Grid(5, 60000);
  grid->SetFeedUrl(m_Server.Url());
  grid->StartNews(true);
  ASSERT_TRUE(WaitFor([&] { return m_Server.Requests == 1; }, 5000));
  QElapsedTimer t;
  t.start();
  grid.reset();
  EXPECT_LT(t.elapsed(), 2000);
  QApplication::processEvents();
}

TEST_F(NewsTest, DoubleClickOpensTheItemWindowAndReusesIt) {
  auto grid = Grid();
  TNewsFeed feed;
  feed.Items = {{"DJ First", "December 16, 2011 10:30:00", "<p>one</p>"}, {"Second", "nonsense", "<p>two</p>"}};
  grid->FillFromFeed(feed);
  EXPECT_EQ(grid->GetDataCell(1, 0), " First");
  EXPECT_EQ(grid->GetDataCell(0, 1), "");
  grid->resize(600, 300);
  grid->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));

  grid->GridDblClickCell(0, 1);  // the header row opens nothing
  EXPECT_EQ(grid->NewsDetail(), nullptr);
  const QPoint at = grid->visualRect(grid->Model().index(0, 1)).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
  TFormNewsDetail* detail = grid->NewsDetail();
  ASSERT_NE(detail, nullptr);
  EXPECT_TRUE(detail->isVisible());
  EXPECT_EQ(detail->windowTitle(), QString::fromUtf8("市场新闻"));
  EXPECT_EQ(detail->Label1().text(), "2011.12.16 10:30   First");
  EXPECT_EQ(detail->Viewer().toPlainText(), "one");

  grid->ShowNewsItem(1);
  EXPECT_EQ(grid->NewsDetail(), detail);
  EXPECT_EQ(detail->Label1().text(), "  Second");
  QTest::mouseDClick(detail->Viewer().viewport(), Qt::LeftButton);
  EXPECT_FALSE(detail->isVisible());
}

}  // namespace
