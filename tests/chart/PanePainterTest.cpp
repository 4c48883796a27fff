// The pane painter on small fixtures: layout, value range, axis, labels,
// cursor, time axis and pixel probes at computed coordinates; one fixture
// per draw-list kind; drawing objects.
#include "chart/ChartObjectPainter.h"
#include "chart/DrawListPainter.h"
#include "tests/chart/PaneTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>

namespace {

// Paints whole panes into a small in-memory canvas and checks them in three ways: by the range,
// cursor and plot fields the painter writes back into the engine, by the log of drawn texts, and
// by pixels at coordinates computed from the same layout. A test feeds bars and series, sets flags
// or the draw list, paints, and only then asks for the layout, since rows depend on the value
// range found while painting. The last group draws chart objects straight onto a canvas with a
// hand-made scene, and once through a full pane.
constexpr TColor kDownBar{0xFFFF00};
// Red is the low byte of a TColor, so this is a light red and the down colour above is cyan, not
// yellow.
constexpr TColor kUpBarPen{0x5050FF};

// Each value is computed from its index, so no rounding error adds up: Ramp(30, 5000, 100) ends at
// 5000 + 29 * 100 = 7900.
std::vector<double> Ramp(int n, double from, double step) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(from + step * i);
  return v;
}

// An indicator pane: no candles, one series "x" drawn as a line.
struct IndicatorPane : TestPane {
  // The bars are flat at 1 and only supply as many positions as x has values. With the candles
  // off, x alone decides the value range.
  explicit IndicatorPane(const std::vector<double>& x, int w = 300, int h = 200) : TestPane(w, h) {
    FeedBars(FlatBars(static_cast<int>(x.size()), 1));
    FeedSeries("x", x);
    Engine.DrawBars = 0;
    Engine.DrawList = {"syline=x::colorred,"};
  }
};

// ---- pane painter

TEST(PanePainter, PlotRectFollowsTheFlagsAndTheOrigin) {
  // Bits 1, 2, 4 and 8 switch the title, time axis, left strip and right strip, so the loop covers
  // every combination.
  for (int flags = 0; flags < 16; ++flags) {
    TestPane p;
    p.FeedBars(RisingBars(20, 10));
    p.Engine.PricePane = true;
    p.Engine.SetDisplayFlags(flags & 1, flags & 2, flags & 4, flags & 8);
    const int th = p.TextH();
    p.Paint();
    const TPlotRect r = p.Engine.PlotRect;
    const int titleH = (flags & 1) ? th + 2 : (th + 2) / 2;
    const int bottomH = (flags & 2) ? 18 : (th + 2) / 2;
    EXPECT_EQ(r.Left, (flags & 4) ? 55 : 0) << flags;
    EXPECT_EQ(r.Top, titleH) << flags;
    // The stored right edge lies one column beyond the start of the right strip: 300 - 55 + 1 =
    // 246.
    EXPECT_EQ(r.Right, 300 - ((flags & 8) ? 55 : 0) + 1) << flags;
    EXPECT_EQ(r.Bottom, 200 - bottomH - 1) << flags;
    EXPECT_TRUE(p.Engine.HasRange);
  }
  TestPane p;
  p.FeedBars(RisingBars(20, 10));
  p.Engine.PricePane = true;
  // PlotRect goes into PaintPane as the pane's origin and comes back as its plot, so the 120
  // reappears in both rows.
  p.Engine.PlotRect = TPlotRect{0, 120, 0, 0};  // the pane's origin in the control
  p.Canvas.Font = TCanvasFont{"Tahoma", 8, clWhite};
  PaintPane(p.Engine, p.Canvas, 0, 5, -1, -1);
  EXPECT_EQ(p.Engine.PlotRect.Top, 120 + p.TextH() + 2);
  EXPECT_EQ(p.Engine.PlotRect.Bottom, 120 + 200 - (p.TextH() + 2) / 2 - 1);
}

TEST(PanePainter, APaneTooSmallShowsOnlyItsTitleAndStrips) {
  const int th = TestPane().TextH();
  // The title and the lower margin leave 4 rows for the plot, one fewer than a value range needs.
  TestPane p(300, (th + 2) + (th + 2) / 2 + 4);
  p.FeedBars(RisingBars(20, 10));
  p.Engine.PricePane = true;
  p.Engine.StkName = "EURUSD";
  p.Paint();
  EXPECT_FALSE(p.Engine.HasRange);
  // A single logged text proves that no axis label or title value was written without a range.
  ASSERT_EQ(p.Texts.size(), 1u);
  EXPECT_EQ(p.Texts[0].Text, "EURUSD");
  EXPECT_EQ(p.Texts[0].Color, clWhite);         // the inverse of the black background
  EXPECT_EQ(p.At(245, 1), p.Engine.LineColor);  // the right strip
  // One pixel more and the pane has its range.
  TestPane q(300, (th + 2) + (th + 2) / 2 + 5);
  q.FeedBars(RisingBars(20, 10));
  q.Engine.PricePane = true;
  q.Paint();
  EXPECT_TRUE(q.Engine.HasRange);
}

TEST(PanePainter, ValueRangeRules) {
  // A volume pane starts at 0.
  TestPane vol;
  vol.FeedBars(RisingBars(30, 10));
  vol.FeedSeries("vol", Ramp(30, 5000, 100));
  // A stick entry pulls the bottom of the range down to 0 although the lowest volume is 5000. The
  // top is the highest volume, 7900, times 1.002.
  vol.Engine.DrawList = {"volstick=vol,open,close,colorred,colorgreen"};
  vol.Engine.DrawBars = 0;
  vol.Paint();
  ASSERT_TRUE(vol.Engine.HasRange);
  EXPECT_NEAR(vol.Engine.RangeBottom, 0, 0.0011);
  EXPECT_FLOAT_EQ(vol.Engine.RangeTop, static_cast<float>(7900 * 1.002));

  // Values between 0 and 0.00009.
  IndicatorPane tiny(Ramp(9, 0.00001, 0.00001));
  tiny.Paint();
  EXPECT_EQ(tiny.Engine.RangeTop, 0);
  EXPECT_FLOAT_EQ(tiny.Engine.RangeBottom, -0.001f);

  // All negative: the top stays above the highest value.
  IndicatorPane negative(Ramp(10, -5, 0.4));
  negative.Paint();
  EXPECT_GT(negative.Engine.RangeTop, -1.4f);
  EXPECT_FLOAT_EQ(negative.Engine.RangeBottom, -5);

  // Values of "no value" are skipped.
  std::vector<double> gaps = Ramp(10, 1, 1);
  // -10000000 marks a bar without a value. If it were counted, the bottom would drop to it and
  // squash the rest of the line.
  gaps[9] = -10000000;
  IndicatorPane holes(gaps);
  holes.Paint();
  EXPECT_FLOAT_EQ(holes.Engine.RangeBottom, 1);

  // No visible bar, or only "no value": no range, title only.
  IndicatorPane past(Ramp(10, 1, 1));
  // The first bar asked for, 50, lies past the 10 bars there are.
  past.Paint(50);
  EXPECT_FALSE(past.Engine.HasRange);
  IndicatorPane empty(std::vector<double>(10, -10000000));
  empty.Paint();
  EXPECT_FALSE(empty.Engine.HasRange);
  // Huge and tiny values paint without fault.
  IndicatorPane huge({1e300, -1e300, 1e-300, DBL_MAX, -DBL_MAX, 0});
  huge.Paint();
  IndicatorPane small({1e-300, 2e-300, 3e-300});
  small.Paint();
  EXPECT_TRUE(small.Engine.HasRange);
}

TEST(PanePainter, AxisLabelsMultiplierBoxAndSigns) {
  // The range raises its top by the factor 1.002, so dividing by it first brings the top label
  // back to 12345678. That has eight whole digits, so it is shown divided by 10, with the factor
  // in a box of its own.
  IndicatorPane big({12345678 / 1.002, 12000000});
  big.Paint();
  EXPECT_TRUE(big.HasText("1234567.80"));
  const TCanvasTextRecord* box = big.FindText("×10"_gbk);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Color, clRed);
  const TPaneLayout l = big.Layout();
  EXPECT_EQ(box->X, l.Right + 1);

  // A MACD-like pane keeps the minus sign of its labels and title value.
  IndicatorPane macd(Ramp(10, -0.5, 0.04));
  macd.Engine.TechName = "macd";
  macd.Paint();
  ASSERT_NE(macd.FindText("-0.5"), nullptr);
  EXPECT_TRUE(macd.HasText(" MACD "));
  // FindText takes a part of a text, so "X:" finds the name together with its value.
  const TCanvasTextRecord* title = macd.FindText("X:");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->Text, "X:-0.14");  // the last bar
  EXPECT_EQ(title->Color, clRed);
  EXPECT_EQ(title->Y, 2);
}

TEST(PanePainter, GridRowsTicksAndStripProbes) {
  TestPane p;
  p.FeedBars(RisingBars(40, 10));
  p.Engine.PricePane = true;
  p.Paint();
  const TPaneLayout l = p.Layout();
  const TGridRows grid = GridRows(l.PlotH, p.TextH());
  // The first grid row lies one step below the title. The step is cut to whole pixels only after
  // it was computed for the full plot height.
  const int row = l.TitleH + static_cast<int>(grid.Step);
  // The tick beside the axis is solid, the grid row dotted.
  EXPECT_EQ(p.CountRow(row, l.Right, l.Right + 8, p.Engine.LineColor), 8);
  // Loose bounds tell a dotted row from an empty or a solid one without fixing the dot pattern.
  const int dots = p.CountRow(row, 0, 40, p.Engine.LineColor);
  EXPECT_GT(dots, 5);
  EXPECT_LT(dots, 35);
  // The strip's outline.
  EXPECT_EQ(p.At(l.Right, 100), p.Engine.LineColor);
  EXPECT_EQ(p.At(299, 100), p.Engine.LineColor);
}

TEST(PanePainter, CandlesWicksAndTheLastPriceLine) {
  TestPane p;
  // Flat bars at 10 leave the two shaped bars as the only ones with a body, and keep the last
  // close at 10.
  std::vector<PaneBar> bars = FlatBars(30, 10);
  bars[10] = {10, 14, 8, 12};  // up
  bars[12] = {12, 13, 9, 10};  // down
  p.FeedBars(bars);
  p.Engine.PricePane = true;
  p.Paint(0, 7);
  const TPaneLayout l = p.Layout(0, 7);
  // The test never set this entry; painting a price pane puts it at the front of the draw list.
  ASSERT_EQ(p.Engine.DrawList.front(), "drawkline=high,low,open,close");
  // Up bar: hollow, outlined, its wick from the high to the low.
  const int x = l.X(10);
  // The wick runs through the middle of the body. Values 13 and 9 are outside the body (10 to 12)
  // but within the bar's 8 to 14, so only the wick can colour them.
  const int mid = x + static_cast<int>(l.Bw / 2);
  EXPECT_EQ(p.At(x, l.Y(11)), kUpBarPen);
  EXPECT_EQ(p.At(x + 1, l.Y(11)), p.Background);
  EXPECT_EQ(p.At(mid, l.Y(13)), kUpBarPen);
  EXPECT_EQ(p.At(mid, l.Y(9)), kUpBarPen);
  // Down bar: filled.
  EXPECT_EQ(p.At(l.X(12) + 1, l.Y(11)), kDownBar);
  // The last close (10) is a silver row from the plot's left.
  EXPECT_EQ(p.At(l.LeftW + 200, l.Y(10) - 0), kDownBar);  // flat bars drawn over it
  // Just right of the last bar's body no candle covers the price line, so its own colour shows.
  EXPECT_EQ(p.At(l.X(29) + l.BodyWidth() + 1, l.Y(10)), clSilver);
  ASSERT_NE(p.FindText("10.00"), nullptr);  // its value beside the axis
  // The highest high is marked with its value.
  EXPECT_TRUE(p.HasText("14"));
  EXPECT_TRUE(p.HasText("8"));
  // Painting again reuses the entry rather than adding another.
  p.Paint(0, 7);
  EXPECT_EQ(std::count(p.Engine.DrawList.begin(), p.Engine.DrawList.end(), "drawkline=high,low,open,close"), 1);
}

TEST(PanePainter, CursorBarRulesAndTheCrossHair) {
  TestPane p;
  p.FeedBars(RisingBars(30, 10));
  p.Engine.PricePane = true;
  p.Engine.ShowCursor = true;
  p.Engine.ShowBottom = true;
  p.Engine.ZhouQi = wsDay;
  struct Case {
    int pos, mode, bar;
  };
  // With a mouse row the position is a pixel: 52 / 5 is bar 10. With -2 it is already a bar
  // number, so 3 stays 3. Either way it is held within 0 to 29, and a position of -1 ends at bar
  // 0.
  for (const Case& c :
       {Case{52, 50, 10}, Case{-100, 50, 0}, Case{5000, 50, 29}, Case{3, -2, 3}, Case{1000, -2, 29}, Case{-1, -1, 0}}) {
    p.Paint(0, 5, c.pos, c.mode);
    EXPECT_EQ(p.Engine.CursorBar, c.bar) << c.pos << " " << c.mode;
    EXPECT_EQ(p.Engine.FirstBar, 0);
    EXPECT_EQ(p.Engine.BarStep, 5);
  }
  // The mouse row gives the value under it and its label on a blue box.
  p.Paint(0, 5, 52, 80);
  const TPaneLayout l = p.Layout();
  EXPECT_FLOAT_EQ(p.Engine.CursorValue, static_cast<float>(l.ValueAtRow(80)));
  EXPECT_EQ(p.At(10, 80), clSilver);
  EXPECT_EQ(p.At(52, l.TitleH + 1), clWhite);  // the column in the inverse of the background
  // Bar 0 is dated 2024.01.01 09:30, and each bar adds a day and five minutes, so bar 10 reads the
  // 11th at 10:20.
  ASSERT_NE(p.FindText("20240111 10:20"), nullptr);
  // Title values follow the cursor bar.
  p.Engine.DrawList = {"syline=close::colorred,"};
  p.Paint(0, 5, 52, 80);
  // Bar i of these rising bars closes at 11 + i: 21 for bar 10.
  EXPECT_NE(p.FindText("CLOSE:21.00"), nullptr);
  // Without a mouse row no value is taken.
  p.Paint(0, 5, 52, -1);
  // The value from the paint before must not linger, or the pane would keep reporting a price the
  // mouse no longer points at.
  EXPECT_EQ(p.Engine.CursorValue, kNoCursorValue);
  // Keyboard cursor on the price pane: the row of the bar's close, the column
  // one left of the centre when a bar is wider than 8 pixels.
  p.Paint(0, 10, 4, kKeyboardCursor);
  const TPaneLayout k = p.Layout(0, 10);
  EXPECT_EQ(p.At(k.Cx(4) - 1, k.TitleH + 2), clWhite);
  // Bar 4 closes at 15. The value is only near that because it is read back from a whole pixel
  // row.
  EXPECT_NEAR(p.Engine.CursorValue, 15, 0.5);
}

TEST(PanePainter, CursorLeftOfTheAxisDrawsNoColumnAndTitlesShowTheLastBar) {
  TestPane p;
  p.FeedBars(RisingBars(30, 10));
  p.Engine.ShowLeft = true;
  p.Engine.ShowCursor = true;
  p.Engine.ShowBottom = true;
  p.Engine.DrawList = {"syline=close::colorred,"};
  // Column 20 falls inside the 55 pixels of the left strip, where there are no bars. The title
  // then shows the last bar, 11 + 29 = 40.
  p.Paint(0, 5, 20, 60);
  for (int y = 30; y < 150; ++y) EXPECT_NE(p.At(20, y), clWhite) << y;
  EXPECT_EQ(p.FindText("2024"), nullptr);
  EXPECT_NE(p.FindText("CLOSE:40.00"), nullptr);
}

TEST(PanePainter, HighAndLowLabelsArePushedBesideTheBarWithLeaderLines) {
  TestPane p(400, 200);
  std::vector<PaneBar> bars;
  for (int i = 0; i < 60; ++i) {
    // A wave of about 38 bars puts several turning points into 60 bars, some of them too close to
    // the plot's edges for a label above or below the bar.
    const double v = 100 + 20 * std::sin(i / 6.0);
    bars.push_back({v, v + 1, v - 1, v + 0.5});
  }
  p.FeedBars(bars);
  p.Engine.PricePane = true;
  p.Engine.ShowHighLow = true;
  p.Paint();
  const TPaneLayout l = p.Layout();
  int pushedHigh = 0, pushedLow = 0;
  // The labels are measured at size 12, so their height is taken at that size after painting; the
  // logged texts are not affected.
  p.Canvas.Font.Size = 12;
  const int th2 = p.Canvas.TextHeight("H");
  for (const auto& t : p.Texts) {
    // A pushed high sits exactly at the plot's upper edge. A pushed low ends two pixels above the
    // lower margin, and the two kinds are told apart by colour.
    if (t.Color == TColor(0x0080FF)) pushedHigh += t.Y == l.TitleH;
    if (t.Color == TColor(0x008000)) pushedLow += t.Y == l.H - l.BottomH - th2 - 2;
  }
  EXPECT_GE(pushedHigh, 1);
  EXPECT_GE(pushedLow, 1);
  // A leader line in yellow.
  int yellow = 0;
  for (int y = 0; y < 200; ++y) yellow += p.CountRow(y, 0, 345, clYellow);
  EXPECT_GT(yellow, 0);
}

TEST(PanePainter, TimeAxisLabelsByPeriod) {
  struct Case {
    TWeekStyle period;
    const char* first;
  };
  for (const Case& c : {Case{wsDay, "2024.01.01"}, Case{wsWeek, "2024.01.01"}, Case{wsMonth, "2024.01"},
                        Case{wsMin5, "09:30"}, Case{wsH1, "09:30"}}) {
    TestPane p;
    p.FeedBars(RisingBars(30, 10));
    p.Engine.PricePane = true;
    p.Engine.ShowBottom = true;
    p.Engine.ZhouQi = c.period;
    p.Paint();
    const TCanvasTextRecord* t = p.FindText(c.first);
    std::string all;
    for (const auto& r : p.Texts) all += r.Text + "|";
    ASSERT_NE(t, nullptr) << c.first << " in " << all;
    EXPECT_EQ(t->Text, c.first);
    EXPECT_EQ(t->Color, clSilver);
    EXPECT_EQ(t->Y, 200 - 18 + 6);
    // The next label stands at bar 8: the 9th of January, or 09:30 plus 40 minutes. The comparison
    // relies on the day, week and month periods coming last in TWeekStyle.
    EXPECT_NE(p.FindText(c.period == wsMonth ? "2024.01" : (c.period >= wsDay ? "2024.01.09" : "10:10")), nullptr);
  }
}

// ---- draw list

TEST(DrawList, OutputLineThroughBarCentresPlainAndSmooth) {
  // Bar i has the value 10 + i, so every probe has a known centre column and row.
  IndicatorPane p(Ramp(30, 10, 1));
  p.Paint();
  const TPaneLayout l = p.Layout();
  for (const int i : {0, 5, 17, 28}) EXPECT_EQ(p.At(l.Cx(i), l.Y(10 + i)), clRed) << i;
  // A blended pixel is partly red, has no green and is not the grid colour; full red is the plain
  // line itself.
  auto isBlended = [&](int x, int y) {
    const TColor c = p.At(x, y);
    return c.Red() > 0 && c.Red() < 255 && c.Green() == 0 && c != p.Engine.LineColor;
  };
  int blended = 0;
  for (int y = l.TitleH; y < 200; ++y)  // below the title's (smoothed) text
    for (int x = 0; x < 245; ++x) blended += isBlended(x, y);
  EXPECT_EQ(blended, 0);
  // High switches to the smooth line. The bar centres must stay fully red, while the pixels
  // between them become mixed.
  p.Engine.High = true;
  p.Paint();
  for (const int i : {0, 5, 17, 28}) EXPECT_EQ(p.At(l.Cx(i), l.Y(10 + i)), clRed) << i;
  for (int y = l.TitleH; y < 200; ++y)
    for (int x = 0; x < 245; ++x) blended += isBlended(x, y);
  EXPECT_GT(blended, 10);
}

TEST(DrawList, ANumberIsALevelLineWithoutTitleValue) {
  IndicatorPane p(Ramp(30, 0, 4));
  // A number in place of a series name stands for the same value at every bar. It draws a line
  // across the plot but adds no title value.
  p.Engine.DrawList.push_back("syline=50::colorwhite,");
  p.Paint();
  const TPaneLayout l = p.Layout();
  // The count covers one column more than the line may fill: it has to stop before the axis
  // column.
  EXPECT_EQ(p.CountRow(l.Y(50), 0, l.Right + 1, clWhite), l.Right);
  EXPECT_EQ(p.FindText("50:"), nullptr);
  EXPECT_NE(p.FindText("X:"), nullptr);
}

TEST(DrawList, BarsWithOpenEqualToClose) {
  for (const bool bar3d : {false, true}) {
    TestPane p;
    std::vector<PaneBar> bars = RisingBars(20, 10);
    bars[8] = {15, 16, 14, 15};
    p.FeedBars(bars);
    p.Engine.PricePane = true;
    p.Engine.ShowBar3d = bar3d;
    p.Paint(0, 7);
    const TPaneLayout l = p.Layout(0, 7);
    const int y = l.Y(15);
    // One row across the body in the down colour, nothing above or below but
    // the wick.
    EXPECT_EQ(p.CountRow(y, l.X(8), l.X(8) + l.BodyWidth(), kDownBar), l.BodyWidth()) << bar3d;
    EXPECT_NE(p.At(l.X(8), y + 1), kDownBar) << bar3d;
    EXPECT_NE(p.At(l.X(8), y - 1), kDownBar) << bar3d;
    if (bar3d) {
      // Up bars are gradients from red.
      EXPECT_EQ(p.At(l.X(3), l.Y(13.5)), clRed);
    }
  }
}

TEST(DrawList, OpenHighLowCloseBarsMarkCloseLeftAndOpenRight) {
  TestPane p;
  std::vector<PaneBar> bars = FlatBars(20, 11);
  bars[5] = {10, 13, 9, 12};
  p.FeedBars(bars);
  p.Engine.PricePane = true;
  p.Engine.KStyle = ksAmericia;
  p.Paint(0, 9);
  const TPaneLayout l = p.Layout(0, 9);
  const int x = l.X(5);
  // The close 12 is ticked at the left column and the open 10 at the right one. The other two
  // corners would light up if the sides were exchanged, and the neighbours, flat at 11, touch
  // neither row.
  EXPECT_EQ(p.At(x, l.Y(12)), kUpBarPen);
  EXPECT_EQ(p.At(x + l.BodyWidth() - 1, l.Y(10)), kUpBarPen);
  EXPECT_EQ(p.At(x, l.Y(10)), p.Background);
  EXPECT_EQ(p.At(x + l.BodyWidth() - 1, l.Y(12)), p.Background);
}

TEST(DrawList, PolylineTrueOnlyBeforeTheFirstBarDrawsNothingInThePlot) {
  TestPane p;
  p.FeedBars(RisingBars(40, 10));
  std::vector<double> cond(40, 0);
  // The only true bar, 2, lies before the first visible bar, 10. A line needs a second true bar,
  // so nothing may reach into the plot.
  cond[2] = 1;
  p.FeedSeries("cond", cond);
  p.Engine.DrawBars = 0;
  p.Engine.DrawList = {"ployline=cond,close"};
  p.Paint(10);
  const TPaneLayout l = p.Layout(10);
  int white = 0;
  for (int y = l.TitleH + 1; y < l.H - l.BottomH; ++y) white += p.CountRow(y, 0, l.Right, clWhite);
  EXPECT_EQ(white, 0);
  // From bar 2 on, conditions joined across the first visible bar.
  cond.assign(40, 1);
  p.Engine.ClearEngine();
  p.FeedBars(RisingBars(40, 10));
  p.FeedSeries("cond", cond);
  p.Engine.DrawList = {"ployline=cond,close"};
  p.Paint(10);
  // Bar 15 closes at 26. The layout is taken again because the new feed may change the value
  // range, while the columns stay as they were.
  EXPECT_EQ(p.At(l.Cx(15), p.Layout(10).Y(26)), clWhite);
}

TEST(DrawList, TowersAndBlocks) {
  IndicatorPane twr(Ramp(30, 10, 1));
  twr.Engine.DrawList = {"twr=x"};
  twr.Paint();
  int red = 0, green = 0;
  for (int y = 0; y < 200; ++y) {
    red += twr.CountRow(y, 0, 245, clRed);
    green += twr.CountRow(y, 0, 245, clLime);
  }
  // Thirty bars give 29 towers, as the first visible bar has none to compare with; each is at
  // least four columns wide and one row high.
  EXPECT_GT(red, 29 * 4);
  EXPECT_EQ(green, 0);
  const TPaneLayout l = twr.Layout();
  EXPECT_EQ(twr.At(l.X(0), l.Y(10.5)), twr.Background);  // the first visible bar has no tower
  EXPECT_EQ(twr.At(l.X(1), l.Y(10.5)), clRed);

  IndicatorPane btx({5, 4, 3, 2});
  // The colour of a btx block depends on five successive values, so four bars draw nothing. In the
  // five-bar series below, only the last bar has enough before it, and its block covers the step
  // from 4 to 5.
  btx.Engine.DrawList = {"btx=x"};
  btx.Paint();
  int coloured = 0;
  for (int y = btx.Layout().TitleH + 1; y < 190; ++y)
    for (int x = 0; x < 200; ++x) coloured += btx.At(x, y) != clBlack && btx.At(x, y) != btx.Engine.LineColor;
  EXPECT_EQ(coloured, 0);
  IndicatorPane btx5({1, 2, 3, 4, 5});
  btx5.Engine.DrawList = {"btx=x"};
  btx5.Paint();
  EXPECT_EQ(btx5.At(btx5.Layout().X(4), btx5.Layout().Y(4.5)), TColor(0x0221F7));
}

TEST(DrawList, TextsIconsAndMissingSeries) {
  TestPane p;
  p.FeedBars(RisingBars(20, 10));
  std::vector<double> cond(20, 0);
  // Only bar 4 meets the condition, so text and icon may appear just there; it closes at 15, which
  // gives the text's row.
  cond[4] = 1;
  p.FeedSeries("cond", cond);
  p.Engine.DrawBars = 0;
  p.Engine.DrawList = {"drawtext=cond,close,'buy here'", "drawicon=cond,low,1", "drawicon=cond,low,1.5",
                       "drawtext=cond,nosuch,'lost'"};
  p.Paint();
  const TPaneLayout l = p.Layout();
  const TCanvasTextRecord* t = p.FindText("buy");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Text, "buy here");
  EXPECT_EQ(t->X, l.X(4));
  EXPECT_EQ(t->Y, l.Y(15));
  EXPECT_FALSE(p.HasText("lost"));
  // One message for the undefined name, and the other entries still draw: a bad entry is skipped
  // on its own.
  ASSERT_EQ(p.Messages.size(), 1u);
  EXPECT_EQ(p.Messages[0], "变量名: nosuch 没有定义!"_gbk);
  // The icon: its key colour left out, something of it drawn.
  int drawn = 0;
  // Each row adds the pixels of the 16 wide icon that are not black.
  for (int y = l.Y(13.5); y < l.Y(13.5) + 16; ++y) drawn += 16 - p.CountRow(y, l.X(4), l.X(4) + 16, clBlack);
  EXPECT_GT(drawn, 20);
  EXPECT_FALSE(ChartIcon(1).isNull());
  // Icons are numbered from 1 to 21; any number outside gives a null image.
  EXPECT_FALSE(ChartIcon(21).isNull());
  EXPECT_TRUE(ChartIcon(22).isNull());
  EXPECT_TRUE(ChartIcon(0).isNull());
  // A number that is not whole becomes 0, which has no icon, so the entry with 1.5 above draws
  // nothing. A leading zero is accepted, and a comma between quotes does not split the text.
  EXPECT_EQ(ParseDrawEntry(p.Engine, "drawicon=a,b,1.5").Icon, 0);
  EXPECT_EQ(ParseDrawEntry(p.Engine, "drawicon=a,b,07").Icon, 7);
  EXPECT_EQ(ParseDrawEntry(p.Engine, "drawtext=a,b,'x,y'").Text, "x,y");
}

TEST(DrawList, ParsedItemsFollowTheDrawListAndConstants) {
  TestPane p;
  p.Engine.DrawList = {"stickline=a,b,colorred,down"};
  // Held as a copy, since the parsed list may be built anew once the draw list or a constant
  // changes.
  const TDrawItem first = ParsedDrawList(p.Engine)[0];
  EXPECT_EQ(first.Kind, TDrawKind::StickLine);
  EXPECT_EQ(first.Up, clRed);
  EXPECT_EQ(first.Down, clWhite);
  // The entry's text stays the same while the name in it gains a meaning: it was white as an
  // unknown colour and now turns green. A parsed list kept between calls must therefore follow the
  // constants too.
  p.Engine.SetConstant("down", "COLOR00FF00");
  EXPECT_EQ(ParsedDrawList(p.Engine)[0].Down, clLime);
  p.Engine.DrawList = {"colorstick=m,colorgreen,colorred", "syline=k::colorblue,linethick3,stick,"};
  const auto& items = ParsedDrawList(p.Engine);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Up, clLime);
  EXPECT_EQ(items[1].Style.Width, 3);
  EXPECT_TRUE(items[1].Stick);
}

// ---- drawing objects

struct ObjectCanvas : ::testing::Test {
  TChartCanvas C{300, 200};
  TObjectScene S;
  // The layout gets its value range before the frame is derived from it, and both use 200 to 0, so
  // that points found by bar and value agree with levels drawn by row.
  void SetUp() override {
    S.Layout = MakePaneLayout(300, 200, 12, true, false, false, true, 0, 5, 100);
    SetPaneRange(S.Layout, 200, 0);
    S.Frame = MakeObjectFrame(S.Layout, 200, 0);
    S.TextH = 12;
    C.Pen = TCanvasPen{clWhite, 1, TPenStyle::Solid};
    C.Brush.Style = TBrushStyle::Clear;
  }
  // Counts every pixel that is not black, whatever its colour, so 0 means that nothing at all was
  // drawn.
  int Lit() const {
    int n = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) n += C.Pixel(x, y) != clBlack;
    return n;
  }
};

TEST_F(ObjectCanvas, TrendLineRunsAcrossThePlot) {
  // CL 0, CR 246, CT 14, CB 193; slope -1 through (100, 100).
  DrawObjectFigure(C, S, kToolTrendLine, 100, 100, 110, 90, "");
  // On this line column and row add up to 200: it enters at row 14 in column 186 and leaves at row
  // 192 in column 8. Row 193 is the first one outside the plot.
  EXPECT_EQ(C.Pixel(186, 14), clWhite);
  EXPECT_EQ(C.Pixel(100, 100), clWhite);
  EXPECT_EQ(C.Pixel(8, 192), clWhite);
  EXPECT_EQ(C.Pixel(7, 193), clBlack);
  // Setting the size again clears the canvas; the count of 0 below depends on it.
  C.SetSize(300, 200);
  // None of these may draw: a vertical and a horizontal trend line have no clipped end, speed and
  // Gann figures need the second point to the right of the first, and 99 is no tool.
  DrawObjectFigure(C, S, kToolTrendLine, 100, 100, 100, 50, "");
  DrawObjectFigure(C, S, kToolTrendLine, 100, 100, 150, 100, "");
  DrawObjectFigure(C, S, kToolSpeed, 150, 100, 100, 50, "");
  DrawObjectFigure(C, S, kToolGann, 150, 100, 100, 50, "");
  DrawObjectFigure(C, S, kToolGann, 150, 100, 150, 50, "");
  DrawObjectFigure(C, S, 99, 10, 10, 50, 50, "");
  EXPECT_EQ(Lit(), 0);
  DrawObjectFigure(C, S, kToolSpeed, 100, 100, 150, 50, "");
  EXPECT_GT(Lit(), 50);
}

TEST_F(ObjectCanvas, StoredObjectsDrawFromTheirBarsAndValues) {
  std::vector<TCanvasTextRecord> log;
  C.TextLog = &log;
  XXLine golden;
  golden.ToolCode = kToolGolden;
  golden.Color = clYellow;
  // From 40 to 80 the 261.8 % level lies at 40 + 2.618 * 40 = 144.72, still below the top of 200,
  // so all three texts that contain 61.8% appear.
  golden.Bar1 = 10;
  golden.Value1 = 40;
  golden.Bar2 = 20;
  golden.Value2 = 80;
  DrawChartObject(C, S, golden);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0].Color, clYellow);
  EXPECT_EQ(log[0].Text.rfind("  Base ", 0), 0u);
  int levels = 0;
  for (const auto& t : log) levels += t.Text.find("61.8%") != std::string::npos;
  EXPECT_EQ(levels, 3);  // 61.8, 161.8 and 261.8 %
  const auto [x1, y1] = ObjectPoint(S.Layout, 10, 40);
  EXPECT_EQ(x1, 50 + 2);
  // The base line starts at the plot's left edge and not at the object's own bar in column 52.
  EXPECT_EQ(C.Pixel(0, y1), clYellow);

  log.clear();
  XXLine zones;
  zones.ToolCode = kToolFibonacci;
  zones.Color = clWhite;
  zones.Bar2 = 20;
  DrawChartObject(C, S, zones);
  std::vector<std::string> labels;
  for (const auto& t : log) labels.push_back(t.Text);
  ASSERT_GE(labels.size(), 6u);
  EXPECT_EQ(labels[0], "1");
  EXPECT_EQ(labels[1], "1");
  // The labels run 1, 1, 2, 3, 5, 8.
  EXPECT_EQ(labels[5], "8");

  log.clear();
  XXLine text;
  text.ToolCode = kToolText;
  text.Text = "note";
  text.FontSize = 14;
  text.Color = clRed;
  C.Font.Size = 8;
  DrawChartObject(C, S, text);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].Color, clRed);
  // The text object uses its own size 14 and must put the canvas font back, or later labels would
  // inherit it.
  EXPECT_EQ(C.Font.Size, 8);

  // Far-off objects cost nothing and do not fault.
  for (const int code : {kToolTrendLine, kToolArc, kToolGolden, kToolPercent, kToolFibonacci, kToolSpeed, kToolGann}) {
    XXLine far;
    far.ToolCode = code;
    far.Bar1 = INT_MIN;
    // Both values fit a float, whose limit is about 3.4e38, but their difference of 6e38 does not.
    far.Value1 = -3e38f;
    far.Bar2 = INT_MAX;
    far.Value2 = 3e38f;
    DrawChartObject(C, S, far);
  }
}

TEST(PanePainter, ObjectsAreDrawnInsideThePlotOnly) {
  TestPane p;
  p.FeedBars(RisingBars(40, 10));
  p.Engine.PricePane = true;
  XXLine line;
  line.ToolCode = kToolTrendLine;
  line.Color = clYellow;
  // The line is given by two points inside the plot but is extended past both, so clipping is
  // needed at its ends.
  line.Bar1 = 5;
  line.Value1 = 15;
  line.Bar2 = 20;
  line.Value2 = 30;
  p.Engine.ChartLines.push_back(line);
  p.Paint();
  const TPaneLayout l = p.Layout();
  int inside = 0, outside = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      // Each yellow pixel goes to exactly one of two counters, so the title, the lower margin and
      // the axis strip are all covered by the second.
      if (p.At(x, y) != clYellow) continue;
      (x <= l.Right && y >= l.TitleH && y < l.H - l.BottomH ? inside : outside)++;
    }
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);
}

}  // namespace
