// TChartCanvas: the one surface the chart draws on, an RGB32 image with the
// drawing rules the chart's geometry was worked out for:
// - a line from A to B sets A and leaves B out, so consecutive LineTo calls
//   join without setting a pixel twice;
// - Rectangle(l, t, r, b) outlines columns l .. r-1 and rows t .. b-1 and
//   fills the inside with the brush; FillRect fills the same cells;
// - TextOut puts the text cell's top-left corner at (x, y), filled with the
//   brush colour unless the brush is clear;
// - nothing is antialiased, stretching never smooths, and every write outside
//   the image is ignored.
// Thin lines, fills, pixels and image copies are written straight into the
// image; text, wide pens and rounded rectangles go through QPainter.
//
// Colours are $00BBGGRR values (TColor); texts are GBK.
#pragma once

#include "chart/formula/Comm.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

// Pen styles, with the values drawing objects store.
enum class TPenStyle : std::uint8_t { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4 };
// A pen style from a stored byte; anything unknown is solid.
TPenStyle PenStyleFromByte(std::uint8_t value);

enum class TBrushStyle : std::uint8_t { Solid, Clear };

struct TCanvasPen {
  TColor Color = clBlack;
  int Width = 1;  // a pen wider than 1 always draws solid
  TPenStyle Style = TPenStyle::Solid;
};

struct TCanvasBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::Solid;
};

struct TCanvasFont {
  std::string Name = "MS Sans Serif";  // family; the program's font substitutions apply
  int Size = 8;                        // points, drawn at round(points * 96 / 72) pixels
  TColor Color = clBlack;
};

// One TextOut, as a test reads it back.
struct TCanvasTextRecord {
  std::string Text;  // GBK, as passed
  int X = 0;
  int Y = 0;
  TColor Color;
};

class TChartCanvas {
 public:
  TChartCanvas();
  TChartCanvas(int width, int height);
  ~TChartCanvas();
  TChartCanvas(const TChartCanvas&) = delete;
  TChartCanvas& operator=(const TChartCanvas&) = delete;

  // A new image of that size (negative sizes count as 0), filled black.
  void SetSize(int width, int height);
  int Width() const { return m_Width; }
  int Height() const { return m_Height; }
  // The picture so far. The reference stays valid until the next SetSize; a
  // copy that must outlive later drawing is made with QImage::copy.
  const QImage& Image();

  TCanvasPen Pen;
  TCanvasBrush Brush;
  TCanvasFont Font;

  // Every TextOut is appended here while set (tests read texts from it, never
  // from glyph pixels).
  std::vector<TCanvasTextRecord>* TextLog = nullptr;

  // Limits every later write to the cells left .. right-1 x top .. bottom-1
  // (within the image) until ResetClip or SetSize.
  void SetClipRect(int left, int top, int right, int bottom);
  void ResetClip();

  // ---- lines
  void MoveTo(int x, int y);
  // A line from the pen position to (x, y), without (x, y); the pen moves there.
  void LineTo(int x, int y);
  int PenX() const { return m_PenX; }
  int PenY() const { return m_PenY; }
  // MoveTo the first point, LineTo each further one.
  void Polyline(const std::vector<std::pair<int, int>>& points);

  // ---- shapes
  void Rectangle(int left, int top, int right, int bottom);
  // Fills the cells between the corners (either order) with the brush colour,
  // whatever the brush style.
  void FillRect(int left, int top, int right, int bottom);
  void RoundRect(int left, int top, int right, int bottom, int cornerW, int cornerH);
  // The part of the ellipse in the box (corners in any order) from the ray
  // through (startX, startY) counter-clockwise to the ray through (endX, endY).
  void Arc(int x1, int y1, int x2, int y2, int startX, int startY, int endX, int endY);

  // ---- text (GBK)
  void TextOut(int x, int y, std::string_view text);
  int TextWidth(std::string_view text);
  int TextHeight(std::string_view text);

  // ---- pixels and images
  // The colour at (x, y); black outside the image.
  TColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor color);
  // The image scaled into the cells between the corners (either order),
  // nearest pixel, no smoothing.
  void StretchDraw(int left, int top, int right, int bottom, const QImage& image);
  // The image with its top-left at (x, y); pixels of the colour of its
  // bottom-left pixel are left out.
  void Draw(int x, int y, const QImage& image);

  // Ends the QPainter that text and wide pens use (it is begun again when
  // needed). Image() does this itself.
  void Flush();

 private:
  struct TPainterFont {
    std::string Name;
    int PixelSize = -1;
    QFont Font;
    std::optional<QFontMetrics> Metrics;
  };

  std::uint32_t* Bits();
  QPainter& Painter();
  TPainterFont& CurrentFont();
  void ThinLine(int x0, int y0, int x1, int y1);
  void WideLine(int x0, int y0, int x1, int y1);
  void Segment(int x0, int y0, int x1, int y1);
  void FillCells(int left, int top, int right, int bottom, std::uint32_t argb);
  bool InClip(int x, int y) const { return x >= m_ClipLeft && x < m_ClipRight && y >= m_ClipTop && y < m_ClipBottom; }

  QImage m_Image;
  int m_Width = 0;
  int m_Height = 0;
  std::uint32_t* m_Bits = nullptr;
  std::unique_ptr<QPainter> m_Painter;
  TPainterFont m_Font;
  // The writable cells: ClipLeft .. ClipRight-1 x ClipTop .. ClipBottom-1.
  int m_ClipLeft = 0;
  int m_ClipTop = 0;
  int m_ClipRight = 0;
  int m_ClipBottom = 0;
  int m_PenX = 0;
  int m_PenY = 0;
  int m_StylePhase = 0;  // position in the dash pattern, kept along a polyline
};

// $00BBGGRR as the image's pixel value 0xFFRRGGBB.
inline std::uint32_t TColorToArgb(TColor c) {
  return 0xFF000000u | (static_cast<std::uint32_t>(c.Red()) << 16) | (static_cast<std::uint32_t>(c.Green()) << 8) |
         c.Blue();
}
inline TColor ArgbToTColor(std::uint32_t argb) {
  return TColor::FromRgb(static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                         static_cast<std::uint8_t>(argb));
}
