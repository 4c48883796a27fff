// The TCP client under every connection of the terminal, and the quote
// connection built on it.
//
// A connection carries binary frames: a payload, optionally compressed (the
// 4-byte raw length and a zlib stream), followed by the six bytes "SendOK".
// There is no length prefix and no escaping: the receiver ends a frame at the
// first "SendOK". The connection connects with a bounded wait, reassembles
// received frames, keeps an idle connection alive and reconnects a dropped one.
//
// Everything runs on the user-interface thread. Events are std::function
// members, raised when assigned (each connection has exactly one owner that
// handles them); an exception thrown by an event handler is caught and
// logged (GuardedCall), never passed on into Qt.
#pragma once

#include "foundation/DebugLog.h"
#include "client/ProxySettings.h"

#include <QObject>
#include <QTcpSocket>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QTimer;

// The frame terminator.
inline constexpr std::string_view kFrameTerminator = "SendOK";
// Keep-alive frame: a carriage return, never compressed.
inline constexpr std::string_view kKeepAlivePayload = "\r";

// Intervals and limits; each connection copies them into settable members.
inline constexpr int kKeepAliveIntervalMs = 5000;
inline constexpr int kConnectTimeoutMs = 5000;
// Bytes of one frame that may pile up without a terminator before the
// connection is dropped as broken.
inline constexpr std::size_t kMaxFrameBytes = 16u * 1024u * 1024u;

// Numeric error codes of the connection's error event, as the log shows them.
inline constexpr int kErrNotConnected = 10057;  // never logged
int SocketErrorCode(QAbstractSocket::SocketError error);

// The receive buffer: bytes are appended as they arrive and whole frames are
// taken from the front. A frame is taken out before it is handed on, so a
// handler that reads the socket again (a nested request) continues with the
// next frame. The terminator search resumes where the last one stopped, so a
// frame that arrives in many pieces is scanned once.
class TFrameBuffer {
 public:
  // Room for Count more bytes at the end; Commit then tells how many of them
  // were filled (the rest is dropped).
  char* Reserve(std::size_t count);
  void Commit(std::size_t count);
  void Append(std::string_view bytes);
  // The next complete frame without its terminator; false when none is
  // complete. The view stays valid until the buffer is next changed.
  bool NextFrame(std::string_view& frame);
  // Bytes received after the last complete frame.
  std::size_t Pending() const { return m_Buf.size() - m_Head; }
  void Clear();

 private:
  void Compact();
  std::string m_Buf;
  std::size_t m_Head = 0;  // start of the first frame not yet taken
  std::size_t m_Scan = 0;  // the terminator is not in [m_Head, m_Scan)
  std::size_t m_ReservedAt = 0;
};

class TIPClientBase : public QObject {
  Q_OBJECT
 public:
  using TConnectEvent = std::function<void(TIPClientBase* sender, const std::string& host, int port)>;
  using TRecvDataEvent =
      std::function<void(TIPClientBase* sender, const std::string& host, int port, const char* data, int length)>;

  explicit TIPClientBase(QObject* owner = nullptr);
  ~TIPClientBase() override;

  // The server endpoint and the proxy, filled by the owner before connecting.
  // Host names are byte strings; they reach the network byte for byte.
  std::string RemoteHost;
  int RemotePort = 0;
  TProxySettings Proxy;

  // Every sent payload is compressed and every received frame restored.
  bool Compress = false;
  // The keep-alive timer runs from each successful connect: it reconnects a
  // dropped connection and keeps a live one busy.
  bool AutoReconnect = false;
  // The keep-alive timer also runs after an activation whose connect failed,
  // retrying the connect every interval until the first connect succeeds.
  bool RetryUntilConnected = false;

  int KeepAliveIntervalMs = kKeepAliveIntervalMs;
  int ConnectTimeoutMs = kConnectTimeoutMs;
  std::size_t MaxFrameBytes = kMaxFrameBytes;

  TConnectEvent OnClientConnected;
  TConnectEvent OnClientDisconnected;
  TRecvDataEvent OnRecvData;

  bool IsConnected() const;
  bool WasConnected() const { return m_WasConnected; }
  bool ErrorRaised() const { return m_ErrorRaised; }

  // Connects (waiting at most ConnectTimeoutMs) or disconnects. Callers test
  // IsConnected afterwards. A connect that has not completed when the wait
  // ends is abandoned, so a connection is never up without being announced.
  void SetActive(bool active);

  // Sends one frame with the given payload; does not connect. False (logged)
  // when the frame could not be handed over.
  bool SendFrame(const char* data, int length);

  // The keep-alive timer's handler.
  void DoKeepAlive();

  // Reads what the socket holds and delivers the complete frames, all of
  // them unless HoldAfterFrame stops the delivery. Waits call it at every
  // step: Qt does not signal new data again while a handler of this
  // connection's data is still running.
  void ReadPending();

 protected:
  // Called once for every complete, restored frame; Data is valid only during
  // the call. The base raises OnRecvData.
  virtual void DoClientRevData(const char* data, int length);

  // Hands one payload to the socket as a frame (compressed when Compress is
  // set). False when not connected, when the payload cannot be framed, or when
  // the socket refused it; nothing is logged here except a payload that
  // cannot be framed.
  bool WritePayload(std::string_view payload);

  // Host and port of the connection as last set up, for event arguments.
  const std::string& CurrentHost() const { return m_CurHost; }
  int CurrentPort() const { return m_CurPort; }

  // Set to false when the object dies; lets code that ran user handlers tell
  // whether it may still touch the object.
  std::shared_ptr<bool> AliveFlag() const { return m_Alive; }

  // Asked after every delivered frame (and resets what it reports): true
  // holds back the frames behind it, so that a caller waiting for that frame
  // acts on it before later frames are handled. The held frames are
  // delivered by a queued call, or by the next read, whichever comes first.
  virtual bool HoldAfterFrame() { return false; }

 private:
  void OnSocketConnected();
  void OnSocketDisconnected();
  void OnSocketError(QAbstractSocket::SocketError error);
  void RaiseError(int code, const std::string& description);
  void StartConnect();
  bool ConnectSettled();
  bool ReadHandshake();
  void DeliverFrame(std::string_view wire);
  // ReadPending; AllowHold false delivers every complete frame at once.
  void DeliverPending(bool allowHold);
  void QueueDelivery();
  void StartKeepAlive();

  QTcpSocket* m_Socket;
  QTimer* m_KeepAlive;
  TFrameBuffer m_Buf;
  std::string m_CurHost;
  int m_CurPort = 0;
  bool m_WasConnected = false;
  bool m_ErrorRaised = false;
  bool m_ConnectSignal = false;
  bool m_Connecting = false;
  bool m_HandshakePending = false;  // SOCKS4 reply still awaited
  bool m_SocketUp = false;          // connected and past any proxy handshake
  bool m_RetryArmed = false;
  bool m_KeepAliveWanted = false;
  bool m_DeliveryQueued = false;    // a queued call will deliver held frames
  qint64 m_ConnectDeadline = 0;  // ms since epoch of the running connect's end
  std::uint64_t m_ConnGen = 0;  // counts connect attempts and cancelled ones
  std::shared_ptr<bool> m_Alive;
};

// The quote connection: every frame starts with a 5-byte head whose first two
// bytes are the message id; the rest of the head is not interpreted.
class TIPClientX : public TIPClientBase {
  Q_OBJECT
 public:
  using TRecvDataXEvent = std::function<void(TIPClientX* sender, const std::string& host, int port, std::uint16_t msgId,
                                             const char* body, int bodyLength)>;

  explicit TIPClientX(QObject* owner = nullptr) : TIPClientBase(owner) {}

  TRecvDataXEvent OnRecvDataX;

 protected:
  void DoClientRevData(const char* data, int length) override;
};

// The head of every quote frame payload (after restoring), little-endian:
// the message id, then three bytes that are not interpreted.
struct TQuoteFrameHeader {
  static constexpr int Size = 5;
  std::uint16_t MsgId = 0;
  std::uint8_t Reserved[3] = {};
  // The head in the first Size bytes of Data.
  static TQuoteFrameHeader Read(const char* data);
};

// Size of the head of a quote frame.
inline constexpr int kQuoteFrameHeaderSize = TQuoteFrameHeader::Size;
