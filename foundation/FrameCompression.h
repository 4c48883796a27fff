// Compressed frame payloads and the password hash.
//
// A compressed frame payload is the 4-byte little-endian length of the
// uncompressed payload followed by a zlib stream (RFC 1950) of it.
#pragma once

#include "foundation/MemoryStream.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// The level every caller passes: zlib's default.
inline constexpr int kFrameCompressionLevel = 6;

// Largest uncompressed payload DecompressFrame restores (the largest reply
// the servers send, full position and history lists, is far below it).
inline constexpr std::uint32_t kMaxRestoredPayload = 64u * 1024u * 1024u;

// The most bytes one byte of a deflate stream can expand to, and the few
// bytes more a short stream may hold: DecompressFrame refuses a raw length
// above kMaxDeflateExpansion * (compressed bytes) + kDeflateExpansionSlack.
inline constexpr std::uint64_t kMaxDeflateExpansion = 1032;
inline constexpr std::uint64_t kDeflateExpansionSlack = 1024;

// Raised by DecompressFrame; the stream is then left as it was.
class EFrameDecompressError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Replaces the whole content (from its first byte, whatever the position) by
// its compressed frame payload and returns (new length) / (raw length); the
// position goes to the end. An empty stream gives -1 and stays untouched.
// Raises only when memory runs out (std::bad_alloc) or the payload is 4 GiB
// or more (std::length_error), leaving the stream as it was.
float CompressFrame(TMemoryStream& stream, int level = kFrameCompressionLevel);

// Replaces a compressed frame payload by the payload it holds, position 0.
// Raises EFrameDecompressError when the content is shorter than 4 bytes, the
// raw length is above kMaxRestoredPayload or above what the compressed bytes
// can expand to (both checked before anything is allocated), the zlib stream is not valid, or it inflates to more or fewer
// bytes than the raw length; the stream is then left as it was.
void DecompressFrame(TMemoryStream& stream);

// The same over plain byte strings, for callers that hold a frame as text.
std::string CompressFrameBytes(std::string_view payload, int level = kFrameCompressionLevel);
std::string DecompressFrameBytes(std::string_view frame);

// The first 16 lower-case hexadecimal digits of the MD5 of the text trimmed
// (bytes up to 0x20) and upper-cased byte by byte (every byte 0x61..0x7A, also
// a second byte of a double-byte character, loses 0x20).
std::string PasswordHash(std::string_view text);
