// Field-by-field comparison of indicators for the indicator tests.
#pragma once

#include "chart/FuncStr.h"

#include <gtest/gtest.h>

// Every field of two indicators, parameters and series included.
inline void ExpectSameIndicator(const TIndicator& a, const TIndicator& b) {
  EXPECT_EQ(a.GroupName, b.GroupName);
  EXPECT_EQ(a.SName, b.SName);
  EXPECT_EQ(a.STitle, b.STitle);
  EXPECT_EQ(a.MainWin, b.MainWin);
  EXPECT_EQ(a.SProgram, b.SProgram);
  EXPECT_EQ(a.Remark, b.Remark);
  // ASSERT leaves only this function, so the loop below does not index past the shorter parameter
  // list, while the caller carries on with the next indicator.
  ASSERT_EQ(a.Parameters.Count(), b.Parameters.Count());
  for (int i = 0; i < a.Parameters.Count(); ++i) {
    const TIndPara& p = a.Parameters.At(i);
    const TIndPara& q = b.Parameters.At(i);
    EXPECT_EQ(p.SName, q.SName);
    EXPECT_EQ(p.STitle, q.STitle);
    EXPECT_EQ(p.VRangeS, q.VRangeS);
    EXPECT_EQ(p.VRangeE, q.VRangeE);
    EXPECT_EQ(p.Value, q.Value);
    EXPECT_EQ(p.VDefault, q.VDefault);
    EXPECT_EQ(p.Remark, q.Remark);
  }
  ASSERT_EQ(a.Serieses.Count(), b.Serieses.Count());
  // Series are compared by position: the same series in another order count as a difference.
  for (int i = 0; i < a.Serieses.Count(); ++i) {
    EXPECT_EQ(a.Serieses.At(i).SName, b.Serieses.At(i).SName);
    EXPECT_EQ(a.Serieses.At(i).STitle, b.Serieses.At(i).STitle);
    EXPECT_EQ(a.Serieses.At(i).SProgram, b.Serieses.At(i).SProgram);
    EXPECT_EQ(a.Serieses.At(i).Remark, b.Serieses.At(i).Remark);
  }
}

// Compares two libraries indicator by indicator in stored order. Unequal counts end the check at
// once, since the loop bound comes from a alone.
inline void ExpectSameLibrary(const TIndicators& a, const TIndicators& b) {
  ASSERT_EQ(a.Count(), b.Count());
  for (int i = 0; i < a.Count(); ++i) {
    // Adds the indicator's index to failures reported inside the nested call, which knows only the
    // two indicators.
    SCOPED_TRACE(i);
    ExpectSameIndicator(a.At(i), b.At(i));
  }
}
