// The chart control's rules without a widget: pane layout and rescaling,
// visible bars, hit test, drags, zoom, wheel and the keyboard cursor.
#include "chart/ChartLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The first pane takes two shares and the others one, with the rounding left to the last: 406 / 4
// = 101 gives 202, 101 and 103.
TEST(ChartLayout, DefaultPaneLayoutAndTechWindows) {
  EXPECT_EQ(DefaultPaneLayout(1, 406)[0], 406);
  const TPaneHeights three = DefaultPaneLayout(3, 406);
  EXPECT_EQ(three[0], 202);
  EXPECT_EQ(three[1], 101);
  EXPECT_EQ(three[2], 103);
  EXPECT_EQ(DefaultPaneLayout(10, 1100)[9], 100);
  // Asking for the current count is refused as no change; otherwise 1 to 10 is the range tested
  // here.
  EXPECT_FALSE(AcceptTechWindows(3, 3));
  EXPECT_FALSE(AcceptTechWindows(3, 11));
  EXPECT_FALSE(AcceptTechWindows(3, 0));
  EXPECT_TRUE(AcceptTechWindows(3, 10));
  // The upper intraday part gets two thirds, 406 * 2 / 3 = 270, and the lower the rest. With a
  // single window the upper takes all and the second height, 7, is kept as it was.
  EXPECT_EQ(IntradayLayout(3, 406, {0, 0}), (std::array<int, 2>{270, 136}));
  EXPECT_EQ(IntradayLayout(1, 406, {5, 7}), (std::array<int, 2>{406, 7}));
}

TEST(ChartLayout, RescalingKeepsProportionsAndStartsAfreshWithoutAnArea) {
  TChartPaneState s;
  RescalePanes(s, 3, 406, 406);  // first layout
  EXPECT_EQ(s.PaneHeights[0], 202);
  // The area is stored because the next call scales by new over old: 812 / 406 doubles 202, 101
  // and 103.
  EXPECT_EQ(s.LastPaneArea, 406);
  EXPECT_EQ(s.IntradayHeights[0], 270);
  RescalePanes(s, 3, 812, 812);
  EXPECT_EQ(s.PaneHeights[0], 404);
  EXPECT_EQ(s.PaneHeights[1], 202);
  EXPECT_EQ(s.PaneHeights[2], 206);
  EXPECT_EQ(s.IntradayHeights[0] + s.IntradayHeights[1], 812);
  // A small remainder goes to the last pane, a large one lays out afresh.
  s.PaneHeights = {100, 100, 50};
  s.LastPaneArea = 406;
  // The area is unchanged, so the heights still add up to 250 and leave 156 of 406 over, too much
  // to give to the last pane.
  RescalePanes(s, 3, 406, 406);
  EXPECT_EQ(s.PaneHeights[0], 202);
  TChartPaneState zero;
  zero.IntradayHeights = {10, 10};
  // An old area of 0 cannot serve as a divisor, so the default layout is used: 300 / 3 = 100 gives
  // 200 and 100.
  zero.LastPaneArea = 0;
  RescalePanes(zero, 2, 300, 300);
  EXPECT_EQ(zero.PaneHeights[0], 200);
  EXPECT_EQ(zero.PaneHeights[1], 100);
}

TEST(ChartLayout, VisibleBarsKeepTheNewestBarInPlace) {
  TChartViewState v;
  v.Scale = 7;
  v.LastScale = 7;
  v.LastChartWidth = 400;
  EXPECT_EQ(UpdateVisibleBars(v, 400, 0, 55, 1000), 42);
  TChartViewState big;
  big.Scale = 100;
  big.LastScale = 100;
  big.LastChartWidth = 400;
  EXPECT_EQ(UpdateVisibleBars(big, 400, 0, 55, 1000), 6);
  // A scale too wide for the chart is cut and written back to the state, not just used for the
  // count.
  EXPECT_EQ(big.Scale, 50);
  // At the end of 1000 bars: widening keeps the newest bar at the right.
  TChartViewState end;
  end.Scale = 7;
  end.LastScale = 7;
  end.LastChartWidth = 400;
  end.LeftBar = 1000;
  UpdateVisibleBars(end, 400, 0, 55, 1000);
  // A start at 1000 would show nothing, so it is pulled back to 1000 - 42 = 958, the last start
  // that fills the view.
  EXPECT_EQ(end.LeftBar, 958);
  // The start just shown is carried over by hand between calls, so that the next change of width
  // or scale begins from it.
  end.LastLeftBar = end.LeftBar;
  const int visible = UpdateVisibleBars(end, 800, 0, 55, 1000);
  EXPECT_EQ(end.LeftBar + visible, 1000);
  end.LastLeftBar = end.LeftBar;
  end.Scale = 14;
  const int zoomed = UpdateVisibleBars(end, 800, 0, 55, 1000);
  EXPECT_EQ(end.LeftBar + zoomed, 1000);
  // The new scale is recorded as handled, so the next call does not take it for another zoom.
  EXPECT_EQ(end.LastScale, 14);
}

// The panes meet at y = 270 and fill the height of 406; the plot ends at 700 - 55 = 645, where the
// right axis begins.
THitTestInput TwoPanes() {
  THitTestInput in;
  in.Width = 700;
  in.Height = 406;
  in.LeftAxis = 55;
  in.TechWindows = 2;
  in.PaneHeights = {270, 136};
  in.PaneRightAxis = {55, 55};
  return in;
}

TEST(ChartLayout, HitTestAreas) {
  const THitTestInput two = TwoPanes();
  struct Case {
    int x, y;
    TWeiStyle style;
    int engine;
  };
  // The divider can be gripped on two rows, 269 and 270, but not over the left axis. The tab strip
  // at y = 400 wins over the second pane, which also covers that point.
  for (const Case& c :
       {Case{100, 270, TWeiStyle::wsKSize, -1}, Case{100, 269, TWeiStyle::wsKSize, -1},
        Case{10, 270, TWeiStyle::wsNone, -1}, Case{100, 100, TWeiStyle::wsGS1, 0}, Case{100, 300, TWeiStyle::wsGS2, 1},
        Case{100, 400, TWeiStyle::wsTab, -1}, Case{680, 100, TWeiStyle::wsNone, -1}}) {
    const THitTestResult r = HitTestArea(two, c.x, c.y);
    EXPECT_EQ(r.Style, c.style) << c.x << "," << c.y;
    EXPECT_EQ(r.Engine, c.engine) << c.x << "," << c.y;
  }
  THitTestInput board;
  board.Width = 700;
  board.Height = 400;
  board.ShowBoard = true;
  board.BoardWidth = 200;
  board.BoardPainted = true;
  // The board begins at 700 - 200 = 500, and its border is hit at both 499 and 500.
  for (const Case& c : {Case{600, 1, TWeiStyle::wsInfo, -1}, Case{600, 100, TWeiStyle::wsFenJia, -1},
                        Case{600, 390, TWeiStyle::wsBTab, -1}, Case{500, 100, TWeiStyle::wsBSize, -1},
                        Case{499, 100, TWeiStyle::wsBSize, -1}, Case{300, 100, TWeiStyle::wsGS1, 0}}) {
    const THitTestResult r = HitTestArea(board, c.x, c.y);
    EXPECT_EQ(r.Style, c.style) << c.x << "," << c.y;
    EXPECT_EQ(r.Engine, c.engine) << c.x << "," << c.y;
  }
  EXPECT_TRUE(HitTestArea(board, 600, 100).ClearCursor);
  THitTestInput fs = two;
  // With ShowFs the split comes from IntradayTop instead of the pane heights, and the same point y
  // = 270 now reports wsFSize, not wsKSize.
  fs.ShowFs = true;
  fs.IntradayTop = 270;
  fs.IntradayRightAxis = 55;
  EXPECT_EQ(HitTestArea(fs, 100, 100).Engine, kIntradayRootEngine);
  EXPECT_EQ(HitTestArea(fs, 100, 300).Engine, kIntradayChildEngine);
  EXPECT_EQ(HitTestArea(fs, 100, 270).Style, TWeiStyle::wsFSize);
}

TEST(ChartLayout, DragLimits) {
  // The width is the distance to the right edge and must lie strictly between 150 and four fifths
  // of the chart, 560 here.
  EXPECT_FALSE(DragBoardWidth(700, 550));  // 150
  EXPECT_EQ(DragBoardWidth(700, 549), 151);
  EXPECT_FALSE(DragBoardWidth(700, 140));  // 560: four fifths
  // The offset is added to the old top: 270 - 170 = 100 is refused, 101 is the first value
  // allowed.
  EXPECT_FALSE(DragIntradayTop(270, -170, 406));
  EXPECT_EQ(DragIntradayTop(270, -169, 406), 101);
  TPaneHeights h{270, 136};
  // Divider 1 moves height between panes 0 and 1, so their sum stays 406.
  EXPECT_TRUE(DragPaneDivider(h, 1, 100));
  EXPECT_EQ(h[0], 370);
  EXPECT_EQ(h[1], 36);
  // A refused drag must leave both heights alone; the next one still starts from 370 and 36 and
  // ends at 385 and 21.
  EXPECT_FALSE(DragPaneDivider(h, 1, 16));  // the lower pane would be 20 pixels
  EXPECT_TRUE(DragPaneDivider(h, 1, 15));
  EXPECT_FALSE(DragPaneDivider(h, 1, 1));
  EXPECT_EQ(h[0], 385);
  EXPECT_EQ(h[1], 21);
  EXPECT_FALSE(DragPaneDivider(h, 1, -366));  // nor the upper one
  // Dividers count from 1, so 0 can mean none. The left axis counts here, though HitTestArea
  // reports wsNone at this same point.
  EXPECT_EQ(DividerAt(TwoPanes(), 10, 270), 1);
  EXPECT_EQ(DividerAt(TwoPanes(), 10, 200), 0);
}

TEST(ChartLayout, ZoomWheelAndKeyboardCursor) {
  EXPECT_TRUE(CanZoomIn(100, 700, false));
  EXPECT_FALSE(CanZoomIn(200, 700, false));
  EXPECT_FALSE(CanZoomIn(100, 700, true));
  EXPECT_EQ(ZoomOutScale(3, false), 1);
  // At scale 1 there is nothing smaller, so no value comes back.
  EXPECT_FALSE(ZoomOutScale(1, false));
  EXPECT_EQ(WheelStep(120), 1);
  EXPECT_EQ(WheelStep(-120), -1);
  // Two notches in one event, 240 or 0xF0, match neither 0x78 (120) nor 0x88 (-120 as a signed
  // byte) and give no step.
  EXPECT_EQ(WheelStep(240), 0);
  EXPECT_EQ(WheelStep(0x178), 1);  // only the low byte counts

  // Without an active cursor, left starts from the last bar, 99, and right from the first visible
  // one, 50; hence 98 and 51.
  const TKeyCursor left = KeyCursorLeft(0, false, 100, 50);
  EXPECT_EQ(left.Bar, 98);
  EXPECT_EQ(KeyCursorLeft(50, true, 100, 50).LeftBar, 49);
  EXPECT_EQ(KeyCursorLeft(0, true, 100, 0).Bar, 0);
  const TKeyCursor right = KeyCursorRight(0, false, 100, 50, 5, 0, 400);
  EXPECT_EQ(right.Bar, 51);
  EXPECT_EQ(right.LeftBar, 50);
  // 400 pixels at scale 5 hold 80 bars, so bar 131 lies just past a view starting at 50 and
  // scrolls it by one.
  EXPECT_EQ(KeyCursorRight(130, true, 200, 50, 5, 0, 400).LeftBar, 51);
}

TEST(ChartLayout, KeysEnterAndCursorModes) {
  EXPECT_EQ(AltDigitPanes('3', true), 3);
  EXPECT_EQ(AltDigitPanes('0', true), 10);
  EXPECT_FALSE(AltDigitPanes('3', false));  // Ctrl+3 and plain 3 are passed on
  EXPECT_FALSE(AltDigitPanes('A', true));

  Tbian date("date", 3), close("close", 3);
  date.SetSeriesValues(std::vector<double>{20240101, 20240102, 20240103});
  close.SetSeriesValues(std::vector<double>{1.5, 2.5, 3.5});
  const auto enter = EnterDate(2, 3, &date, &close);
  // The result is dereferenced below, so the test has to stop here if it is empty.
  ASSERT_TRUE(enter);
  EXPECT_EQ(enter->Date, 20240103);
  // The date is that of bar 2, but the price is the close of bar 1. That is why bar 0, with no bar
  // before it, is refused.
  EXPECT_FLOAT_EQ(enter->Price, 2.5f);
  EXPECT_FALSE(EnterDate(0, 3, &date, &close));
  EXPECT_FALSE(EnterDate(3, 3, &date, &close));
  EXPECT_FALSE(EnterDate(1, 3, &date, nullptr));

  // The point 30 pixels below the top of pane 1 (panes of 270 and 136).
  EXPECT_EQ(PaneCursorMode(300, 270), 30);
  EXPECT_EQ(PaneCursorMode(300, 0), 300);
  // A point above the pane's top gives -1, while a -2 passed in comes back unchanged.
  EXPECT_EQ(PaneCursorMode(300, 406), -1);
  EXPECT_EQ(PaneCursorMode(-2, 406), -2);
  EXPECT_TRUE(CursorOutsideChart(701, 10, 700, 0, 55));
  EXPECT_TRUE(CursorOutsideChart(660, 10, 700, 0, 55));
  EXPECT_FALSE(CursorOutsideChart(600, 10, 700, 0, 55));
  // A negative y is never reported as outside in these cases, even with x = 900 beyond the chart.
  EXPECT_FALSE(CursorOutsideChart(900, -2, 700, 0, 55));
  EXPECT_FALSE(CursorOutsideChart(-1, -1, 700, 55, 55));
}

TEST(ChartLayout, ToolPointsBecomeBarsAndPrices) {
  // Plot 0 .. 500 x 20 .. 220 showing 100 .. 0; scale 5 from bar 40.
  const TPlotRect plot{0, 20, 501, 220};
  // The bar is 40 + x / 5 with the fraction cut, so x = 52 gives 50. The 200 pixels cover 100 in
  // price, so y = 70 gives 100 - 50 / 2 = 75.
  const XXLine line = MakeToolLine(2, clSilver, 1, 8, "", {TToolPoint{52, 70}, TToolPoint{103, 170}, TToolPoint{}},
                                   plot, 100, 0, 5, 40, false);
  EXPECT_EQ(line.ToolCode, 2);
  EXPECT_EQ(line.Bar1, 50);
  EXPECT_EQ(line.Bar2, 60);
  EXPECT_FLOAT_EQ(line.Value1, 75);
  EXPECT_FLOAT_EQ(line.Value2, 25);
  EXPECT_EQ(line.Bar3, 40);  // the unplaced third point (0, 0)
  // Points off the plot are extrapolated, not clamped: y = 0 lies 20 pixels above the top, which
  // adds 10 to 100.
  EXPECT_FLOAT_EQ(line.Value3, 110);
  EXPECT_EQ(line.Color, clSilver);
  EXPECT_EQ(line.FontSize, 8);
  // A plot without height and a scale of 0 must not be divided by, and missing points must not be
  // read.
  const XXLine flat = MakeToolLine(2, clSilver, 1, 8, "", {}, TPlotRect{0, 20, 0, 20}, 100, 0, 0, 0, true);
  EXPECT_EQ(flat.Bar1, 0);
}

}  // namespace
