#include "TickRecord.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "RecordFixtures.h"

namespace {

TEST(TickRecord, WireLayout) {
  EXPECT_EQ(offsetof(TTickRecord, Bid), 8u);
  EXPECT_EQ(offsetof(TTickRecord, Low), 32u);
  EXPECT_EQ(offsetof(TTickRecord, Time), 40u);
  EXPECT_EQ(offsetof(TTickRecord, Direction), 44u);

  const std::string wire = Hex(
      "4555 5255 5344 0000"  // "EURUSD", zero padded
      "000000000000F03F"     // Bid 1.0
      "0000000000000040"     // Ask 2.0
      "0000000000000840"     // High 3.0
      "0000000000001040"     // Low 4.0
      "78563412"             // Time 0x12345678
      "FF");                 // Direction -1
  ASSERT_EQ(wire.size(), sizeof(TTickRecord));
  const TTickRecord t = TickFromBytes(wire.data());
  EXPECT_EQ(TickSymbol(t), "EURUSD");
  EXPECT_EQ(t.Bid, 1.0);
  EXPECT_EQ(t.Ask, 2.0);
  EXPECT_EQ(t.High, 3.0);
  EXPECT_EQ(t.Low, 4.0);
  EXPECT_EQ(t.Time, 0x12345678u);
  EXPECT_EQ(t.Direction, -1);
}

TEST(TickRecord, SymbolOfEightBytesHasNoTerminator) {
  TTickRecord t;
  SetTickSymbol(t, "XAUUSD.PRO");  // cut to 8
  EXPECT_EQ(TickSymbol(t), "XAUUSD.P");
  SetTickSymbol(t, "GC");
  EXPECT_EQ(TickSymbol(t), "GC");
  EXPECT_EQ(t.Symbol[7], '\0');
}

}  // namespace
