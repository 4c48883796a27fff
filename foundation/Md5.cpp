/*
 * Computes MD5 digests with QCryptographicHash. The one-shot function and the file reader both
 * feed a TMd5Context and take its Final, and Md5ToHex turns a digest into text.
 */
#include "foundation/Md5.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

TMd5Context::TMd5Context() : m_Hash(QCryptographicHash::Md5) {}

void TMd5Context::Update(const void* data, std::size_t len) {
  // QByteArrayView takes a signed size: feed very large inputs in pieces.
  const char* p = static_cast<const char*>(data);
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  while (len > 0) {
    const std::size_t n = len < kPiece ? len : kPiece;
    m_Hash.addData(QByteArrayView(p, static_cast<qsizetype>(n)));
    p += n;
    len -= n;
  }
}

TMd5Digest TMd5Context::Final() {
  const QByteArray r = m_Hash.result();
  TMd5Digest d{};
  // An MD5 result has 16 bytes, the size of TMd5Digest, so the copy fills d exactly.
  std::memcpy(d.data(), r.constData(), d.size());
  return d;
}

TMd5Digest Md5Digest(std::string_view bytes) {
  TMd5Context ctx;
  ctx.Update(bytes);
  return ctx.Final();
}

std::string Md5ToHex(const TMd5Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(32, '0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    // The high half comes first: byte 0xA5 gives "a5".
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return out;
}

std::string Md5Hex(std::string_view bytes) { return Md5ToHex(Md5Digest(bytes)); }

bool Md5FileDigest(const std::string& path, TMd5Digest& digest) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  TMd5Context ctx;
  std::vector<char> buf(kMd5FileChunk);
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      // A signal can interrupt read before any byte has arrived; the same read is then tried
      // again.
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    ctx.Update(buf.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  // The output is assigned after the whole file was read, so a false result leaves the caller's
  // digest as it was.
  digest = ctx.Final();
  return true;
}
