/*
 * Turns colours and coordinates into filled strips and single pixels on a TChartCanvas. Gradient
 * fills and 3-D bar blocks take each colour from one TGradient, computed per column, row or pixel.
 * A smooth line is a chain of calls: DrawSmoothLine walks its longer axis, PlotSmoothPoint splits
 * each point over neighbouring pixels, and BlendPixel mixes with what is already there, so the
 * background has to be painted first. The gradient routines put the brush colour back, while the
 * line style and line routines leave their changes on the canvas.
 */
#include "chart/PaintPrimitives.h"

#include "chart/formula/gongsi.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Halves go to the even neighbour in the default rounding mode, so 254.5 becomes 254. The clamp
// keeps a rounding overshoot from wrapping in the later cast to 8 bits.
int Channel(float v) { return std::clamp(static_cast<int>(std::nearbyint(v)), 0, 255); }

// The colour c1 - t * step per channel, steps as singles.
struct TGradient {
  TRgb C1;
  // May be negative, so the same subtraction in At darkens or brightens a channel.
  float D[3];  // channel differences c1 - c2

  TGradient(TColor color1, TColor color2) {
    C1 = SplitRGB(color1);
    const TRgb c2 = SplitRGB(color2);
    D[0] = static_cast<float>(C1.R - c2.R);
    D[1] = static_cast<float>(C1.G - c2.G);
    D[2] = static_cast<float>(C1.B - c2.B);
  }
  // c1 - t * (d / span)
  TColor At(float t, float span) const {
    // t = 0 gives C1 and t = span gives the second colour. With red going from 200 to 100, t = 5
    // and span = 10 give 200 - 5 * 10 = 150. span must not be 0; the callers rule that out.
    return TColor::FromRgb(static_cast<std::uint8_t>(Channel(static_cast<float>(C1.R) - t * (D[0] / span))),
                           static_cast<std::uint8_t>(Channel(static_cast<float>(C1.G) - t * (D[1] / span))),
                           static_cast<std::uint8_t>(Channel(static_cast<float>(C1.B) - t * (D[2] / span))));
  }
};

// bottom is exclusive. The brush keeps the new colour, so the callers save and restore it around
// their loops.
void Column(TChartCanvas& canvas, int x, int top, int bottom, TColor color) {
  canvas.Brush.Color = color;
  canvas.FillRect(x, top, x + 1, bottom);
}

void Row(TChartCanvas& canvas, int y, int left, int right, TColor color) {
  canvas.Brush.Color = color;
  canvas.FillRect(left, y, right, y + 1);
}

}  // namespace

TRgb SplitRGB(TColor color) { return {color.Red(), color.Green(), color.Blue()}; }

void BlendPixel(TChartCanvas& canvas, int x, int y, double oldWeight, double newWeight, TColor color) {
  // Callers rely on this test: PlotSmoothPoint also addresses the next pixel right and below, and
  // DrawSmoothLine starts and ends one step outside the image.
  if (x < 0 || y < 0 || x >= canvas.Width() || y >= canvas.Height()) return;
  const TRgb o = SplitRGB(canvas.Pixel(x, y));
  const TRgb n = SplitRGB(color);
  auto mix = [&](int a, int b) {
    return static_cast<std::uint8_t>(
        std::clamp(static_cast<int>(std::trunc(a * oldWeight + b * newWeight + 0.5)), 0, 255));
  };
  canvas.SetPixel(x, y, TColor::FromRgb(mix(o.R, n.R), mix(o.G, n.G), mix(o.B, n.B)));
}

void PlotSmoothPoint(TChartCanvas& canvas, TColor color, double x, double y) {
  // Casting NaN or a value beyond the int range is undefined, so such points are dropped before
  // the casts below.
  if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9 || std::fabs(y) > 1e9) return;
  const double x0 = std::floor(x), x1 = std::ceil(x), y0 = std::floor(y), y1 = std::ceil(y);
  // Distances to the lower (f) and upper (g) pixel. For x = 3, y = 5.25 the pixel (3,5) gets old
  // 0.25 and new 0.75, and (3,6) gets old 0.75 and new 0.25. DrawSmoothLine always passes one
  // whole coordinate, so its two weights add up to 1.
  const double fx = x - x0, gx = x1 - x, fy = y - y0, gy = y1 - y;
  const int ix0 = static_cast<int>(x0), ix1 = static_cast<int>(x1), iy0 = static_cast<int>(y0),
            iy1 = static_cast<int>(y1);
  // On a whole point all four distances are 0; the general weights would then be 0 and 0 and turn
  // the pixel black.
  if (x0 == x1 && y0 == y1) {
    BlendPixel(canvas, ix0, iy0, 0, 1, color);
    return;
  }
  BlendPixel(canvas, ix0, iy0, fx + fy, gx + gy, color);
  // Equal floor and ceiling mean the same pixel, which must not be blended a second time.
  if (iy0 != iy1) BlendPixel(canvas, ix0, iy1, fx + gy, gx + fy, color);
  if (ix0 != ix1) {
    BlendPixel(canvas, ix1, iy0, gx + fy, fx + gy, color);
    if (iy0 != iy1) BlendPixel(canvas, ix1, iy1, gx + gy, fx + fy, color);
  }
}

void DrawSmoothLine(TChartCanvas& canvas, int x1, int y1, int x2, int y2, TColor color) {
  // Also takes two identical points, whose slope below would be 0 / 0. This branch draws with the
  // canvas pen's current width and style.
  if (x1 == x2) {
    canvas.Pen.Color = color;
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y2);
    return;
  }
  const double dx = static_cast<double>(x2) - x1;
  const double dy = static_cast<double>(y2) - y1;
  // Stepping along the longer axis moves the other coordinate by at most 1 per step, so the line
  // has no gaps. From (0,0) to (10,5), column 3 gives y = 1.5, shared equally by rows 1 and 2.
  if (std::fabs(dx) > std::fabs(dy)) {
    const double k = dy / dx;
    const double b = y1 - x1 * k;
    // Only the columns of the image are walked.
    const int from = std::max(std::min(x1, x2), -1);
    const int to = std::min(std::max(x1, x2), canvas.Width());
    for (int x = from; x <= to; ++x) PlotSmoothPoint(canvas, color, x, k * x + b);
  } else {
    const double k = dx / dy;
    const double b = x1 - y1 * k;
    const int from = std::max(std::min(y1, y2), -1);
    const int to = std::min(std::max(y1, y2), canvas.Height());
    for (int y = from; y <= to; ++y) PlotSmoothPoint(canvas, color, k * y + b, y);
  }
}

TColor LeftGradientColor(TColor color1, TColor color2, int width, int x) {
  // A width of 0 would divide by zero in At.
  if (width <= 0) return color1;
  return TGradient(color1, color2).At(static_cast<float>(x), static_cast<float>(width));
}

void FillBackGradient(TChartCanvas& canvas, TColor color1, TColor color2, BackStyle style) {
  const int w = canvas.Width();
  const int h = canvas.Height();
  if (w <= 0 || h <= 0) return;
  const TColor savedBrush = canvas.Brush.Color;
  const TGradient g(color1, color2);
  const float fw = static_cast<float>(w);
  const float fh = static_cast<float>(h);
  switch (style) {
    case wNone:
      canvas.Brush.Color = color1;
      canvas.FillRect(0, 0, w, h);
      break;
    case wLeft:
      for (int x = 0; x < w; ++x) Column(canvas, x, 0, h, g.At(static_cast<float>(x), fw));
      break;
    case wRight:
      // t runs from 1 in the last column to w in column 0, so only column 0 gets color2 in full.
      for (int x = w - 1; x >= 0; --x) Column(canvas, x, 0, h, g.At(static_cast<float>(w - x), fw));
      break;
    case wTop:
      for (int y = 0; y < h; ++y) Row(canvas, y, 0, w, g.At(static_cast<float>(y), fh));
      break;
    case wBottom:
      for (int y = h - 1; y >= 0; --y) Row(canvas, y, 0, w, g.At(static_cast<float>(h - y), fh));
      break;
    case wLeftTop:
    case wLeftBottom:
    case wRightTop:
    case wRightBottom: {
      // The colour runs along the diagonal, and pixels with equal x/w + y/h share it. For 40 x 30,
      // d is 50; pixel (20,15) has yw = 20 and t = 0.5 * 50 * 40 / 40 = 25, half way.
      const float d = std::sqrt(fw * fw + fh * fh);
      for (int y = 0; y < h; ++y) {
        const float yw = static_cast<float>(y) * fw / fh;
        for (int x = 0; x < w; ++x) {
          const float t = 0.5f * d * (static_cast<float>(x) + yw) / fw;
          const TColor c = g.At(t, d);
          // The colour is computed once as if from the top left; the other corners only mirror the
          // target pixel.
          switch (style) {
            case wLeftTop: canvas.SetPixel(x, y, c); break;
            case wLeftBottom: canvas.SetPixel(x, h - y - 1, c); break;
            case wRightTop: canvas.SetPixel(w - x - 1, y, c); break;
            default: canvas.SetPixel(w - x - 1, h - y - 1, c); break;
          }
        }
      }
      break;
    }
    // color2 lies at the edges and color1 in the middle. The columns fill the left and right
    // wedges, the rows the upper and lower ones, and they meet on the diagonals: for 100 x 50,
    // column 10 starts at row 5 with t = 40 of 50, and row 5 starts at column 10 with t = 20 of
    // 25, the same 0.8.
    case wCenter: {
      const float hw = fw / 2;
      for (int x = 0; x <= static_cast<int>(std::nearbyint(fw / 2)); ++x) {
        const int off = static_cast<int>(std::nearbyint(static_cast<float>(x) * fh / fw));
        const TColor c = g.At(hw - static_cast<float>(x), hw);
        Column(canvas, x, off, h - off, c);
        Column(canvas, w - x - 1, off, h - off, c);
      }
      const float hh = fh / 2;
      for (int y = 0; y <= static_cast<int>(std::nearbyint(fh / 2)); ++y) {
        const int off = static_cast<int>(std::nearbyint(static_cast<float>(y) * fw / fh));
        const TColor c = g.At(hh - static_cast<float>(y), hh);
        Row(canvas, y, off, w - off, c);
        Row(canvas, h - y - 1, off, w - off, c);
      }
      break;
    }
  }
  canvas.Brush.Color = savedBrush;
}

void FillBarRect(const TGS& engine, TChartCanvas& canvas, int left, int top, int right, int bottom, TColor color) {
  const int givenBottom = bottom;
  // Equal rows would make a block of no height; it gets two rows above bottom instead.
  if (top == bottom) top -= 2;
  if (engine.ShowBar3d && right - left >= 2) {
    // The 1-pixel-tall gradient stretched over the block: each column takes
    // its gradient colour.
    const TColor saved = canvas.Brush.Color;
    const int width = right - left;
    const TGradient g(color, clBlack);
    // Only the visible columns are painted, but x still counts from the block's own left edge, so
    // the gradient doesn't shift when the block is cut. With left -3 and right 7, painting starts
    // at x = 3 of 10.
    const int from = std::max(left, 0) - left;
    const int to = std::min(right, canvas.Width()) - left;
    for (int x = from; x < to; ++x)
      Column(canvas, left + x, top, bottom, g.At(static_cast<float>(x), static_cast<float>(width)));
    canvas.Brush.Color = saved;
    const TCanvasPen pen = canvas.Pen;
    // Edges the block with a line of the undimmed colour along row bottom.
    canvas.Pen = TCanvasPen{color, 1, TPenStyle::Solid};
    canvas.MoveTo(left, givenBottom);
    canvas.LineTo(right - 1, givenBottom);
    canvas.Pen = pen;
    return;
  }
  // This path ignores color; the caller must have set the brush.
  canvas.FillRect(left, top, right, bottom);
}

TLineStyle ParseLineStyle(const TGS& engine, std::string_view attributes) {
  TLineStyle s;
  std::size_t pos = 0;
  while (pos <= attributes.size()) {
    const std::size_t comma = attributes.find(',', pos);
    const std::string_view item =
        attributes.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    // An empty item ends the parse, so nothing after a double comma is read.
    if (item.empty()) break;
    // The tests have no else and go from the shorter to the longer name, because "linedashdot"
    // also starts with "linedash"; the last match wins.
    if (item.starts_with("linedash")) s.Style = TPenStyle::Dash;
    if (item.starts_with("linedot")) s.Style = TPenStyle::Dot;
    if (item.starts_with("linedashdot")) s.Style = TPenStyle::DashDot;
    if (item.starts_with("linedashdotdot")) s.Style = TPenStyle::DashDotDot;
    if (item.starts_with("color")) {
      s.Color = engine.ParseColor(item);
      s.HasColor = true;
    }
    // The digit follows the nine letters of the name. One digit is read, so "linethick25" gives 2,
    // and a missing digit or 0 leaves the width alone.
    if (item.starts_with("linethick") && item.size() >= 10 && item[9] >= '1' && item[9] <= '9') s.Width = item[9] - '0';
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return s;
}

void ApplyLineStyle(TChartCanvas& canvas, const TLineStyle& style) {
  canvas.Pen.Style = style.Style;
  canvas.Pen.Width = style.Width;
  canvas.Pen.Color = style.Color;
  // Without a colour attribute the pen turns to the style's default white, but the text keeps its
  // colour.
  if (style.HasColor) canvas.Font.Color = style.Color;
  canvas.Brush.Style = TBrushStyle::Clear;
}

bool ApplyLineStyle(const TGS& engine, TChartCanvas& canvas, std::string_view attributes) {
  ApplyLineStyle(canvas, ParseLineStyle(engine, attributes));
  return true;
}

void DrawLabelText(TChartCanvas& canvas, int x, int y, std::string_view text) { canvas.TextOut(x, y, text); }
