// The colours of the terminal's data grids and the rules that pick a cell's
// font colour. Colours are $00BBGGRR values (red in the low byte), turned into
// QColor only where a widget paints (TColorToQColor).
//
// The rules are pure functions so that tests pin them without a widget: the
// base grid's up/down colouring of marked columns, the quote board's flashing
// prices and greyed rows, and the positions grid's profit colour.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/NumberUtils.h"
#include "foundation/FormatSettings.h"

using TGridColor = std::uint32_t;

// The system colour of inactive captions: greyed, not tradable rows.
inline constexpr TGridColor clInactiveCaption = 0x00808080;  // RGB 128, 128, 128

// Colours of a grid as constructed, before the terminal scheme.
inline constexpr TGridColor kGridDefaultUpColor = 0x00FF0000;    // RGB 0, 0, 255: blue
inline constexpr TGridColor kGridDefaultDownColor = 0x000000FF;  // RGB 255, 0, 0: red

// The terminal scheme of every grid.
inline constexpr TGridColor kSchemeFontColor = 0x00FFFFFF;        // white
inline constexpr TGridColor kSchemeCellColor = 0x00000000;        // black
inline constexpr TGridColor kSchemeHeaderFontColor = 0x0013A3FF;  // RGB 255, 163, 19: orange
inline constexpr TGridColor kSchemeFixedColor = 0x00474747;       // RGB 71, 71, 71
inline constexpr TGridColor kSchemeGridLineColor = 0x001B1B1B;    // RGB 27, 27, 27
inline constexpr TGridColor kSchemeBandPrimary = 0x00090909;      // RGB 9, 9, 9: data rows 0, 2, 4 ...
inline constexpr TGridColor kSchemeBandSecondary = 0x00151616;    // RGB 22, 22, 21: data rows 1, 3, 5 ...
inline constexpr TGridColor kSchemeFixedGradientFrom = 0x00474747;
inline constexpr TGridColor kSchemeFixedGradientTo = 0x00000000;
inline constexpr TGridColor kSchemeSelectionColor = 0x00353535;       // RGB 53, 53, 53
inline constexpr TGridColor kSchemeSelectionTextColor = 0x00D9D9D9;   // RGB 217, 217, 217
inline constexpr TGridColor kSchemeSelectionFrameColor = 0x00808080;  // RGB 128, 128, 128
inline constexpr int kSchemeSelectionFrameWidth = 2;
inline constexpr TGridColor kSchemeUpColor = 0x005050FF;    // RGB 255, 80, 80: light red, rising
inline constexpr TGridColor kSchemeDownColor = 0x00FFFF00;  // RGB 0, 255, 255: aqua, falling

// Font colour of the traded board's product names.
inline constexpr TGridColor kTradedNameColor = 0x0000CACA;  // RGB 202, 202, 0

// RowDirection values: falling, rising, and a row that cannot be traded.
inline constexpr int kRowFalling = -1;
inline constexpr int kRowRising = 1;
inline constexpr int kRowNotTradable = 100;

// The band colour of a data row: rows alternate from the primary colour.
inline TGridColor BandColor(int dataRow) { return dataRow % 2 == 0 ? kSchemeBandPrimary : kSchemeBandSecondary; }

// The base grid's colour hook for a data cell: while flickering is on and the
// cell's column is marked, the row's direction picks the colour (-1 falling,
// 1 rising, 100 greyed); any other direction, or flickering off, or an
// unmarked column, leaves the font alone (nullopt). The direction is asked
// only when it can matter.
template <class RowDirectionFn>
std::optional<TGridColor> FlickerFontColor(bool flickerActive, bool isFlicker, RowDirectionFn&& rowDirection,
                                       TGridColor upColor, TGridColor downColor) {
  if (!flickerActive || !isFlicker) return std::nullopt;
  switch (rowDirection()) {
    case kRowFalling: return downColor;
    case kRowRising: return upColor;
    case kRowNotTradable: return clInactiveCaption;
    default: return std::nullopt;
  }
}

// The quote board's bid and ask colour: while the flash lasts (countdown
// above 500 ms) the colour of the last tick's direction (rising above 0, else
// falling), afterwards the grid's font colour. Replaces the base colour.
inline constexpr int kFlashVisibleAboveMs = 500;
inline TGridColor BoardPriceColor(int countdownMs, int direction, TGridColor upColor, TGridColor downColor, TGridColor fontColor) {
  if (countdownMs > kFlashVisibleAboveMs) return direction > 0 ? upColor : downColor;
  return fontColor;
}

// Whether a board greys a row's other cells: only the traded board (group 0),
// and only rows whose tradable byte is 0.
inline bool BoardRowGreyed(int group, std::uint8_t tradable) { return group == 0 && tradable == 0; }

// The colour of a position's profit cell: by the value the cell shows (2
// decimals, rounded as the cell text is), rising above 0, falling below 0,
// the normal colour at 0 and for a value that is not finite.
inline std::optional<TGridColor> ProfitFontColor(double mtmpl, TGridColor upColor, TGridColor downColor) {
  if (!std::isfinite(mtmpl)) return std::nullopt;
  // Written with the fixed "." settings, so the locale's separators never matter.
  const std::string shown = FormatPrice(mtmpl, 2, false, {}, TFormatSettings{});
  if (shown == "0.00") return std::nullopt;
  return shown.front() == '-' ? downColor : upColor;
}
