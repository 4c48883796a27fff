/*
 * Sorts the library's indicators into submenu lists, builds captions and template bytes, and
 * paints one menu row on a canvas the size of that row. A placement holds library indices, not
 * names, so it has to be rebuilt when the library's order changes; LibraryItemCaption takes the
 * same index. The painter keeps no state between rows: it lays the background first, then the
 * check mark, the texts and the arrow over it.
 */
#include "chart/ChartMenu.h"

#include "chart/FuncStr.h"
#include "foundation/GbkText.h"

#include <algorithm>

TLibraryPlacement PlaceLibraryItems(const TIndicators& library, const std::vector<std::string>& commonNames) {
  TLibraryPlacement placement;
  for (const std::string& name : commonNames)
    if (const int index = library.IndexOfIndicator(name); index >= 0) placement.Common.push_back(index);
  // Converted once, on the first call, because the group names are compared as GBK while the menu
  // table is UTF-8. Tags count from 1, so group 0 with tag 15 is read from array position 14.
  static const std::array<std::string, kGroupCount> kGroups = [] {
    std::array<std::string, kGroupCount> groups;
    for (int g = 0; g < kGroupCount; ++g)
      groups[static_cast<std::size_t>(g)] =
          Utf8ToGbk(kChartMenuItems[static_cast<std::size_t>(kFirstGroupTag - 1 + g)].Caption);
    return groups;
  }();
  int group = kGroupCount - 1;  // an unmatched first indicator goes to the last group
  for (int i = 0; i < library.Count(); ++i) {
    const auto indicator = library.IndicatorAt(i);
    // Skipping leaves group as it was, so a later unmatched indicator still follows the last one
    // placed.
    if (!indicator) continue;
    const auto match = std::find_if(kGroups.begin(), kGroups.end(),
                                    [&](const std::string& g) { return GbkSameText(g, indicator->GroupName); });
    if (match != kGroups.end()) group = static_cast<int>(match - kGroups.begin());
    placement.Groups[static_cast<std::size_t>(group)].push_back(i);
  }
  return placement;
}

std::string LibraryItemCaption(const TIndicators& library, int index) {
  const auto indicator = library.IndicatorAt(index);
  return indicator ? indicator->SName + " " + indicator->STitle : std::string();
}

std::string ChartTemplateBytes(const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& name : names) bytes += name + "\r\n";
  return bytes;
}

void DrawChartMenuItem(TChartCanvas& cv, const TMenuItemLook& look) {
  const int w = cv.Width();
  const int h = cv.Height();
  TColor face = clWhite;
  // A selected separator takes this branch too, so it is never highlighted.
  if (!look.Selected || look.Separator) {
    cv.Pen = TCanvasPen{kMenuFace, 1, TPenStyle::Solid};
    cv.Brush = TCanvasBrush{kMenuFace, TBrushStyle::Solid};
    cv.Rectangle(0, 0, w, h);
    cv.Pen.Color = clWhite;
    cv.Brush.Color = clWhite;
    cv.Rectangle(kMenuMargin, 0, w, h);
    if (look.Separator) {
      cv.Pen.Color = kMenuFace;
      cv.MoveTo(kMenuMargin, h / 2);
      cv.LineTo(w, h / 2);
      return;
    }
  } else {
    cv.Pen = TCanvasPen{kMenuSelectedFrame, 1, TPenStyle::Solid};
    cv.Brush = TCanvasBrush{kMenuSelectedFill, TBrushStyle::Solid};
    cv.Rectangle(0, 0, w, h);
    face = kMenuSelectedFill;
  }
  if (look.Checked) {
    // The box is a square as wide as the row is high, dark at the left and top and white at the
    // right and bottom. The tick is three identical strokes, each one pixel lower, which makes it
    // thick.
    const int r = h - 1;
    cv.Pen = TCanvasPen{clBlack, 1, TPenStyle::Solid};
    cv.MoveTo(1, r - 1);
    cv.LineTo(1, 1);
    cv.LineTo(r, 1);
    cv.Pen.Color = clWhite;
    cv.MoveTo(r - 1, 1);
    cv.LineTo(r - 1, r - 1);
    cv.LineTo(0, r - 1);
    cv.Pen.Color = clRed;
    for (int i = 0; i < 3; ++i) {
      cv.MoveTo(5, 8 + i);
      cv.LineTo(7, 10 + i);
      cv.LineTo(12, 5 + i);
    }
  }
  cv.Brush = TCanvasBrush{face, TBrushStyle::Solid};
  cv.Font.Color = clBlack;
  cv.TextOut(kMenuMargin + 3, (h - cv.TextHeight(look.Caption)) / 2, look.Caption);
  if (!look.Shortcut.empty())
    cv.TextOut(w - 11 - cv.TextWidth(look.Shortcut), (h - cv.TextHeight(look.Shortcut)) / 2, look.Shortcut);
  if (look.SubMenu) {
    // A small solid triangle pointing right.
    const int cy = h / 2;
    cv.Pen = TCanvasPen{clBlack, 1, TPenStyle::Solid};
    // The strokes shrink from both ends, with lengths of 7, 5, 3 and 1 from left to right.
    for (int i = 0; i < 4; ++i) {
      cv.MoveTo(w - 12 + i, cy - 3 + i);
      cv.LineTo(w - 12 + i, cy + 4 - i);
    }
  }
}
