/*
 * Works out where things go in a chart pane and how values are written, but paints nothing.
 * MakePaneLayout fixes the strips and the visible bars; the raw extremes then pass through
 * FinishValueRange into SetPaneRange, and only after that do Y and ValueAtRow convert by the
 * pane's scale. MakeObjectFrame derives a second, row-based scale from the same layout for the
 * drawing objects and their levels. Apart from FindPeaksTroughs, which reads series from an
 * engine, the functions depend only on what they are given.
 */
#include "chart/PaneGeometry.h"

#include "foundation/GbkText.h"
#include "foundation/SafeFormat.h"
#include "foundation/NumberUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int Trunc(double v) { return SaturateToInt32(v); }

// Callers add in 64 bits and narrow here, so a saturated offset plus a margin can't overflow int.
int ClampToInt(std::int64_t v) {
  return static_cast<int>(
      std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// ---- layout

int TPaneLayout::X(int i) const {
  // The left edge of bar i, with FirstBar at LeftW. The product is truncated as a whole, so a
  // fractional step doesn't build up an error: step 6.5 puts the bar three after FirstBar at LeftW
  // + 19.
  return ClampToInt(static_cast<std::int64_t>(LeftW) + Trunc(BarStep * (static_cast<double>(i) - FirstBar)));
}

int TPaneLayout::Cx(int i) const { return ClampToInt(static_cast<std::int64_t>(X(i)) + Trunc(BarStep / 2)); }

int TPaneLayout::Y(double v) const {
  // Rows grow downwards, so Bottom lies on row H - BottomH and higher values above it. With H 300,
  // BottomH 20, Bottom 10 and K 5, the value 30 gives 280 - 100 = row 180. A K of 0 puts every
  // finite value on the bottom row.
  return ClampToInt(static_cast<std::int64_t>(H) - BottomH - Trunc((v - Bottom) * K));
}

// The inverse of Y, but counted down from Top. Both agree because PlotH is H less the two strips:
// with TitleH 30 and Top 60 in the example of Y, row 180 gives 60 - 150 / 5 = 30.
double TPaneLayout::ValueAtRow(int y) const { return K != 0 ? Top - (y - TitleH) / K : Top; }

int TPaneLayout::BodyWidth() const { return Trunc(Bw); }

TPaneLayout MakePaneLayout(int w, int h, int th, bool showTop, bool showBottom, bool showLeft, bool showRight,
                           int firstBar, double barStep, int barCount) {
  TPaneLayout l;
  l.W = w;
  l.H = h;
  // A hidden strip still keeps half a title's height: th = 14 gives 16 rows shown and 8 hidden.
  l.TitleH = showTop ? th + 2 : (th + 2) / 2;
  l.BottomH = showBottom ? kTimeAxisHeight : (th + 2) / 2;
  l.LeftW = showLeft ? kAxisWidth : 0;
  l.RightW = showRight ? kAxisWidth : 0;
  l.Right = w - l.RightW;
  l.PlotH = h - l.TitleH - l.BottomH;
  // The step is a divisor below, so zero, negative and non-finite steps become 1.
  l.BarStep = (std::isfinite(barStep) && barStep > 0) ? barStep : 1.0;
  l.Visible = std::max(0, Trunc((l.Right - l.LeftW) / l.BarStep));
  l.FirstBar = std::max(0, firstBar);
  l.BarCount = std::max(0, barCount);
  // Exclusive end of the visible bars. If FirstBar lies past the data, Last is below FirstBar and
  // a loop from one to the other does nothing.
  l.Last = ClampToInt(std::min<std::int64_t>(static_cast<std::int64_t>(l.FirstBar) + l.Visible, l.BarCount));
  l.Bw = l.BarStep;
  // Leaves a gap between bodies once there is room: step 10 gives a body of 8, step 5 gives 4, and
  // step 2 fills the whole step.
  if (l.BarStep > 8) l.Bw = l.BarStep - 2;
  else if (l.BarStep > 2) l.Bw = l.BarStep - 1;
  return l;
}

void SetPaneRange(TPaneLayout& layout, double top, double bottom) {
  layout.Top = top;
  layout.Bottom = bottom;
  // Pixels per value unit; 0 marks a range without height, which ValueAtRow tests before dividing.
  layout.K = top != bottom ? layout.PlotH / (top - bottom) : 0.0;
}

std::optional<std::pair<double, double>> FinishValueRange(double top, double bottom, bool stickPane) {
  // Written as a negation so that NaN is refused too.
  if (!(top >= bottom)) return std::nullopt;  // no value entered the range
  // A sticking pane starts at zero when all its values are positive.
  if (stickPane && bottom > 0) bottom = 0;
  // Headroom above the highest value; a negative top moves up by its own
  // size too, so the top never drops below the highest value.
  top = top >= 0 ? top * 1.002 : top + std::fabs(top) * 0.002;
  if (Trunc(top * 10000) == 0) top = 0;
  // Bottom snaps slightly below zero, so a series of zeros still gets a range, 0 to -0.001,
  // instead of failing the next test.
  if (Trunc(bottom * 10000) == 0) bottom = -0.001;
  if (!std::isfinite(top - bottom) || !(top > bottom)) return std::nullopt;
  return std::pair{top, bottom};
}

TGridRows GridRows(int plotH, int th) {
  TGridRows g;
  g.N = plotH / 40;
  // Under 40 pixels the text height decides: plotH 35 with th 14 gives 35 / 22 + 1 = 2 rows of
  // 17.5. The next line keeps N at 1 or more for the division, even for a negative plotH.
  if (g.N <= 0) g.N = std::min(6, plotH / std::max(1, th + 8) + 1);
  if (g.N <= 0) g.N = 1;
  g.Step = static_cast<double>(plotH) / g.N;
  return g;
}

// ---- value labels

TValueFormat FormatValueLabel(int digits, int width, double value) {
  TValueFormat f;
  const std::string s = SafeFormat("%.0f", {value});
  // Counts the characters of the rounded value, a minus sign included.
  const int len = static_cast<int>(s.size());
  if (len > 12) {
    f.Format = "%8.2f";
    return f;
  }
  // Too long a value is scaled down by powers of ten: 12345678 in a width of 6 gets the divisor
  // 100 and is shown as 123456.78 with two digits.
  if (width < len) f.Divisor = std::pow(10.0, len - width);
  const int field = len < width - 1 ? len : width;
  // The doubled percent sign survives as one, so this yields a format such as "%6.2f" for
  // FormatValueText.
  f.Format = SafeFormat("%%%d.%df", {field, std::clamp(digits, 0, kSafeFormatMaxPrecision)});
  return f;
}

std::string FormatValueText(const TValueFormat& format, double value) {
  return SafeFormat(format.Format, {format.Divisor > 0 ? value / format.Divisor : value});
}

std::string MultiplierText(double divisor) {
  static const std::string kTimes = "×%d"_gbk;
  static const std::string kTimesWan = "×%d万"_gbk;
  // From ten thousand on, the multiplier is written in units of 万 (10,000), so 100000 becomes
  // ×10万.
  if (divisor > 9999) return SafeFormat(kTimesWan, {SaturateToInt64(divisor / 10000)});
  return SafeFormat(kTimes, {SaturateToInt64(divisor)});
}

// ---- lines

std::optional<std::pair<int, int>> ClipLineToRange(int x1, int y1, int x2, int y2, const TPlotRect& rect) {
  // Level and upright lines have no usable slope for the division by k and are refused.
  if (x1 == x2 || y1 == y2) return std::nullopt;
  const float k = static_cast<float>(static_cast<double>(y2) - y1) / static_cast<float>(static_cast<double>(x2) - x1);
  const float b = static_cast<float>(y1) - static_cast<float>(x1) * k;
  // Finds where the line, carried on from point 1 through point 2, leaves the rectangle. From
  // (0,100) through (50,50) k is -1 and b is 100; with Top 10 it leaves at x = 90. If Right is 80,
  // x is pinned there and y becomes 20.
  int y = y1 > y2 ? rect.Top : rect.Bottom;
  int x = Trunc((static_cast<double>(y) - b) / k);
  if (x < rect.Left) {
    x = rect.Left;
    y = Trunc(static_cast<double>(k) * x + b);
  } else if (x > rect.Right) {
    x = rect.Right;
    y = Trunc(static_cast<double>(k) * x + b);
  }
  return std::pair{x, y};
}

// ---- highs and lows

bool FindPeaksTroughs(TGS& engine, int first, int last, TPeaksTroughs& out) {
  out = TPeaksTroughs{};
  const Tbian* hs = engine.FindSeries("high");
  const Tbian* ls = engine.FindSeries("low");
  // Unless both series exist, close stands in for both, so highs and lows come from matching
  // sources.
  if (!hs || !ls) hs = ls = engine.FindSeries("close");
  if (!hs) return false;
  const int n = std::max(0, last - first);
  out.Highs.reserve(static_cast<std::size_t>(n));
  out.Lows.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    // Index 0 is the newest visible bar; the positions in Peaks and Troughs count the same way,
    // back from last - 1.
    const int bar = last - 1 - k;
    out.Highs.push_back(static_cast<float>(hs->At(bar)));
    out.Lows.push_back(static_cast<float>(ls->At(bar)));
    out.HighestHigh = std::max(out.HighestHigh, out.Highs.back());
    out.LowestLow = std::min(out.LowestLow, out.Lows.back());
  }
  out.Window = std::max(10, n / 20);
  // Needs the complete lists and Window, since each test looks at both sides of k. A bar that is
  // both, as in a flat stretch, counts as a peak only.
  for (int k = 0; k < n; ++k) {
    if (IsPeakAt(out, k)) out.Peaks.push_back(k);
    else if (IsTroughAt(out, k)) out.Troughs.push_back(k);
  }
  return out.HighestHigh > out.LowestLow;
}

bool IsPeakAt(const TPeaksTroughs& data, int k) {
  const int n = static_cast<int>(data.Highs.size());
  if (n == 0 || k < 0 || k >= n) return false;
  float top = 0;
  // The window is cut at the ends of the data, so an end bar can qualify with neighbours on one
  // side only.
  for (int i = std::max(0, k - data.Window); i <= std::min(n - 1, k + data.Window); ++i)
    top = std::max(top, data.Highs[i]);
  // Exact comparison works because top is a copy of one of the stored values; equal highs in a
  // window all qualify.
  return top == data.Highs[k];
}

bool IsTroughAt(const TPeaksTroughs& data, int k) {
  const int n = static_cast<int>(data.Lows.size());
  if (n == 0 || k < 0 || k >= n) return false;
  float bottom = 3.4e38f;
  for (int i = std::max(0, k - data.Window); i <= std::min(n - 1, k + data.Window); ++i)
    bottom = std::min(bottom, data.Lows[i]);
  return bottom == data.Lows[k];
}

// ---- drawing objects

double TObjectFrame::ValueOfRow(int y) const {
  return static_cast<double>(RangeTop) - (y - CT) * static_cast<double>(Z);
}

int TObjectFrame::RowOfValue(double v) const {
  return ClampToInt(static_cast<std::int64_t>(Trunc((RangeTop - v) / static_cast<double>(Z))) + CT);
}

TObjectFrame MakeObjectFrame(const TPaneLayout& layout, float rangeTop, float rangeBottom) {
  TObjectFrame f;
  f.CL = layout.LeftW;
  f.CR = layout.Right + 1;
  f.CT = layout.TitleH;
  f.CB = layout.H - layout.BottomH;
  f.RangeTop = rangeTop;
  const int rows = layout.H - layout.BottomH - layout.TitleH;
  // Value per row, the reverse of the layout's K: a range from 60 to 10 over 250 rows gives 0.2.
  f.Z = rows != 0 ? (rangeTop - rangeBottom) / static_cast<float>(rows) : 0.0f;
  return f;
}

namespace {

std::vector<TLevel> Levels(const TObjectFrame& frame, double base, double v2, std::initializer_list<double> fractions) {
  std::vector<TLevel> out;
  const double range = v2 - base;
  for (const double f : fractions) {
    TLevel level;
    level.Fraction = f;
    // Fraction 0 is base and 1 is v2; larger ones go on past v2. From 10 to 20, 0.382 gives 13.82
    // and 1.618 gives 26.18. If v2 is below base, the levels run downwards.
    level.Value = range * f + base;
    level.Row = frame.RowOfValue(level.Value);
    // Levels on the frame's border rows are dropped as well.
    if (frame.CT < level.Row && level.Row < frame.CB) out.push_back(level);
  }
  return out;
}

}  // namespace

std::vector<TLevel> GoldenLevels(const TObjectFrame& frame, double base, double v2) {
  return Levels(frame, base, v2, {0.236, 0.382, 0.5, 0.618, 0.809, 1.382, 1.618, 2, 2.382, 2.618});
}

std::vector<TLevel> PercentLevels(const TObjectFrame& frame, double base, double v2) {
  return Levels(frame, base, v2, {0.25, 0.333, 0.5});
}

std::vector<std::pair<int, std::int64_t>> FibonacciColumns(int anchor, int step, int right) {
  std::vector<std::pair<int, std::int64_t>> out;
  // A step of 0 would keep the column at the anchor until the guard ends the loop.
  step = std::max(1, step);
  std::int64_t f0 = 0;
  std::int64_t f1 = 1;
  std::int64_t column = anchor;
  // The numbers grow past any image within a few dozen steps.
  for (int guard = 0; column < right && guard < 100; ++guard) {
    out.emplace_back(static_cast<int>(column), f1);
    const std::int64_t next = f0 + f1;
    f0 = f1;
    f1 = next;
    // The offset is the number less one. The sequence starts 1, 1, so the anchor comes twice;
    // anchor 100 and step 5 give 100, 100, 105, 110, 120, 135.
    column = (f1 - 1) * step + static_cast<std::int64_t>(anchor);
  }
  return out;
}

int FibonacciAnchor(int x2, int cl, double barStep) {
  // Snaps x2 to the bar it falls in, then takes that bar's middle: with cl 50 and step 10, x2 = 87
  // gives m = 3 and 35 + 50 - 1 = 84.
  const int m = Trunc((static_cast<double>(x2) - cl) / barStep);
  return ClampToInt(static_cast<std::int64_t>(Trunc(m * barStep + barStep / 2)) + cl - 1);
}

int FibonacciStep(double barStep) { return std::max(1, Trunc(barStep)); }

std::pair<int, int> SpeedRows(int y1, int y2) {
  // The third is truncated before it is doubled, so rows 100 to 200 give 133 and 166.
  const std::int64_t third = (static_cast<std::int64_t>(y2) - y1) / 3;
  return {ClampToInt(third + y1), ClampToInt(third * 2 + y1)};
}

std::vector<int> GannRows(int y1, int y2) {
  std::vector<int> out;
  // Rows 100 to 200 give 150, 133, 125 and 112.
  for (const int d : {2, 3, 4, 8}) out.push_back(ClampToInt((static_cast<std::int64_t>(y2) - y1) / d + y1));
  return out;
}

std::vector<int> GannColumns(int x1, int x2) { return GannRows(x1, x2); }

// ---- block indicators

std::vector<TValueBlock> BtxBlocks(double a, double b, double c, double d, double e) {
  std::vector<TValueBlock> out;
  // Exact comparisons below are valid because mx and mn are copies of the inputs. The rules are
  // independent and several may add a block: a 1, b 4, c 3, d 2 matches b highest with a lowest (c
  // to a) and then b highest with a below c (b to c).
  const double mx = std::max({a, b, c, d});
  const double mn = std::min({a, b, c, d});
  if ((a == mx && (b >= c || b >= d)) || (b == mx && (c == mn || d == mn) && a >= c) ||
      (c == mx && d == mn && a >= b) || (d == mx && a >= b && a >= c))
    out.push_back({b, a, TColor(0x0221F7)});
  if (b == mx && a == mn) out.push_back({c, a, TColor(0x009900)});
  if (a == mx && b == mn) out.push_back({c, a, TColor(0xEE00EE)});
  if ((a == mn && (b < c || b < d)) || (b == mn && (c == mn || d == mn) && a < c) || (c == mn && d == mn && a < b) ||
      (d == mn && a < b && a < c))
    out.push_back({b, a, TColor(0x03F163)});
  if ((b == mn && a >= c) || (((c == mn && b <= d) || (d == mn && b <= c)) && c < e && a >= b))
    out.push_back({b, c, TColor(0xFCFCFC)});
  if ((b == mx && a < c) || (((c == mx && b > d) || (d == mx && b > c)) && c >= e && a < b))
    out.push_back({b, c, TColor(0x00FFFF)});
  return out;
}

std::pair<int, int> BlockRows(int rowA, int rowB) {
  // Equal rows are spread to a height of one; otherwise the larger row comes first.
  if (rowA == rowB) return {rowA - 1, rowA};
  return {std::max(rowA, rowB), std::min(rowA, rowB)};
}

std::vector<TValueBlock> TwrBlocks(double v, double prev, double prev2, bool second) {
  std::vector<TValueBlock> out;
  out.push_back({v, prev, v >= prev ? clRed : clLime});
  if (second) {
    const double j = std::max(v, prev2);
    // A turn adds a block in the earlier direction's colour. With prev2 10, prev 14 and v 8 the
    // first block is lime from 14 to 8, and this one is red from 14 to 10.
    if (prev >= prev2 && v < prev) out.push_back({prev, j, clRed});
    else if (prev < prev2 && v >= prev) out.push_back({prev, j, clLime});
  }
  return out;
}

// Unlike BlockRows this keeps the given order and only spreads equal rows.
std::pair<int, int> TwrRows(int rowA, int rowB) { return {rowA == rowB ? rowA - 1 : rowA, rowB}; }
