// The geometry of one chart pane, free of any drawing: where the title, the
// axes and the plot lie, which bars are visible and where, how values map to
// rows, how the value labels are formatted, and the figures the drawing
// objects and the block indicators are made of. The pane painter and the
// chart control both work from these.
#pragma once

#include "chart/formula/Comm.h"
#include "chart/formula/gongsi.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Width of a value axis.
inline constexpr int kAxisWidth = 55;
// Height of the time axis.
inline constexpr int kTimeAxisHeight = 18;
// "No value" in a series: skipped by the value range.
inline constexpr double kNoValue = -10000000.0;

// The working values of one paint of a pane.
struct TPaneLayout {
  int W = 0;  // image width and height
  int H = 0;
  int TitleH = 0;
  int BottomH = 0;
  int LeftW = 0;
  int RightW = 0;
  int Right = 0;  // x of the right axis line
  int PlotH = 0;
  double BarStep = 1;
  int FirstBar = 0;  // after clamping
  int Visible = 0;   // bars that fit
  int Last = 0;      // one past the last visible bar
  int BarCount = 0;
  double Bw = 1;  // body width
  // Value range, once set.
  double Top = 0;
  double Bottom = 0;
  double K = 0;  // rows per value unit

  // Left edge of bar i, and its centre.
  int X(int i) const;
  int Cx(int i) const;
  // Row of a value.
  int Y(double v) const;
  // Value of a row.
  double ValueAtRow(int y) const;
  int BodyWidth() const;  // Trunc(Bw)
};

// Lays a pane out from its image size, the text height th of "H", the four
// display flags, the caller's first bar and bar step, and the bar count.
TPaneLayout MakePaneLayout(int w, int h, int th, bool showTop, bool showBottom, bool showLeft, bool showRight,
                           int firstBar, double barStep, int barCount);
// Sets Top, Bottom and K (PlotH / (Top - Bottom)).
void SetPaneRange(TPaneLayout& layout, double top, double bottom);

// The value range rules: from the highest and lowest visible values (top
// starts at -1e10, bottom at 1e10 before any value), a stick pane's bottom
// down to 0, the headroom, and the rounding of near-zero ends. Nothing when
// no value was seen or the rules leave Top not above Bottom.
std::optional<std::pair<double, double>> FinishValueRange(double top, double bottom, bool stickPane);

// Grid rows of the value axis: N rows, row k at TitleH + Trunc(k * Step).
struct TGridRows {
  int N = 1;
  double Step = 0;
};
TGridRows GridRows(int plotH, int th);

// The number format of a pane's value labels (width 7 and the pane's top
// value in the painter) and the divisor the labels are shown in.
struct TValueFormat {
  double Divisor = 1;
  std::string Format;
};
TValueFormat FormatValueLabel(int digits, int width, double value);
// A value label: the format applied to value / divisor, sign kept.
std::string FormatValueText(const TValueFormat& format, double value);
// The multiplier box text for a divisor above 1 ("×10", "×10万"), GBK.
std::string MultiplierText(double divisor);

// Where the line from point 1 through point 2 leaves the rectangle; nothing
// for a vertical or horizontal line.
std::optional<std::pair<int, int>> ClipLineToRange(int x1, int y1, int x2, int y2, const TPlotRect& rect);

// Local highs and lows of the visible bars first .. last - 1. Position p is
// bar last - 1 - p.
struct TPeaksTroughs {
  std::vector<int> Peaks;
  std::vector<int> Troughs;
  std::vector<float> Highs;
  std::vector<float> Lows;
  float HighestHigh = -3.4e38f;
  float LowestLow = 3.4e38f;
  int Window = 10;
};
bool FindPeaksTroughs(TGS& engine, int first, int last, TPeaksTroughs& out);
bool IsPeakAt(const TPeaksTroughs& data, int k);
bool IsTroughAt(const TPeaksTroughs& data, int k);

// ---- drawing objects

// The rows and values the level figures work with.
struct TObjectFrame {
  int CL = 0, CT = 0, CR = 0, CB = 0;  // clip rectangle
  float RangeTop = 0;
  float Z = 0;  // value per row
  double ValueOfRow(int y) const;
  int RowOfValue(double v) const;
};
TObjectFrame MakeObjectFrame(const TPaneLayout& layout, float rangeTop, float rangeBottom);

struct TLevel {
  double Fraction = 0;  // 0.236 ...
  double Value = 0;
  int Row = 0;
};
// Golden-section levels (10 fractions) between base and v2, rows from the
// frame; levels whose rows are not strictly inside TitleH .. H - BottomH are
// left out.
std::vector<TLevel> GoldenLevels(const TObjectFrame& frame, double base, double v2);
// Percentage levels (quarter, third, half).
std::vector<TLevel> PercentLevels(const TObjectFrame& frame, double base, double v2);

// Fibonacci time zones: (column, label) pairs from the anchor, step pixels
// apart, while the column is left of the right edge.
std::vector<std::pair<int, std::int64_t>> FibonacciColumns(int anchor, int step, int right);
// The anchor column of point 2 and the zone step for a bar step.
int FibonacciAnchor(int x2, int cl, double barStep);
int FibonacciStep(double barStep);

// Speed resistance rows (3:1, 3:2) and the Gann divisions (2, 3, 4, 8) of the
// two points.
std::pair<int, int> SpeedRows(int y1, int y2);
std::vector<int> GannRows(int y1, int y2);
std::vector<int> GannColumns(int x1, int x2);

// ---- block indicators

// A block between two values in a colour.
struct TValueBlock {
  double A = 0;
  double B = 0;
  TColor Color;
};
// The blocks of one "btx" bar from its value a and the four before (b .. e).
std::vector<TValueBlock> BtxBlocks(double a, double b, double c, double d, double e);
// The top and bottom rows of a block: the larger row is the top, the smaller
// the bottom; equal rows give a top one row above them.
std::pair<int, int> BlockRows(int rowA, int rowB);
// The blocks of one "twr" bar from its value v and the two before; the
// second block only from the third bar after the first visible one. A is the
// block's top value, B its bottom value (TwrRows).
std::vector<TValueBlock> TwrBlocks(double v, double prev, double prev2, bool second);
// Rows of a tower block: the top row of A (one row higher when it equals the
// row of B) and the row of B.
std::pair<int, int> TwrRows(int rowA, int rowB);
