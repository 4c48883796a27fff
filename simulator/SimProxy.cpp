/*
 * Accepts clients, works out the protocol each one speaks, connects to the target it names and
 * then copies bytes in both directions. SimProxy is the outer handle; SimProxyCore does the socket
 * work on the proxy's thread, and the two exchange results through Shared under its mutex. Each
 * client is a Session that moves from Start, through the SOCKS5 stages if needed, to Connecting
 * and Relay. Input collects in the session's buffer until a parser finds a whole message, and
 * every accepted request ends in Open.
 */
#include "simulator/SimProxy.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <mutex>

// State used from both the proxy's thread and the caller's, so every access holds Mu. It belongs
// to SimProxy as well as the core, so the port, tunnels and rejection count stay readable after
// Stop.
struct SimProxy::Shared {
  mutable std::mutex Mu;
  QString User;
  QString Password;
  bool Login = false;
  quint16 Port = 0;
  std::vector<SimProxyTunnel> Tunnels;
  int Rejected = 0;
};

namespace {

// Start also covers an HTTP request and a SOCKS4 request, which are each read as one message. Only
// SOCKS5 needs stages in between, because its client waits for an answer after each step.
enum class Stage { Start, Socks5Auth, Socks5Request, Connecting, Relay };

// Buf holds client bytes not yet consumed. Tunnel is filled in while parsing but published only
// once the target is reached.
struct Session {
  QTcpSocket* Client = nullptr;
  QTcpSocket* Upstream = nullptr;
  QByteArray Buf;
  Stage At = Stage::Start;
  SimProxyTunnel Tunnel;
};

// The casts to unsigned char keep bytes above 127 from being sign-extended: 0x12 0xB7 gives 4791.
// The caller must have checked that both bytes are there.
quint16 Be16(const QByteArray& b, qsizetype at) {
  return static_cast<quint16>((static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]));
}

quint32 Be32(const QByteArray& b, qsizetype at) {
  return (static_cast<quint32>(Be16(b, at)) << 16) | Be16(b, at + 2);
}

}  // namespace

class SimProxyCore : public QObject {
 public:
  explicit SimProxyCore(std::shared_ptr<SimProxy::Shared> shared) : m_Shared(std::move(shared)) {}

  bool Listen(const QString& host, quint16 port) {
    m_Server = new QTcpServer(this);
    connect(m_Server, &QTcpServer::newConnection, this, [this] { Accept(); });
    if (!m_Server->listen(QHostAddress(host), port)) return false;
    std::lock_guard lock(m_Shared->Mu);
    m_Shared->Port = m_Server->serverPort();
    return true;
  }

  // The signals are cut before abort, because abort emits disconnected, and ClientGone would then
  // erase an entry from the map this loop is walking.
  void Shutdown() {
    if (m_Server) m_Server->close();
    for (auto& [id, s] : m_Sessions) {
      for (QTcpSocket* sock : {s.Client, s.Upstream}) {
        if (!sock) continue;
        sock->disconnect(this);
        sock->abort();
        delete sock;
      }
    }
    m_Sessions.clear();
    delete m_Server;
    m_Server = nullptr;
  }

 private:
  void Accept() {
    while (QTcpSocket* sock = m_Server->nextPendingConnection()) {
      // Pending sockets start as children of the server. Taking them over ties their lifetime to
      // the session instead of to m_Server.
      sock->setParent(this);
      const int id = m_NextId++;
      // Handlers carry the id and look the session up again each time, so a late signal for an
      // erased session finds nothing and is ignored.
      m_Sessions[id].Client = sock;
      connect(sock, &QTcpSocket::readyRead, this, [this, id] { FromClient(id); });
      connect(sock, &QTcpSocket::disconnected, this, [this, id] { ClientGone(id); });
    }
  }

  Session* Find(int id) {
    auto it = m_Sessions.find(id);
    return it == m_Sessions.end() ? nullptr : &it->second;
  }

  void FromClient(int id) {
    Session* s = Find(id);
    if (!s) return;
    if (s->At == Stage::Relay) {
      s->Upstream->write(s->Client->readAll());
      return;
    }
    // Bytes that arrive while the target is still being connected also land here. Parse leaves
    // them alone in that stage, and Open forwards them once the tunnel stands.
    s->Buf.append(s->Client->readAll());
    Parse(id);
  }

  // Disconnecting can emit disconnected at once and so erase the session through ClientGone.
  // Callers therefore return right after this and must not touch their session pointer or buffer
  // again.
  void Reject(int id, const QByteArray& answer = {}) {
    Session* s = Find(id);
    if (!s) return;
    {
      std::lock_guard lock(m_Shared->Mu);
      ++m_Shared->Rejected;
    }
    if (!answer.isEmpty()) s->Client->write(answer);
    s->Client->disconnectFromHost();
  }

  // Without a required login everything passes. SOCKS4 passes false for checkPassword because its
  // request carries a user id but no password.
  bool LoginOk(const QString& user, const QString& password, bool checkPassword) {
    std::lock_guard lock(m_Shared->Mu);
    if (!m_Shared->Login) return true;
    return user == m_Shared->User && (!checkPassword || password == m_Shared->Password);
  }

  // Runs the parser for the current stage. A parser that finds its message incomplete returns
  // without consuming anything and is run again from the message's start when more bytes arrive.
  void Parse(int id) {
    Session* s = Find(id);
    if (!s || s->Buf.isEmpty()) return;
    QByteArray& b = s->Buf;
    switch (s->At) {
      case Stage::Start:
        if (b[0] == 4) return ParseSocks4(id);
        if (b[0] == 5) return ParseSocks5Greeting(id);
        if (b[0] == 'C') return ParseHttp(id);
        return Reject(id);
      case Stage::Socks5Auth: return ParseSocks5Auth(id);
      case Stage::Socks5Request: return ParseSocks5Request(id);
      case Stage::Connecting:
      case Stage::Relay: return;
    }
  }

  void ParseSocks4(int id) {
    Session* s = Find(id);
    QByteArray& b = s->Buf;
    // Eight fixed bytes plus at least the zero that ends the user id. With the user "bob" that
    // zero is at index 11, so the request ends at 12, or a host name starts there.
    if (b.size() < 9) return;
    const qsizetype userEnd = b.indexOf('\0', 8);
    if (userEnd < 0) return;
    // An address of the form 0.0.0.x with x not zero marks the 4a form, where a zero-terminated
    // host name follows the user id.
    const bool named = b[4] == 0 && b[5] == 0 && b[6] == 0 && b[7] != 0;
    qsizetype end = userEnd + 1;
    QString host;
    if (named) {
      const qsizetype hostEnd = b.indexOf('\0', userEnd + 1);
      if (hostEnd < 0) return;
      host = QString::fromLatin1(b.mid(userEnd + 1, hostEnd - userEnd - 1));
      end = hostEnd + 1;
    } else {
      host = QHostAddress(Be32(b, 4)).toString();
    }
    // The explicit length is needed because the answer starts with a zero byte, at which a plain
    // string conversion would stop.
    const QByteArray refuse("\x00\x5B\x00\x00\x00\x00\x00\x00", 8);
    s->Tunnel = {SimProxyKind::Socks4, host, Be16(b, 2), QString::fromLatin1(b.mid(8, userEnd - 8))};
    if (b[1] != 1 || !LoginOk(s->Tunnel.User, {}, false)) return Reject(id, refuse);
    b.remove(0, end);
    Open(id, QByteArray("\x00\x5A\x00\x00\x00\x00\x00\x00", 8), refuse);
  }

  // The bytes 05 01 00 offer one method, no authentication. They lead straight to the request
  // stage when no login is required, and are answered with 05 FF when one is.
  void ParseSocks5Greeting(int id) {
    Session* s = Find(id);
    QByteArray& b = s->Buf;
    if (b.size() < 2) return;
    const int n = static_cast<unsigned char>(b[1]);
    if (b.size() < 2 + n) return;
    const QByteArray methods = b.mid(2, n);
    b.remove(0, 2 + n);
    bool login;
    {
      std::lock_guard lock(m_Shared->Mu);
      login = m_Shared->Login;
    }
    // Without a required login a client that only offers user name and
    // password is let in with whatever it sends.
    char want = 2;
    if (!login && methods.contains('\0')) want = 0;
    if (!methods.contains(want)) return Reject(id, QByteArray("\x05\xFF", 2));
    s->Client->write(QByteArray("\x05", 1) + QByteArray(1, want));
    s->At = want == 2 ? Stage::Socks5Auth : Stage::Socks5Request;
    // The client may have sent its next message in the same packet, and no further readyRead would
    // announce bytes already in the buffer.
    Parse(id);
  }

  void ParseSocks5Auth(int id) {
    Session* s = Find(id);
    QByteArray& b = s->Buf;
    if (b.size() < 2) return;
    const int ulen = static_cast<unsigned char>(b[1]);
    // The password's length byte sits behind the user name, so it can be read only once 3 + ulen
    // bytes are there. User "ab" with password "xyz" gives ulen 2, plen at index 4 and 8 bytes in
    // total.
    if (b.size() < 3 + ulen) return;
    const int plen = static_cast<unsigned char>(b[2 + ulen]);
    if (b.size() < 3 + ulen + plen) return;
    const QString user = QString::fromLatin1(b.mid(2, ulen));
    const QString pass = QString::fromLatin1(b.mid(3 + ulen, plen));
    b.remove(0, 3 + ulen + plen);
    if (!LoginOk(user, pass, true)) return Reject(id, QByteArray("\x01\x01", 2));
    s->Tunnel.User = user;
    s->Client->write(QByteArray("\x01\x00", 2));
    s->At = Stage::Socks5Request;
    Parse(id);
  }

  void ParseSocks5Request(int id) {
    Session* s = Find(id);
    QByteArray& b = s->Buf;
    // Five bytes reach as far as the length byte of a host name. The full length is then 10 for
    // IPv4, 22 for IPv6 and 7 + n for a name, with the port in the last two bytes.
    if (b.size() < 5) return;
    const int atyp = static_cast<unsigned char>(b[3]);
    qsizetype len = 0;
    QString host;
    if (atyp == 1) {
      len = 4 + 4 + 2;
      if (b.size() < len) return;
      host = QHostAddress(Be32(b, 4)).toString();
    } else if (atyp == 3) {
      const int n = static_cast<unsigned char>(b[4]);
      len = 5 + n + 2;
      if (b.size() < len) return;
      host = QString::fromLatin1(b.mid(5, n));
    } else if (atyp == 4) {
      len = 4 + 16 + 2;
      if (b.size() < len) return;
      Q_IPV6ADDR a;
      for (int i = 0; i < 16; ++i) a[i] = static_cast<quint8>(b[4 + i]);
      host = QHostAddress(a).toString();
    } else {
      return Reject(id, QByteArray("\x05\x08\x00\x01\x00\x00\x00\x00\x00\x00", 10));
    }
    const QByteArray refuse("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10);
    s->Tunnel.Kind = SimProxyKind::Socks5;
    s->Tunnel.Host = host;
    s->Tunnel.Port = Be16(b, len - 2);
    if (b[1] != 1) return Reject(id, refuse);
    b.remove(0, len);
    Open(id, QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10), refuse);
  }

  void ParseHttp(int id) {
    Session* s = Find(id);
    QByteArray& b = s->Buf;
    const qsizetype end = b.indexOf("\r\n\r\n");
    if (end < 0) {
      // Bounds the buffer for a client that never ends its header.
      if (b.size() > 64 * 1024) Reject(id);
      return;
    }
    const QList<QByteArray> lines = b.left(end).split('\n');
    b.remove(0, end + 4);
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() < 3 || first[0] != "CONNECT") return Reject(id, "HTTP/1.1 405 Method Not Allowed\r\n\r\n");
    const QByteArray& target = first[1];
    const qsizetype colon = target.lastIndexOf(':');
    // Refuses a target with no colon as well as one with an empty host. For "localhost:443" the
    // colon is at 9, which splits it into "localhost" and "443".
    if (colon <= 0) return Reject(id, "HTTP/1.1 400 Bad Request\r\n\r\n");
    QString user, pass;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      if (line.toLower().startsWith("proxy-authorization:")) {
        const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
        if (value.toLower().startsWith("basic ")) {
          const QByteArray plain = QByteArray::fromBase64(value.mid(6).trimmed());
          const qsizetype sep = plain.indexOf(':');
          user = QString::fromLatin1(plain.left(sep));
          pass = QString::fromLatin1(plain.mid(sep + 1));
        }
      }
    }
    // The session stays in Start and is not counted as rejected, so a second CONNECT with
    // credentials on the same connection is parsed afresh, including one already in the buffer.
    if (!LoginOk(user, pass, true)) {
      // Ask for the login; the client answers on this or a new connection.
      s->Client->write(
          "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"dexaro-sim\"\r\n"
          "Content-Length: 0\r\n\r\n");
      if (!b.isEmpty()) Parse(id);
      return;
    }
    s->Tunnel = {SimProxyKind::Http, QString::fromLatin1(target.left(colon)),
                 static_cast<quint16>(target.mid(colon + 1).toUInt()), user};
    Open(id, "HTTP/1.1 200 Connection established\r\n\r\n", "HTTP/1.1 502 Bad Gateway\r\n\r\n");
  }

  // Connects to the session's target; answers Granted and relays, or Refused.
  void Open(int id, const QByteArray& granted, const QByteArray& refused) {
    Session* s = Find(id);
    s->At = Stage::Connecting;
    auto* up = new QTcpSocket(this);
    s->Upstream = up;
    connect(up, &QTcpSocket::connected, this, [this, id, granted] {
      Session* ss = Find(id);
      if (!ss) return;
      {
        std::lock_guard lock(m_Shared->Mu);
        m_Shared->Tunnels.push_back(ss->Tunnel);
      }
      ss->At = Stage::Relay;
      ss->Client->write(granted);
      // Client bytes sent ahead of the answer go out first. Later ones are written directly by
      // FromClient, so the order is kept.
      if (!ss->Buf.isEmpty()) ss->Upstream->write(ss->Buf);
      ss->Buf.clear();
    });
    connect(up, &QTcpSocket::errorOccurred, this, [this, id, refused](QAbstractSocket::SocketError) {
      Session* ss = Find(id);
      // Errors after the tunnel stands must not send a refusal into the relayed stream; the
      // disconnected handler ends those sessions.
      if (ss && ss->At == Stage::Connecting) Reject(id, refused);
    });
    connect(up, &QTcpSocket::readyRead, this, [this, id] {
      Session* ss = Find(id);
      if (ss) ss->Client->write(ss->Upstream->readAll());
    });
    connect(up, &QTcpSocket::disconnected, this, [this, id] {
      Session* ss = Find(id);
      if (ss) ss->Client->disconnectFromHost();
    });
    up->connectToHost(s->Tunnel.Host, s->Tunnel.Port);
  }

  void ClientGone(int id) {
    auto it = m_Sessions.find(id);
    if (it == m_Sessions.end()) return;
    // Copied because erasing destroys the map's entry. With the entry gone and the signals cut,
    // closing the upstream cannot call back into this session. deleteLater is used since this runs
    // inside a signal of the client socket.
    Session s = it->second;
    m_Sessions.erase(it);
    s.Client->disconnect(this);
    s.Client->deleteLater();
    if (s.Upstream) {
      s.Upstream->disconnect(this);
      s.Upstream->disconnectFromHost();
      s.Upstream->deleteLater();
    }
  }

  std::shared_ptr<SimProxy::Shared> m_Shared;
  QTcpServer* m_Server = nullptr;
  std::map<int, Session> m_Sessions;
  int m_NextId = 1;
};

SimProxy::SimProxy() : m_Shared(std::make_shared<Shared>()) {}

SimProxy::~SimProxy() { Stop(); }

void SimProxy::RequireLogin(const QString& user, const QString& password) {
  std::lock_guard lock(m_Shared->Mu);
  m_Shared->Login = true;
  m_Shared->User = user;
  m_Shared->Password = password;
}

// Ends a running proxy first. The login, the recorded tunnels and the rejection count are not
// reset, so they carry over from one start to the next.
bool SimProxy::Start(const QString& host, quint16 port) {
  Stop();
  m_Core = new SimProxyCore(m_Shared);
  const bool ok =
      m_Thread.Start(m_Core, QStringLiteral("dexaro-sim-proxy"), [&] { return m_Core->Listen(host, port); });
  if (!ok) Stop();
  return ok;
}

void SimProxy::Stop() {
  m_Thread.Stop([this] { m_Core->Shutdown(); });
  m_Core = nullptr;
}

quint16 SimProxy::Port() const {
  std::lock_guard lock(m_Shared->Mu);
  return m_Shared->Port;
}

std::vector<SimProxyTunnel> SimProxy::Tunnels() const {
  std::lock_guard lock(m_Shared->Mu);
  return m_Shared->Tunnels;
}

int SimProxy::Rejected() const {
  std::lock_guard lock(m_Shared->Mu);
  return m_Shared->Rejected;
}
