// The simulator's news server over a real socket: both feed paths answer
// with an RSS document of the market's headlines, anything else is refused.
#include <gtest/gtest.h>

#include <QTcpSocket>

#include "simulator/SimMarket.h"
#include "simulator/SimNewsServer.h"
#include "tests/support/SimSupport.h"

namespace {

// One request, the whole answer.
QByteArray Get(quint16 port, const QByteArray& request) {
  // An empty result means the connection never came up, so the callers' startsWith checks fail on
  // it.
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("127.0.0.1"), port);
  if (!WaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; })) return {};
  socket.write(request);
  QByteArray answer;
  // The end of the answer is the server closing the connection, not a length header. Bytes are
  // gathered on each poll, before the state is looked at.
  WaitFor([&] {
    answer += socket.readAll();
    return socket.state() == QAbstractSocket::UnconnectedState;
  });
  // Picks up bytes that came in between the last poll's read and the close.
  return answer + socket.readAll();
}

TEST(SimNewsServer, ServesBothFeedPathsAndRefusesTheRest) {
  SimMarket market;
  SimNewsServer server(market);
  // Port 0 lets the system pick a free port, which Port() then reports.
  ASSERT_TRUE(server.Start(QStringLiteral("127.0.0.1"), 0));
  ASSERT_NE(server.Port(), 0);

  const QByteArray chinese = Get(server.Port(), "GET /CHS/news/content/xml/rss.xml HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(chinese.startsWith("HTTP/1.0 200 OK\r\n")) << chinese.left(80).toStdString();
  EXPECT_EQ(chinese.count("<item>"), static_cast<qsizetype>(market.Products().size()));
  EXPECT_TRUE(chinese.contains(QStringLiteral("欧元美元").toUtf8()));
  EXPECT_TRUE(chinese.contains("<pubDate>"));

  const QByteArray english = Get(server.Port(), "GET /EN/news/content/xml/rss.xml HTTP/1.0\r\n\r\n");
  EXPECT_TRUE(english.startsWith("HTTP/1.0 200 OK\r\n"));
  EXPECT_TRUE(english.contains("EURUSD"));

  EXPECT_TRUE(Get(server.Port(), "GET /other HTTP/1.0\r\n\r\n").startsWith("HTTP/1.0 404"));
  // GET serves this same path, so the 400 is due to the method.
  EXPECT_TRUE(Get(server.Port(), "POST /EN/news/content/xml/rss.xml HTTP/1.0\r\n\r\n").startsWith("HTTP/1.0 400"));
  // Ten bytes over the limit and without a line end, so the refusal cannot wait for a complete
  // request.
  EXPECT_TRUE(Get(server.Port(), QByteArray(kSimNewsMaxRequest + 10, 'x')).startsWith("HTTP/1.0 400"));
  // Refused requests count too: two feeds, one 404 and two 400s.
  EXPECT_EQ(server.Requests(), 5);
}

}  // namespace
