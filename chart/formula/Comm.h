// Chart enumerations shared by the formula engine, the pane painter and the
// chart control, and the chart's colour value.
//
// The names and the order of the enumerators are fixed: their ordinals are
// stored (chart settings) and index tables (period captions).
#pragma once

#include <cstdint>
#include <string>

// Chart period.
enum TWeekStyle : std::uint8_t {
  wsMin1,
  wsMin5,
  wsMin10,
  wsMin15,
  wsMin30,
  wsH1,
  wsH4,
  wsDay,
  wsWeek,
  wsMonth,
  wsFenBi,
  wsNone,
};

// Price adjustment of the bars.
enum TQuanStyle : std::uint8_t { qsNone, qsBack, qsBefore };

// Bar style: candles or open-high-low-close bars.
enum TKStyple : std::uint8_t { ksBar, ksAmericia };

// Direction of a two-colour gradient.
enum BackStyle : std::uint8_t {
  wNone,
  wLeft,
  wRight,
  wTop,
  wBottom,
  wLeftTop,
  wLeftBottom,
  wRightTop,
  wRightBottom,
  wCenter,
};

// The caption of a period ("日线" for wsDay), GBK; "" for wsNone and values
// outside the enumeration.
const std::string& PeriodCaption(TWeekStyle period);

// A colour value in the form $00BBGGRR: red in the low byte, the high byte 0.
struct TColor {
  std::uint32_t Value = 0;

  constexpr TColor() = default;
  constexpr explicit TColor(std::uint32_t value) : Value(value & 0xFFFFFFu) {}
  static constexpr TColor FromRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return TColor(static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
                  (static_cast<std::uint32_t>(b) << 16));
  }
  constexpr std::uint8_t Red() const { return static_cast<std::uint8_t>(Value & 0xFF); }
  constexpr std::uint8_t Green() const { return static_cast<std::uint8_t>((Value >> 8) & 0xFF); }
  constexpr std::uint8_t Blue() const { return static_cast<std::uint8_t>((Value >> 16) & 0xFF); }
  friend constexpr bool operator==(TColor, TColor) = default;
};

inline constexpr TColor clBlack{0x000000};
inline constexpr TColor clWhite{0xFFFFFF};
inline constexpr TColor clRed{0x0000FF};
inline constexpr TColor clGreen{0x008000};
inline constexpr TColor clLime{0x00FF00};
inline constexpr TColor clGray{0x808080};
inline constexpr TColor clNavy{0x800000};
inline constexpr TColor clBlue{0xFF0000};
inline constexpr TColor clYellow{0x00FFFF};
inline constexpr TColor clSilver{0xC0C0C0};
