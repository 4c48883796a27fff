/*
 * Computes the chart's geometry from passed-in values alone: pane heights, visible bars, the area
 * under the mouse, drag and zoom limits, cursor moves and the data of a drawn line. Nothing is
 * remembered here; RescalePanes and UpdateVisibleBars compare with the sizes stored in the
 * caller's struct and write the new ones back, so the same struct has to be passed each time. Hit
 * testing and the divider search both take pane positions from PaneTop and so follow whatever
 * heights the layout and drag functions leave. A refused drag or zoom-out comes back as an empty
 * optional or false.
 */
#include "chart/ChartLayout.h"

#include "foundation/NumberUtils.h"

#include <algorithm>
#include <cstdint>

namespace {

// Right and bottom are exclusive, so rectangles sharing an edge do not overlap, and an empty or
// inverted one holds no point.
struct TRect {
  int L, T, R, B;
  bool Holds(int x, int y) const { return x >= L && x < R && y >= T && y < B; }
};

}  // namespace

// The first pane gets two units and each other pane one. Three panes in 403 rows make a unit of
// 100 and heights 200, 100 and 103, the division's remainder going to the last pane. Entries
// beyond the pane count keep their previous heights.
TPaneHeights DefaultPaneLayout(int panes, int area, const TPaneHeights& previous) {
  TPaneHeights h = previous;
  panes = std::clamp(panes, 1, kMaxPanes);
  const int unit = area / (panes + 1);
  h[0] = 2 * unit;
  for (int i = 1; i < panes; ++i) h[static_cast<std::size_t>(i)] = unit;
  int sum = 0;
  for (int i = 0; i < panes; ++i) sum += h[static_cast<std::size_t>(i)];
  if (sum < area) h[static_cast<std::size_t>(panes - 1)] += area - sum;
  return h;
}

// The second height is what the first leaves, so both add up exactly: 100 splits into 66 and 34.
// With one pane the previous second height is kept.
std::array<int, 2> IntradayLayout(int panes, int height, const std::array<int, 2>& previous) {
  if (panes >= 2) return {height * 2 / 3, height - height * 2 / 3};
  return {height, previous[1]};
}

bool AcceptTechWindows(int current, int n) { return n >= 1 && n <= kMaxPanes && n != current; }

void RescalePanes(TChartPaneState& s, int panes, int area, int controlHeight, bool rescaleIntraday) {
  panes = std::clamp(panes, 1, kMaxPanes);
  // Without an earlier area, or with intraday heights still unset, there is nothing to scale from,
  // so the defaults apply. This also keeps the division below from a zero divisor.
  if (s.LastPaneArea <= 0 || (rescaleIntraday && s.IntradayHeights[0] == 0)) {
    if (rescaleIntraday) s.IntradayHeights = IntradayLayout(panes, controlHeight, s.IntradayHeights);
    s.PaneHeights = DefaultPaneLayout(panes, area, s.PaneHeights);
    s.LastPaneArea = area;
    return;
  }
  const double f = static_cast<double>(area) / s.LastPaneArea;
  if (rescaleIntraday) {
    s.IntradayHeights[0] = SaturateToInt32(s.IntradayHeights[0] * f);
    // Taken as the remainder, so the two intraday heights fill the control exactly.
    s.IntradayHeights[1] = controlHeight - s.IntradayHeights[0];
  }
  int sum = 0;
  for (int i = 0; i < panes; ++i) {
    int& h = s.PaneHeights[static_cast<std::size_t>(i)];
    h = SaturateToInt32(f * h);
    sum += h;
  }
  // A shortfall below one default unit goes to the last pane; a larger one means the heights no
  // longer suit the pane count, and the default layout replaces them. With three panes in 400
  // rows, 3 missing rows are added, 100 cause the reset.
  if (sum < area) {
    if (area - sum < area / (panes + 1)) s.PaneHeights[static_cast<std::size_t>(panes - 1)] += area - sum;
    else s.PaneHeights = DefaultPaneLayout(panes, area, s.PaneHeights);
  }
  s.LastPaneArea = area;
}

// Returns how many bars fit and moves LeftBar so that the right end of the view stays in place
// when the width or scale changes. LastLeftBar is only read here.
int UpdateVisibleBars(TChartViewState& v, int chartWidth, int left, int right, int barCount) {
  const int inner = chartWidth - left - right;
  v.Scale = std::max(1, v.Scale);
  int visible = (inner - 50) / v.Scale;
  // Under four bars, the scale is halved and the count retaken over the full inner width. An inner
  // width of 80 at scale 10 gives 3, so the scale becomes 5 and 16 bars fit.
  if (visible < 4) {
    v.Scale = std::max(v.Scale / 2, 1);
    visible = inner / v.Scale;
  }
  // The old bar count minus the new one shifts the left bar. From bar 100 with 800 inner pixels at
  // scale 8 the view ended at 200; if 50 bars fit now, LeftBar becomes 150.
  if (chartWidth != v.LastChartWidth) {
    v.LeftBar = v.LastLeftBar + (v.LastChartWidth - left - right) / std::max(1, v.LastScale) - visible;
    v.LastChartWidth = chartWidth;
  }
  // The same shift for a new scale. It starts again from LastLeftBar, so when both changed this
  // result replaces the one above.
  if (v.LastScale != v.Scale) {
    v.LeftBar = v.LastLeftBar + inner / std::max(1, v.LastScale) - visible;
    v.LastScale = v.Scale;
  }
  // Avoids empty slots after the last bar; when all bars fit, the view starts at 0.
  if (static_cast<std::int64_t>(v.LeftBar) + visible > barCount) v.LeftBar = std::max(0, barCount - visible);
  if (v.LeftBar < 0) v.LeftBar = 0;
  return visible;
}

int PaneTop(const TPaneHeights& heights, int pane) {
  int top = 0;
  for (int i = 0; i < pane && i < kMaxPanes; ++i) top += heights[static_cast<std::size_t>(i)];
  return top;
}

// Later tests overwrite earlier ones unless guarded by found(), so the order of the tests decides
// which area wins where they overlap.
THitTestResult HitTestArea(const THitTestInput& in, int x, int y) {
  THitTestResult r;
  const int w = in.Width, h = in.Height, bw = in.BoardWidth, d = in.LeftAxis;
  int areaW = w;
  auto found = [&] { return r.Style != TWeiStyle::wsNone; };
  if (in.ShowBoard) {
    if (TRect{w - bw, 0, w, h}.Holds(x, y)) {
      r.Style = TWeiStyle::wsInfo;
      r.ClearCursor = true;
    }
    // Lies over wsInfo, which keeps only the tab strip's rows, taken over next, and the top two
    // rows once the board is painted.
    if (TRect{w - bw, in.BoardPainted ? 2 : 0, w, h - kTabAreaHeight}.Holds(x, y)) {
      r.Style = TWeiStyle::wsFenJia;
      r.ClearCursor = true;
    }
    if (TRect{w - bw, h - kTabAreaHeight, w, h}.Holds(x, y)) r.Style = TWeiStyle::wsBTab;
    // Tested last of the board areas, so the two columns around its left edge count as the resize
    // edge.
    if (TRect{w - bw - 1, 0, w - bw + 1, h}.Holds(x, y)) r.Style = TWeiStyle::wsBSize;
    areaW = w - bw - 2;
  }
  if (in.ShowFs) {
    const int h0 = in.IntradayTop;
    if (TRect{d, 0, areaW - in.IntradayRightAxis, h0}.Holds(x, y)) {
      r.Style = TWeiStyle::wsFS;
      r.Engine = kIntradayRootEngine;
    }
    if (TRect{d, h0, areaW - in.IntradayRightAxis, h}.Holds(x, y)) {
      r.Style = TWeiStyle::wsVol;
      r.Engine = kIntradayChildEngine;
    }
    // Comes after both panes so that the two rows around their border go to the divider, across
    // the axes as well.
    if (TRect{0, h0 - 1, areaW, h0 + 1}.Holds(x, y)) r.Style = TWeiStyle::wsFSize;
  } else if (in.TechWindows <= 1) {
    // With a single window everything the board did not claim belongs to it, without a bounds
    // test; the tab strip then takes its rows.
    if (!found()) {
      r.Style = TWeiStyle::wsGS1;
      r.Engine = 0;
    }
    if (TRect{d, h - kTabAreaHeight, areaW, h}.Holds(x, y)) r.Style = TWeiStyle::wsTab;
  } else {
    if (TRect{d, h - kTabAreaHeight, areaW, h}.Holds(x, y)) r.Style = TWeiStyle::wsTab;
    const int panes = std::min(in.TechWindows, kMaxPanes);
    if (!found()) {
      for (int i = 0; i < panes; ++i) {
        const int top = PaneTop(in.PaneHeights, i);
        // One row is cut at each end to leave room for the dividers. With a border at 200, the
        // upper pane ends at row 198, the divider has 199 and 200, and the lower pane starts at
        // 201.
        const TRect pane{0, top + 1, areaW - in.PaneRightAxis[static_cast<std::size_t>(i)],
                         top + in.PaneHeights[static_cast<std::size_t>(i)] - 1};
        if (pane.Holds(x, y)) {
          // Relies on the pane styles having consecutive values from wsGS1 on.
          r.Style = static_cast<TWeiStyle>(static_cast<int>(TWeiStyle::wsGS1) + i);
          r.Engine = i;
          break;
        }
      }
    }
    if (!found()) {
      for (int i = 1; i < panes; ++i) {
        const int top = PaneTop(in.PaneHeights, i);
        if (TRect{d, top - 1, areaW - in.PaneRightAxis[static_cast<std::size_t>(i)], top + 1}.Holds(x, y)) {
          r.Style = TWeiStyle::wsKSize;
          break;
        }
      }
    }
  }
  return r;
}

// The width is measured from the right edge. In a control 1000 wide, 151 to 799 are accepted.
std::optional<int> DragBoardWidth(int controlWidth, int x) {
  const int b = controlWidth - x;
  if (b > 150 && b < controlWidth * 4 / 5) return b;
  return std::nullopt;
}

std::optional<int> DragIntradayTop(int top, int dy, int controlHeight) {
  const int h = dy + top;
  if (h <= 100 || h >= controlHeight * 4 / 5) return std::nullopt;
  return h;
}

// Moves rows from one neighbour to the other, so their sum stays the same. Both must remain above
// 20 rows, and this is checked before either is written, so a refusal changes nothing.
bool DragPaneDivider(TPaneHeights& heights, int divider, int dy) {
  if (divider < 1 || divider >= kMaxPanes) return false;
  int& above = heights[static_cast<std::size_t>(divider - 1)];
  int& below = heights[static_cast<std::size_t>(divider)];
  if (above + dy <= 20 || below - dy <= 20) return false;
  above += dy;
  below -= dy;
  return true;
}

// Returns the index of the pane below the divider, as DragPaneDivider expects it. 0 can mean none
// because the first pane has no divider above it.
int DividerAt(const THitTestInput& in, int x, int y) {
  for (int i = 1; i < std::min(in.TechWindows, kMaxPanes); ++i) {
    const int top = PaneTop(in.PaneHeights, i);
    if (TRect{0, top - 1, in.Width - in.PaneRightAxis[static_cast<std::size_t>(i)], top + 1}.Holds(x, y)) return i;
  }
  return 0;
}

// Allowed while six bars are narrower than the chart: at width 600, scale 99 passes and 100 does
// not.
bool CanZoomIn(int scale, int chartWidth, bool showFs) {
  return !showFs && static_cast<std::int64_t>(scale) * 6 < chartWidth;
}

std::optional<int> ZoomOutScale(int scale, bool showFs) {
  if (showFs || scale < 2) return std::nullopt;
  return std::max(scale / 2, 1);
}

// Only the low byte counts, read as signed: 120 gives 1, -120 (0x88) gives -1, and other values
// give 0.
int WheelStep(int delta) {
  const auto low = static_cast<std::int8_t>(static_cast<std::uint8_t>(delta & 0xFF));
  if (low == 120) return 1;
  if (low == -120) return -1;
  return 0;
}

// Without the cross hair the move starts from the last bar. When the cursor passes the left edge
// the view follows by one bar: cursor 50 with leftBar 50 gives 49 and 49.
TKeyCursor KeyCursorLeft(int cursorBar, bool crossHairOn, int barCount, int leftBar) {
  int i = crossHairOn ? cursorBar : barCount - 1;
  if (i > barCount) i = barCount - 1;
  if (i > 0) --i;
  if (i < leftBar) {
    if (leftBar > 0) --leftBar;
    else i = 0;
  }
  return {i, leftBar};
}

TKeyCursor KeyCursorRight(int cursorBar, bool crossHairOn, int barCount, int leftBar, double barStep, int leftAxis,
                          int chartWidth) {
  int i = crossHairOn ? cursorBar : leftBar;
  if (i < barCount - 1) ++i;
  // The right edge of the bar's slot. With step 8, leftBar 100, bar 150 and an axis of 40 it is
  // 448, so a narrower chart scrolls by one bar.
  const int x = SaturateToInt32(barStep * (i - leftBar) + barStep) + leftAxis;
  if (x > chartWidth && i < barCount) ++leftBar;
  return {i, leftBar};
}

std::optional<int> AltDigitPanes(int key, bool alt) {
  if (!alt || key < '0' || key > '9') return std::nullopt;
  return key == '0' ? 10 : key - '0';
}

// Bar 0 is refused because the result pairs the bar's date with the close of the bar before it.
std::optional<TEnterDate> EnterDate(int cursorBar, int barCount, const Tbian* date, const Tbian* close) {
  if (!date || !close || cursorBar <= 0 || cursorBar >= barCount) return std::nullopt;
  return TEnterDate{SaturateToInt32(date->At(cursorBar)), static_cast<float>(close->At(cursorBar - 1))};
}

// -2 is passed through as a special value. Otherwise the result is the distance below the pane's
// top, or -1 at or above it: 250 with top 200 gives 50.
int PaneCursorMode(int cursorY, int paneTop) {
  if (cursorY == -2) return -2;
  return cursorY > paneTop ? cursorY - paneTop : -1;
}

bool CursorOutsideChart(int cursorX, int cursorY, int chartWidth, int leftAxis, int rightAxis) {
  if (cursorY == -2) return false;
  // A cursorX of -1 is exempt from the margin test and does not count as outside.
  return cursorX > chartWidth || (cursorX != -1 && (cursorX < leftAxis || cursorX > chartWidth - rightAxis));
}

// Turns three screen points into bar indexes and values, the reverse of plotting, so the line is
// held in data terms. All three are converted whatever the tool code.
XXLine MakeToolLine(int toolCode, TColor color, int penWidth, int fontSize, const std::string& text,
                    const std::array<TToolPoint, 3>& points, const TPlotRect& plot, float rangeTop, float rangeBottom,
                    int scale, int leftBar, bool showFs) {
  XXLine line;
  line.ToolCode = toolCode;
  line.Color = color;
  line.PointCount = 0;
  line.PenStyle = 0;
  line.PenWidth = penWidth;
  line.FontSize = fontSize;
  line.Text = text;
  const double rows = static_cast<double>(plot.Bottom) - plot.Top;
  // The intraday plot is divided into 240 equal slots across its width.
  const float slot = static_cast<float>((static_cast<double>(plot.Right) - plot.Left) / 240.0);
  std::int32_t* bars[3] = {&line.Bar1, &line.Bar2, &line.Bar3};
  float* values[3] = {&line.Value1, &line.Value2, &line.Value3};
  for (std::size_t k = 0; k < 3; ++k) {
    const double dx = static_cast<double>(points[k].X) - plot.Left;
    // A plot without width gives bar 0 instead of a division by zero. Outside the intraday view,
    // 80 pixels at scale 8 with leftBar 100 give bar 110.
    if (showFs) *bars[k] = SaturateToInt32(slot != 0 ? dx / slot : 0.0);
    else *bars[k] = SaturateToInt32(static_cast<double>(SaturateToInt32(dx / std::max(1, scale))) + leftBar);
    // Linear from rangeTop at the plot's top to rangeBottom at its bottom. In 200 rows covering 20
    // down to 10, a point 50 rows down is 17.5. A plot without rows yields rangeTop.
    const double value = rows != 0 ? rangeTop - (points[k].Y - static_cast<float>(plot.Top)) *
                                                    (static_cast<double>(rangeTop) - rangeBottom) / rows
                                   : rangeTop;
    *values[k] = static_cast<float>(value);
  }
  return line;
}
