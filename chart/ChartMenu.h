// The chart's pop-up menu without the widget: its items and tags, where the
// library indicators go, the drawing of one item and the bytes of the chart
// template the menu saves. The chart control builds a QMenu from these and
// draws every item through DrawChartMenuItem.
#pragma once

#include "chart/ChartCanvas.h"

#include <array>
#include <string>
#include <vector>

class TIndicators;

// A top-level item: its tag (the position, from 1) and caption (UTF-8; "-"
// is a separator).
struct TChartMenuEntry {
  int Tag;
  const char* Caption;
};
inline constexpr std::array<TChartMenuEntry, 21> kChartMenuItems{{
    {1, "删除指标"},    {2, "删除画线"},      {3, "-"},           {4, "缩进"},
    {5, "-"},           {6, "放大"},          {7, "缩小"},        {8, "-"},
    {9, "蜡烛图"},      {10, "美国线"},       {11, "-"},          {12, "画线"},
    {13, "-"},          {14, "常用指标"},     {15, "趋向类指标"}, {16, "反趋向类指标"},
    {17, "能量类指标"}, {18, "压力支撑指标"}, {19, "其他指标"},   {20, "-"},
    {21, "保存模板"},
}};

// The items of the drawing submenu and the tool each arms.
struct TDrawingMenuEntry {
  const char* Caption;
  int ToolCode;
};
inline constexpr std::array<TDrawingMenuEntry, 5> kDrawingMenuItems{{
    {"趋势线", 2},
    {"阻速线", 19},
    {"江恩角度线", 20},
    {"黄金分割线", 10},
    {"文字", 24},
}};

// Tags of the items that hold submenus.
inline constexpr int kDrawingMenuTag = 12;
inline constexpr int kCommonIndicatorsTag = 14;
inline constexpr int kFirstGroupTag = 15;  // 15 .. 19, the five groups in order
inline constexpr int kGroupCount = 5;
// A library item's tag: this plus the indicator's index in the library.
inline constexpr int kLibraryTagBase = 8000;

// Which library indicators go where: "常用指标" gets the indicators named in
// commonNames (in that order, when the library has them); every indicator
// goes to the first group whose caption equals its group name (ASCII case
// ignored), else to the group of the indicator before it, the first one to
// "其他指标".
struct TLibraryPlacement {
  std::vector<int> Common;
  std::array<std::vector<int>, kGroupCount> Groups;
};
TLibraryPlacement PlaceLibraryItems(const TIndicators& library, const std::vector<std::string>& commonNames);
// "SName STitle" of library indicator i (GBK); empty outside the library.
std::string LibraryItemCaption(const TIndicators& library, int index);

// The chart template: one name per line, each ended by CR LF.
std::string ChartTemplateBytes(const std::vector<std::string>& names);

// One menu item as drawn: the canvas is the item's rectangle.
struct TMenuItemLook {
  std::string Caption;   // GBK
  std::string Shortcut;  // GBK, right-aligned
  bool Selected = false;
  bool Checked = false;
  bool Separator = false;
  bool SubMenu = false;  // a small arrow at the right end
};
inline constexpr TColor kMenuFace = TColor::FromRgb(240, 240, 240);
inline constexpr TColor kMenuSelectedFrame = TColor::FromRgb(49, 105, 198);
inline constexpr TColor kMenuSelectedFill = TColor::FromRgb(198, 211, 239);
// The left margin (check-mark column) and the extra width of measured items.
inline constexpr int kMenuMargin = 20;
void DrawChartMenuItem(TChartCanvas& canvas, const TMenuItemLook& look);
