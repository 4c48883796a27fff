/*
 * Checks the typed lookups of the system parameter table and the server time computed from it. The
 * lookups read rows of id, value and state, and the ServerTimeZone row, together with the local
 * offset from UTC, gives the shift to server time. The tests replace the UTC offset and the clock
 * with fixed functions, so results do not depend on the machine.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "foundation/DateTimeUtils.h"
#include "records/USYSParams.h"

namespace {

class SYSParams : public ::testing::Test {
 protected:
  // The replaced clock and offset are not part of the fixture's table, so they are reset with
  // empty functions, or they would reach into the next test.
  void TearDown() override {
    SetUtcOffsetProviderForTests({});
    SetClockForTests({});
  }
  void Add(const char* id, const char* value, int state) {
    auto p = m_Params.Add();
    p->ParamId = id;
    p->ParamValue = value;
    p->State = state;
  }
  TSYSParams m_Params;
};

TEST_F(SYSParams, TypedLookupsUseRowsInForceOnly) {
  Add("DisablePendBill", "1", 1);
  Add("BatchCloseAll", "1", 0);
  Add("Spelled", "true", 1);
  Add("Account_ForceSell", "seventy", 1);
  Add("Limit", " 120 ", 1);
  Add("Empty", "", 1);
  Add("Twice", "1", 0);
  Add("twice", "1", 1);
  EXPECT_TRUE(m_Params.GetParamBool("disablependbill", false));
  EXPECT_FALSE(m_Params.GetParamBool("BatchCloseAll", false));  // State 0: the default
  EXPECT_TRUE(m_Params.GetParamBool("BatchCloseAll", true));
  // Only the text of the value counts here: "true" is not "1" and reads as false, even against a
  // default of true.
  EXPECT_FALSE(m_Params.GetParamBool("Spelled", true));
  // A value that is no number gives the default; spaces around a number, as in the next check, do
  // no harm.
  EXPECT_EQ(m_Params.GetParamInt("Account_ForceSell", 70), 70);
  EXPECT_EQ(m_Params.GetParamInt("Limit", 0), 120);
  EXPECT_EQ(m_Params.GetParamInt("Missing", 9), 9);
  EXPECT_EQ(m_Params.GetParamStr("Empty", "x"), "");
  EXPECT_EQ(m_Params.GetParamStr("Missing", "x"), "x");
  // The first row of a name decides, even when it is not in force.
  EXPECT_FALSE(m_Params.GetParamBool("TWICE", false));
  std::shared_ptr<TSYSParamItem> row;
  ASSERT_TRUE(m_Params.FindParam("Twice", row));
  EXPECT_EQ(row->ParamId, "Twice");
}

TEST_F(SYSParams, ServerTimeUsesTheLocalOffsetInSeconds) {
  struct Case {
    const char* serverZone;  // nullptr: no row (-5)
    int64_t localOffset;     // seconds east of UTC
    // The shift is server zone minus local offset: -5 - 8 = -13, and for the last case 8 + 3.5 =
    // 11.5.
    double shiftHours;
  } cases[] = {
      {nullptr, 8 * 3600, -13},
      {"2", 8 * 3600, -6},
      {nullptr, 5 * 3600 + 1800, -10.5},  // a half-hour zone shifts by the half hour too
      {"8", -(3 * 3600 + 1800), 11.5},
  };
  const double value = 45292.5;  // 2024-01-01 12:00
  for (const Case& c : cases) {
    // Each case needs a fresh table, because a table keeps a non-zero zone once it has read it.
    TSYSParams p;
    if (c.serverZone) {
      auto row = p.Add();
      row->ParamId = "ServerTimeZone";
      row->ParamValue = c.serverZone;
      row->State = 1;
    }
    const int64_t offset = c.localOffset;
    SetUtcOffsetProviderForTests([offset](int64_t) { return offset; });
    EXPECT_NEAR(p.ToServerTime(value), value + c.shiftHours / 24, 1e-9) << c.localOffset;
  }
}

TEST_F(SYSParams, DaylightSavingIsTheOffsetInForceAtTheTime) {
  // A zone one hour east of UTC in winter and two hours in summer (from the
  // instant 2024-03-31 01:00 UTC on).
  TDateTime changeDate = 0;
  ASSERT_TRUE(EncodeDate(2024, 3, 31, changeDate));
  const int64_t change = DateTimeToUnix(changeDate) + 3600;
  SetUtcOffsetProviderForTests([change](int64_t utc) { return utc >= change ? int64_t{7200} : int64_t{3600}; });
  Add("ServerTimeZone", "0", 1);  // a zone of 0 is read again on every call
  EXPECT_EQ(m_Params.GetServerTimeZone(), 0);
  // Ten days before the change the offset is one hour, ten days after it two, and a server at zone
  // 0 is behind by just that.
  EXPECT_NEAR(m_Params.ToServerTime(changeDate - 10), changeDate - 10 - 1.0 / 24, 1e-9);
  EXPECT_NEAR(m_Params.ToServerTime(changeDate + 10), changeDate + 10 - 2.0 / 24, 1e-9);
}

TEST_F(SYSParams, ANonZeroServerZoneIsKeptForTheRun) {
  Add("ServerTimeZone", "3", 1);
  EXPECT_EQ(m_Params.GetServerTimeZone(), 3);
  m_Params.At(0).ParamValue = "7";
  EXPECT_EQ(m_Params.GetServerTimeZone(), 3);
  // Even without its row the zone stays 3.
  m_Params.Clear();
  EXPECT_EQ(m_Params.GetServerTimeZone(), 3);
}

TEST_F(SYSParams, DatesAtTheEndsOfTheRangeStayInRange) {
  SetUtcOffsetProviderForTests([](int64_t) { return int64_t{8 * 3600}; });
  // At this size a shift of 13 hours is lost in the rounding of a double, so the value comes back
  // as it was.
  for (const double value : {-1e300, 1e300}) EXPECT_DOUBLE_EQ(m_Params.ToServerTime(value), value) << value;
}

TEST_F(SYSParams, ServerNowIsTheShiftedClock) {
  TDateTime noon = 0;
  ASSERT_TRUE(EncodeDate(2024, 6, 1, noon));
  noon += 0.5;
  // Noon at UTC+8 is 04:00 UTC. With no zone row the server is at -5, which is 23:00 the day
  // before, 13 hours before local noon.
  const int64_t utcMillis = (DateTimeToUnix(noon) - 8 * 3600) * 1000;  // 12:00 at UTC+8
  SetClockForTests([utcMillis] { return utcMillis; });
  SetUtcOffsetProviderForTests([](int64_t) { return int64_t{8 * 3600}; });
  EXPECT_NEAR(m_Params.ServerNow(), noon - 13.0 / 24, 1e-6);
}

}  // namespace
