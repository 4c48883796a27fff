#include "SimFraming.h"

#include <zlib.h>

#include <array>

namespace {

std::uint64_t GetLe(const char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

const QByteArrayView kTerm(kSimTerminator, kSimTerminatorSize);

}  // namespace

QByteArray SimCompress(QByteArrayView Payload, int Level) {
  if (Payload.isEmpty()) return {};
  uLong bound = compressBound(static_cast<uLong>(Payload.size()));
  QByteArray out;
  SimPutLE(out, static_cast<std::uint32_t>(Payload.size()));
  out.resize(4 + static_cast<qsizetype>(bound));
  uLongf len = bound;
  const int rc = compress2(reinterpret_cast<Bytef*>(out.data() + 4), &len,
                           reinterpret_cast<const Bytef*>(Payload.data()), static_cast<uLong>(Payload.size()), Level);
  if (rc != Z_OK) return {};
  out.resize(4 + static_cast<qsizetype>(len));
  return out;
}

std::optional<QByteArray> SimRestore(QByteArrayView Wire, std::uint32_t MaxRaw) {
  if (Wire.size() < 4) return std::nullopt;
  const std::uint64_t raw = GetLe(Wire.data(), 4);
  if (raw > MaxRaw) return std::nullopt;
  QByteArray out(static_cast<qsizetype>(raw), '\0');
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Wire.data() + 4));
  zs.avail_in = static_cast<uInt>(Wire.size() - 4);
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(raw);
  int rc = inflate(&zs, Z_FINISH);
  if (rc == Z_BUF_ERROR && zs.avail_out == 0) {
    // The output is full: the stream must end here and hold nothing more.
    unsigned char extra = 0;
    zs.next_out = &extra;
    zs.avail_out = 1;
    rc = inflate(&zs, Z_FINISH);
    if (zs.avail_out == 0) rc = Z_DATA_ERROR;
  }
  const bool ok = rc == Z_STREAM_END && zs.total_out == raw;
  inflateEnd(&zs);
  if (!ok) return std::nullopt;
  return out;
}

std::optional<QByteArray> SimEncodeFrame(QByteArrayView Payload, bool Compress) {
  QByteArray body;
  if (!Compress || Payload.isEmpty()) {
    body = Payload.toByteArray();
    if (body.contains(kTerm)) return std::nullopt;
  } else {
    static constexpr std::array<int, 10> kLevels = {kSimCompressionLevel, 9, 1, 2, 3, 4, 5, 7, 8, 0};
    bool found = false;
    for (int level : kLevels) {
      body = SimCompress(Payload, level);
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

void SimFrameSplitter::Feed(QByteArrayView Bytes) { m_Buf.append(Bytes); }

bool SimFrameSplitter::Next(QByteArray& Frame) {
  const qsizetype at = m_Buf.indexOf(kTerm);
  if (at < 0) return false;
  Frame = m_Buf.left(at);
  m_Buf.remove(0, at + kSimTerminatorSize);
  return true;
}

QByteArray SimTradePayload(std::uint32_t Tag, std::int16_t MsgId, QByteArrayView Body) {
  QByteArray out;
  out.reserve(6 + Body.size());
  SimPutLE(out, static_cast<std::uint32_t>(Tag));
  SimPutLE(out, static_cast<std::uint16_t>(MsgId));
  out.append(Body);
  return out;
}

std::optional<SimTradeMessage> SimParseTrade(QByteArrayView Payload) {
  if (Payload.size() < 6) return std::nullopt;
  SimTradeMessage m;
  m.Tag = static_cast<std::uint32_t>(GetLe(Payload.data(), 4));
  m.MsgId = static_cast<std::int16_t>(static_cast<std::uint16_t>(GetLe(Payload.data() + 4, 2)));
  m.Body = Payload.sliced(6).toByteArray();
  return m;
}

QByteArray SimQuotePayload(std::uint16_t MsgId, QByteArrayView Body) {
  QByteArray out;
  out.reserve(5 + Body.size());
  SimPutLE(out, static_cast<std::uint16_t>(MsgId));
  out.append(3, '\0');
  out.append(Body);
  return out;
}
