// The connection to the dealing server: frames whose payload starts with a
// 6-byte head (a 4-byte request tag and a 2-byte message id, little-endian),
// 100 request slots for synchronous requests, one-way messages and the line
// probe.
//
// Each synchronous request gets a tag of its own: its slot's index plus one in
// the low byte and a count of the slot's uses above it, never 0. The server
// returns the tag unchanged, so the reply finds its request; a reply that comes
// after its request gave up matches no tag any more and is handed on like a
// push, whatever request the slot serves meanwhile.
//
// Frames take effect in the order the server sent them: the frames behind a
// reply are handled only after its request has returned, so a push the
// server sent after a reply is applied after the reply's records.
#pragma once

#include "client/UIPServer.h"

#include <array>
#include <cstdint>
#include <string>

// The head of every dealing frame payload (before compressing on sending,
// after restoring on receiving), little-endian: the request tag (0 for
// one-way messages and pushes) and the message id.
struct TTradeFrameHeader {
  static constexpr int Size = 6;
  std::uint32_t Tag = 0;
  std::int16_t MsgId = 0;
  // The head in the first Size bytes of Data.
  static TTradeFrameHeader Read(const char* data);
  // The head's Size bytes at Out.
  void Write(char* out) const;
};

inline constexpr int kTradeFrameHeaderSize = TTradeFrameHeader::Size;
inline constexpr int kRequestSlotCount = 100;
inline constexpr int kDefaultRequestTimeoutMs = 5000;
// The line probe: its message id, body size and its bound on connect and reply.
inline constexpr std::int16_t kProbeMsgId = -1;
inline constexpr int kProbeBodySize = 1024;
inline constexpr int kProbeTimeoutMs = 1000;

class TIPClientTrading : public TIPClientBase {
  Q_OBJECT
 public:
  // Tag is the frame's tag: 0 for a push, else the tag of a request that is
  // no longer waiting (a late reply).
  using TRecvMessageEvent = std::function<void(TIPClientTrading* sender, std::uint32_t tag, std::int16_t msgId,
                                               const char* body, int length)>;

  explicit TIPClientTrading(QObject* owner = nullptr);
  ~TIPClientTrading() override;

  // Raised for every frame that answers no waiting request (tag 0, or a tag
  // whose request is no longer waiting).
  TRecvMessageEvent OnRecvMessage;

  // Longest wait for a reply, in milliseconds.
  int RequestTimeout = kDefaultRequestTimeoutMs;
  // Bound on the probe's connect and on its reply.
  int ProbeTimeoutMs = kProbeTimeoutMs;

  // Sends a message with tag 0; connects first when needed. True when the
  // frame was handed to the socket.
  bool SendNoReply(std::int16_t msgId, const char* body, int length);

  // Sends a message from a free slot and waits (running the event loop) for
  // the reply with the same tag, at most RequestTimeout. ReplyBody points at
  // the reply's body inside the slot's buffer: read it at once, it stays valid
  // only until the slot serves its next request.
  bool SendAndWait(std::int16_t msgId, const char* body, int length, std::int16_t& replyId, const char*& replyBody,
                   int& replyLength);
  // The same, with the reply body copied out.
  bool SendAndWait(std::int16_t msgId, std::string_view body, std::int16_t& replyId, std::string& replyBody);

  // Connects to Host:Port and times one probe request (id -1, 1024 zero
  // bytes); true when the reply came with id -1. ElapsedMs covers the request
  // and its reply, not the connect. The connection is closed afterwards.
  bool ProbeServer(const std::string& host, int port, int& elapsedMs);

  // The index of the slot waiting with that tag, or -1.
  int FindSlot(std::uint32_t tag) const;
  // The index of a free slot (searched from the one after the slot allocated
  // last, wrapping, never that slot itself), or -1.
  int AllocSlot();

 protected:
  void DoClientRevData(const char* data, int length) override;
  // True right after a frame answered a waiting request: the frames behind
  // it wait until the request has returned and its caller has used the reply.
  bool HoldAfterFrame() override;

 private:
  struct TRequestSlot {
    bool InUse = false;
    bool Replied = false;
    std::uint32_t Tag = 0;
    std::uint32_t Uses = 0;
    std::string Reply;  // the whole reply frame, head included
  };
  bool SendPayload(std::uint32_t tag, std::int16_t msgId, const char* body, int length);

  std::array<TRequestSlot, kRequestSlotCount> m_Slots;
  int m_LastSlot = 0;
  bool m_ReplyDelivered = false;
};
