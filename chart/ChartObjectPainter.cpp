/*
 * Turns the two bar and value anchors of a stored object into pixels and draws the figure its tool
 * code selects. DrawChartObject sets up the canvas, gets both points from ObjectPoint and hands
 * them to DrawObjectFigure, which picks a method of TFigure. All figures share the canvas pen:
 * those with dotted helper lines switch it to dotted and back to solid, so they leave a solid pen
 * whatever style they were given.
 */
#include "chart/ChartObjectPainter.h"

#include "foundation/SafeFormat.h"
#include "foundation/NumberUtils.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// Holds references only, so it must not outlive the canvas and the scene; DrawObjectFigure builds
// one for each call.
struct TFigure {
  TChartCanvas& Cv;
  const TObjectScene& S;

  const TObjectFrame& F() const { return S.Frame; }

  void Line(int x0, int y0, int x1, int y1) {
    Cv.MoveTo(x0, y0);
    Cv.LineTo(x1, y1);
  }
  void LevelLine(int row) { Line(F().CL, row, F().CR, row); }
  void LevelLabel(int row, const std::string& text) {
    // The label sits one text height and a pixel above its line. The subtraction is done in 64
    // bits because a row near INT_MIN would overflow an int.
    Cv.TextOut(F().CL + 2,
               static_cast<int>(std::max<std::int64_t>(static_cast<std::int64_t>(row) - S.TextH - 1, INT_MIN)), text);
  }
  // From (xa, ya) through (xb, yb) to the edge of the clip rectangle.
  void Extend(int xa, int ya, int xb, int yb) {
    const TPlotRect c{F().CL, F().CT, F().CR, F().CB};
    if (const auto end = ClipLineToRange(xa, ya, xb, yb, c)) Line(xa, ya, end->first, end->second);
  }
  void Dotted() { Cv.Pen.Style = TPenStyle::Dot; }
  void Solid() { Cv.Pen.Style = TPenStyle::Solid; }

  // Draws the line through both points across the full height of the clip rectangle, not just the
  // piece between them. With points (10, 20) and (20, 40), k is 2 and b is 0, so rows 0 and 100
  // are met at columns 0 and 50. Where a column falls outside CL .. CR, endAt takes the side
  // instead and computes the row there.
  void Trend(int x1, int y1, int x2, int y2) {
    // A vertical line would divide by zero in k, a horizontal one in endAt.
    if (x1 == x2 || y1 == y2) return;
    const float k = static_cast<float>(static_cast<double>(y2) - y1) / static_cast<float>(static_cast<double>(x2) - x1);
    const float b = static_cast<float>(y1) - k * static_cast<float>(x1);
    auto endAt = [&](int row) {
      int x = SaturateToInt32((static_cast<double>(row) - b) / k);
      int y = row;
      if (x < F().CL) {
        x = F().CL;
        y = SaturateToInt32(static_cast<double>(F().CL) * k + b);
      } else if (x > F().CR) {
        x = F().CR;
        y = SaturateToInt32(static_cast<double>(F().CR) * k + b);
      }
      return std::pair{x, y};
    };
    const auto top = endAt(F().CT);
    const auto bottom = endAt(F().CB);
    Line(top.first, top.second, bottom.first, bottom.second);
  }

  // The box is chosen so that (x1, y1) is one end of a half ellipse and (x2, y2) lies on the
  // ellipse halfway to the other end. From (100, 50) to (60, 80), dx is 40 and dy 30: the box is
  // 60, 50, 140, 110 and the arc ends at (100, 110).
  void ArcFigure(int x1, int y1, int x2, int y2) {
    const std::int64_t dx = std::abs(static_cast<std::int64_t>(x2) - x1);
    const std::int64_t dy = std::abs(static_cast<std::int64_t>(y2) - y1);
    // Far-off points give boxes beyond the int range: they are clamped, the
    // canvas walks only the part of the ellipse near the image.
    auto c = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -1000000000, 1000000000)); };
    if (y2 > y1 && x2 < x1) Cv.Arc(c(x1 - dx), y1, c(x1 + dx), c(y1 + 2 * dy), x1, y1, x1, c(y1 + 2 * dy));
    else if (y2 > y1) Cv.Arc(x1, c(y1 + dy), c(x1 + 2 * dx), c(y1 - dy), x1, y1, c(x1 + 2 * dx), y1);
    else if (x2 < x1) Cv.Arc(c(x1 - 2 * dx), c(y1 - dy), x1, c(y1 + dy), x1, y1, c(x1 - 2 * dx), y1);
    else Cv.Arc(c(x1 + dx), y1, c(x1 - dx), c(y1 - 2 * dy), x1, y1, x1, c(y1 - 2 * dy));
  }

  void Levels(int y1, int y2, bool golden) {
    // The printed values are read back from pixel rows, so they show what the drawn line stands
    // on, not the exact value stored in the object.
    const double base = F().ValueOfRow(y1);
    const double v2 = F().ValueOfRow(y2);
    if (golden) {
      LevelLine(y1);
      LevelLine(y2);
      LevelLabel(y1, SafeFormat("  Base %6.3f", {base}));
      LevelLabel(y2, SafeFormat("100.0%% %6.3f", {v2}));
    } else {
      LevelLabel(y1, SafeFormat("  Base %6.3f", {base}));
      LevelLine(y1);
      LevelLabel(y2, SafeFormat("100.0%% %6.3f", {v2}));
      LevelLine(y2);
    }
    Dotted();
    for (const TLevel& level : golden ? GoldenLevels(F(), base, v2) : PercentLevels(F(), base, v2)) {
      LevelLine(level.Row);
      LevelLabel(level.Row, SafeFormat("%5.1f%% %6.3f", {level.Fraction * 100, level.Value}));
    }
    Solid();
  }

  // Only the column of the second point counts; the figure has no use for the first point or for
  // either row.
  void Fibonacci(int x2) {
    const double step = S.Layout.BarStep;
    for (const auto& [column, label] :
         FibonacciColumns(FibonacciAnchor(x2, F().CL, step), FibonacciStep(step), F().CR)) {
      Line(column, F().CT, column, F().CB);
      Cv.TextOut(column + 2, F().CT, SafeFormat("%d", {label}));
    }
  }

  // Needs the second point to the right of the first, else nothing is drawn. The solid main line
  // comes last and so lies over the dotted ones.
  void Speed(int x1, int y1, int x2, int y2) {
    if (x1 >= x2) return;
    Dotted();
    const auto [y13, y23] = SpeedRows(y1, y2);
    Cv.TextOut(x2, y13, "3:1");
    Extend(x1, y1, x2, y13);
    Cv.TextOut(x2, y23, "3:2");
    Extend(x1, y1, x2, y23);
    Solid();
    Extend(x1, y1, x2, y2);
  }

  void Gann(int x1, int y1, int x2, int y2) {
    if (x1 >= x2) return;
    // Rows grow downwards, so a second point above the first sends the vertical leg to the top
    // edge, otherwise to the bottom.
    const int edge = y2 < y1 ? F().CT : F().CB;
    Line(x1, y1, x1, edge);
    Line(x1, y1, F().CR, y1);
    Extend(x1, y1, x2, y2);
    Dotted();
    // Indexed by position for rows and columns alike, so GannRows and GannColumns may return at
    // most four entries, in this order.
    static const char* const kLabels[] = {"2:1", "3:1", "4:1", "8:1"};
    const std::vector<int> rows = GannRows(y1, y2);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      Cv.TextOut(x2, rows[i], kLabels[i]);
      Extend(x1, y1, x2, rows[i]);
    }
    const std::vector<int> columns = GannColumns(x1, x2);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      Cv.TextOut(columns[i], y2, kLabels[i]);
      Extend(x1, y1, columns[i], y2);
    }
    Solid();
  }
};

}  // namespace

// The bar distance is taken in double and the sums are saturated, so an object far outside the
// view cannot overflow. With LeftW 55, BarStep 10, Bw 8 and FirstBar 10, bar 12 gives 20 + 4 + 55
// = 79.
std::pair<int, int> ObjectPoint(const TPaneLayout& layout, int bar, double value) {
  const int x =
      SaturateToInt32(static_cast<double>(layout.LeftW) +
                      SaturateToInt32(layout.BarStep * (static_cast<double>(bar) - layout.FirstBar) + layout.Bw / 2));
  return {x, layout.Y(value)};
}

void DrawObjectFigure(TChartCanvas& canvas, const TObjectScene& scene, int toolCode, int x1, int y1, int x2, int y2,
                      const std::string& text) {
  TFigure f{canvas, scene};
  switch (toolCode) {
    case kToolText: canvas.TextOut(x1, y1, text); break;
    case kToolTrendLine: f.Trend(x1, y1, x2, y2); break;
    case kToolArc: f.ArcFigure(x1, y1, x2, y2); break;
    case kToolGolden: f.Levels(y1, y2, true); break;
    case kToolPercent: f.Levels(y1, y2, false); break;
    case kToolFibonacci: f.Fibonacci(x2); break;
    case kToolSpeed: f.Speed(x1, y1, x2, y2); break;
    case kToolGann: f.Gann(x1, y1, x2, y2); break;
    default: break;
  }
}

void DrawChartObject(TChartCanvas& canvas, const TObjectScene& scene, const XXLine& line) {
  canvas.Brush.Style = TBrushStyle::Clear;
  canvas.Pen.Color = line.Color;
  canvas.Pen.Style = PenStyleFromByte(line.PenStyle);
  canvas.Pen.Width = std::clamp(line.PenWidth, 1, 100);
  canvas.Font.Color = line.Color;
  // The canvas font is shared with whatever is drawn next, so the size is put back after the
  // figure. Pen colour and width, brush style and font colour stay as this object set them.
  const int savedSize = canvas.Font.Size;
  if (line.ToolCode == kToolText && line.FontSize > 0) canvas.Font.Size = std::min(line.FontSize, 300);
  const auto [x1, y1] = ObjectPoint(scene.Layout, line.Bar1, line.Value1);
  const auto [x2, y2] = ObjectPoint(scene.Layout, line.Bar2, line.Value2);
  DrawObjectFigure(canvas, scene, line.ToolCode, x1, y1, x2, y2, line.Text);
  canvas.Font.Size = savedSize;
  canvas.Pen.Style = TPenStyle::Solid;
}
