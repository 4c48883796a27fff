// MD5 (RFC 1321): one-shot digests of byte strings, incremental digests, and
// the digest of a file read in pieces.
#pragma once

#include <QCryptographicHash>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using TMd5Digest = std::array<std::uint8_t, 16>;

// Incremental MD5: Update any number of times, then Final once.
class TMd5Context {
 public:
  TMd5Context();
  void Update(const void* data, std::size_t len);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  TMd5Digest Final();

 private:
  QCryptographicHash m_Hash;
};

TMd5Digest Md5Digest(std::string_view bytes);
// The digest as 32 lower-case hexadecimal digits.
std::string Md5ToHex(const TMd5Digest& digest);
// Md5ToHex(Md5Digest(bytes)).
std::string Md5Hex(std::string_view bytes);

// Size of the pieces a file is read in.
inline constexpr std::size_t kMd5FileChunk = 64 * 1024;

// The digest of a file's whole content, read in pieces; false when the file
// cannot be opened or read (path: UTF-8).
bool Md5FileDigest(const std::string& path, TMd5Digest& digest);
