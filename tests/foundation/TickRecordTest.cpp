#include "foundation/TickRecord.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "tests/foundation/RecordFixtures.h"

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
  // Two ticks back to back, as a quote frame carries them: the second starts
  // at an odd address, so its fields are read by value (copies), never bound
  // to references.
  const std::string two = wire + wire;
  for (std::size_t at : {std::size_t{0}, sizeof(TTickRecord)}) {
    const TTickRecord t = TickFromBytes(two.data() + at);
    const double bid = t.Bid, ask = t.Ask, high = t.High, low = t.Low;
    const TBarTime time = t.Time;
    const int direction = t.Direction;
    EXPECT_EQ(TickSymbol(t), "EURUSD");
    EXPECT_EQ(bid, 1.0);
    EXPECT_EQ(ask, 2.0);
    EXPECT_EQ(high, 3.0);
    EXPECT_EQ(low, 4.0);
    EXPECT_EQ(time, 0x12345678u);
    EXPECT_EQ(direction, -1);
  }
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
