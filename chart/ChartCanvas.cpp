/*
 * Each drawing call either stores pixels through Bits() or hands the work to the QPainter from
 * Painter(), which is created on first need and kept between calls. Both routes obey one clip
 * rectangle, and Bits() drops a painter whose image has moved to another buffer. Polylines, arcs
 * and styled outlines are chains of MoveTo and LineTo, which carry the pen position and the dash
 * phase from segment to segment. Flush() has to end the painter before the image is replaced or
 * handed out.
 */
#include "chart/ChartCanvas.h"

#include "foundation/GbkText.h"
#include "foundation/ui/ColorConvert.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Dash patterns of the thin styled pens: lengths of alternating set and
// skipped runs, in pixels, starting with a set run.
struct TDashPattern {
  // Even indexes are set runs, odd ones skipped runs; entries from Count on are padding and are
  // not read.
  int Runs[6];
  int Count;
  // Must equal the sum of the first Count runs, because the phase is reduced by it before the runs
  // are searched.
  int Total;
};

// The totals here and below (24, 6, 24, 24) all divide 24, and ThinLine relies on that when it
// advances the phase modulo 24.
constexpr TDashPattern kDash{{18, 6, 0, 0, 0, 0}, 2, 24};
constexpr TDashPattern kDot{{3, 3, 0, 0, 0, 0}, 2, 6};
constexpr TDashPattern kDashDot{{9, 6, 3, 6, 0, 0}, 4, 24};
constexpr TDashPattern kDashDotDot{{9, 3, 3, 3, 3, 3}, 6, 24};

// A null result means an unbroken line.
const TDashPattern* PatternOf(TPenStyle style) {
  switch (style) {
    case TPenStyle::Dash: return &kDash;
    case TPenStyle::Dot: return &kDot;
    case TPenStyle::DashDot: return &kDashDot;
    case TPenStyle::DashDotDot: return &kDashDotDot;
    case TPenStyle::Solid: break;
  }
  return nullptr;
}

// Subtracts run after run until the phase falls inside one. For kDashDot and phase 40: 40 % 24 =
// 16, less 9 is 7, less 6 is 1, which lies in run 2, an even one, so the pixel is set. The phase
// must not be negative.
bool PatternSetAt(const TDashPattern& p, int phase) {
  int pos = phase % p.Total;
  for (int i = 0; i < p.Count; ++i) {
    if (pos < p.Runs[i]) return i % 2 == 0;
    pos -= p.Runs[i];
  }
  return false;
}

// Pure ASCII text skips the GBK conversion. One byte of 0x80 or more sends the whole text through
// it, since each double-byte GBK character starts with such a byte.
QString CanvasText(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return GbkToQString(text);
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QColor ToQColor(TColor c) { return TColorToQColor(c.Value); }

// Clips the segment to the box [minX, maxX] x [minY, maxY] (Liang-Barsky);
// false when nothing of it lies inside.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double minX, double minY, double maxX, double maxY) {
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  double t0 = 0.0;
  double t1 = 1.0;
  // One entry per box edge: left, right, top, bottom. A negative p means the segment enters across
  // that edge and raises t0, a positive one means it leaves and lowers t1. From x = -11 to 9 with
  // minX = -1, p is -20 and q is -10, so t0 becomes 0.5 and the new start is x = -1.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - minX, maxX - x0, y0 - minY, maxY - y0};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this edge, so there is no crossing to divide for; it is either
    // wholly outside or not limited by the edge.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0.0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
  }
  // The start is copied because x0 and y0 are overwritten before the new end is computed from
  // them.
  const double sx = x0;
  const double sy = y0;
  x0 = sx + t0 * dx;
  y0 = sy + t0 * dy;
  x1 = sx + t1 * dx;
  y1 = sy + t1 * dy;
  return true;
}

}  // namespace

TPenStyle PenStyleFromByte(std::uint8_t value) { return value <= 4 ? static_cast<TPenStyle>(value) : TPenStyle::Solid; }

TChartCanvas::TChartCanvas() = default;

TChartCanvas::TChartCanvas(int width, int height) { SetSize(width, height); }

TChartCanvas::~TChartCanvas() { Flush(); }

void TChartCanvas::SetSize(int width, int height) {
  // The painter refers to the current image, so it must end before that image is replaced.
  Flush();
  m_Width = std::max(0, width);
  m_Height = std::max(0, height);
  if (m_Width == 0 || m_Height == 0) {
    // With no area the image stays null and the clip below becomes empty, which is what the
    // drawing calls test for.
    m_Image = QImage();
  } else {
    m_Image = QImage(m_Width, m_Height, QImage::Format_RGB32);
    m_Image.fill(0xFF000000u);
  }
  // Forgetting the old address makes the next Bits() take the buffer as new, even if it was
  // allocated at the same place.
  m_Bits = nullptr;
  ResetClip();
}

void TChartCanvas::SetClipRect(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Right and bottom are clamped from the already clamped left and top, so the clip is never
  // inverted. On a 100 pixel wide image, 120 to 150 becomes 100 to 100, an empty clip that blocks
  // every write.
  m_ClipLeft = std::clamp(left, 0, m_Width);
  m_ClipTop = std::clamp(top, 0, m_Height);
  m_ClipRight = std::clamp(right, m_ClipLeft, m_Width);
  m_ClipBottom = std::clamp(bottom, m_ClipTop, m_Height);
  // A live painter holds its own copy of the clip and must be told; one created later picks it up
  // in Painter().
  if (m_Painter)
    m_Painter->setClipRect(QRect(m_ClipLeft, m_ClipTop, m_ClipRight - m_ClipLeft, m_ClipBottom - m_ClipTop));
}

void TChartCanvas::ResetClip() {
  m_ClipLeft = 0;
  m_ClipTop = 0;
  m_ClipRight = m_Width;
  m_ClipBottom = m_Height;
  if (m_Painter) m_Painter->setClipping(false);
}

const QImage& TChartCanvas::Image() {
  Flush();
  return m_Image;
}

void TChartCanvas::Flush() {
  if (m_Painter) {
    m_Painter->end();
    m_Painter.reset();
  }
}

std::uint32_t* TChartCanvas::Bits() {
  if (m_Image.isNull()) return nullptr;
  // bits() separates the image from any copy taken through Image(), so such a
  // copy never sees later drawing; the painter then starts over on the new
  // buffer.
  auto* bits = reinterpret_cast<std::uint32_t*>(m_Image.bits());
  if (bits != m_Bits) {
    Flush();
    m_Bits = bits;
  }
  return m_Bits;
}

QPainter& TChartCanvas::Painter() {
  // Called for its side effect: it may drop a painter that belongs to an earlier buffer, so it has
  // to run before m_Painter is tested.
  Bits();
  if (!m_Painter) {
    m_Painter = std::make_unique<QPainter>(&m_Image);
    m_Painter->setRenderHint(QPainter::Antialiasing, false);
    m_Painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // A new painter starts unclipped, so a clip covering the whole image needs no call.
    if (m_ClipLeft != 0 || m_ClipTop != 0 || m_ClipRight != m_Width || m_ClipBottom != m_Height)
      m_Painter->setClipRect(QRect(m_ClipLeft, m_ClipTop, m_ClipRight - m_ClipLeft, m_ClipBottom - m_ClipTop));
  }
  return *m_Painter;
}

TChartCanvas::TPainterFont& TChartCanvas::CurrentFont() {
  // Size 8 gives 10.67, rounded to 11 pixels. The lower limit keeps zero or negative sizes valid
  // for setPixelSize.
  const int pixels = std::clamp(static_cast<int>(std::lround(Font.Size * 96.0 / 72.0)), 1, 400);
  // Font and metrics are rebuilt only when the name or pixel size changes. The colour is not part
  // of the key because TextOut sets it on the painter each time.
  if (!m_Font.Metrics || m_Font.PixelSize != pixels || m_Font.Name != Font.Name) {
    m_Font.Name = Font.Name;
    m_Font.PixelSize = pixels;
    m_Font.Font = QFont(GbkToQString(Font.Name));
    m_Font.Font.setPixelSize(pixels);
    m_Font.Metrics.emplace(m_Font.Font);
  }
  return m_Font;
}

// ---- lines

void TChartCanvas::MoveTo(int x, int y) {
  m_PenX = x;
  m_PenY = y;
  // Only MoveTo restarts the dash pattern, so it runs on around the corners of a LineTo chain.
  m_StylePhase = 0;
}

void TChartCanvas::LineTo(int x, int y) {
  Segment(m_PenX, m_PenY, x, y);
  m_PenX = x;
  m_PenY = y;
}

void TChartCanvas::Polyline(const std::vector<std::pair<int, int>>& points) {
  // An empty list leaves the pen where it was; a single point moves it without setting a pixel.
  if (points.empty()) return;
  MoveTo(points.front().first, points.front().second);
  for (std::size_t i = 1; i < points.size(); ++i) LineTo(points[i].first, points[i].second);
}

void TChartCanvas::Segment(int x0, int y0, int x1, int y1) {
  // Widths of 0 and below count as thin and draw one pixel wide.
  if (Pen.Width > 1) WideLine(x0, y0, x1, y1);
  else ThinLine(x0, y0, x1, y1);
}

void TChartCanvas::ThinLine(int x0, int y0, int x1, int y1) {
  std::uint32_t* bits = Bits();
  if (!bits) return;
  // A line with an end far outside is cut to the image (one pixel beyond it
  // on each side) before it is walked, so its cost follows the image.
  const bool startInside = x0 >= 0 && x0 < m_Width && y0 >= 0 && y0 < m_Height;
  const bool endInside = x1 >= 0 && x1 < m_Width && y1 >= 0 && y1 < m_Height;
  if (!startInside || !endInside) {
    double ax = x0, ay = y0, bx = x1, by = y1;
    if (!ClipSegment(ax, ay, bx, by, -1.0, -1.0, m_Width, m_Height)) return;
    const int nx0 = static_cast<int>(std::lround(ax));
    const int ny0 = static_cast<int>(std::lround(ay));
    // An end that lies inside keeps its exact coordinates; only an outside end takes the rounded
    // cut position.
    if (!endInside) {
      x1 = static_cast<int>(std::lround(bx));
      y1 = static_cast<int>(std::lround(by));
    }
    if (!startInside) {
      // The walk takes one step per pixel of the longer axis, so the skipped part counts as that
      // many dash steps and the visible pattern stays in place. A start moved from x = -101 to -1
      // skips 100 steps, and 100 % 24 adds 4.
      m_StylePhase += std::max(std::abs(nx0 - x0), std::abs(ny0 - y0)) % 24;
      x0 = nx0;
      y0 = ny0;
    }
  }
  const TDashPattern* pattern = PatternOf(Pen.Style);
  const std::uint32_t pen = TColorToArgb(Pen.Color);
  // A solid brush paints the gaps in its colour; a clear one leaves what is already there.
  const bool opaqueGaps = Brush.Style == TBrushStyle::Solid;
  const std::uint32_t gap = TColorToArgb(Brush.Color);
  // Row length in 32-bit pixels rather than bytes, for indexing bits.
  const int stride = static_cast<int>(m_Image.bytesPerLine() / 4);

  const int dx = std::abs(x1 - x0);
  const int dy = std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  const int steps = std::max(dx, dy);  // pixels set: the end pixel is left out
  int x = x0;
  int y = y0;
  // Bresenham's error term, started at half the longer axis. From (0,0) to (4,2) it starts at 2
  // and sets (0,0), (1,0), (2,1) and (3,1), ending at (4,2) without setting it.
  int err = (dx > dy ? dx : -dy) / 2;
  for (int i = 0; i < steps; ++i) {
    if (InClip(x, y)) {
      if (!pattern || PatternSetAt(*pattern, m_StylePhase)) bits[y * stride + x] = pen;
      else if (opaqueGaps) bits[y * stride + x] = gap;
    }
    // Counted for clipped pixels too, so the clip does not shift the dashes.
    ++m_StylePhase;
    // Both tests use the error from before this step, which lets one step move diagonally.
    const int e = err;
    if (e > -dx) {
      err -= dy;
      x += sx;
    }
    if (e < dy) {
      err += dx;
      y += sy;
    }
  }
}

void TChartCanvas::WideLine(int x0, int y0, int x1, int y1) {
  double ax = x0, ay = y0, bx = x1, by = y1;
  // The margin exceeds half the pen width, so the round cap of a cut end falls outside the image.
  const double margin = Pen.Width + 2.0;
  if (!ClipSegment(ax, ay, bx, by, -margin, -margin, m_Width + margin, m_Height + margin)) return;
  QPainter& p = Painter();
  p.setPen(QPen(ToQColor(Pen.Color), std::min(Pen.Width, 1000), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The half pixel puts the line through pixel centres.
  p.drawLine(QPointF(ax + 0.5, ay + 0.5), QPointF(bx + 0.5, by + 0.5));
}

// ---- shapes

void TChartCanvas::FillCells(int left, int top, int right, int bottom, std::uint32_t argb) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // The clip always lies within the image, so this intersection is also the bounds check for the
  // direct writes below.
  left = std::max(left, m_ClipLeft);
  top = std::max(top, m_ClipTop);
  right = std::min(right, m_ClipRight);
  bottom = std::min(bottom, m_ClipBottom);
  if (left >= right || top >= bottom) return;
  std::uint32_t* bits = Bits();
  if (!bits) return;
  const int stride = static_cast<int>(m_Image.bytesPerLine() / 4);
  for (int y = top; y < bottom; ++y) std::fill(bits + y * stride + left, bits + y * stride + right, argb);
}

void TChartCanvas::FillRect(int left, int top, int right, int bottom) {
  FillCells(left, top, right, bottom, TColorToArgb(Brush.Color));
}

void TChartCanvas::Rectangle(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (left == right || top == bottom) return;
  // Only the inside is filled, leaving the border to the pen. Rectangle(0, 0, 10, 5) fills columns
  // 1 to 8 and rows 1 to 3.
  if (Brush.Style == TBrushStyle::Solid) FillCells(left + 1, top + 1, right - 1, bottom - 1, TColorToArgb(Brush.Color));
  if (Pen.Width > 1) {
    QPainter& p = Painter();
    p.setPen(QPen(ToQColor(Pen.Color), std::min(Pen.Width, 1000), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // The path runs through the centres of the first and last cells, hence one less than the full
    // extent: 0 to 10 becomes 0.5 to 9.5.
    p.drawRect(QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1));
    return;
  }
  if (Pen.Style == TPenStyle::Solid) {
    const std::uint32_t pen = TColorToArgb(Pen.Color);
    FillCells(left, top, right, top + 1, pen);
    FillCells(left, bottom - 1, right, bottom, pen);
    FillCells(left, top, left + 1, bottom, pen);
    FillCells(right - 1, top, right, bottom, pen);
    return;
  }
  // A styled outline goes through ThinLine as one chain, so the dashes continue around the
  // corners. The pen position is put back because drawing a shape must not move it.
  const int saveX = m_PenX, saveY = m_PenY;
  MoveTo(left, top);
  LineTo(right - 1, top);
  LineTo(right - 1, bottom - 1);
  LineTo(left, bottom - 1);
  LineTo(left, top);
  m_PenX = saveX;
  m_PenY = saveY;
}

void TChartCanvas::RoundRect(int left, int top, int right, int bottom, int cornerW, int cornerH) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (right - left < 2 || bottom - top < 2) return;
  QPainter& p = Painter();
  p.setPen(QPen(ToQColor(Pen.Color), std::max(1, std::min(Pen.Width, 1000))));
  if (Brush.Style == TBrushStyle::Solid) p.setBrush(ToQColor(Brush.Color));
  else p.setBrush(Qt::NoBrush);
  // cornerW and cornerH are full widths of the corner ellipse, while Qt expects radii.
  p.drawRoundedRect(QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1), cornerW / 2.0, cornerH / 2.0);
}

void TChartCanvas::Arc(int x1, int y1, int x2, int y2, int startX, int startY, int endX, int endY) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Widened before adding, so large coordinates cannot overflow int.
  const double cx = (static_cast<double>(x1) + x2) / 2.0;
  const double cy = (static_cast<double>(y1) + y2) / 2.0;
  const double a = (static_cast<double>(x2) - x1) / 2.0;
  const double b = (static_cast<double>(y2) - y1) / 2.0;
  // A box without extent has no ellipse, and a and b are divisors below.
  if (a <= 0.0 || b <= 0.0) return;
  // Parameter angles of the two rays (screen y points down, so the angles are
  // measured with y flipped: counter-clockwise on the screen is increasing).
  const double t0 = std::atan2(-(startY - cy) / b, (startX - cx) / a);
  const double t1 = std::atan2(-(endY - cy) / b, (endX - cx) / a);
  // A span that is zero or negative gets a full turn added, so equal rays draw the whole ellipse.
  // From the top (pi/2) to the right (0) the span is -pi/2 and becomes 3pi/2, the long way
  // counter-clockwise.
  double span = t1 - t0;
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  while (span <= 0.0) span += kTwoPi;
  // Only the part near the image is walked: an ellipse far larger than the
  // image still costs steps in proportion to the image.
  const double perimeter = span * std::max(a, b);
  // About one segment per two pixels of arc: a full circle of radius 100 takes 314.
  const int steps = static_cast<int>(std::clamp(perimeter / 2.0, 8.0, 8192.0));
  const int saveX = m_PenX, saveY = m_PenY;
  // The clamp keeps the rounded values within int for huge ellipses; subtracting the sine turns y
  // back to screen direction.
  auto pointAt = [&](double t) {
    return std::pair<int, int>{static_cast<int>(std::lround(std::clamp(cx + a * std::cos(t), -1e6, 1e6))),
                               static_cast<int>(std::lround(std::clamp(cy - b * std::sin(t), -1e6, 1e6)))};
  };
  const auto first = pointAt(t0);
  MoveTo(first.first, first.second);
  std::pair<int, int> last = first;
  for (int i = 1; i <= steps; ++i) {
    last = pointAt(t0 + span * i / steps);
    LineTo(last.first, last.second);
  }
  // LineTo leaves out its end, so a thin arc needs its last pixel set here; a wide pen's round cap
  // already covers it.
  if (Pen.Width <= 1) SetPixel(last.first, last.second, Pen.Color);
  m_PenX = saveX;
  m_PenY = saveY;
}

// ---- text

void TChartCanvas::TextOut(int x, int y, std::string_view text) {
  // Logged before the early returns, so empty or invisible texts are recorded too.
  if (TextLog) TextLog->push_back({std::string(text), x, y, Font.Color});
  if (text.empty() || m_Image.isNull()) return;
  TPainterFont& f = CurrentFont();
  const QString q = CanvasText(text);
  if (Brush.Style == TBrushStyle::Solid)
    FillCells(x, y, x + f.Metrics->horizontalAdvance(q), y + f.Metrics->height(), TColorToArgb(Brush.Color));
  // Text starting left of or above the image is still drawn, since its later part may show; only
  // far-off positions are skipped.
  if (x >= m_Width || y >= m_Height || x < -100000 || y < -100000) return;
  QPainter& p = Painter();
  p.setFont(f.Font);
  p.setPen(ToQColor(Font.Color));
  // drawText takes the baseline, so the ascent is added to make y the top of the cell.
  p.drawText(QPointF(x, y + f.Metrics->ascent()), q);
}

int TChartCanvas::TextWidth(std::string_view text) {
  if (text.empty()) return 0;
  return CurrentFont().Metrics->horizontalAdvance(CanvasText(text));
}

// The height depends on the font alone, so the text is ignored.
int TChartCanvas::TextHeight(std::string_view) { return CurrentFont().Metrics->height(); }

// ---- pixels and images

TColor TChartCanvas::Pixel(int x, int y) const {
  // Reading ignores the clip; only the image bounds count.
  if (x < 0 || y < 0 || x >= m_Width || y >= m_Height) return clBlack;
  return ArgbToTColor(m_Image.pixel(x, y));
}

void TChartCanvas::SetPixel(int x, int y, TColor color) {
  // A zero-size image has an empty clip, so this test also keeps such an image from reaching the
  // write.
  if (!InClip(x, y)) return;
  std::uint32_t* bits = Bits();
  bits[y * (m_Image.bytesPerLine() / 4) + x] = TColorToArgb(color);
}

void TChartCanvas::StretchDraw(int left, int top, int right, int bottom, const QImage& image) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const int tw = right - left;
  const int th = bottom - top;
  if (tw <= 0 || th <= 0 || image.isNull()) return;
  // Both accepted formats hold one 32-bit word per pixel, as the row access below needs; alpha is
  // overwritten on output.
  const QImage src = (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)
                         ? image
                         : image.convertToFormat(QImage::Format_RGB32);
  const int sw = src.width();
  const int sh = src.height();
  // Only visible cells are visited, but source positions are still measured from the unclipped
  // left and top, so clipping does not change the scaling.
  const int x0 = std::max(left, m_ClipLeft), x1 = std::min(right, m_ClipRight);
  const int y0 = std::max(top, m_ClipTop), y1 = std::min(bottom, m_ClipBottom);
  if (x0 >= x1 || y0 >= y1) return;
  std::uint32_t* bits = Bits();
  const int stride = static_cast<int>(m_Image.bytesPerLine() / 4);
  for (int y = y0; y < y1; ++y) {
    // Three source rows over six target rows are picked as 0, 0, 1, 1, 2, 2. The 64-bit product
    // avoids overflow, and y - top < th keeps the result below sh.
    const int sy = static_cast<int>(static_cast<std::int64_t>(y - top) * sh / th);
    const auto* row = reinterpret_cast<const std::uint32_t*>(src.constScanLine(sy));
    std::uint32_t* out = bits + y * stride;
    for (int x = x0; x < x1; ++x) out[x] = row[static_cast<std::int64_t>(x - left) * sw / tw] | 0xFF000000u;
  }
}

void TChartCanvas::Draw(int x, int y, const QImage& image) {
  if (image.isNull()) return;
  // pixel() returns the key with alpha 0xFF and whole words are compared with it, so ARGB32 images
  // are converted as well.
  const QImage src = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
  const std::uint32_t key = src.pixel(0, src.height() - 1);
  // The far edges are added in 64 bits, so a position near the int limit cannot wrap around.
  const int x0 = std::max(x, m_ClipLeft),
            x1 = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(x) + src.width(), m_ClipRight));
  const int y0 = std::max(y, m_ClipTop),
            y1 = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(y) + src.height(), m_ClipBottom));
  if (x0 >= x1 || y0 >= y1) return;
  std::uint32_t* bits = Bits();
  const int stride = static_cast<int>(m_Image.bytesPerLine() / 4);
  for (int ty = y0; ty < y1; ++ty) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(src.constScanLine(ty - y));
    for (int tx = x0; tx < x1; ++tx) {
      const std::uint32_t c = row[tx - x];
      if (c != key) bits[ty * stride + tx] = c;
    }
  }
}
