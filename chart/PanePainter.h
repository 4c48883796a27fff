// PaintPane: paints one chart pane from its formula engine onto a canvas the
// caller has sized to the pane and filled with the background (the canvas
// brush colour on entry is taken as the background colour): title line,
// axis strips, value range and axis with its grid, the draw list, labels of
// local highs and lows, time axis, cross-hair and the pane's drawing
// objects. It leaves the geometry the chart control needs in the engine
// (PlotRect, BarStep, FirstBar, CursorBar, CursorValue, RangeTop,
// RangeBottom, HasRange).
#pragma once

#include "chart/ChartCanvas.h"
#include "chart/formula/gongsi.h"

// The keyboard cursor's CursorMode: CursorPos is then a bar index.
inline constexpr int kKeyboardCursor = -2;

// barStep: pixels per bar. cursorMode: kKeyboardCursor, the mouse row
// relative to the pane's top, or -1 for none; cursorPos: the mouse x (-1 for
// none) or, for the keyboard cursor, the bar. Always returns false.
bool PaintPane(TGS& engine, TChartCanvas& canvas, int firstBar, double barStep, int cursorPos, int cursorMode);
