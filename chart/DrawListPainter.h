// Painting the entries of an engine's draw list: output lines, sticks, bars,
// icons, texts and blocks over the visible bars of a pane.
//
// The text entries are taken apart once after each run into typed items
// (kinds, fields, colours, line styles) that every paint reuses; the engine
// keeps them beside its draw list and they are made again whenever the draw
// list or the constants they read change.
#pragma once

#include "chart/ChartCanvas.h"
#include "chart/PaintPrimitives.h"
#include "chart/PaneGeometry.h"
#include "chart/formula/gongsi.h"

#include <QImage>

#include <string>
#include <vector>

enum class TDrawKind : std::uint8_t {
  SyLine,
  PloyLine,
  StickLine,
  DrawKLine,
  DrawIcon,
  DrawText,
  PartLine,
  ColorStick,
  VolStick,
  Btx,
  Twr,
  Other,  // a kind the painter does not draw
};

struct TDrawItem {
  TDrawKind Kind = TDrawKind::Other;
  std::string KindText;
  std::vector<std::string> Fields;  // the value text cut at ","
  std::string Attributes;
  TLineStyle Style;  // of an output line
  TColor Up = clWhite;
  TColor Down = clWhite;
  int Icon = 0;        // "drawicon": 1 .. 21, 0 for none
  std::string Text;    // "drawtext": field 3 without one pair of enclosing quotes
  bool Stick = false;  // makes the pane a stick pane (bottom at most 0)

  // Field k from 1, empty past the last.
  const std::string& Field(int k) const;
};

// The typed items of the engine's draw list, parsed when the list or the
// constants changed since the last call.
const std::vector<TDrawItem>& ParsedDrawList(TGS& engine);
// Takes one entry apart.
TDrawItem ParseDrawEntry(const TGS& engine, const std::string& entry);
// Puts "drawkline=high,low,open,close" in front of the draw list (and its
// parsed items) unless it is already the first entry.
void InsertDefaultBars(TGS& engine);

// The series whose visible values make the pane's value range; entries of
// "drawicon" and "drawtext" whose price series is missing are reported
// through the engine and add nothing.
void CollectRangeSeries(TGS& engine, const std::vector<TDrawItem>& items, std::vector<const Tbian*>& series,
                        bool& stickPane);

// Everything one paint of a pane works with.
struct TPaneContext {
  TGS& Engine;
  TChartCanvas& Canvas;
  TPaneLayout Layout;
  TValueFormat Format;
  TColor Background;
  int CursorX = -1;
};

// Paints one item; true when it was painted from its series (so its value
// goes into the title line), false when skipped, drawn as a level line, or
// of the kind "drawkline".
bool PaintDrawItem(TPaneContext& context, const TDrawItem& item);

// Icon "IC<n>" (1 .. 21) of the program's pictures; a null image for any
// other number.
const QImage& ChartIcon(int number);
