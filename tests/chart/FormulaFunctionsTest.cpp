// The built-in functions against hand-computed values over small series.
#include "tests/chart/FormulaTestSupport.h"
#include "foundation/SafeFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// One row of a table test. The expected X stands before the open input, so a row such as MAX(C,O)
// over closes 1, 5 and opens 3, 3 lists {1, 5}, then {3, 5}, then {3, 3}.
struct Case {
  const char* program;  // computes X
  std::vector<double> close;
  std::vector<double> x;
  // Comes last and defaults to empty, so rows that need no open can leave it out. An empty open is
  // not fed at all.
  std::vector<double> open = {};
};

// Gives each row an engine of its own, so no series or constant passes from one formula to the
// next. A failed ASSERT returns from this helper and skips the remaining rows, but the calling
// test continues.
void RunCases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    FormulaEngine f;
    f.Feed("close", c.close);
    if (!c.open.empty()) f.Feed("open", c.open);
    ASSERT_TRUE(f.engine.CompileText(c.program)) << c.program << ": " << f.engine.LastError;
    EXPECT_TRUE(f.messages.empty()) << c.program;
    // RunProgram returns how many instructions it finished, so equality with the instruction count
    // means that nothing stopped the run. CompileText has already run the program once, so this is
    // a second run, and X must come out right when it overwrites its own earlier values.
    EXPECT_EQ(f.engine.RunProgram(), static_cast<int>(f.engine.Instructions.size()))
        << c.program << ": " << f.engine.LastError;
    ExpectValues(f.Values("x"), c.x, c.program);
  }
}

}  // namespace

// Warm-up rules differ by function. MA averages the bars there are, and N = 0 averages from bar 0.
// SMA starts from a previous value of 0, so its first result here is (1*3 + 2*0)/3 = 1. WMA
// weights the newest bar most: (1*1 + 2*2)/3 = 5/3 at bar 1. XMA is centred and reads later bars,
// so it shortens at both ends. EMA, SMA and XMA with N = 0 return the input.
TEST(FormulaFunctions, MovingAverages) {
  // Third value of EMA(C,3). While warming up, the period used at bar i is i, up to N: bar 1 gives
  // (2*2 + 0*1)/2 = 2, bar 2 gives (2*3 + 1*2)/3 = 8/3, and from bar 3 the full N = 3 applies.
  const double e2 = 8.0 / 3;
  RunCases({
      {"X:=MA(C,3);", {1, 2, 3, 4, 5}, {1, 1.5, 2, 3, 4}},
      {"X:=MA(C,0);", {1, 2, 3, 4}, {1, 1.5, 2, 2.5}},
      {"X:=MA(C,10);", {1, 2, 3}, {1, 1.5, 2}},
      {"X:=EMA(C,3);", {1, 2, 3, 4}, {1, 2, e2, (2 * 4 + 2 * e2) / 4}},
      {"X:=EXPMA(C,3);", {1, 2, 3, 4}, {1, 2, e2, (2 * 4 + 2 * e2) / 4}},
      {"X:=EMA(C,0);", {1, 2, 3}, {1, 2, 3}},
      {"X:=WMA(C,3);", {1, 2, 3, 4}, {1, 5.0 / 3, 14.0 / 6, 20.0 / 6}},
      {"X:=XMA(C,3);", {1, 2, 3, 4, 5}, {1.5, 2, 3, 4, 4.5}},
      {"X:=XMA(C,0);", {1, 2, 3}, {1, 2, 3}},
      {"X:=DMA(C,0.5);", {2, 4, 6}, {2, 3, 4.5}},
      {"X:=SMA(C,3,1);", {3, 6, 9}, {1, 8.0 / 3, (9 + 2 * 8.0 / 3) / 3}},
      {"X:=SMA(C,0,1);", {3, 6, 9}, {3, 6, 9}},
  });
}

// REF before bar 0 repeats the first value, while REF past the last bar gives 0. SUM with N of 0
// or less, and COUNT with N = 0, run from the first bar. SUMBARS wants a sum strictly above the
// threshold: at bar 2, 3 + 2 = 5 is not enough for 5, so it goes back 2 bars to 6. Where the sum
// is never reached, the result is the bar's own index.
TEST(FormulaFunctions, ReferencesSumsAndCounts) {
  RunCases({
      {"X:=REF(C,1);", {5, 6, 7}, {5, 5, 6}},
      {"X:=REF(C,5);", {5, 6, 7}, {5, 5, 5}},
      {"X:=REF(C,-1);", {5, 6, 7}, {6, 7, 0}},
      {"X:=REF(C,-99999);", {5, 6, 7}, {0, 0, 0}},
      {"X:=REF(C,0);", {5, 6, 7}, {5, 6, 7}},
      {"X:=SUM(C,2);", {1, 2, 3, 4}, {1, 3, 5, 7}},
      {"X:=SUM(C,0);", {1, 2, 3, 4}, {1, 3, 6, 10}},
      {"X:=SUM(C,-3);", {1, 2, 3, 4}, {1, 3, 6, 10}},
      {"X:=COUNT(C>0,2);", {1, 1, 1}, {1, 2, 2}},
      {"X:=COUNT(C>2,2);", {1, 3, 4, 1}, {0, 1, 2, 1}},
      {"X:=COUNT(C>2,0);", {1, 3, 4, 1}, {0, 1, 2, 2}},
      {"X:=SUMBARS(C,5);", {1, 2, 3, 4}, {0, 1, 2, 1}},
  });
}

// Zero means different things here: HHV and LLV return the current value, while HHVBARS searches
// from bar 0, as HHV does for N = -1. On a tie the earlier bar wins, so HHVBARS over 2, 1, 2 gives
// 2 at bar 2. The rows in the millions would fail if the search began from a fixed bound such as 0
// instead of from the data.
TEST(FormulaFunctions, WindowHighsAndLowsCoverNBarsIncludingTheCurrentOne) {
  RunCases({
      {"X:=HHV(C,2);", {1, 3, 2, 0, 1}, {1, 3, 3, 2, 1}},
      {"X:=LLV(C,2);", {1, 3, 2, 0, 1}, {1, 1, 2, 0, 0}},
      {"X:=HHV(C,3);", {1, 3, 2, 0, 1}, {1, 3, 3, 3, 2}},
      {"X:=HHV(C,1);", {1, 3, 2}, {1, 3, 2}},
      // N = 0 is the current value, as it always was.
      {"X:=HHV(C,0);", {1, 3, 2, 0, 1}, {1, 3, 2, 0, 1}},
      {"X:=LLV(C,0);", {1, 3, 2, 0, 1}, {1, 3, 2, 0, 1}},
      {"X:=HHV(C,-1);", {1, 3, 2, 0, 1}, {1, 3, 3, 3, 3}},
      {"X:=LLV(C,100);", {4, 3, 5}, {4, 3, 3}},
      {"X:=HHV(C,2);", {-2e6, -3e6, -4e6}, {-2e6, -2e6, -3e6}},
      {"X:=LLV(C,2);", {2e6, 3e6, 4e6}, {2e6, 2e6, 3e6}},
      {"X:=HHVBARS(C,3);", {1, 3, 2, 0, 1}, {0, 0, 1, 2, 2}},
      {"X:=LLVBARS(C,3);", {1, 3, 2, 0, 1}, {0, 1, 2, 0, 1}},
      {"X:=HHVBARS(C,0);", {2, 1, 2, 0}, {0, 1, 2, 3}},
  });
}

// Short and long windows take different paths: both against a plain scan.
TEST(FormulaFunctions, WindowExtremesAgreeWithAPlainScan) {
  std::vector<double> bars;
  // A fixed seed gives the same bars on every run, so a failure can be repeated. The unsigned
  // 32-bit type matters because the multiplication below is meant to wrap, which would be
  // undefined for a signed int.
  std::uint32_t state = 12345;
  for (int i = 0; i < 300; ++i) {
    state = state * 1103515245u + 12345u;
    // Takes the upper bits, since the low bits of such a generator repeat with short cycles. With
    // 300 bars and 50 possible values ties are certain, and they test which of several equal
    // extremes the BARS functions report.
    bars.push_back(static_cast<double>((state >> 16) % 50));  // many equal values
  }
  // Covers a window of one bar, and windows one bar short of the data, exactly as long and longer.
  for (const int period : {1, 2, 5, 32, 33, 50, 299, 300, 400}) {
    FormulaEngine f;
    f.Feed("close", bars);
    const std::string n = std::to_string(period);
    // The outputs skip the letter C, because C names the close series and a target of that name
    // would hide the input from the functions that follow.
    ASSERT_TRUE(f.engine.CompileText("A:=HHV(C," + n + ");B:=LLV(C," + n + ");D:=HHVBARS(C," + n + ");E:=LLVBARS(C," +
                                     n + ");"));
    std::vector<double> high, low, highBars, lowBars;
    for (int i = 0; i < static_cast<int>(bars.size()); ++i) {
      // The window holds the current bar and period - 1 before it, cut off at bar 0. With a period
      // of 5, bar 2 starts at max(0, -2) = 0 and bar 10 at 6.
      int hi = std::max(0, i - period + 1);
      int lo = hi;
      for (int k = hi; k <= i; ++k) {
        // Strict comparison keeps the earliest of equal values, so the expected distance is the
        // largest one. Using >= here would disagree with HHVBARS and LLVBARS on ties.
        if (bars[k] > bars[hi]) hi = k;
        if (bars[k] < bars[lo]) lo = k;
      }
      high.push_back(bars[hi]);
      low.push_back(bars[lo]);
      highBars.push_back(i - hi);
      lowBars.push_back(i - lo);
    }
    ExpectValues(f.Values("a"), high, "HHV " + n);
    ExpectValues(f.Values("b"), low, "LLV " + n);
    ExpectValues(f.Values("d"), highBars, "HHVBARS " + n);
    ExpectValues(f.Values("e"), lowBars, "LLVBARS " + n);
  }
}

// Bars before the first full window take that window's result, hence the repeated leading values.
// VAR and STD divide by N - 1, VARP and STDP by N, so the last window gives 28/3 and 56/9. A
// window longer than the data gives 0 on every bar, as does a window of one value, where N - 1
// would be a division by zero.
TEST(FormulaFunctions, WindowStatisticsUseTextbookDivisors) {
  // Windows of three values: [1,3,5] mean 3, squares 8; [3,5,9] mean 17/3,
  // squares 56/3, absolute deviations 20/3.
  const double s3 = 56.0 / 3;
  RunCases({
      {"X:=VAR(C,3);", {1, 3, 5, 9}, {4, 4, 4, s3 / 2}},
      {"X:=VARP(C,3);", {1, 3, 5, 9}, {8.0 / 3, 8.0 / 3, 8.0 / 3, s3 / 3}},
      {"X:=STD(C,3);", {1, 3, 5, 9}, {2, 2, 2, std::sqrt(s3 / 2)}},
      {"X:=STDP(C,3);", {1, 3, 5, 9}, {std::sqrt(8.0 / 3), std::sqrt(8.0 / 3), std::sqrt(8.0 / 3), std::sqrt(s3 / 3)}},
      {"X:=DEVSQ(C,3);", {1, 3, 5, 9}, {8, 8, 8, s3}},
      {"X:=AVEDEV(C,3);", {1, 3, 5, 9}, {4.0 / 3, 4.0 / 3, 4.0 / 3, 20.0 / 9}},
      {"X:=STD(C,5);", {1, 3, 5, 9}, {0, 0, 0, 0}},
      {"X:=STD(C,1);", {1, 3}, {0, 0}},
      {"X:=VARP(C,1);", {1, 3}, {0, 0}},
      {"X:=STD(C,0);", {1, 3}, {0, 0}},
  });
}

// Identities of the least-squares functions, on the warm-up bars too.
TEST(FormulaFunctions, ForecastOfALineIsTheLineAndSlopeOfTheBarIndexIsOne) {
  std::vector<double> line;
  // Steps of 0.75 from 1.25 are multiples of a quarter and exact in binary, so any difference
  // comes from the regression and not from the input.
  for (int i = 0; i < 60; ++i) line.push_back(1.25 - 0.75 * i);
  // Includes a period equal to the 60 bars, one beyond them, and 0, for which the fit must use
  // more than one bar, since a slope is expected from bar 1 on.
  for (const char* period : {"1", "2", "5", "20", "60", "100", "0"}) {
    FormulaEngine f;
    f.Feed("close", line);
    // BARSCOUNT(C)-1 produces the bar index 0, 1, 2 and so on as a series, so its slope per bar
    // must be 1. Slopes are measured per bar, which is why the fed line must give -0.75.
    const std::string program = std::string("F:=FORECAST(C,") + period + "); I:=BARSCOUNT(C)-1; S:=SLOPE(I," + period +
                                "); L:=SLOPE(C," + period + ");";
    ASSERT_TRUE(f.engine.CompileText(program)) << program;
    ExpectValues(f.Values("f"), line, program);
    const std::vector<double> s = f.Values("s");
    const std::vector<double> l = f.Values("l");
    ASSERT_EQ(s.size(), line.size());
    // Starts at bar 1 because bar 0 has a single value and no slope, which is checked after the
    // loop. From bar 1 on even a partly filled window must give the exact slope.
    for (std::size_t i = 1; i < s.size(); ++i) {
      if (std::string(period) == "1") break;  // a window of one bar has no slope
      EXPECT_NEAR(s[i], 1.0, 1e-9) << program << " bar " << i;
      EXPECT_NEAR(l[i], -0.75, 1e-9) << program << " bar " << i;
    }
    EXPECT_EQ(s[0], 0) << "one value has no slope";
  }
}

// The fitted line passes through the mean 7/3 at the middle bar, so its end is 7/3 + 1.5 = 23/6.
// Before the window is full the fit uses the bars there are: two values give their difference as
// the slope and the later value as the forecast.
TEST(FormulaFunctions, RegressionForecastAndSlope) {
  // The least-squares line through 1, 2, 4 has slope 1.5 and ends at 23/6.
  RunCases({
      {"X:=FORECAST(C,3);", {1, 2, 4}, {1, 2, 23.0 / 6}},
      {"X:=SLOPE(C,3);", {1, 2, 4}, {0, 1, 1.5}},
      {"X:=SLOPE(C,2);", {1, 2, 4, 4}, {0, 1, 2, 0}},
      {"X:=FORECAST(C,2);", {1, 2, 4, 4}, {1, 2, 4, 4}},
  });
}

// BACKSET marks N bars ending at the signal, so N = 2 adds one bar before it. N of 0 or 1 leaves
// the signal alone, and a negative N clears everything. FILTER keeps a signal and suppresses the
// next N bars: with N = 2 and signals on bars 0 to 3, bars 1 and 2 are dropped, bar 3 passes, and
// bar 5 is dropped again.
TEST(FormulaFunctions, SignalShapers) {
  RunCases({
      {"X:=BACKSET(C>5,2);", {1, 7, 1, 1, 7}, {1, 1, 0, 1, 1}},
      {"X:=BACKSET(C>5,0);", {1, 7, 1}, {0, 1, 0}},
      {"X:=BACKSET(C>5,1);", {1, 7, 1}, {0, 1, 0}},
      {"X:=BACKSET(C>5,-1);", {1, 7, 1}, {0, 0, 0}},
      {"X:=BACKSET(C>5,99);", {1, 1, 7}, {1, 1, 1}},
      {"X:=FILTER(C>5,2);", {7, 7, 7, 7, 1, 7}, {1, 0, 0, 1, 0, 0}},
      {"X:=FILTER(C>5,0);", {7, 1, 7}, {1, 0, 1}},
  });
}

// LAST(X,A,B) tests the bars from A back to B back, so LAST(C>2,3,1) holds at bar 3 although bar 3
// itself is false. A = 0 starts at bar 0, and A below B gives 0. BETWEEN excludes both bounds and
// takes them in either order. CROSS needs the previous value strictly below, so moving up from
// equality does not count. BARSLAST looks at earlier bars only: a signal on its own bar still
// reports the distance to the one before.
TEST(FormulaFunctions, CountersAndConditions) {
  RunCases({
      {"X:=BARSLASTCOUNT(C>2);", {3, 3, 1, 3}, {1, 2, 0, 1}},
      {"X:=EXIST(C>2,2);", {3, 1, 1, 3}, {1, 1, 0, 1}},
      {"X:=EVERY(C>2,2);", {1, 3, 3, 3}, {0, 0, 1, 1}},
      {"X:=EVERY(C>2,0);", {3, 3}, {0, 0}},
      // Any non-zero value counts as true.
      {"X:=EVERY(C,2);", {0, 2, 5, -1, 0, 0.5}, {0, 0, 1, 1, 0, 0}},
      {"X:=LAST(C,2,1);", {1, -3, 0.5, 0, 2}, {0, 0, 1, 1, 0}},
      {"X:=LAST(C>2,3,1);", {3, 3, 3, 1, 3}, {0, 0, 0, 1, 0}},
      {"X:=LAST(C>2,0,0);", {3, 3, 1, 3}, {1, 1, 0, 0}},
      {"X:=LAST(C>2,1,2);", {3, 3, 3}, {0, 0, 0}},
      {"X:=NDAY(C,O,2);", {3, 3, 3, 1}, {0, 1, 1, 0}, {1, 1, 1, 1}},
      // A negative N looks ahead, where the bars exist.
      {"X:=NDAY(C,O,-2);", {3, 3, 1, 3, 3}, {1, 0, 0, 1, 0}, {1, 1, 1, 1, 1}},
      {"X:=NDAY(C,O,-1);", {3, 1, 3}, {1, 0, 1}, {1, 1, 1}},
      {"X:=NDAY(C,O,0);", {3, 3}, {0, 0}, {1, 1}},
      {"X:=NDAY(C,O,-99999999999);", {3, 3}, {0, 0}, {1, 1}},
      {"X:=UPNDAY(C,2);", {1, 2, 3, 2, 3, 4}, {0, 0, 1, 0, 0, 1}},
      {"X:=DOWNNDAY(C,1);", {3, 2, 2, 1}, {0, 1, 0, 1}},
      {"X:=BETWEEN(C,1,3);", {0, 1, 2, 3}, {0, 0, 1, 0}},
      {"X:=BETWEEN(C,3,1);", {0, 1, 2, 3}, {0, 0, 1, 0}},
      {"X:=BETWEEN(2,C,O);", {1, 3, 2}, {1, 1, 0}, {3, 1, 3}},
      {"X:=CROSS(C,O);", {1, 3, 1, 3}, {0, 1, 0, 1}, {2, 2, 2, 2}},
      {"X:=CROSS(C,O);", {1, 3, 2, 3}, {0, 1, 0, 0}, {2, 2, 2, 2}},
      {"X:=CROSS(C,O);", {3, 3}, {0, 0}, {2, 2}},
      {"X:=BARSCOUNT(C);", {5, 5, 5}, {1, 2, 3}},
      {"X:=BARSLAST(C>2);", {3, 1, 1, 3, 1}, {0, 1, 2, 3, 1}},
      {"X:=BARSLAST(C>9);", {3, 1}, {0, 0}},
      {"X:=BARSSINCE(C>2);", {1, 3, 1, 3}, {0, 0, 1, 2}},
  });
}

// Results with no real value or beyond the number range become 0, as in SQRT(-4), LN(0) and
// EXP(100000). Trigonometric functions work in degrees, also for the results of their inverses.
// MOD works on whole parts and keeps the sign of the left operand, so 7.9 gives 1 and -7 gives -1
// for divisor 3. FLOOR and CEILING stop at the limits of a 32-bit integer.
TEST(FormulaFunctions, BinaryAndUnaryFamilies) {
  RunCases({
      {"X:=MAX(C,O);", {1, 5}, {3, 5}, {3, 3}},
      {"X:=MIN(C,O);", {1, 5}, {1, 3}, {3, 3}},
      {"X:=MAX(C,2);", {1, 5}, {2, 5}},
      {"X:=POW(C,2);", {3, -2}, {9, 4}},
      {"X:=POW(C,0.5);", {4, -4}, {2, 0}},
      {"X:=MOD(C,3);", {7, -7, 7.9}, {1, -1, 1}},
      {"X:=MOD(C,0);", {7, -7}, {0, 0}},
      {"X:=NOT(C);", {0, 2}, {1, 0}},
      {"X:=SGN(C);", {-3, 0, 2}, {-1, 0, 1}},
      {"X:=ABS(C);", {-3, 2}, {3, 2}},
      {"X:=SQRT(C);", {4, -4}, {2, 0}},
      {"X:=EXP(C);", {0, 1}, {1, std::exp(1.0)}},
      {"X:=EXP(C);", {100000}, {0}},
      {"X:=REVERSE(C);", {3, -2}, {-3, 2}},
      {"X:=LN(C);", {std::exp(1.0), 1, 0}, {1, 0, 0}},
      {"X:=LOG(C);", {100, 0.001, -1}, {2, -3, 0}},
      {"X:=SIN(C);", {90, 30}, {1, 0.5}},
      {"X:=COS(C);", {180, 60}, {-1, 0.5}},
      {"X:=TAN(C);", {45, 0}, {1, 0}},
      {"X:=ASIN(C);", {1, 0.5, 2}, {90, 30, 0}},
      {"X:=ACOS(C);", {0, -1}, {90, 180}},
      {"X:=ATAN(C);", {1, 0}, {45, 0}},
      {"X:=FLOOR(C);", {-1.5, 1.5, 1e20}, {-2, 1, 2147483647}},
      {"X:=CEILING(C);", {-1.5, 1.2, -1e20}, {-1, 2, -2147483648.0}},
      {"X:=INTPART(C);", {-1.7, 1.7}, {-1, 1}},
      {"X:=ABS(-5);", {1, 2}, {5, 5}},
  });
}

TEST(FormulaFunctions, ConstantMakers) {
  FormulaEngine f;
  f.Feed("close", {1, 2, 1.23456});
  // CONST takes the value at the last bar. RGB writes its hex digits as blue, green, red, so pure
  // red becomes 0000FF. With no finance data attached, FINANCE(3) still succeeds and gives 0.
  ASSERT_TRUE(f.engine.CompileText("A:=CONST(C); K:=RGB(255,0,0); F:=FINANCE(3); D:=DYNAINFO(64); Y:=A*2;"));
  EXPECT_EQ(f.Constant("a"), "1.23456") << "a price keeps all its decimals";
  EXPECT_EQ(f.Constant("k"), "COLOR0000FF");
  EXPECT_EQ(f.Constant("f"), "0");
  EXPECT_EQ(f.Constant("d"), "0");
  ExpectValues(f.Values("y"), {2.46912, 2.46912, 2.46912}, "a made constant reads back");

  TChartValueArray finance{};
  finance[3] = 1.5f;
  // The engine holds a pointer to this local array, so the array has to outlive the runs that read
  // it. Running again is enough to pick up the new data; the formula is not compiled anew.
  f.engine.FinanceData = &finance;
  EXPECT_EQ(f.engine.RunProgram(), 5);
  EXPECT_EQ(f.Constant("f"), "1.5");

  // Index 65 is refused at run time and not while compiling: CompileText still returns true, and
  // the run stops at instruction 0, so Y is not reached. DYNAINFO(0) below behaves the same way.
  ASSERT_TRUE(f.engine.CompileText("F:=FINANCE(65); Y:=C;"));
  EXPECT_EQ(f.engine.RunProgram(), 0);
  ASSERT_TRUE(f.engine.CompileText("F:=DYNAINFO(0);"));
  EXPECT_EQ(f.engine.RunProgram(), 0);

  FormulaEngine dated;
  dated.Feed("close", {10, 20, 30});
  dated.Feed("date", {1240129, 1240130, 1240131});
  // Stores bar 1's date with the full year. The formula still asks for 1240130, and 1240130 +
  // 19000000 = 20240130, so REFDATE must match the two forms to return that bar's close of 20.
  dated.engine.FindSeries("date")->Values()[1] = 20240130;
  ASSERT_TRUE(dated.engine.CompileText("R:=REFDATE(C,1240130); N:=REFDATE(C,1240199);"));
  EXPECT_EQ(dated.Constant("r"), "20");
  EXPECT_EQ(dated.Constant("n"), "<none>") << "no bar of that date adds no constant";

  FormulaEngine undated;
  undated.Feed("close", {10});
  ASSERT_TRUE(undated.engine.CompileText("R:=REFDATE(C,1240130);"));
  // Without a date series REFDATE fails and leaves its text, unlike an unmatched date, which lets
  // the run go on without the constant.
  EXPECT_EQ(undated.engine.RunProgram(), 0);
  EXPECT_EQ(undated.engine.LastError, "没有Date原始数据,不能使用:REFDATE!"_gbk);
}

TEST(FormulaFunctions, FailuresLeaveTheirTextAndStopTheRun) {
  struct Failure {
    const char* program;
    // An empty string means that the function stops the run without leaving any text. Undefined
    // arguments end either way, depending on the function.
    std::string error;
  };
  const Failure failures[] = {
      {"X:=MA(Q,5);", "q" + "未定义!"_gbk},
      {"X:=MA(C,Q);", "q" + "未定义!"_gbk},
      {"X:=STD(Q,5);", "q" + "未定义!"_gbk},
      {"X:=HHV(C,Q);", "q" + "未定义!"_gbk},
      {"X:=EVERY(Q,2);", "q" + "未定义!"_gbk},
      {"X:=CONST(Q);", "q" + "未定义!"_gbk},
      {"X:=SMA(C,Q,1);", "q" + "没有定义!"_gbk},
      {"X:=SMA(C,3,Q);", "q" + "没有定义!"_gbk},
      {"X:=EXIST(C>O,0);", "EXIST(X,N) N不能小于1!"_gbk},
      {"X:=WINNER(C);", "尚不支持: "_gbk + "winner" + "函数 !"_gbk},
      {"X:=COST(C);", "尚不支持: "_gbk + "cost" + "函数 !"_gbk},
      {"X:=MAX(C,Q);", ""},
      {"X:=SIN(Q);", ""},
      {"X:=BETWEEN(C,Q,1);", ""},
      {"X:=SMA(Q,3,1);", ""},
  };
  for (const Failure& c : failures) {
    FormulaEngine f;
    f.Feed("close", {1, 2});
    f.Feed("open", {1, 1});
    // A stands before the failing statement and B after it, so the checks can tell a run that
    // stopped at X from one that never began or went on to the end.
    ASSERT_TRUE(f.engine.CompileText(std::string("A:=C;") + c.program + "B:=C;")) << c.program;
    const std::vector<std::string> list = f.engine.InstructionTexts();
    // The failing position is looked up instead of being written as 1, since a nested argument
    // such as C>O can need an instruction of its own ahead of X.
    const auto failing = std::find_if(list.begin(), list.end(), [](const std::string& s) { return s.starts_with("X"); });
    EXPECT_EQ(f.engine.RunProgram(), failing - list.begin()) << c.program;
    EXPECT_EQ(f.engine.LastError, c.error) << c.program;
    EXPECT_TRUE(f.messages.empty()) << c.program << ": a failing function shows nothing";
    EXPECT_EQ(f.engine.FindSeries("b"), nullptr) << c.program;
  }

  FormulaEngine range;
  range.Feed("close", {1});
  ASSERT_TRUE(range.engine.CompileText("X:=RANGE(C,1,2);Y:=C;"));
  // Both instructions count as done, so unlike the failures above RANGE does not stop the run, and
  // Y is still computed.
  EXPECT_EQ(range.engine.RunProgram(), 2);
  EXPECT_EQ(range.engine.FindSeries("x"), nullptr) << "RANGE does nothing";
}

// Writing in place from the first bar would feed results back into the input. REF(X,1) over 2, 4,
// 6 would spread the first value and give 2, 2, 2 instead of 2, 2, 4.
TEST(FormulaFunctions, ResultsDoNotReadThemselvesWhileWritten) {
  // X is both argument and target: every function must read the old values.
  RunCases({
      {"X:=C; X:=MA(X,2);", {2, 4, 6, 8}, {2, 3, 5, 7}},
      {"X:=C; X:=REF(X,1);", {2, 4, 6}, {2, 2, 4}},
      {"X:=C; X:=CROSS(X,3);", {2, 4, 2, 4}, {0, 1, 0, 1}},
      {"X:=C; X:=HHV(X,2);", {2, 4, 1}, {2, 4, 4}},
  });
}

// Indices from the formula text are checked against the data: REF never
// reads values past a series' last value (a series keeps stale values there
// from a longer past), nor before bar 0.
TEST(FormulaFunctions, ReadsStayWithinTheData) {
  FormulaEngine f;
  f.Feed("close", {5, 6, 7});
  Tbian* close = f.engine.FindSeries("close");
  // Makes room for slot 3 before it is written, without changing the count of 3. At bar 2,
  // REF(C,-1) points exactly at this slot and must give 0, not 99.
  close->Reserve(6);
  close->Values()[3] = 99;  // stored but not a bar
  ASSERT_TRUE(f.engine.CompileText("A:=REF(C,-1); B:=REF(C,-3); D:=REF(C,2); E:=REF(C,99999999999);"
                                   "G:=REF(C,-99999999999);"));
  ExpectValues(f.Values("a"), {6, 7, 0}, "a");
  ExpectValues(f.Values("b"), {0, 0, 0}, "b");
  ExpectValues(f.Values("d"), {5, 5, 5}, "d");
  ExpectValues(f.Values("e"), {5, 5, 5}, "e");
  ExpectValues(f.Values("g"), {0, 0, 0}, "g");

  // A series with fewer values than the chart has bars reads 0 past its
  // count, whatever its storage still holds.
  f.Feed("vol", {1, 2});
  Tbian* vol = f.engine.FindSeries("vol");
  vol->Reserve(3);
  vol->Values()[2] = 50;
  // At bar 2 V counts as 0 and not as the stored 50: C+V is 7 + 0, IF takes its second branch, and
  // COUNT stays at 2. CONST(V) reads the chart's last bar, where V has no value, and not V's own
  // last value of 2.
  ASSERT_TRUE(f.engine.CompileText("X:=C+V; Y:=MA(V,1); Z:=IF(V,1,2); W:=COUNT(V,0); K:=CONST(V);"));
  ExpectValues(f.Values("x"), {6, 8, 7}, "x");
  EXPECT_EQ(f.engine.FindSeries("y")->At(2), 0.0);
  ExpectValues(f.Values("z"), {1, 1, 2}, "z");
  EXPECT_EQ(f.engine.FindSeries("w")->At(2), 2.0);
  EXPECT_EQ(f.Constant("k"), "0");
}

// Values at the edges of the number range never reach undefined behaviour
// (the sanitizers watch) and never leave a NaN or infinity in a series.
TEST(FormulaFunctions, PathologicalArgumentsGiveDefinedValues) {
  // Overflow becomes 0 as soon as it arises, so later arithmetic never sees an infinity:
  // POW(C,400)*0 is 0 and not NaN. Huge periods act like very long ones, and FLOOR and CEILING
  // saturate. The large negative close is exactly -2^63 as a double, whose remainder by -1
  // overflows in signed 64-bit arithmetic. NaN and infinity in the input are already stored as 0.
  RunCases({
      {"X:=POW(10,400);", {1}, {0}},
      {"X:=POW(C,400)*0;", {10}, {0}},
      {"X:=EXP(C)-EXP(C);", {1000}, {0}},
      {"X:=FLOOR(POW(10,300));", {1}, {2147483647}},
      {"X:=CEILING(-POW(10,300));", {1}, {-2147483648.0}},
      {"X:=INTPART(POW(10,300))>0;", {1}, {1}},
      {"X:=MOD(POW(10,300),7);", {1}, {0}},
      {"X:=MOD(C,0)+MOD(C,-1);", {-9223372036854775807.0}, {0}},
      {"X:=MOD(-POW(10,300),-1);", {1}, {0}},
      {"X:=REF(C,POW(10,300));", {4, 5}, {4, 4}},
      {"X:=HHV(C,POW(10,300));", {4, 5, 3}, {4, 5, 5}},
      {"X:=LN(0)+LOG(0)+SQRT(-1)+ASIN(2)+ACOS(-2);", {1}, {0}},
      {"X:=C/0+C/(C-C);", {3}, {0}},
      {"X:=TAN(90)*0;", {1}, {0}},
      {"X:=C*1;", {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}, {0, 0}},
  });
  FormulaEngine f;
  f.Feed("close", {1});
  // Colour parts are limited to 0..255 and lose their fraction: the huge red becomes FF, the huge
  // negative green 00, and 255.9 becomes FF. An overflowing CONST argument is written as 0.
  ASSERT_TRUE(f.engine.CompileText("K:=RGB(POW(10,300),0-POW(10,300),255.9); A:=CONST(POW(10,400));"));
  EXPECT_EQ(f.Constant("k"), "COLORFF00FF");
  EXPECT_EQ(f.Constant("a"), "0");
}

// Checks that the run completes with a finite number on every bar, not that the values are right.
// The tables above do that for ordinary periods.
TEST(FormulaFunctions, PeriodExtremesNeverFault) {
  std::vector<double> bars(50);
  // Since 7 and 11 share no factor, this cycles through 0 to 10 every 11 bars, giving zeros, ties,
  // rises and falls.
  for (std::size_t i = 0; i < bars.size(); ++i) bars[i] = static_cast<double>((i * 7) % 11);
  for (const char* function : {"MA", "EMA", "WMA", "XMA", "DMA", "REF", "SUM", "COUNT", "HHV", "LLV", "HHVBARS",
                               "LLVBARS", "SUMBARS", "BACKSET", "FILTER", "FORECAST", "SLOPE", "VAR", "VARP",
                               "STD", "STDP", "DEVSQ", "AVEDEV", "EVERY", "UPNDAY", "DOWNNDAY"}) {
    // Zero and negatives, the sizes around the 50 bars, and values too large for a 32-bit integer,
    // which must not wrap into a small or negative period.
    for (const char* period : {"0", "-1", "-99999999999", "1", "2", "49", "50", "51", "20000", "99999999999"}) {
      FormulaEngine f;
      f.Feed("close", bars);
      const std::string program = std::string("X:=") + function + "(C," + period + ");";
      ASSERT_TRUE(f.engine.CompileText(program)) << program;
      EXPECT_EQ(f.engine.RunProgram(), 1) << program;
      const std::vector<double> x = f.Values("x");
      ASSERT_EQ(x.size(), bars.size()) << program;
      for (double v : x) ASSERT_TRUE(std::isfinite(v)) << program;
    }
  }
}

namespace {

// SUMBARS by its definition: the plain walk back from every bar.
std::vector<double> SumBarsByWalking(const std::vector<double>& x, double a) {
  std::vector<double> out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    double sum = 0;
    // Result when the threshold is never passed: the distance to bar 0, as if the walk had ended
    // there.
    out[i] = static_cast<double>(i);
    // Tests j before decreasing it, so the body sees i down to 0 and the loop ends. A plain j >= 0
    // would always be true for an unsigned type.
    for (std::size_t j = i + 1; j-- > 0;) {
      // Adds from the newest bar backwards, and that order decides how ties round. Three tenths
      // sum to 0.30000000000000004, which is above 0.3, so the walk stops after 2 bars although
      // the exact sum would only equal the threshold.
      sum += x[j];
      if (sum > a) {
        out[i] = static_cast<double>(i - j);
        break;
      }
    }
  }
  return out;
}

}  // namespace

// Bars where no walk can reach the threshold are not walked, and that never
// changes a result: not at sums that tie the threshold only up to rounding,
// not with negative values, not when the threshold is never reached at all.
TEST(FormulaFunctions, SumBarsSkipsOnlyWalksThatCannotReachTheThreshold) {
  struct Data {
    const char* name;
    std::vector<double> x;
  };
  std::vector<Data> data = {{"tenths", std::vector<double>(400, 0.1)}, {"mixed signs", {}}, {"prices", {}}};
  for (int i = 0; i < 400; ++i) {
    // Values run from -3 to about 3.2, so a running sum can fall as well as rise, and a short sum
    // may pass a threshold that a longer one misses.
    data[1].x.push_back((i % 7) - 3.0 + 0.1 * (i % 3));
    data[2].x.push_back(1.0850 + 0.0001 * ((i * 37) % 23));
  }
  for (const Data& d : data) {
    // 2.9999999999999996 is the double just below 3.0, so the pair separates sums that tie from
    // sums that pass. The 400 prices add up to about 434.4, so 434 is reached at the last bar
    // alone. 1e9 is out of reach, and -5 is passed at once by every value here, giving 0.
    for (const double a : {0.3, 1.0, 2.9999999999999996, 3.0, 10.0, 40.0, 434.0, 1e9, -5.0}) {
      FormulaEngine f;
      f.Feed("close", d.x);
      // Seventeen significant digits reproduce a double exactly, so the formula compares against
      // the same threshold as the plain walk. Fewer digits would merge 2.9999999999999996 with 3.
      const std::string program = SafeFormat("X:=SUMBARS(C,%.17g);", {a});
      ASSERT_TRUE(f.engine.CompileText(program)) << program;
      ASSERT_EQ(f.engine.RunProgram(), 1);
      // Exact comparison is right here, because the results are whole bar distances that a double
      // holds without rounding.
      EXPECT_EQ(f.Values("x"), SumBarsByWalking(d.x, a)) << d.name << " threshold " << a;
    }
  }
}
