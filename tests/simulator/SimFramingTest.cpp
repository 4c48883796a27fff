// The simulator's own framing, pinned by bytes written by hand (the zlib
// streams come from an independent compressor), so that it is a trustworthy
// peer for the terminal's connections.
#include "simulator/SimFraming.h"
#include "tests/support/HexBytes.h"

#include <gtest/gtest.h>

namespace {
}  // namespace

TEST(SimFraming, RestoresCompressedPayloadsAndRejectsBrokenOnes) {
  // "hello" compressed by zlib at level 6, after its 4-byte raw length.
  EXPECT_EQ(SimRestore(FromHex<QByteArray>("05000000789ccb48cdc9c90700062c0215")), QByteArray("hello"));
  // An empty stream of raw length 0.
  EXPECT_EQ(SimRestore(FromHex<QByteArray>("00000000789c030000000001")), QByteArray());
  struct Case {
    const char* name;
    QByteArray wire;
  };
  const Case bad[] = {
      {"shorter than the length field", FromHex<QByteArray>("050000")},
      {"declares more than it holds", FromHex<QByteArray>("64000000789ccb48cdc9c90700062c0215")},
      {"declares less than it holds", FromHex<QByteArray>("04000000789ccb48cdc9c90700062c0215")},
      {"not a zlib stream", FromHex<QByteArray>("050000000102030405")},
      {"bad checksum", FromHex<QByteArray>("05000000789ccb48cdc9c90700062c0216")},
      {"above the cap", FromHex<QByteArray>("ffffffff789ccb48cdc9c90700062c0215")},
  };
  for (const Case& c : bad) EXPECT_FALSE(SimRestore(c.wire)) << c.name;
}

TEST(SimFraming, EncodesFramesThatItsSplitterAndZlibAgreeOn) {
  EXPECT_EQ(SimEncodeFrame("abc", false), QByteArray("abcSendOK"));
  EXPECT_EQ(SimEncodeFrame("", true), QByteArray("SendOK"));
  EXPECT_FALSE(SimEncodeFrame("xSendOKy", false));  // cannot be carried plain
  const auto frame = SimEncodeFrame(QByteArray(1000, 'q') + "SendOK", true);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->left(4), FromHex<QByteArray>("ee030000"));
  EXPECT_EQ(frame->indexOf("SendOK"), frame->size() - 6);

  SimFrameSplitter split;
  split.Feed(*frame);
  split.Feed("plainSen");
  QByteArray f;
  ASSERT_TRUE(split.Next(f));
  EXPECT_EQ(SimRestore(f), QByteArray(1000, 'q') + "SendOK");
  EXPECT_FALSE(split.Next(f));
  split.Feed("dOK");
  ASSERT_TRUE(split.Next(f));
  EXPECT_EQ(f, QByteArray("plain"));
  EXPECT_EQ(split.Pending(), 0u);
}

TEST(SimFraming, DealingAndQuoteHeads) {
  EXPECT_EQ(SimTradePayload(0x01020304, -1, "ab"), FromHex<QByteArray>("04030201ffff6162"));
  const auto m = SimParseTrade(FromHex<QByteArray>("0403020135146162"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Tag, 0x01020304u);
  EXPECT_EQ(m->MsgId, 0x1435);
  EXPECT_EQ(m->Body, QByteArray("ab"));
  EXPECT_FALSE(SimParseTrade(FromHex<QByteArray>("0403020135")));
  EXPECT_EQ(SimQuotePayload(401, "x"), FromHex<QByteArray>("910100000078"));
}
