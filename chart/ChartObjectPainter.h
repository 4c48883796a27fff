// Drawing objects of a pane (trend line, arc, golden section, percentage
// lines, Fibonacci time zones, speed resistance lines, Gann fan, text), each
// drawn from its two points and the pane geometry. The pane painter draws the
// objects of an engine with these; the chart control draws the preview of an
// object being placed with the same functions.
#pragma once

#include "chart/ChartCanvas.h"
#include "chart/PaneGeometry.h"
#include "chart/formula/gongsi.h"

#include <string>

// Tool codes of the drawing objects.
inline constexpr int kToolTrendLine = 2;
inline constexpr int kToolArc = 7;
inline constexpr int kToolGolden = 10;
inline constexpr int kToolPercent = 11;
inline constexpr int kToolFibonacci = 17;
inline constexpr int kToolSpeed = 19;
inline constexpr int kToolGann = 20;
inline constexpr int kToolText = 24;

// What a figure is drawn in: the pane layout (with its value range), the
// frame the level rows come from, and the text height of "H".
struct TObjectScene {
  TPaneLayout Layout;
  TObjectFrame Frame;
  int TextH = 0;
};

// The pixel point of a bar and a value: the centre of the bar's body and the
// value's row.
std::pair<int, int> ObjectPoint(const TPaneLayout& layout, int bar, double value);

// Draws the figure of the tool code between (x1, y1) and (x2, y2) with the
// canvas's current pen and font; unknown codes draw nothing.
void DrawObjectFigure(TChartCanvas& canvas, const TObjectScene& scene, int toolCode, int x1, int y1, int x2, int y2,
                      const std::string& text);

// Draws one stored object: brush clear, pen and font colour from the record,
// its font size when above 0 (text objects), then the figure.
void DrawChartObject(TChartCanvas& canvas, const TObjectScene& scene, const XXLine& line);
