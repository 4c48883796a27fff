// Small drawing routines shared by the pane painter and the chart control:
// the background gradient, gradient bar blocks, smooth (anti-aliased) points
// and lines, the attributes of an output line and label text.
#pragma once

#include "chart/ChartCanvas.h"
#include "chart/formula/Comm.h"

#include <string_view>

class TGS;

struct TRgb {
  int R = 0;
  int G = 0;
  int B = 0;
};
TRgb SplitRGB(TColor color);

// Each channel of the pixel becomes Trunc(old * oldWeight + new * newWeight +
// 0.5), capped at 255.
void BlendPixel(TChartCanvas& canvas, int x, int y, double oldWeight, double newWeight, TColor color);
// An anti-aliased point at fractional coordinates.
void PlotSmoothPoint(TChartCanvas& canvas, TColor color, double x, double y);
// An anti-aliased line between two pixel points (both ends drawn).
void DrawSmoothLine(TChartCanvas& canvas, int x1, int y1, int x2, int y2, TColor color);

// Fills the whole canvas with a gradient from color1 to color2 in the
// direction of the style; a canvas with an empty side is left alone.
void FillBackGradient(TChartCanvas& canvas, TColor color1, TColor color2, BackStyle style);
// The colour of column x of a wLeft gradient of the given width.
TColor LeftGradientColor(TColor color1, TColor color2, int width, int x);

// A bar block between rows top and bottom (either may be the larger), columns
// left .. right - 1: a gradient from the colour to black when the engine
// draws 3-D bars and the block is at least 2 pixels wide, else filled with
// the canvas brush.
void FillBarRect(const TGS& engine, TChartCanvas& canvas, int left, int top, int right, int bottom, TColor color);

// What an output line's attributes ask for.
struct TLineStyle {
  TPenStyle Style = TPenStyle::Solid;
  int Width = 1;
  TColor Color = clWhite;
  bool HasColor = false;
};
TLineStyle ParseLineStyle(const TGS& engine, std::string_view attributes);
// Sets pen (style, width, colour), font colour (when the attributes name a
// colour) and a clear brush from a parsed style.
void ApplyLineStyle(TChartCanvas& canvas, const TLineStyle& style);
// Parses and applies the attribute text; always true.
bool ApplyLineStyle(const TGS& engine, TChartCanvas& canvas, std::string_view attributes);

// The text with its top-left corner at (x, y), in the canvas font, on the
// brush unless the brush is clear.
void DrawLabelText(TChartCanvas& canvas, int x, int y, std::string_view text);
