/*
 * Carries tagged requests, their replies and unrequested messages over one framed connection. A
 * request claims a slot, sends the slot's tag ahead of its body and then waits, reading the socket
 * itself until a frame with the same tag comes back. Incoming frames pass through one handler,
 * which stores a matching reply in its slot and hands everything else to OnRecvMessage. Handlers
 * run inside connects and waits and may start further requests or destroy the object, so a copy of
 * the alive flag is tested before members are touched again.
 */
#include "client/UIPTrading.h"

#include "foundation/DebugLog.h"
#include "client/WaitLoop.h"

#include <QElapsedTimer>

#include <cstring>

namespace {

// The tag of a slot's request: the slot's index plus one in the low byte, the
// count of the slot's uses (24 bits, wrapping) above it. Never 0.
std::uint32_t MakeTag(int index, std::uint32_t uses) {
  // Index 2 on its fifth use gives 5 * 256 + 3 = 0x503. The index plus one must fit in the low
  // byte, or it would spill into the use count.
  return ((uses & 0xFFFFFFu) << 8) | static_cast<std::uint32_t>(index + 1);
}

}  // namespace

// Reads six bytes unchecked, so the caller must have tested the length. Going through unsigned
// char keeps bytes above 0x7F from being sign-extended into the higher ones.
TTradeFrameHeader TTradeFrameHeader::Read(const char* data) {
  const auto* b = reinterpret_cast<const unsigned char*>(data);
  TTradeFrameHeader h;
  h.Tag = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
          (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  // The id is signed: bytes FF FF give 65535 and then -1.
  h.MsgId = static_cast<std::int16_t>(static_cast<std::uint16_t>(b[4] | (b[5] << 8)));
  return h;
}

void TTradeFrameHeader::Write(char* out) const {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((Tag >> (8 * i)) & 0xFF);
  const auto id = static_cast<std::uint16_t>(MsgId);
  out[4] = static_cast<char>(id & 0xFF);
  out[5] = static_cast<char>(id >> 8);
}

TIPClientTrading::TIPClientTrading(QObject* owner) : TIPClientBase(owner) {}

TIPClientTrading::~TIPClientTrading() = default;

// Tag 0x503 leads to index 2, and tag 0 to -1. The whole tag is compared, so a late reply to an
// earlier use of the slot does not match its present request.
int TIPClientTrading::FindSlot(std::uint32_t tag) const {
  const int index = static_cast<int>(tag & 0xFFu) - 1;
  if (index < 0 || index >= kRequestSlotCount) return -1;
  const TRequestSlot& slot = m_Slots[static_cast<std::size_t>(index)];
  return slot.InUse && slot.Tag == tag ? index : -1;
}

int TIPClientTrading::AllocSlot() {
  // Searching from behind the slot handed out last puts off the reuse of a slot just released,
  // whose reply bytes a caller may still be reading.
  for (int i = m_LastSlot + 1; i < kRequestSlotCount; ++i) {
    if (!m_Slots[static_cast<std::size_t>(i)].InUse) return m_LastSlot = i;
  }
  for (int i = 0; i < m_LastSlot; ++i) {
    if (!m_Slots[static_cast<std::size_t>(i)].InUse) return m_LastSlot = i;
  }
  WriteLog("!!! Error TIPClientTrading Message pool to small");
  return -1;
}

bool TIPClientTrading::SendPayload(std::uint32_t tag, std::int16_t msgId, const char* body, int length) {
  std::string payload(static_cast<std::size_t>(kTradeFrameHeaderSize) + static_cast<std::size_t>(length), '\0');
  TTradeFrameHeader{tag, msgId}.Write(payload.data());
  if (length > 0) std::memcpy(payload.data() + kTradeFrameHeaderSize, body, static_cast<std::size_t>(length));
  return WritePayload(payload);
}

bool TIPClientTrading::SendNoReply(std::int16_t msgId, const char* body, int length) {
  if (length < 0 || (length > 0 && !body)) return false;
  if (!IsConnected()) {
    auto alive = AliveFlag();
    SetActive(true);
    if (!*alive) return false;
    if (!IsConnected()) return false;
  }
  // Tag 0 belongs to no slot, so an answer carrying it would arrive through OnRecvMessage.
  return SendPayload(0, msgId, body, length);
}

bool TIPClientTrading::SendAndWait(std::int16_t msgId, const char* body, int length, std::int16_t& replyId,
                                   const char*& replyBody, int& replyLength) {
  replyId = 0;
  replyBody = nullptr;
  replyLength = 0;
  if (length < 0 || (length > 0 && !body)) return false;
  auto alive = AliveFlag();
  if (!IsConnected()) {
    SetActive(true);
    if (!*alive || !IsConnected()) return false;
  }
  const int index = AllocSlot();
  if (index < 0) return false;
  TRequestSlot& slot = m_Slots[static_cast<std::size_t>(index)];
  slot.InUse = true;
  slot.Replied = false;
  // Counting the use first gives each request a new tag, until the 24-bit count wraps.
  slot.Tag = MakeTag(index, ++slot.Uses);
  if (!SendPayload(slot.Tag, msgId, body, length)) {
    WriteLog("Client.SetDataToSend Error");
    slot.InUse = false;
    return false;
  }
  // The wait reads the socket itself: this request may have been made by a
  // handler of this very connection's data, where Qt reports no new data.
  // The reply is looked for before reading on: frames behind it are not
  // handled before this request has returned.
  const TWaitResult waited = WaitUntil(
      [&] {
        if (slot.Replied) return true;
        ReadPending();  // may free this connection: the guard ends the wait then
        // The alive flag comes first because slot lies inside this object and must not be read
        // once that is gone.
        return !*alive || slot.Replied;
      },
      RequestTimeout, this);
  if (waited == TWaitResult::GuardGone) return false;
  // Releasing the slot leaves its reply bytes in place. The pointer returned below holds until a
  // later reply is stored in this slot or the connection is destroyed.
  slot.InUse = false;
  if (waited != TWaitResult::Done || !slot.Replied) return false;
  slot.Replied = false;
  replyId = TTradeFrameHeader::Read(slot.Reply.data()).MsgId;
  replyBody = slot.Reply.data() + kTradeFrameHeaderSize;
  replyLength = static_cast<int>(slot.Reply.size()) - kTradeFrameHeaderSize;
  return true;
}

bool TIPClientTrading::SendAndWait(std::int16_t msgId, std::string_view body, std::int16_t& replyId,
                                   std::string& replyBody) {
  replyBody.clear();
  // This bound also keeps the cast of the size to int exact.
  if (body.size() > static_cast<std::size_t>(kMaxFrameBytes)) {
    replyId = 0;
    return false;
  }
  const char* replyData = nullptr;
  int length = 0;
  if (!SendAndWait(msgId, body.data(), static_cast<int>(body.size()), replyId, replyData, length)) return false;
  replyBody.assign(replyData, static_cast<std::size_t>(length));
  return true;
}

void TIPClientTrading::DoClientRevData(const char* data, int length) {
  if (length < kTradeFrameHeaderSize) return;
  const TTradeFrameHeader head = TTradeFrameHeader::Read(data);
  if (head.Tag != 0) {
    const int index = FindSlot(head.Tag);
    // A second frame with the same tag does not overwrite a stored reply; it goes on to
    // OnRecvMessage.
    if (index >= 0 && !m_Slots[static_cast<std::size_t>(index)].Replied) {
      TRequestSlot& slot = m_Slots[static_cast<std::size_t>(index)];
      // The head is stored too, since SendAndWait takes the reply's message id from it.
      slot.Reply.assign(data, static_cast<std::size_t>(length));
      slot.Replied = true;
      m_ReplyDelivered = true;
      TIPClientBase::DoClientRevData(data, length);
      return;
    }
  }
  // A push, or a reply whose request is no longer waiting.
  auto alive = AliveFlag();
  if (OnRecvMessage)
    OnRecvMessage(this, head.Tag, head.MsgId, data + kTradeFrameHeaderSize, length - kTradeFrameHeaderSize);
  if (!*alive) return;
  TIPClientBase::DoClientRevData(data, length);
}

bool TIPClientTrading::HoldAfterFrame() {
  const bool held = m_ReplyDelivered;
  // Clearing the flag makes each stored reply hold back delivery once, not for the frames after
  // it.
  m_ReplyDelivered = false;
  return held;
}

bool TIPClientTrading::ProbeServer(const std::string& host, int port, int& elapsedMs) {
  if (host.empty() || port <= 0) return false;
  auto alive = AliveFlag();
  const std::string oldHost = RemoteHost;
  const int oldPort = RemotePort;
  SetActive(false);
  const int oldConnectTimeout = ConnectTimeoutMs;
  ConnectTimeoutMs = ProbeTimeoutMs;
  RemoteHost = host;
  RemotePort = port;
  SetActive(true);
  if (!*alive) return false;
  ConnectTimeoutMs = oldConnectTimeout;
  if (!IsConnected()) return false;

  QElapsedTimer clock;
  // Started after the connect, so the time covers the request and its reply only.
  clock.start();
  const std::string body(kProbeBodySize, '\0');
  const int oldTimeout = RequestTimeout;
  RequestTimeout = ProbeTimeoutMs;
  std::int16_t replyId = 0;
  const char* reply = nullptr;
  int replyLength = 0;
  const bool sent = SendAndWait(kProbeMsgId, body.data(), kProbeBodySize, replyId, reply, replyLength);
  if (!*alive) return false;
  RequestTimeout = oldTimeout;
  elapsedMs = static_cast<int>(clock.elapsed());
  SetActive(false);
  RemoteHost = oldHost;
  RemotePort = oldPort;
  return sent && replyId == kProbeMsgId;
}
