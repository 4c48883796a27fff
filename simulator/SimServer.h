// The simulator's transport: a framed TCP server that runs in a thread of its
// own, so it never depends on the event pumping of the program it serves.
//
// It listens on one or more endpoints (loopback addresses and ports; port 0
// picks a free one), accepts any number of connections, splits frames at
// "SendOK", restores compressed payloads and ignores keep-alives. What a
// frame means is not its business: a handler, called on the server's thread
// for every frame, answers it, pushes frames or stays silent. The dealing,
// quote and tick-centre logic is built on that handler.
//
// For tests it can send late, one byte at a time, with the terminator split
// across writes, several frames in one write, raw bytes (truncated or
// oversized frames); close connections; refuse connections for a while; and
// it records every frame it received.
//
// Every public operation may be called from any thread; sends and closes are
// carried out in order on the server's thread.
#pragma once

#include "simulator/SimFraming.h"
#include "simulator/SimThread.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct SimEndpoint {
  QString Host = QStringLiteral("127.0.0.1");
  quint16 Port = 0;
  // Payloads are compressed both ways on this endpoint.
  bool Compress = true;
};

struct SimFrame {
  int Connection = 0;  // id of the connection, from 1
  int Endpoint = 0;    // index of the endpoint it arrived on
  QByteArray Wire;     // the bytes before the terminator, as received
  QByteArray Payload;  // the restored payload (Wire on a plain endpoint)
  bool KeepAlive = false;  // the one-byte keep-alive frame; not handed on
  bool Restored = true;    // false: the payload could not be restored; not handed on
};

enum class SimWriteMode {
  Whole,            // one write
  ByteByByte,       // every byte in a write of its own
  SplitTerminator,  // the frame up to "Sen", then "dOK" in a second write
};

struct SimSendOptions {
  // The frame is queued after this delay; frames sent meanwhile go first.
  int DelayMs = 0;
  SimWriteMode Mode = SimWriteMode::Whole;
};

class SimServerCore;

class SimServer {
 public:
  using Handler = std::function<void(SimServer& server, const SimFrame& frame)>;
  // Connected is true when a connection was accepted, false when it closed.
  using ConnectionHandler = std::function<void(SimServer& server, int connection, int endpoint, bool connected)>;

  SimServer();
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Starts the thread and listens on every endpoint; false (and nothing
  // running) when one of them cannot be opened.
  bool Start(const std::vector<SimEndpoint>& endpoints);
  // Closes every connection and ends the thread.
  void Stop();
  bool IsRunning() const;
  // The port an endpoint listens on (the one picked for port 0).
  quint16 Port(int endpoint = 0) const;

  // Set before Start or at any time; runs on the server's thread.
  void SetHandler(Handler h);
  void SetConnectionHandler(ConnectionHandler h);
  // Gap between the writes of a frame sent in pieces.
  void SetPieceGapMs(int ms);
  // Whether received frames are kept for Received(); on by default.
  void SetRecording(bool on);

  // Sends one frame with the payload (compressed on a compressing endpoint).
  void Send(int connection, const QByteArray& payload, SimSendOptions options = {});
  // Writes the bytes exactly as given: no terminator, no compression.
  void SendRaw(int connection, const QByteArray& bytes, SimSendOptions options = {});
  // Several frames in one write.
  void SendCoalesced(int connection, const std::vector<QByteArray>& payloads, int delayMs = 0);
  // One frame to every connection of an endpoint (-1: of every endpoint).
  void Push(int endpoint, const QByteArray& payload);
  // Closes a connection once what was queued before has been written.
  void Close(int connection, int delayMs = 0);
  void CloseAll(int endpoint = -1);
  // Stops listening on an endpoint for Ms milliseconds (connects are refused),
  // then listens on the same port again.
  void RefuseConnections(int endpoint, int ms);

  // What was received so far, keep-alives included.
  std::vector<SimFrame> Received() const;
  // Frames handed to the handler so far (keep-alives and broken frames not counted).
  int HandledCount() const;
  int KeepAliveCount() const;
  void ClearReceived();
  // Open connections (of one endpoint, or -1 for all), oldest first.
  std::vector<int> Connections(int endpoint = -1) const;
  // Connections accepted since Start.
  int AcceptedCount() const;

 private:
  friend class SimServerCore;
  struct Shared;
  std::shared_ptr<Shared> m_Shared;
  SimServerCore* m_Core = nullptr;  // lives on m_Thread, owned by it
  SimThread m_Thread;
};
