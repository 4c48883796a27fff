// The simulator's news server: a small HTTP server that answers the two feed
// paths of the terminal's news grid with an RSS document of a few headlines
// made from the market's current quotes (Chinese on the first path, English
// on the second). Any other path is 404. It runs on the thread that started
// it; each request is read up to its header end (at most 8 KiB) and answered
// once, then the connection closes.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;
class SimMarket;

inline constexpr const char* kSimNewsPathChinese = "/CHS/news/content/xml/rss.xml";
inline constexpr const char* kSimNewsPathEnglish = "/EN/news/content/xml/rss.xml";
inline constexpr int kSimNewsMaxRequest = 8 * 1024;

// The RSS document of one feed path; empty for any other path.
QByteArray SimNewsFeed(const SimMarket& market, const QByteArray& path);

class SimNewsServer : public QObject {
 public:
  explicit SimNewsServer(const SimMarket& market, QObject* parent = nullptr);
  ~SimNewsServer() override;
  // Listens on Host:Port (0: a free port). False when it cannot.
  bool Start(const QString& host, quint16 port);
  quint16 Port() const;
  // Requests answered so far.
  int Requests() const { return m_Requests; }

 private:
  void Serve(QTcpSocket* socket);

  const SimMarket& m_Market;
  QTcpServer* m_Server;
  int m_Requests = 0;
};
