// The login window's rules that need no widget: the band by which the
// frameless window is dragged, the proxy port check, and the server group of
// a server-list item.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

// Height of the band by which the window is dragged.
inline constexpr int kLoginDragBandHeight = 120;
// The highest proxy port.
inline constexpr std::int32_t kProxyPortMax = 65535;

// Whether a press at the point (form coordinates) drags the window: within the
// top band over the whole width of the form, and not on the close picture
// grown by one pixel on each side.
bool InLoginDragBand(const QPoint& point, int formWidth, const QRect& closeRect);

// Whether a proxy port text is a whole number from 0 to kProxyPortMax
// (surrounding blanks allowed, no sign); the number goes to port.
bool ValidProxyPort(const QString& text, std::int32_t& port);

// The server group of a server-list item (the list made by ServerListGroups);
// 0 (automatic) for an item outside the list.
int ServerGroupOfItem(const std::vector<int>& groups, int item);
