// Pane geometry without drawing: value labels, grid rows, line extension,
// local highs and lows, level and zone figures, block rules; and the painting
// primitives on small canvases: gradients, bar blocks, line styles and
// smooth lines.
#include "chart/PaintPrimitives.h"
#include "chart/PaneGeometry.h"
#include "tests/chart/PaneTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>

namespace {

// Calls the layout, range, label and figure functions of a chart pane with small inputs whose
// results can be worked out by hand, then runs the painting primitives on tiny canvases and reads
// single pixels back. The geometry tests mostly need no engine; the search for peaks feeds bars
// through a TestPane, and bar blocks and line styles take a bare TGS. Extreme inputs such as
// INT_MIN, DBL_MAX or an empty canvas recur, because screen positions and values reach these
// functions unbounded and must neither overflow nor loop for long.
TEST(PaneGeometry, ValueLabelFormatsFollowTheTopValueAndDigits) {
  struct Case {
    int digits;
    double value;
    double divisor;
    const char* format;
  };
  // The width in the format counts the characters before the decimal point after division:
  // 123456789 / 100 leaves 1234567, so 7, while -5 needs 2 because its sign counts. The last case,
  // with 13 whole digits, is not divided at all and falls back to %8.2f although five decimals
  // were asked for.
  for (const Case& c : {Case{4, 1.2345, 1, "%1.4f"}, Case{2, 123456789, 100, "%7.2f"}, Case{0, -5, 1, "%2.0f"},
                        Case{2, 12345678, 10, "%7.2f"}, Case{2, 2.5, 1, "%1.2f"}, Case{2, 123456, 1, "%7.2f"},
                        Case{5, 1234567890123.0, 1, "%8.2f"}}) {
    const TValueFormat f = FormatValueLabel(c.digits, 7, c.value);
    EXPECT_EQ(f.Divisor, c.divisor) << c.value;
    EXPECT_EQ(f.Format, c.format) << c.value;
  }
  // Eight whole digits exceed the limit of 7, so the divisor becomes 10 and the label reads
  // 1234567.80. The multiplier text tells the reader to undo that; 100000 is written as ten times
  // 万 (10000).
  const TValueFormat f = FormatValueLabel(2, 7, 12345678);
  EXPECT_EQ(FormatValueText(f, 12345678), "1234567.80");
  EXPECT_EQ(MultiplierText(f.Divisor), "×10"_gbk);
  EXPECT_EQ(MultiplierText(100000), "×10万"_gbk);
  // Labels keep their sign.
  EXPECT_EQ(FormatValueText(FormatValueLabel(2, 7, 1.5), -0.35), "-0.35");
}

TEST(PaneGeometry, GridRowsAndLayout) {
  // Rows are 40 pixels or more apart: 279 / 40 gives 6 rows and 500 / 40 gives 12.
  EXPECT_EQ(GridRows(300 - 14 - 7, 12).N, 6);
  EXPECT_EQ(GridRows(30, 12).N, 2);  // under 40 pixels: by the text height
  EXPECT_EQ(GridRows(500, 12).N, 12);

  // The first bar -3 is raised to 0. The strips take 55 pixels on each side, which leaves 345 - 55
  // = 290 pixels, or 58 bars of 5. Bar 2 starts at 55 + 2 * 5 = 65, has its centre at 67, and its
  // body is one pixel narrower than the step.
  const TPaneLayout l = MakePaneLayout(400, 300, 12, true, true, true, true, -3, 5, 1000);
  EXPECT_EQ(l.TitleH, 14);
  EXPECT_EQ(l.BottomH, 18);
  EXPECT_EQ(l.LeftW, 55);
  EXPECT_EQ(l.Right, 345);
  EXPECT_EQ(l.PlotH, 268);
  EXPECT_EQ(l.FirstBar, 0);
  EXPECT_EQ(l.Visible, 58);
  EXPECT_EQ(l.Last, 58);
  EXPECT_EQ(l.X(2), 65);
  EXPECT_EQ(l.Cx(2), 67);
  EXPECT_EQ(l.BodyWidth(), 4);
  // Without title and time axis, half a title height, (12 + 2) / 2 = 7, stays free above and
  // below. The last bar stops at the 1000 bars there are, although more would fit after bar 990.
  const TPaneLayout bare = MakePaneLayout(400, 300, 12, false, false, false, false, 990, 12, 1000);
  EXPECT_EQ(bare.TitleH, 7);
  EXPECT_EQ(bare.BottomH, 7);
  EXPECT_EQ(bare.Last, 1000);
  EXPECT_EQ(bare.BodyWidth(), 10);
}

TEST(PaneGeometry, ValueRangeRules) {
  struct Case {
    double top, bottom;
    bool stick;
    bool has;
    double wantTop, wantBottom;
  };
  // The top gains 0.2 % of its size: 100 becomes 100.2 and -1 becomes -0.998, so it moves up for
  // either sign. With both ends near zero the top is set to 0 and the bottom to -0.001, which
  // keeps the range from having no height. A top below the bottom means there is no range.
  for (const Case& c : {Case{100, 50, false, true, 100.2, 50}, Case{0.00009, 0, false, true, 0, -0.001},
                        Case{-1, -5, false, true, -0.998, -5}, Case{-10000000000.0, 10000000000.0, false, false, 0, 0},
                        Case{7, 7, false, true, 7.014, 7}}) {
    const auto r = FinishValueRange(c.top, c.bottom, c.stick);
    ASSERT_EQ(r.has_value(), c.has) << c.top;
    if (!r || c.stick) continue;
    EXPECT_NEAR(r->first, c.wantTop, 1e-9) << c.top;
    EXPECT_NEAR(r->second, c.wantBottom, 1e-9) << c.top;
  }
  // For sticks the bottom of 5000 is replaced by 0, so that their lengths compare from a common
  // base.
  const auto stick = FinishValueRange(9000, 5000, true);
  ASSERT_TRUE(stick);
  EXPECT_NEAR(stick->second, 0, 0.0011);  // 0, then the near-zero rule
  // Values too large to scale give no range.
  EXPECT_FALSE(FinishValueRange(DBL_MAX, 1, false));
  // Each end fits a double, but their distance, 2e308, is beyond DBL_MAX (about 1.8e308).
  EXPECT_FALSE(FinishValueRange(1e308, -1e308, false));
}

TEST(PaneGeometry, ClipLineToRangeExtendsToTheEdgeOrFails) {
  const TPlotRect r{0, 0, 100, 50};
  // Vertical and horizontal lines have no end here; callers must handle the empty result.
  EXPECT_FALSE(ClipLineToRange(5, 5, 5, 40, r));
  EXPECT_FALSE(ClipLineToRange(5, 5, 40, 5, r));
  EXPECT_EQ(ClipLineToRange(0, 0, 10, 10, r), (std::pair{50, 50}));
  // Only the end beyond the second point is sought. From (10, 40) through (20, 30) the line climbs
  // one row per column and meets row 0 at column 50.
  EXPECT_EQ(ClipLineToRange(10, 40, 20, 30, r), (std::pair{50, 0}));
  EXPECT_EQ(ClipLineToRange(0, 0, 1, 1000000, r), (std::pair{0, 50}));
  EXPECT_EQ(ClipLineToRange(0, 0, 1000000, 1, r), (std::pair{100, 0}));
  EXPECT_EQ(ClipLineToRange(50, 25, 40, 20, r), (std::pair{0, 0}));
  // Far-off points give far-off but saturated ends.
  const auto far = ClipLineToRange(INT_MIN, INT_MIN, INT_MAX, INT_MAX, r);
  // INT_MAX - INT_MIN does not fit an int, so the distances need a wider type. Only the presence
  // of an end is asserted, not its place.
  ASSERT_TRUE(far);
}

TEST(PaneGeometry, PeaksAndTroughsUseAWindowOfAtLeastTenBars) {
  for (const auto& [bars, window] : {std::pair{100, 10}, std::pair{400, 20}}) {
    TestPane p;
    std::vector<PaneBar> series;
    for (int i = 0; i < bars; ++i) {
      // One wave of sin(i / 7) lasts about 44 bars, so even the shorter series holds more than two
      // waves, with peaks and troughs inside it.
      const double v = 100 + 10 * std::sin(i / 7.0);
      series.push_back({v, v + 1, v - 1, v});
    }
    p.FeedBars(series);
    TPeaksTroughs pt;
    ASSERT_TRUE(FindPeaksTroughs(p.Engine, 0, bars, pt));
    EXPECT_EQ(pt.Window, window);
    ASSERT_FALSE(pt.Peaks.empty());
    ASSERT_FALSE(pt.Troughs.empty());
    for (const int k : pt.Peaks) {
      // A peak is the highest high within the window on both sides.
      for (int j = std::max(0, k - window); j <= std::min(bars - 1, k + window); ++j)
        EXPECT_LE(pt.Highs[static_cast<std::size_t>(j)], pt.Highs[static_cast<std::size_t>(k)]);
    }
    // Position 0 is the newest bar.
    EXPECT_FLOAT_EQ(pt.Highs[0], static_cast<float>(series.back().High));
  }
  TestPane flat;
  flat.FeedBars(FlatBars(50, 3));
  TPeaksTroughs pt;
  EXPECT_FALSE(FindPeaksTroughs(flat.Engine, 0, 50, pt));  // the highs never exceed the lows
  // Equal highs all count as highest in their window, so the lists can be filled even when the
  // result is false.
  EXPECT_EQ(pt.Peaks.size(), 50u);
  EXPECT_TRUE(pt.Troughs.empty());
  TestPane none;
  EXPECT_FALSE(FindPeaksTroughs(none.Engine, 0, 10, pt));
}

TEST(PaneGeometry, LevelsAndZones) {
  // Rows 0 .. 300 map 300 .. 0: row y has value 300 - y.
  TPaneLayout l = MakePaneLayout(400, 300, 12, false, false, false, true, 0, 5, 100);
  // The layout keeps 7 rows free at top and bottom even with both strips off. They are cleared
  // before the frame is made, so that the values span all 300 rows.
  l.TitleH = 0;
  l.BottomH = 0;
  const TObjectFrame f = MakeObjectFrame(l, 300, 0);
  EXPECT_EQ(f.RowOfValue(100), 200);
  EXPECT_DOUBLE_EQ(f.ValueOfRow(100), 200);
  const std::vector<TLevel> golden = GoldenLevels(f, 100, 200);
  // Returns -1 for a level that was left out, a value outside the plot's 0 to 300.
  auto valueAt = [&](double fraction) {
    for (const TLevel& level : golden)
      if (std::fabs(level.Fraction - fraction) < 1e-9) return level.Value;
    return -1.0;
  };
  // A level's value is 100 + fraction * (200 - 100).
  EXPECT_NEAR(valueAt(0.618), 161.8, 1e-9);
  EXPECT_NEAR(valueAt(1.618), 261.8, 1e-9);
  EXPECT_EQ(valueAt(2.618), -1.0);  // 361.8 lies above the plot: skipped with its label
  EXPECT_EQ(golden.size(), 7u);     // 2 (on the top row), 2.382 and 2.618 are left out
  EXPECT_EQ(PercentLevels(f, 100, 200).size(), 3u);
  // On a taller range the 261.8 % level stands at 361.8.
  const std::vector<TLevel> tall = GoldenLevels(MakeObjectFrame(l, 500, 0), 100, 200);
  ASSERT_EQ(tall.size(), 10u);
  EXPECT_NEAR(tall.back().Value, 361.8, 1e-9);

  // Each column lies a Fibonacci number of steps after the one before: 0, 1, 1, 2, 3, 5 times 5
  // pixels. The next would be 160 + 8 * 5 = 200, past the limit of 170. The second member is the
  // number written at the column.
  const auto zones = FibonacciColumns(100, 5, 170);
  std::vector<int> columns;
  for (const auto& z : zones) columns.push_back(z.first);
  EXPECT_EQ(columns, (std::vector<int>{100, 100, 105, 110, 120, 135, 160}));
  EXPECT_EQ(zones[6].second, 13);
  // A bar step below one pixel still advances and ends.
  EXPECT_EQ(FibonacciStep(0.5), 1);
  EXPECT_FALSE(FibonacciColumns(0, FibonacciStep(0.5), 100000).empty());
  // Sums of Fibonacci numbers pass the whole int span in fewer than 50 terms, so a longer list
  // would mean that a column had wrapped around.
  EXPECT_TRUE(FibonacciColumns(INT_MIN, 1, INT_MAX).size() < 100);
  EXPECT_EQ(FibonacciAnchor(112, 0, 5), 111);

  // The rows at one third and two thirds of the way, counted from the first argument, hence the
  // reversed pair when the line runs upwards.
  EXPECT_EQ(SpeedRows(10, 40), (std::pair{20, 30}));
  EXPECT_EQ(SpeedRows(40, 10), (std::pair{30, 20}));
  // The distance 80 divided by 2, 3, 4 and 8, with 80 / 3 cut to 26.
  EXPECT_EQ(GannRows(0, 80), (std::vector<int>{40, 26, 20, 10}));
  EXPECT_EQ(GannColumns(INT_MIN, INT_MAX).size(), 4u);
}

TEST(PaneGeometry, BtxAndTwrBlocks) {
  // One pattern per colour of the btx table.
  struct Case {
    // The newest value comes first: the pane painter's btx test feeds 1, 2, 3, 4, 5 and finds on
    // its last bar the colour that 5, 4, 3, 2, 1 yields here.
    double a, b, c, d, e;
    std::uint32_t color;
  };
  for (const Case& k : {Case{5, 4, 3, 2, 1, 0x0221F7}, Case{1, 5, 3, 2, 0, 0x009900}, Case{5, 1, 3, 4, 0, 0xEE00EE},
                        Case{1, 2, 3, 4, 5, 0x03F163}, Case{3, 1, 2, 4, 5, 0xFCFCFC}, Case{2, 5, 4, 3, 0, 0x00FFFF}}) {
    bool found = false;
    for (const TValueBlock& b : BtxBlocks(k.a, k.b, k.c, k.d, k.e)) found |= b.Color.Value == k.color;
    EXPECT_TRUE(found) << std::hex << k.color;
  }
  EXPECT_EQ(BlockRows(30, 10), (std::pair{30, 10}));
  EXPECT_EQ(BlockRows(10, 30), (std::pair{30, 10}));
  // Equal rows are spread to 19 and 20, so a block without height still shows.
  EXPECT_EQ(BlockRows(20, 20), (std::pair{19, 20}));

  const auto rising = TwrBlocks(5, 4, 3, true);
  ASSERT_EQ(rising.size(), 1u);
  EXPECT_EQ(rising[0].Color, clRed);
  // After a rise from 4 to 5 the newest value 3 drops below both, and the tower splits into a
  // green and a red block; 5, 4, 3 above simply continues a rise and needs one.
  const auto turn = TwrBlocks(3, 5, 4, true);
  ASSERT_EQ(turn.size(), 2u);
  EXPECT_EQ(turn[0].Color, clLime);
  EXPECT_EQ(turn[1].Color, clRed);
  EXPECT_EQ(TwrRows(20, 20), (std::pair{19, 20}));
}

// ---- primitives

TEST(PaintPrimitives, GradientsPutColourOneWhereTheStyleSays) {
  // With 256 columns, column x lies x / 256 of the way to colour two. At column 255 that is 255 *
  // 255 / 256 = 254 after truncation, so 1 of white's 255 remains: colour two is approached but
  // not reached.
  TChartCanvas c(256, 4);
  FillBackGradient(c, clWhite, clBlack, wLeft);
  EXPECT_EQ(c.Pixel(0, 0), clWhite);
  EXPECT_EQ(c.Pixel(255, 3), TColor(0x010101));
  FillBackGradient(c, clWhite, clBlack, wRight);
  EXPECT_EQ(c.Pixel(0, 0), clBlack);
  EXPECT_EQ(c.Pixel(255, 0), TColor(0xFEFEFE));

  c.SetSize(100, 50);
  FillBackGradient(c, clWhite, clBlack, wCenter);
  EXPECT_GE(c.Pixel(50, 25).Red(), 240);  // colour one in the middle
  for (const auto& [x, y] : {std::pair{0, 25}, std::pair{99, 25}, std::pair{50, 0}, std::pair{50, 49}})
    EXPECT_EQ(c.Pixel(x, y), clBlack) << x << "," << y;

  struct Corner {
    BackStyle style;
    int x1, y1, x2, y2;  // colour one's corner, the opposite corner
  };
  for (const Corner& k : {Corner{wLeftTop, 0, 0, 99, 49}, Corner{wLeftBottom, 0, 49, 99, 0},
                          Corner{wRightTop, 99, 0, 0, 49}, Corner{wRightBottom, 99, 49, 0, 0}}) {
    FillBackGradient(c, clWhite, clBlack, k.style);
    EXPECT_EQ(c.Pixel(k.x1, k.y1), clWhite) << int(k.style);
    EXPECT_LT(c.Pixel(k.x2, k.y2).Red(), 90) << int(k.style);
  }
  FillBackGradient(c, clRed, clBlack, wNone);
  EXPECT_EQ(c.Pixel(70, 30), clRed);

  // Without columns or rows there is nothing to blend over; these calls only have to return.
  TChartCanvas empty(0, 10);
  FillBackGradient(empty, clWhite, clBlack, wLeft);
  FillBackGradient(empty, clWhite, clBlack, wCenter);
  TChartCanvas flat(10, 0);
  FillBackGradient(flat, clWhite, clBlack, wLeftTop);
}

TEST(PaintPrimitives, FillBarRectWithEqualRowsUsesTheTwoRowsAbove) {
  for (const bool bar3d : {false, true}) {
    for (const bool swapped : {false, true}) {
      TGS engine;
      engine.ShowBar3d = bar3d;
      TChartCanvas c(20, 50);
      c.Brush = TCanvasBrush{clBlue, TBrushStyle::Solid};
      // Both rows are 40, so rows 38 and 39 are filled and row 37 stays untouched. Swapped columns
      // still give a filled block, but the gradient needs the right to lie beyond the left.
      FillBarRect(engine, c, swapped ? 12 : 2, 40, swapped ? 2 : 12, 40, clRed);
      const int left = swapped ? 12 : 2;
      (void)left;
      if (!bar3d || swapped) {
        // Flat (or a block whose right lies left of its left): the brush.
        EXPECT_EQ(c.Pixel(5, 38), clBlue) << bar3d << swapped;
        EXPECT_EQ(c.Pixel(5, 39), clBlue);
        EXPECT_EQ(c.Pixel(5, 40), clBlack);
        EXPECT_EQ(c.Pixel(5, 37), clBlack);
      } else {
        EXPECT_EQ(c.Pixel(2, 38), clRed);  // the gradient starts at the colour
        EXPECT_LT(c.Pixel(11, 39).Red(), clRed.Red());
        EXPECT_EQ(c.Pixel(5, 40), clRed);     // the colour line on the bottom row
        EXPECT_EQ(c.Pixel(11, 40), clBlack);  // ends before column R - 1
        EXPECT_EQ(c.Pixel(5, 37), clBlack);
      }
    }
  }
}

TEST(PaintPrimitives, LineStyleFromAttributes) {
  TGS engine;
  TChartCanvas c(4, 4);
  // A font colour other than white and red shows later whether a style sets the font colour or
  // leaves it.
  c.Font.Color = clLime;
  EXPECT_TRUE(ApplyLineStyle(engine, c, "colorred,linethick2,linedashdot"));
  EXPECT_EQ(c.Pen.Color, clRed);
  EXPECT_EQ(c.Pen.Width, 2);
  EXPECT_EQ(c.Pen.Style, TPenStyle::DashDot);
  EXPECT_EQ(c.Font.Color, clRed);
  EXPECT_EQ(c.Brush.Style, TBrushStyle::Clear);
  // Thickness 0 is raised to 1. With no colour named the pen returns to white instead of keeping
  // the red of the call before.
  ApplyLineStyle(engine, c, "linethick0,linedashdotdot");
  EXPECT_EQ(c.Pen.Width, 1);
  EXPECT_EQ(c.Pen.Color, clWhite);
  EXPECT_EQ(c.Pen.Style, TPenStyle::DashDotDot);
  ApplyLineStyle(engine, c, "linedot,,colorred");  // an empty item ends the list
  EXPECT_EQ(c.Pen.Style, TPenStyle::Dot);
  EXPECT_EQ(c.Pen.Color, clWhite);
  EXPECT_EQ(c.Font.Color, clRed);  // kept from before: no colour named
  // Parsing alone returns the style and takes no canvas. The digits 00ff00 read the same from
  // either end, so this does not show which byte comes first.
  EXPECT_EQ(ParseLineStyle(engine, "color00ff00,linethick9").Width, 9);
  EXPECT_EQ(ParseLineStyle(engine, "color00ff00,linethick9").Color, clLime);
}

TEST(PaintPrimitives, SmoothLineBlendsTwoPixelsInOddColumnsAndOneInEven) {
  TChartCanvas c(12, 8);
  DrawSmoothLine(c, 0, 0, 10, 5, clWhite);
  for (int x = 0; x <= 10; ++x) {
    int lit = 0;
    for (int y = 0; y < 8; ++y) lit += c.Pixel(x, y) != clBlack;
    // The line falls one row every two columns. At even columns it meets a row exactly; at odd
    // ones it lies midway between two, and each gets half of white, 0x80.
    if (x % 2 == 0) {
      EXPECT_EQ(lit, 1) << x;
      EXPECT_EQ(c.Pixel(x, x / 2), clWhite) << x;
    } else {
      EXPECT_EQ(lit, 2) << x;
      EXPECT_EQ(c.Pixel(x, x / 2), TColor(0x808080)) << x;
      EXPECT_EQ(c.Pixel(x, x / 2 + 1), TColor(0x808080)) << x;
    }
  }
  // A vertical line is a plain pen line; far ends cost only the image.
  DrawSmoothLine(c, 3, 0, 3, 8, clRed);
  EXPECT_EQ(c.Pixel(3, 7), clRed);
  DrawSmoothLine(c, INT_MIN, 0, INT_MAX, 1, clWhite);
  // Red is the low byte of a TColor and blue the high one.
  EXPECT_EQ(SplitRGB(TColor(0x123456)).R, 0x56);
  EXPECT_EQ(SplitRGB(TColor(0x123456)).B, 0x12);
}

}  // namespace
