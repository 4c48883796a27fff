/*
 * Serves framed TCP connections for a simulator on a thread of its own. The SimServer methods
 * either touch the mutex-guarded Shared state or hand work to SimServerCore, which holds the
 * listeners and sockets and does its work on the server's thread. Incoming bytes go from Read
 * through the splitter to the frame handler; outgoing ones become chunks that Enqueue adds to a
 * connection's queue and Pump writes out, waiting between pieces where asked. Handlers are copied
 * under the lock and called after it is released, so they may call back into the server.
 */
#include "simulator/SimServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>

// Held by both SimServer and its core. Mu guards everything but the atomic PieceGapMs, and it is
// not recursive, so no handler may be called while it is held.
struct SimServer::Shared {
  mutable std::mutex Mu;
  SimServer::Handler OnFrame;
  SimServer::ConnectionHandler OnConnection;
  std::vector<SimFrame> Received;
  bool Recording = true;
  int Handled = 0;
  int KeepAlives = 0;
  std::vector<std::pair<int, int>> Open;  // connection id, endpoint
  int Accepted = 0;
  std::vector<quint16> Ports;
  std::atomic<int> PieceGapMs{1};
};

namespace {

const QByteArray kKeepAliveFrame("\r");

struct Chunk {
  QByteArray Data;
  int GapMs = 0;  // wait before writing
  bool Close = false;
};

struct Conn {
  int Id = 0;
  int Endpoint = 0;
  // Owned by the core as a child object; Gap is in turn a child of the socket, so deleting the
  // socket removes both.
  QTcpSocket* Socket = nullptr;
  QTimer* Gap = nullptr;
  SimFrameSplitter Split;
  std::deque<Chunk> Queue;
  // Set when the front chunk's wait is over, so that Pump writes it instead of starting the timer
  // again.
  bool GapDone = false;
  // Find hides a closing connection, which drops later sends, while Read and Closed still look it
  // up in the map.
  bool Closing = false;
};

}  // namespace

class SimServerCore : public QObject {
 public:
  SimServerCore(SimServer* owner, std::shared_ptr<SimServer::Shared> shared)
      : m_Owner(owner), m_Shared(std::move(shared)) {}

  bool Listen(const std::vector<SimEndpoint>& endpoints) {
    m_Endpoints = endpoints;
    std::vector<quint16> ports;
    for (std::size_t i = 0; i < m_Endpoints.size(); ++i) {
      auto* server = new QTcpServer(this);
      const int ep = static_cast<int>(i);
      connect(server, &QTcpServer::newConnection, this, [this, ep] { Accept(ep); });
      if (!server->listen(QHostAddress(m_Endpoints[i].Host), m_Endpoints[i].Port)) {
        qWarning("dexaro-sim: cannot listen on %s:%u: %s", qPrintable(m_Endpoints[i].Host),
                 unsigned(m_Endpoints[i].Port), qPrintable(server->errorString()));
        return false;
      }
      // Keeps the port picked for 0, so that Relisten comes back on the same one.
      m_Endpoints[i].Port = server->serverPort();
      ports.push_back(server->serverPort());
      m_Servers.push_back(server);
    }
    std::lock_guard lock(m_Shared->Mu);
    m_Shared->Ports = ports;
    return true;
  }

  void Shutdown() {
    for (QTcpServer* s : m_Servers) {
      s->close();
      delete s;
    }
    m_Servers.clear();
    for (auto& [id, c] : m_Conns) {
      // Cuts the signals first: abort emits disconnected, and Closed would erase from m_Conns
      // during this loop. The connection handler is therefore not told of these closes.
      c->Socket->disconnect(this);
      c->Socket->abort();
      delete c->Socket;
    }
    m_Conns.clear();
    std::lock_guard lock(m_Shared->Mu);
    m_Shared->Open.clear();
  }

  // The frame for a payload as the connection's endpoint frames it.
  std::optional<QByteArray> EncodeFor(int id, const QByteArray& payload) {
    Conn* c = Find(id);
    if (!c) return std::nullopt;
    auto frame = SimEncodeFrame(payload, m_Endpoints[static_cast<std::size_t>(c->Endpoint)].Compress);
    if (!frame)
      qWarning("dexaro-sim: payload of %lld bytes cannot be framed, dropped", static_cast<long long>(payload.size()));
    return frame;
  }

  void Send(int id, const QByteArray& payload, SimSendOptions options) {
    if (const auto frame = EncodeFor(id, payload)) Write(id, *frame, options);
  }

  void Write(int id, const QByteArray& bytes, SimSendOptions options) {
    std::vector<Chunk> chunks;
    const int gap = m_Shared->PieceGapMs.load();
    switch (options.Mode) {
      case SimWriteMode::Whole: chunks.push_back({bytes, 0, false}); break;
      case SimWriteMode::ByteByByte:
        for (qsizetype i = 0; i < bytes.size(); ++i) chunks.push_back({bytes.sliced(i, 1), i ? gap : 0, false});
        break;
      case SimWriteMode::SplitTerminator: {
        // Keep "Sen" with the first write and send "dOK" after a gap.
        const qsizetype cut = bytes.size() >= 3 ? bytes.size() - 3 : 0;
        chunks.push_back({bytes.first(cut), 0, false});
        chunks.push_back({bytes.sliced(cut), gap, false});
        break;
      }
    }
    Enqueue(id, std::move(chunks), options.DelayMs);
  }

  void Enqueue(int id, std::vector<Chunk> chunks, int delayMs) {
    if (delayMs > 0) {
      // The connection is looked up only after the delay, so chunks for one that has closed by
      // then are dropped.
      QTimer::singleShot(delayMs, this,
                         [this, id, chunks = std::move(chunks)]() mutable { Enqueue(id, std::move(chunks), 0); });
      return;
    }
    Conn* c = Find(id);
    if (!c) return;
    for (Chunk& ch : chunks) c->Queue.push_back(std::move(ch));
    Pump(*c);
  }

  void PushAll(int endpoint, const QByteArray& payload) {
    for (auto& [id, c] : m_Conns)
      if (endpoint < 0 || c->Endpoint == endpoint) Send(id, payload, {});
  }

  void CloseAllOf(int endpoint) {
    // Ids are gathered first, because a close can end a connection at once and Closed then erases
    // it from the map being walked.
    std::vector<int> ids;
    for (auto& [id, c] : m_Conns)
      if (endpoint < 0 || c->Endpoint == endpoint) ids.push_back(id);
    for (int id : ids) Enqueue(id, {Chunk{{}, 0, true}}, 0);
  }

  void Refuse(int endpoint, int ms) {
    if (endpoint < 0 || static_cast<std::size_t>(endpoint) >= m_Servers.size()) return;
    m_Servers[static_cast<std::size_t>(endpoint)]->close();
    QTimer::singleShot(ms, this, [this, endpoint] { Relisten(endpoint, 0); });
  }

 private:
  void Relisten(int endpoint, int attempt) {
    QTcpServer* s = m_Servers[static_cast<std::size_t>(endpoint)];
    const SimEndpoint& e = m_Endpoints[static_cast<std::size_t>(endpoint)];
    if (s->isListening() || s->listen(QHostAddress(e.Host), e.Port)) return;
    // The first try plus 100 more, 10 ms apart, give a busy port about a second to come free.
    if (attempt < 100) {
      QTimer::singleShot(10, this, [this, endpoint, attempt] { Relisten(endpoint, attempt + 1); });
    } else {
      qWarning("dexaro-sim: cannot listen on %s:%u again", qPrintable(e.Host), unsigned(e.Port));
    }
  }

  Conn* Find(int id) {
    auto it = m_Conns.find(id);
    return it == m_Conns.end() || it->second->Closing ? nullptr : it->second.get();
  }

  void Accept(int endpoint) {
    QTcpServer* server = m_Servers[static_cast<std::size_t>(endpoint)];
    // One signal may stand for several waiting connections.
    while (QTcpSocket* sock = server->nextPendingConnection()) {
      // Taken from the server, which Shutdown deletes before it walks the connections; a socket
      // left as its child would be gone by then.
      sock->setParent(this);
      // Turns off the joining of small writes, so pieces sent apart are not held back and merged.
      sock->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      auto c = std::make_unique<Conn>();
      c->Id = m_NextId++;
      c->Endpoint = endpoint;
      c->Socket = sock;
      c->Gap = new QTimer(sock);
      c->Gap->setSingleShot(true);
      // The callbacks keep the id, not the pointer: an event that comes after Closed finds no
      // connection and does nothing.
      const int id = c->Id;
      connect(c->Gap, &QTimer::timeout, this, [this, id] {
        if (Conn* cc = Find(id)) {
          cc->GapDone = true;
          Pump(*cc);
        }
      });
      connect(sock, &QTcpSocket::readyRead, this, [this, id] { Read(id); });
      connect(sock, &QTcpSocket::disconnected, this, [this, id] { Closed(id); });
      m_Conns[id] = std::move(c);
      {
        std::lock_guard lock(m_Shared->Mu);
        m_Shared->Open.emplace_back(id, endpoint);
        ++m_Shared->Accepted;
      }
      SimServer::ConnectionHandler h;
      {
        std::lock_guard lock(m_Shared->Mu);
        h = m_Shared->OnConnection;
      }
      if (h) Call([&] { h(*m_Owner, id, endpoint, true); });
    }
  }

  void Pump(Conn& c) {
    // Pump leaves when a chunk must wait, and the timer calls it again. For three bytes with a gap
    // of 1 it writes the first, starts the timer, then writes one byte per timeout.
    while (!c.Queue.empty() && !c.Gap->isActive()) {
      Chunk& ch = c.Queue.front();
      if (ch.GapMs > 0 && !c.GapDone) {
        c.Gap->start(ch.GapMs);
        return;
      }
      c.GapDone = false;
      if (ch.Close) {
        // Drops whatever was queued behind the close; disconnectFromHost still sends data already
        // written to the socket.
        c.Queue.clear();
        c.Closing = true;
        c.Socket->disconnectFromHost();
        return;
      }
      c.Socket->write(ch.Data);
      // Pushes the piece out now rather than letting it gather with the next in the socket's
      // buffer.
      c.Socket->flush();
      c.Queue.pop_front();
    }
  }

  void Read(int id) {
    auto it = m_Conns.find(id);
    if (it == m_Conns.end()) return;
    Conn& c = *it->second;
    c.Split.Feed(c.Socket->readAll());
    QByteArray wire;
    while (c.Split.Next(wire)) {
      SimFrame f;
      f.Connection = id;
      f.Endpoint = c.Endpoint;
      f.Wire = wire;
      if (wire == kKeepAliveFrame) {
        f.KeepAlive = true;
      } else if (m_Endpoints[static_cast<std::size_t>(c.Endpoint)].Compress) {
        auto restored = SimRestore(wire);
        if (restored) f.Payload = std::move(*restored);
        else f.Restored = false;
      } else {
        f.Payload = wire;
      }
      SimServer::Handler h;
      {
        std::lock_guard lock(m_Shared->Mu);
        if (f.KeepAlive) ++m_Shared->KeepAlives;
        if (m_Shared->Recording) m_Shared->Received.push_back(f);
        if (!f.KeepAlive && f.Restored) {
          ++m_Shared->Handled;
          h = m_Shared->OnFrame;
        }
      }
      if (h) Call([&] { h(*m_Owner, f); });
      // The handler may have ended this connection, and c refers into the map, so c.Split must not
      // be touched before this check.
      if (m_Conns.find(id) == m_Conns.end()) return;
    }
    if (c.Split.Pending() > kSimMaxFrameBytes) {
      qWarning("dexaro-sim: connection %d sent %zu bytes without a frame end, closed", id, c.Split.Pending());
      // Cleared before abort, which can run Closed and erase the connection c refers to.
      c.Split.Clear();
      c.Socket->abort();
    }
  }

  void Closed(int id) {
    auto it = m_Conns.find(id);
    if (it == m_Conns.end()) return;
    const int ep = it->second->Endpoint;
    // Deferred, because this runs inside a signal of that very socket.
    it->second->Socket->deleteLater();
    m_Conns.erase(it);
    SimServer::ConnectionHandler h;
    {
      std::lock_guard lock(m_Shared->Mu);
      std::erase_if(m_Shared->Open, [id](const auto& p) { return p.first == id; });
      h = m_Shared->OnConnection;
    }
    if (h) Call([&] { h(*m_Owner, id, ep, false); });
  }

  // Stops a handler's exceptions here, as they must not pass through Qt's event loop; a frame
  // whose handler threw still counts as handled.
  template <typename F>
  static void Call(F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      qWarning("dexaro-sim: handler failed: %s", e.what());
    } catch (...) {
      qWarning("dexaro-sim: handler failed");
    }
  }

  SimServer* m_Owner;
  std::shared_ptr<SimServer::Shared> m_Shared;
  std::vector<SimEndpoint> m_Endpoints;
  std::vector<QTcpServer*> m_Servers;
  std::map<int, std::unique_ptr<Conn>> m_Conns;
  int m_NextId = 1;
};

SimServer::SimServer() : m_Shared(std::make_shared<Shared>()) {}

SimServer::~SimServer() { Stop(); }

bool SimServer::Start(const std::vector<SimEndpoint>& endpoints) {
  // Lets a running server be started anew; handlers and recorded frames sit in m_Shared and
  // survive.
  Stop();
  m_Core = new SimServerCore(this, m_Shared);
  const bool ok = m_Thread.Start(m_Core, QStringLiteral("dexaro-sim"), [&] { return m_Core->Listen(endpoints); });
  if (!ok) Stop();
  return ok;
}

void SimServer::Stop() {
  m_Thread.Stop([this] { m_Core->Shutdown(); });
  m_Core = nullptr;
  std::lock_guard lock(m_Shared->Mu);
  m_Shared->Ports.clear();
}

bool SimServer::IsRunning() const { return m_Thread.Running(); }

quint16 SimServer::Port(int endpoint) const {
  std::lock_guard lock(m_Shared->Mu);
  // 0 also answers for an index out of range and while nothing runs, as Stop empties Ports.
  if (endpoint < 0 || static_cast<std::size_t>(endpoint) >= m_Shared->Ports.size()) return 0;
  return m_Shared->Ports[static_cast<std::size_t>(endpoint)];
}

void SimServer::SetHandler(Handler h) {
  std::lock_guard lock(m_Shared->Mu);
  m_Shared->OnFrame = std::move(h);
}

void SimServer::SetConnectionHandler(ConnectionHandler h) {
  std::lock_guard lock(m_Shared->Mu);
  m_Shared->OnConnection = std::move(h);
}

// With 0 the pieces follow one another without a wait, since Pump only waits for a gap above 0.
void SimServer::SetPieceGapMs(int ms) { m_Shared->PieceGapMs.store(ms < 0 ? 0 : ms); }

void SimServer::SetRecording(bool on) {
  std::lock_guard lock(m_Shared->Mu);
  m_Shared->Recording = on;
}

void SimServer::Send(int connection, const QByteArray& payload, SimSendOptions options) {
  // Post does nothing without a core, so the null m_Core of a stopped server is never used.
  m_Thread.Post([c = m_Core, connection, payload, options] { c->Send(connection, payload, options); });
}

void SimServer::SendRaw(int connection, const QByteArray& bytes, SimSendOptions options) {
  m_Thread.Post([c = m_Core, connection, bytes, options] { c->Write(connection, bytes, options); });
}

void SimServer::SendCoalesced(int connection, const std::vector<QByteArray>& payloads, int delayMs) {
  m_Thread.Post([c = m_Core, connection, payloads, delayMs] {
    // Frames are encoded as the endpoint asks and written together.
    QByteArray all;
    for (const QByteArray& p : payloads) {
      const auto frame = c->EncodeFor(connection, p);
      // A payload that cannot be framed is left out and the others still go.
      if (frame) all.append(*frame);
    }
    if (!all.isEmpty()) c->Write(connection, all, SimSendOptions{delayMs, SimWriteMode::Whole});
  });
}

void SimServer::Push(int endpoint, const QByteArray& payload) {
  m_Thread.Post([c = m_Core, endpoint, payload] { c->PushAll(endpoint, payload); });
}

void SimServer::Close(int connection, int delayMs) {
  m_Thread.Post([c = m_Core, connection, delayMs] { c->Enqueue(connection, {Chunk{{}, 0, true}}, delayMs); });
}

void SimServer::CloseAll(int endpoint) {
  m_Thread.Post([c = m_Core, endpoint] { c->CloseAllOf(endpoint); });
}

void SimServer::RefuseConnections(int endpoint, int ms) {
  // Waits, so that connects are refused once this returns.
  m_Thread.Run([this, endpoint, ms] { m_Core->Refuse(endpoint, ms); });
}

std::vector<SimFrame> SimServer::Received() const {
  std::lock_guard lock(m_Shared->Mu);
  return m_Shared->Received;
}

int SimServer::HandledCount() const {
  std::lock_guard lock(m_Shared->Mu);
  return m_Shared->Handled;
}

int SimServer::KeepAliveCount() const {
  std::lock_guard lock(m_Shared->Mu);
  return m_Shared->KeepAlives;
}

void SimServer::ClearReceived() {
  std::lock_guard lock(m_Shared->Mu);
  m_Shared->Received.clear();
  m_Shared->Handled = 0;
  m_Shared->KeepAlives = 0;
}

std::vector<int> SimServer::Connections(int endpoint) const {
  std::lock_guard lock(m_Shared->Mu);
  std::vector<int> ids;
  for (const auto& [id, ep] : m_Shared->Open)
    if (endpoint < 0 || ep == endpoint) ids.push_back(id);
  return ids;
}

int SimServer::AcceptedCount() const {
  std::lock_guard lock(m_Shared->Mu);
  return m_Shared->Accepted;
}
