// Colours are stored and exchanged as $00BBGGRR values (red in the low byte);
// this is the one conversion to a Qt colour.
#pragma once

#include <QColor>
#include <cstdint>

// $00BBGGRR → opaque QColor. The top byte is ignored.
inline QColor TColorToQColor(std::uint32_t color) {
  return QColor(static_cast<int>(color & 0xFFu), static_cast<int>((color >> 8) & 0xFFu),
                static_cast<int>((color >> 16) & 0xFFu));
}

// QColor → $00BBGGRR (alpha dropped).
inline std::uint32_t QColorToTColor(const QColor& color) {
  return static_cast<std::uint32_t>(color.red()) | (static_cast<std::uint32_t>(color.green()) << 8) |
         (static_cast<std::uint32_t>(color.blue()) << 16);
}
