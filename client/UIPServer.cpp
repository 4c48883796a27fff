#include "client/UIPServer.h"

#include "foundation/GuardedCall.h"

#include "foundation/FrameCompression.h"
#include "client/WaitLoop.h"

#include <QDateTime>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTimer>

#include <array>
#include <new>

// ---------------------------------------------------------------------------
// Receive buffer

void TFrameBuffer::Compact() {
  if (m_Head == 0) return;
  if (m_Head == m_Buf.size()) {
    m_Buf.clear();
    m_Head = m_Scan = 0;
    return;
  }
  // Move the unread tail to the front only when that is cheap compared with
  // what was consumed, so many small frames in one read cost linear time.
  if (m_Head >= 64 * 1024 && m_Head >= m_Buf.size() / 2) {
    m_Buf.erase(0, m_Head);
    m_Scan -= m_Head;
    m_Head = 0;
  }
}

char* TFrameBuffer::Reserve(std::size_t count) {
  Compact();
  m_ReservedAt = m_Buf.size();
  m_Buf.resize(m_ReservedAt + count);
  return m_Buf.data() + m_ReservedAt;
}

void TFrameBuffer::Commit(std::size_t count) {
  // Keep only the part of the room reserved last that was filled.
  if (m_ReservedAt + count < m_Buf.size()) m_Buf.resize(m_ReservedAt + count);
  m_ReservedAt = m_Buf.size();
}

void TFrameBuffer::Append(std::string_view bytes) {
  Compact();
  m_Buf.append(bytes);
}

bool TFrameBuffer::NextFrame(std::string_view& frame) {
  const std::string_view all(m_Buf);
  const std::size_t from = m_Scan < m_Head ? m_Head : m_Scan;
  const std::size_t at = all.find(kFrameTerminator, from);
  if (at == std::string_view::npos) {
    // The last bytes may be the start of a terminator that is still coming.
    const std::size_t keep = kFrameTerminator.size() - 1;
    m_Scan = all.size() > m_Head + keep ? all.size() - keep : m_Head;
    return false;
  }
  frame = all.substr(m_Head, at - m_Head);
  m_Head = at + kFrameTerminator.size();
  m_Scan = m_Head;
  return true;
}

void TFrameBuffer::Clear() {
  m_Buf.clear();
  m_Head = m_Scan = m_ReservedAt = 0;
}

// ---------------------------------------------------------------------------
// Error codes

int SocketErrorCode(QAbstractSocket::SocketError error) {
  // The classic numeric socket error codes, which the log has always shown
  // (10061 refused, 10060 timed out, 10057 not connected, 11001 no such host).
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::RemoteHostClosedError: return 10054;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::DatagramTooLargeError: return 10040;
    case QAbstractSocket::NetworkError: return 10050;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
    case QAbstractSocket::OperationError: return kErrNotConnected;
    case QAbstractSocket::ProxyAuthenticationRequiredError: return 10013;
    case QAbstractSocket::ProxyConnectionRefusedError: return 10061;
    case QAbstractSocket::ProxyConnectionClosedError: return 10053;
    case QAbstractSocket::ProxyConnectionTimeoutError: return 10060;
    case QAbstractSocket::ProxyNotFoundError: return 11001;
    case QAbstractSocket::ProxyProtocolError: return 10071;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
    case QAbstractSocket::TemporaryError:
    case QAbstractSocket::UnfinishedSocketOperationError:
    case QAbstractSocket::UnknownSocketError: break;
  }
  return 10004;
}

// ---------------------------------------------------------------------------
// TIPClientBase

namespace {

// Host names and credentials are byte strings: Latin-1 carries every byte
// unchanged into Qt and back out to the wire.
QString Bytes(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

bool ValidPort(int port) { return port > 0 && port <= 65535; }

// SOCKS4 CONNECT request; a host that is not an IPv4 address is passed to the
// proxy by name (the 4a form), so no name is resolved here.
std::string Socks4Request(const std::string& host, int port, const std::string& user) {
  std::string req;
  req.push_back(4);
  req.push_back(1);
  req.push_back(static_cast<char>((port >> 8) & 0xFF));
  req.push_back(static_cast<char>(port & 0xFF));
  QHostAddress addr;
  const bool isIp = addr.setAddress(Bytes(host)) && addr.protocol() == QAbstractSocket::IPv4Protocol;
  if (isIp) {
    const quint32 ip = addr.toIPv4Address();
    for (int shift = 24; shift >= 0; shift -= 8) req.push_back(static_cast<char>((ip >> shift) & 0xFF));
  } else {
    req.append(std::string("\0\0\0\1", 4));
  }
  req.append(user);
  req.push_back('\0');
  if (!isIp) {
    req.append(host);
    req.push_back('\0');
  }
  return req;
}

constexpr int kSocks4ReplySize = 8;
constexpr char kSocks4Granted = 90;

}  // namespace

TIPClientBase::TIPClientBase(QObject* owner)
    : QObject(owner),
      m_Socket(new QTcpSocket(this)),
      m_KeepAlive(new QTimer(this)),
      m_Alive(std::make_shared<bool>(true)) {
  m_KeepAlive->setSingleShot(true);
  connect(m_KeepAlive, &QTimer::timeout, this, [this] { DoKeepAlive(); });
  connect(m_Socket, &QTcpSocket::connected, this, [this] { OnSocketConnected(); });
  connect(m_Socket, &QTcpSocket::disconnected, this, [this] { OnSocketDisconnected(); });
  connect(m_Socket, &QTcpSocket::errorOccurred, this,
          [this](QAbstractSocket::SocketError e) { OnSocketError(e); });
  connect(m_Socket, &QTcpSocket::readyRead, this, [this] { ReadPending(); });
}

TIPClientBase::~TIPClientBase() {
  *m_Alive = false;
  m_KeepAlive->stop();
  // Closing must not call back into a half-destroyed object.
  m_Socket->disconnect(this);
  m_Socket->abort();
}

bool TIPClientBase::IsConnected() const {
  return m_SocketUp && m_Socket->state() == QAbstractSocket::ConnectedState;
}

void TIPClientBase::StartKeepAlive() {
  m_KeepAliveWanted = true;
  m_KeepAlive->start(KeepAliveIntervalMs);
}

bool TIPClientBase::ConnectSettled() {
  if (m_HandshakePending) ReadHandshake();
  // An attempt that was refused, failed or aborted leaves the socket closed.
  return m_ConnectSignal || IsConnected() || m_ErrorRaised ||
         m_Socket->state() == QAbstractSocket::UnconnectedState;
}

void TIPClientBase::SetActive(bool active) {
  if (!active) {
    // Stopping also ends the retries of a connection that has dropped: an
    // inactive connection is never brought back by its timer.
    m_KeepAlive->stop();
    m_KeepAliveWanted = false;
    m_RetryArmed = false;
    m_WasConnected = false;
    if (m_Connecting || m_HandshakePending) {
      // The running connect ends here, unannounced: its wait gives up, and an
      // activation that follows (even inside that wait) makes a connect of
      // its own to the endpoint as it is then.
      m_Connecting = false;
      m_HandshakePending = false;
      m_SocketUp = false;
      ++m_ConnGen;
      m_Socket->abort();
      return;
    }
    if (m_Socket->state() == QAbstractSocket::ConnectedState) m_Socket->disconnectFromHost();
    return;
  }
  if (IsConnected()) return;
  if (m_Connecting) {
    // Nested inside a running connect (from a handler run by its wait): wait
    // for that attempt instead of starting over; the outer call announces it.
    const qint64 left = m_ConnectDeadline - QDateTime::currentMSecsSinceEpoch();
    (void)WaitUntil([&] { return !m_Connecting || ConnectSettled(); }, static_cast<int>(std::max<qint64>(0, left)),
                    this);
    return;
  }
  StartConnect();
  const std::uint64_t attempt = m_ConnGen;
  m_Connecting = true;
  m_ConnectDeadline = QDateTime::currentMSecsSinceEpoch() + ConnectTimeoutMs;
  const TWaitResult waited =
      WaitUntil([&] { return attempt != m_ConnGen || ConnectSettled(); }, ConnectTimeoutMs, this);
  // Freed, or cancelled inside the wait (and perhaps replaced by a newer
  // connect, which announces itself): nothing of this attempt is left to
  // finish.
  if (waited == TWaitResult::GuardGone || attempt != m_ConnGen) return;
  m_Connecting = false;
  if (IsConnected()) {
    m_WasConnected = true;
    m_RetryArmed = false;
    if (AutoReconnect) StartKeepAlive();
    if (OnClientConnected) {
      const std::string host = m_CurHost;
      const int port = m_CurPort;
      GuardedCall("OnClientConnected", [&] { OnClientConnected(this, host, port); });
    }
    return;
  }
  // Not up in time (or refused): abandon the attempt so that it cannot
  // complete later unannounced.
  m_HandshakePending = false;
  m_Socket->abort();
  if (RetryUntilConnected && !m_WasConnected) {
    m_RetryArmed = true;
    StartKeepAlive();
  }
}

void TIPClientBase::StartConnect() {
  m_ConnectSignal = false;
  m_ErrorRaised = false;
  m_HandshakePending = false;
  m_Buf.Clear();
  m_Socket->abort();
  m_SocketUp = false;
  ++m_ConnGen;
  m_CurHost = RemoteHost;
  m_CurPort = RemotePort;

  QString host = Bytes(RemoteHost);
  int port = RemotePort;
  QNetworkProxy proxy(QNetworkProxy::NoProxy);
  switch (Proxy.Type) {
    case fwTunnel:
      proxy = QNetworkProxy(QNetworkProxy::HttpProxy, Bytes(Proxy.Host), static_cast<quint16>(Proxy.Port),
                            Bytes(Proxy.User), Bytes(Proxy.Password));
      break;
    case fwSOCKS5:
      proxy = QNetworkProxy(QNetworkProxy::Socks5Proxy, Bytes(Proxy.Host), static_cast<quint16>(Proxy.Port),
                            Bytes(Proxy.User), Bytes(Proxy.Password));
      break;
    case fwSOCKS4:
      // Our own handshake: the socket goes to the proxy, the request names
      // the server once the proxy has answered the connect.
      host = Bytes(Proxy.Host);
      port = Proxy.Port;
      break;
    default: break;
  }
  m_Socket->setProxy(proxy);
  if ((Proxy.Type == fwTunnel || Proxy.Type == fwSOCKS5) && !ValidPort(Proxy.Port)) {
    RaiseError(10049, "Invalid proxy port");
    return;
  }
  if (host.isEmpty()) {
    RaiseError(11001, "No host");
    return;
  }
  if (!ValidPort(port) || !ValidPort(RemotePort)) {
    RaiseError(10049, "Invalid port");
    return;
  }
  m_Socket->connectToHost(host, static_cast<quint16>(port));
}

void TIPClientBase::OnSocketConnected() {
  m_Socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  if (Proxy.Type == fwSOCKS4) {
    m_HandshakePending = true;
    const std::string req = Socks4Request(m_CurHost, m_CurPort, Proxy.User);
    m_Socket->write(req.data(), static_cast<qint64>(req.size()));
    return;
  }
  m_SocketUp = true;
  m_ConnectSignal = true;
}

bool TIPClientBase::ReadHandshake() {
  if (!m_HandshakePending) return false;
  if (m_Socket->bytesAvailable() < kSocks4ReplySize) return false;
  char reply[kSocks4ReplySize];
  if (m_Socket->read(reply, kSocks4ReplySize) != kSocks4ReplySize) return false;
  m_HandshakePending = false;
  if (reply[1] != kSocks4Granted) {
    RaiseError(10061, "SOCKS4 request rejected, code " + std::to_string(static_cast<unsigned char>(reply[1])));
    m_Socket->abort();
    return false;
  }
  m_SocketUp = true;
  m_ConnectSignal = true;
  return true;
}

void TIPClientBase::OnSocketDisconnected() {
  // Frames that arrived before the close are still delivered first; their
  // handlers may even have started a new connection meanwhile.
  if (m_SocketUp) {
    auto alive = m_Alive;
    const std::uint64_t gen = m_ConnGen;
    DeliverPending(false);
    if (!*alive || gen != m_ConnGen) return;
  }
  const bool wasUp = m_SocketUp;
  m_SocketUp = false;
  m_HandshakePending = false;
  if (wasUp && OnClientDisconnected) {
    const std::string host = m_CurHost;
    const int port = m_CurPort;
    GuardedCall("OnClientDisconnected", [&] { OnClientDisconnected(this, host, port); });
  }
}

void TIPClientBase::OnSocketError(QAbstractSocket::SocketError error) {
  // A close by the server is reported as a disconnection, not as an error.
  if (error == QAbstractSocket::RemoteHostClosedError) return;
  RaiseError(SocketErrorCode(error), m_Socket->errorString().toStdString());
}

void TIPClientBase::RaiseError(int code, const std::string& description) {
  m_ErrorRaised = true;
  if (code != kErrNotConnected) WriteLog("!!Error: " + std::to_string(code) + description);
}

void TIPClientBase::ReadPending() { DeliverPending(true); }

void TIPClientBase::QueueDelivery() {
  if (m_DeliveryQueued) return;
  m_DeliveryQueued = true;
  // Dropped by Qt when the connection is gone before it runs.
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_DeliveryQueued = false;
        ReadPending();
      },
      Qt::QueuedConnection);
}

void TIPClientBase::DeliverPending(bool allowHold) {
  if (m_HandshakePending && !ReadHandshake()) return;
  auto alive = m_Alive;
  const qint64 avail = m_Socket->bytesAvailable();
  if (avail > 0) {
    char* room = m_Buf.Reserve(static_cast<std::size_t>(avail));
    const qint64 got = m_Socket->read(room, avail);
    m_Buf.Commit(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  std::string_view frame;
  while (m_Buf.NextFrame(frame)) {
    DeliverFrame(frame);
    if (!*alive) return;
    if (HoldAfterFrame() && allowHold) {
      QueueDelivery();
      return;
    }
  }
  if (m_Buf.Pending() > MaxFrameBytes) {
    WriteLogFmt("TIPClientBase: %d bytes without a frame end from %s:%d, connection dropped",
                static_cast<std::uint64_t>(m_Buf.Pending()), m_CurHost, m_CurPort);
    m_Buf.Clear();
    m_Socket->abort();
  }
}

void TIPClientBase::DeliverFrame(std::string_view wire) {
  // The frame is copied or restored out of the receive buffer before any
  // handler runs: a handler may read the socket again (a nested request),
  // which moves the buffer.
  std::string payload;
  if (Compress) {
    try {
      payload = DecompressFrameBytes(wire);
    } catch (const std::exception& e) {
      // A frame too short to hold a compressed payload (an empty frame or a
      // peer's keep-alive) is dropped silently; anything longer is logged.
      if (wire.size() >= 4)
        WriteLogFmt("TIPClientBase: frame of %d bytes from %s:%d dropped: %s", static_cast<std::uint64_t>(wire.size()),
                    m_CurHost, m_CurPort, e.what());
      return;
    }
  } else {
    payload.assign(wire);
  }
  GuardedCall("DoClientRevData", [&] { DoClientRevData(payload.data(), static_cast<int>(payload.size())); });
}

void TIPClientBase::DoClientRevData(const char* data, int length) {
  if (OnRecvData) OnRecvData(this, m_CurHost, m_CurPort, data, length);
}

bool TIPClientBase::WritePayload(std::string_view payload) {
  if (!IsConnected()) {
    RaiseError(kErrNotConnected, "Socket is not connected");
    return false;
  }
  std::string frame;
  if (!Compress || payload.empty()) {
    // An empty payload stays empty, compressed or not.
    if (payload.find(kFrameTerminator) != std::string_view::npos) {
      WriteLog("Send Data failed: the payload holds the frame end");
      return false;
    }
    frame.reserve(payload.size() + kFrameTerminator.size());
    frame.assign(payload);
  } else {
    // Whether compressed bytes hold the terminator depends on the data; the
    // receiver only inflates, so another level gives an equally valid frame.
    static constexpr std::array<int, 10> kLevels = {6, 1, 2, 3, 4, 5, 7, 8, 9, 0};
    bool found = false;
    try {
      for (int level : kLevels) {
        frame = CompressFrameBytes(payload, level);
        if (frame.find(kFrameTerminator) == std::string::npos) {
          found = true;
          break;
        }
      }
    } catch (const std::exception& e) {
      WriteLogFmt("Send Data failed: %s", e.what());
      return false;
    }
    if (!found) {
      WriteLog("Send Data failed: every compressed form of the payload holds the frame end");
      return false;
    }
  }
  frame.append(kFrameTerminator);
  const qint64 n = m_Socket->write(frame.data(), static_cast<qint64>(frame.size()));
  return n == static_cast<qint64>(frame.size());
}

bool TIPClientBase::SendFrame(const char* data, int length) {
  if (length < 0 || (length > 0 && !data)) return false;
  if (!IsConnected()) {
    RaiseError(kErrNotConnected, "Socket is not connected");
    return false;
  }
  if (WritePayload(std::string_view(data ? data : "", static_cast<std::size_t>(length)))) return true;
  WriteLog("Send Data failed");
  return false;
}

void TIPClientBase::DoKeepAlive() {
  m_KeepAlive->stop();
  auto alive = m_Alive;
  GuardedCall("DoKeepAlive", [&] {
    if ((AutoReconnect && m_WasConnected) || m_RetryArmed) {
      if (!IsConnected()) {
        SetActive(true);
      } else {
        std::string frame(kKeepAlivePayload);
        frame.append(kFrameTerminator);
        m_Socket->write(frame.data(), static_cast<qint64>(frame.size()));
      }
    }
  });
  if (!*alive) return;
  if (m_KeepAliveWanted) m_KeepAlive->start(KeepAliveIntervalMs);
}

// ---------------------------------------------------------------------------
// TIPClientX

TQuoteFrameHeader TQuoteFrameHeader::Read(const char* data) {
  const auto* b = reinterpret_cast<const unsigned char*>(data);
  TQuoteFrameHeader h;
  h.MsgId = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  for (int i = 0; i < 3; ++i) h.Reserved[i] = b[2 + i];
  return h;
}

void TIPClientX::DoClientRevData(const char* data, int length) {
  if (length < TQuoteFrameHeader::Size) return;
  const TQuoteFrameHeader head = TQuoteFrameHeader::Read(data);
  if (!OnRecvDataX) return;
  try {
    OnRecvDataX(this, CurrentHost(), CurrentPort(), head.MsgId, data + TQuoteFrameHeader::Size,
                length - TQuoteFrameHeader::Size);
  } catch (const std::exception& e) {
    WriteLog(std::string("TIPClientX.DoClientRevData Failed ") + e.what());
  } catch (...) {
    WriteLog("TIPClientX.DoClientRevData Failed ");
  }
}
