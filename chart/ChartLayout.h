// The chart control's rules without any widget: pane layout and its
// rescaling, the visible bars and the first visible bar, the hit test of the
// areas under the mouse, the drag limits, zooming, the wheel and the keyboard
// cursor. The chart control keeps the state and calls these.
#pragma once

#include "chart/formula/gongsi.h"

#include <array>
#include <optional>
#include <string>

// The area of a chart under the mouse.
enum class TWeiStyle {
  wsNone,
  wsFS,
  wsVol,
  wsKx,
  wsGS1,
  wsGS2,
  wsGS3,
  wsGS4,
  wsGS5,
  wsGS6,
  wsGS7,
  wsGS8,
  wsGS9,
  wsGS10,
  wsFSize,
  wsKSize,
  wsInfo,
  wsFenJia,
  wsBTab,
  wsBSize,
  wsTab,
};

inline constexpr int kMaxPanes = 10;
// Rows of the tab area at the bottom of the chart.
inline constexpr int kTabAreaHeight = 18;
// The width of a value axis.
inline constexpr int kChartAxisWidth = 55;

using TPaneHeights = std::array<int, kMaxPanes>;

// Twice the unit for the price pane, one unit for every other pane, the rest
// to the last visible pane (unit = area div (n + 1)).
TPaneHeights DefaultPaneLayout(int panes, int area, const TPaneHeights& previous = {});
// Heights of the intraday view from the control height.
std::array<int, 2> IntradayLayout(int panes, int height, const std::array<int, 2>& previous);
// Whether setting the number of visible panes to n changes anything.
bool AcceptTechWindows(int current, int n);

// The layout after a size change (or a tab strip shown or hidden): the panes
// scaled by area / lastArea; a first layout, or one after an area of 0 or
// less, is made afresh.
struct TChartPaneState {
  TPaneHeights PaneHeights{};
  std::array<int, 2> IntradayHeights{};
  int LastPaneArea = 0;
};
void RescalePanes(TChartPaneState& state, int panes, int area, int controlHeight, bool rescaleIntraday = true);

// The view's first bar and scale, kept so that resizing and zooming leave
// the newest visible bar in place.
struct TChartViewState {
  int LeftBar = 0;
  int Scale = 5;
  int LastChartWidth = 0;
  int LastScale = 5;
  int LastLeftBar = 0;
};
// The visible bar count for a chart width; may halve Scale once and moves
// LeftBar as the rules say. left and right are the axis widths.
int UpdateVisibleBars(TChartViewState& view, int chartWidth, int left, int right, int barCount);

// ---- hit test

struct THitTestInput {
  int Width = 0;
  int Height = 0;
  bool ShowBoard = false;
  int BoardWidth = 200;
  bool BoardPainted = false;  // the board has been painted once
  bool ShowFs = false;
  int LeftAxis = 0;  // 55 when the property ShowLeft is set
  int TechWindows = 1;
  TPaneHeights PaneHeights{};
  std::array<int, kMaxPanes> PaneRightAxis{};  // 55 for an engine with ShowRight
  int IntradayTop = 0;                         // IntradayHeights[0]
  int IntradayRightAxis = 0;
};

struct THitTestResult {
  TWeiStyle Style = TWeiStyle::wsNone;
  // The engine under the mouse: 0 .. 9 a pane, 10 the intraday root, 11 its
  // child, -1 none.
  int Engine = -1;
  bool ClearCursor = false;  // the point lies on the board
};
inline constexpr int kIntradayRootEngine = 10;
inline constexpr int kIntradayChildEngine = 11;

THitTestResult HitTestArea(const THitTestInput& in, int x, int y);
// The top of pane i (the sum of the heights above it).
int PaneTop(const TPaneHeights& heights, int pane);

// ---- drags

// The board width for a divider dragged to x, or nothing past the limits.
std::optional<int> DragBoardWidth(int controlWidth, int x);
// The intraday top height after a drag of dy from the anchor, or nothing.
std::optional<int> DragIntradayTop(int top, int dy, int controlHeight);
// Moves divider i (1 .. panes-1) by dy; false (nothing changed) when a pane
// would be 20 pixels or less.
bool DragPaneDivider(TPaneHeights& heights, int divider, int dy);
// The divider whose band holds the point, 0 for none.
int DividerAt(const THitTestInput& in, int x, int y);

// ---- zoom, wheel, keys

bool CanZoomIn(int scale, int chartWidth, bool showFs);
// The scale after zooming out, or nothing.
std::optional<int> ZoomOutScale(int scale, bool showFs);
// +1 for a wheel step up, -1 down, 0 for anything else: the low byte of the
// delta read as a signed byte must be 120 or -120.
int WheelStep(int delta);

// The keyboard cursor one bar to the left / right over the main engine.
struct TKeyCursor {
  int Bar = 0;
  int LeftBar = 0;
};
TKeyCursor KeyCursorLeft(int cursorBar, bool crossHairOn, int barCount, int leftBar);
TKeyCursor KeyCursorRight(int cursorBar, bool crossHairOn, int barCount, int leftBar, double barStep, int leftAxis,
                          int chartWidth);

// The number of panes Alt with a digit key asks for ("0" means ten), or
// nothing for any other key.
std::optional<int> AltDigitPanes(int key, bool alt);

// What Enter reports for the cursor bar: the bar's date (yyyymmdd) and the
// close of the bar before it; nothing on bar 0 or no bar.
struct TEnterDate {
  int Date = 0;
  float Price = 0;
};
std::optional<TEnterDate> EnterDate(int cursorBar, int barCount, const Tbian* date, const Tbian* close);

// The cursor mode a repaint passes to the pane whose top is paneTop: the
// keyboard cursor (-2) for every pane, else the mouse row relative to the
// pane when the mouse lies below its top, else -1.
int PaneCursorMode(int cursorY, int paneTop);
// Whether a repaint clears the cross-hair point: a mouse point right of the
// chart width, or over an axis.
bool CursorOutsideChart(int cursorX, int cursorY, int chartWidth, int leftAxis, int rightAxis);

// ---- drawing tools

// A point placed with the mouse: x in control pixels, y as placed.
struct TToolPoint {
  int X = 0;
  float Y = 0;
};

// The finished object of a drawing tool, its points turned into bars and
// prices of the pane it was drawn on (plot rectangle and value range of that
// pane's last paint): bar = Trunc((x - plot left) / scale) + leftBar (with the
// intraday flag, 240 slots across the plot), price = rangeTop - (y - plot
// top) * (rangeTop - rangeBottom) / (plot bottom - plot top).
XXLine MakeToolLine(int toolCode, TColor color, int penWidth, int fontSize, const std::string& text,
                    const std::array<TToolPoint, 3>& points, const TPlotRect& plot, float rangeTop, float rangeBottom,
                    int scale, int leftBar, bool showFs);
