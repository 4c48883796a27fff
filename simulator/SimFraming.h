// The simulator's own framing, written apart from the terminal's on purpose:
// a fault in one is caught by the other. Frames are a payload followed by
// "SendOK"; a compressed payload is the 4-byte little-endian length of the
// raw payload followed by a zlib stream. Plain zlib, no shared code.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <optional>

inline constexpr char kSimTerminator[] = "SendOK";
inline constexpr int kSimTerminatorSize = 6;
// Limits on what a peer may send: bytes of one frame without a terminator,
// and the raw length a compressed payload may declare.
inline constexpr std::size_t kSimMaxFrameBytes = 16u * 1024u * 1024u;
inline constexpr std::uint32_t kSimMaxRawBytes = 64u * 1024u * 1024u;
inline constexpr int kSimCompressionLevel = 6;

// Appends a number's bytes, lowest first: every field the simulator writes.
template <typename T>
void SimPutLE(QByteArray& out, T value) {
  char bytes[sizeof(T)];
  qToLittleEndian(value, bytes);
  out.append(bytes, sizeof(T));
}

// The compressed form of a payload at one zlib level; an empty payload stays
// empty.
QByteArray SimCompress(QByteArrayView payload, int level = kSimCompressionLevel);

// The payload a compressed form holds; nothing when it is shorter than 4
// bytes, declares more than MaxRaw bytes, is not a valid zlib stream, or
// inflates to another length than it declares.
std::optional<QByteArray> SimRestore(QByteArrayView wire, std::uint32_t maxRaw = kSimMaxRawBytes);

// A whole frame (terminator included). A compressed payload whose bytes hold
// the terminator is compressed again at other levels; nothing when every form
// (or the plain payload) holds it.
std::optional<QByteArray> SimEncodeFrame(QByteArrayView payload, bool compress);

// Splits a byte stream into frames at the terminator.
class SimFrameSplitter {
 public:
  void Feed(QByteArrayView bytes);
  // The next whole frame without its terminator; false when none is complete.
  bool Next(QByteArray& frame);
  // Bytes of the frame not yet complete.
  std::size_t Pending() const { return static_cast<std::size_t>(m_Buf.size()); }
  void Clear() { m_Buf.clear(); }

 private:
  QByteArray m_Buf;
};

// Dealing frames: a 4-byte tag and a 2-byte message id ahead of the body.
struct SimTradeMessage {
  std::uint32_t Tag = 0;
  std::int16_t MsgId = 0;
  QByteArray Body;
};
QByteArray SimTradePayload(std::uint32_t tag, std::int16_t msgId, QByteArrayView body);
// Nothing when the payload is shorter than the 6-byte head.
std::optional<SimTradeMessage> SimParseTrade(QByteArrayView payload);

// Quote frames: a 2-byte message id and 3 further bytes ahead of the body.
QByteArray SimQuotePayload(std::uint16_t msgId, QByteArrayView body);
