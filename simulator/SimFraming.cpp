/*
 * Builds and takes apart the byte frames of the simulator's connections. Outgoing, SimTradePayload
 * or SimQuotePayload puts a head before the body and SimEncodeFrame compresses if asked and
 * appends the terminator. Incoming, bytes go through SimFrameSplitter, then SimRestore for a
 * compressed frame, then SimParseTrade. Frames carry no length, so the terminator must not occur
 * inside a body.
 */
#include "simulator/SimFraming.h"

#include <zlib.h>

#include <array>

namespace {

// The step through unsigned char keeps bytes of 0x80 and up from sign-extending over the higher
// ones. Bytes 2C 01 00 00 give 0x2C + (0x01 << 8) = 300.
std::uint64_t GetLe(const char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

const QByteArrayView kTerm(kSimTerminator, kSimTerminatorSize);

}  // namespace

QByteArray SimCompress(QByteArrayView payload, int level) {
  if (payload.isEmpty()) return {};
  uLong bound = compressBound(static_cast<uLong>(payload.size()));
  QByteArray out;
  SimPutLE(out, static_cast<std::uint32_t>(payload.size()));
  out.resize(4 + static_cast<qsizetype>(bound));
  uLongf len = bound;
  const int rc = compress2(reinterpret_cast<Bytef*>(out.data() + 4), &len,
                           reinterpret_cast<const Bytef*>(payload.data()), static_cast<uLong>(payload.size()), level);
  if (rc != Z_OK) return {};
  out.resize(4 + static_cast<qsizetype>(len));
  return out;
}

std::optional<QByteArray> SimRestore(QByteArrayView wire, std::uint32_t maxRaw) {
  if (wire.size() < 4) return std::nullopt;
  const std::uint64_t raw = GetLe(wire.data(), 4);
  // Checked before the allocation below, so a declared length cannot claim more memory than
  // maxRaw.
  if (raw > maxRaw) return std::nullopt;
  QByteArray out(static_cast<qsizetype>(raw), '\0');
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(wire.data() + 4));
  zs.avail_in = static_cast<uInt>(wire.size() - 4);
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(raw);
  int rc = inflate(&zs, Z_FINISH);
  if (rc == Z_BUF_ERROR && zs.avail_out == 0) {
    // The output is full: the stream must end here and hold nothing more.
    unsigned char extra = 0;
    zs.next_out = &extra;
    zs.avail_out = 1;
    rc = inflate(&zs, Z_FINISH);
    // A byte landing in extra means the stream holds more than it declared, even if inflate
    // reports a proper end.
    if (zs.avail_out == 0) rc = Z_DATA_ERROR;
  }
  const bool ok = rc == Z_STREAM_END && zs.total_out == raw;
  inflateEnd(&zs);
  if (!ok) return std::nullopt;
  return out;
}

std::optional<QByteArray> SimEncodeFrame(QByteArrayView payload, bool compress) {
  QByteArray body;
  if (!compress || payload.isEmpty()) {
    body = payload.toByteArray();
    // Checking the body alone is enough: no beginning of "SendOK" is also its ending, so no match
    // can straddle body and appended terminator.
    if (body.contains(kTerm)) return std::nullopt;
  } else {
    // The usual level goes first; the others only serve to get different bytes for the same
    // payload.
    static constexpr std::array<int, 10> kLevels = {kSimCompressionLevel, 9, 1, 2, 3, 4, 5, 7, 8, 0};
    bool found = false;
    for (int level : kLevels) {
      body = SimCompress(payload, level);
      if (!body.isEmpty() && !body.contains(kTerm)) {
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  body.append(kTerm);
  return body;
}

void SimFrameSplitter::Feed(QByteArrayView bytes) { m_Buf.append(bytes); }

// One Feed may complete several frames, so call until false. After "abSendOKcdSe" the first call
// gives "ab" and the second fails, keeping "cdSe" until the rest arrives. Back-to-back terminators
// yield an empty frame.
bool SimFrameSplitter::Next(QByteArray& frame) {
  const qsizetype at = m_Buf.indexOf(kTerm);
  if (at < 0) return false;
  frame = m_Buf.left(at);
  m_Buf.remove(0, at + kSimTerminatorSize);
  return true;
}

QByteArray SimTradePayload(std::uint32_t tag, std::int16_t msgId, QByteArrayView body) {
  QByteArray out;
  out.reserve(6 + body.size());
  SimPutLE(out, static_cast<std::uint32_t>(tag));
  SimPutLE(out, static_cast<std::uint16_t>(msgId));
  out.append(body);
  return out;
}

std::optional<SimTradeMessage> SimParseTrade(QByteArrayView payload) {
  if (payload.size() < 6) return std::nullopt;
  SimTradeMessage m;
  m.Tag = static_cast<std::uint32_t>(GetLe(payload.data(), 4));
  // Through 16 unsigned bits back to signed: FF FF becomes message id -1.
  m.MsgId = static_cast<std::int16_t>(static_cast<std::uint16_t>(GetLe(payload.data() + 4, 2)));
  m.Body = payload.sliced(6).toByteArray();
  return m;
}

QByteArray SimQuotePayload(std::uint16_t msgId, QByteArrayView body) {
  QByteArray out;
  out.reserve(5 + body.size());
  SimPutLE(out, static_cast<std::uint16_t>(msgId));
  out.append(3, '\0');
  out.append(body);
  return out;
}
