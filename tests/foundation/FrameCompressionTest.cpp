/*
 * Checks MD5 digests, the compressed frame format and the password hash against fixed byte strings
 * as well as by round trip. A frame is a four-byte little-endian raw length followed by a zlib
 * stream, and the restoring side must check that length against a limit, the compressed size and
 * the bytes that really come out. Refused frames are expected to throw and leave the stream's
 * bytes and position as they were. Fixed bytes matter because a round trip alone would not notice
 * both directions changing together.
 */
#include "foundation/FrameCompression.h"

#include "tests/support/FoundationTestSupport.h"
#include "foundation/Md5.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// A frame payload made by hand: raw length, then zlib's stream of `data`.
std::string Frame(std::uint32_t rawLength, std::string_view data) {
  // compressBound gives the worst-case size. The length goes into compress2 as the room available
  // and comes back as the bytes used, hence the resize.
  std::string z(compressBound(data.size()), '\0');
  uLongf len = z.size();
  compress2(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
  z.resize(len);
  std::string head(4, '\0');
  // Lowest byte first: a raw length of 50 becomes 32 00 00 00. The caller may pass a length that
  // does not match the data, which is how the bad frames are made.
  for (int i = 0; i < 4; ++i) head[i] = static_cast<char>((rawLength >> (8 * i)) & 0xFF);
  return head + z;
}

TEST(Md5, MatchesTheReferenceDigests) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "d48509c92754ec1be9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, digest] : cases) EXPECT_EQ(Md5Hex(input), digest) << input;
  EXPECT_EQ(Md5Digest("abc")[0], 0x90);
}

TEST(Md5, IncrementalAndFileDigestsEqualTheOneShot) {
  std::string data;
  // The i / 256 term shifts the pattern every 256 bytes, so a block that is skipped or hashed
  // twice changes the digest.
  for (int i = 0; i < 200000; ++i) data += static_cast<char>(i * 7 + i / 256);
  TMd5Context ctx;
  // 1000 is 15 x 64 + 40, so updates end in the middle of MD5's 64-byte blocks and the context has
  // to carry the rest over.
  for (std::size_t pos = 0; pos < data.size(); pos += 1000) ctx.Update(std::string_view(data).substr(pos, 1000));
  EXPECT_EQ(ctx.Final(), Md5Digest(data));

  TempProgramFolder folder;
  ASSERT_TRUE(WriteFileAtomic(folder.File("big.bin"), data));  // more than one read chunk
  TMd5Digest fileDigest{};
  ASSERT_TRUE(Md5FileDigest(folder.File("big.bin"), fileDigest));
  EXPECT_EQ(fileDigest, Md5Digest(data));
  ASSERT_TRUE(WriteFileAtomic(folder.File("empty.bin"), ""));
  ASSERT_TRUE(Md5FileDigest(folder.File("empty.bin"), fileDigest));
  EXPECT_EQ(Md5ToHex(fileDigest), "d48509c92754ec1be9800998ecf8427e");
  EXPECT_FALSE(Md5FileDigest(folder.File("missing.bin"), fileDigest));
}

TEST(FrameCompression, SixBytesRoundTripWithLittleEndianLengthAndZlibHeader) {
  TMemoryStream s(std::string("hello!"));
  s.SetPosition(3);  // compression takes the whole content whatever the position
  const float ratio = CompressFrame(s);
  // zlib.compress(b"hello!", 6) written down independently.
  EXPECT_EQ(s.Bytes(), FromHex("06000000 789ccb48cdc9c957040008620236"));
  // The ratio is the whole frame over the raw size: 4 length bytes plus 14 of zlib stream, for 6
  // raw bytes.
  EXPECT_FLOAT_EQ(ratio, 18.0f / 6.0f);
  DecompressFrame(s);
  EXPECT_EQ(s.Bytes(), "hello!");
  // Restoring rewinds the stream, so a reader can start at once.
  EXPECT_EQ(s.Position(), 0u);
}

TEST(FrameCompression, RestoresGoldenPayloads) {
  TMemoryStream a(FromHex("32000000 789c73742415000043fc0cb3"));  // 50 x "A"
  DecompressFrame(a);
  EXPECT_EQ(a.Bytes(), std::string(50, 'A'));
  TMemoryStream empty(FromHex("00000000 789c030000000001"));  // raw length 0
  DecompressFrame(empty);
  EXPECT_EQ(empty.Size(), 0u);
}

TEST(FrameCompression, EmptyStreamGivesMinusOneAndStaysEmpty) {
  TMemoryStream s;
  // With no raw bytes there is nothing to divide by, so -1 stands for "no ratio" and no length
  // field is written.
  EXPECT_EQ(CompressFrame(s), -1.0f);
  EXPECT_EQ(s.Size(), 0u);
}

TEST(FrameCompression, LargePayloadRoundTrips) {
  std::string payload;
  for (int i = 0; i < 300000; ++i) payload += static_cast<char>((i % 251) ^ (i >> 9));
  TMemoryStream s(payload);
  CompressFrame(s);
  EXPECT_EQ(s.Bytes().substr(0, 4), FromHex("e0930400"));  // 300000 little-endian
  DecompressFrame(s);
  EXPECT_EQ(s.Bytes(), payload);
}

TEST(FrameCompression, RefusesBadPayloadsAndLeavesTheStream) {
  const std::string fifty(50, 'x');
  const std::string good = Frame(50, fifty);
  const std::string cases[] = {
      "",                                              // no length field
      FromHex("060000"),                               // short length field
      Frame(100, fifty),                               // inflates to fewer bytes
      Frame(10, fifty),                                // inflates to more bytes
      Frame(kMaxRestoredPayload + 1, "x"),             // above the limit
      Frame(0xFFFFFFFFu, "x"),
      FromHex("06000000") + "garbage-garbage",         // not a zlib stream
      good.substr(0, good.size() - 3),                 // cut short
      FromHex("06000000"),                             // length but no stream
  };
  for (const std::string& bytes : cases) {
    TMemoryStream s(bytes);
    // A position in the middle tells an untouched stream from one that was rewound or read to its
    // end.
    s.SetPosition(bytes.size() / 2);
    EXPECT_THROW(DecompressFrame(s), EFrameDecompressError) << bytes.size();
    EXPECT_EQ(s.Bytes(), bytes);
    EXPECT_EQ(s.Position(), bytes.size() / 2);
  }
  // The uncut frame restores, so its shortened copy above failed because of the missing bytes and
  // nothing else.
  EXPECT_EQ(DecompressFrameBytes(good), fifty);
}

TEST(FrameCompression, AcceptsExactlyTheLimit) {
  // The largest accepted raw length is restored; one more byte is refused.
  const std::string payload(kMaxRestoredPayload, 'z');
  EXPECT_EQ(DecompressFrameBytes(Frame(kMaxRestoredPayload, payload)).size(), payload.size());
}

TEST(FrameCompression, RefusesClaimsTheCompressedBytesCannotBack) {
  // A 19-byte frame claiming 64 MiB once cost a zero-filled 64 MiB buffer
  // before a byte was inflated.
  const std::string tiny = Frame(kMaxRestoredPayload, "x");
  ASSERT_LT(tiny.size(), 20u);
  try {
    DecompressFrameBytes(tiny);
    FAIL() << "accepted";
  } catch (const EFrameDecompressError& e) {
    // The message tells which check refused the frame. A refusal after inflating would also throw,
    // but only once the large buffer had been paid for.
    EXPECT_NE(std::string(e.what()).find("compressed bytes"), std::string::npos) << e.what();
  }
  // Streams at deflate's best ratio still restore, whatever their length.
  for (const std::size_t n : {1u, 258u, 1031u, 100000u, 4000000u}) {
    // A run of one byte is deflate's best case, near 1032 to 1, with 258 as its longest match. A
    // stricter bound on the claimed length would refuse the longer runs.
    const std::string zeros(n, '\0');
    std::string z(compressBound(n), '\0');
    uLongf len = z.size();
    // Level 9 is used here, unlike the level 6 in Frame, to get the smallest stream.
    compress2(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(zeros.data()), n, 9);
    z.resize(len);
    std::string frame(4, '\0');
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    EXPECT_EQ(DecompressFrameBytes(frame + z), zeros) << n;
  }
}

TEST(PasswordHash, TrimsAndUpperCasesBeforeHashing) {
  EXPECT_EQ(PasswordHash("ABC"), "90dcf1446edca2eb");
  EXPECT_EQ(PasswordHash("  abc "), "90dcf1446edca2eb");
  EXPECT_EQ(PasswordHash("\t aBc\r\n"), "90dcf1446edca2eb");
  // The hash is the first 16 of MD5's 32 hex digits, as the empty text shows: d41d8cd98f00b204
  // starts the digest tested above.
  EXPECT_EQ(PasswordHash(""), "d48509c92754ec1b");
  EXPECT_EQ(PasswordHash("   "), "d48509c92754ec1b");
  // Every byte 0x61..0x7A is upper-cased, also a second byte of a GBK character.
  EXPECT_EQ(PasswordHash(FromHex("8161")), "68ef1b2dccd069c0");
  EXPECT_EQ(PasswordHash(FromHex("8161")), Md5Hex(FromHex("8141")).substr(0, 16));
}

}  // namespace
