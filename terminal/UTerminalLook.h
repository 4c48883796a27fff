// The terminal's look, applied once before any window is made: the Fusion
// style with a dark palette, the font substitutions that make the system's
// font names render on Linux (Chinese texts included), and the one lookup of
// the terminal's compiled-in pictures.
#pragma once

#include <QPixmap>
#include <QString>

class QApplication;

// Palette colours ($00BBGGRR).
inline constexpr unsigned kLookWindow = 0x002F2F2F;
inline constexpr unsigned kLookText = 0x00D9D9D9;
inline constexpr unsigned kLookBase = 0x001A1A1A;
inline constexpr unsigned kLookButton = 0x00474747;
inline constexpr unsigned kLookButtonText = 0x00FFFFFF;
inline constexpr unsigned kLookHighlight = 0x0013A3FF;
inline constexpr unsigned kLookHighlightText = 0x00000000;
inline constexpr unsigned kLookDisabledText = 0x00808080;

// Font substitutions only (no style or palette); safe to call repeatedly.
void ApplyTerminalFonts();

// Style, palette and fonts on the application. Safe to call repeatedly.
void ApplyTerminalLook(QApplication& app);

// A picture of resources/terminal.qrc by its name ("app", "chart", ...; the
// ".png" may be left out). A null pixmap when there is no such picture.
QPixmap AppPicture(const QString& name);
