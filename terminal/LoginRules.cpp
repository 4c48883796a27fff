/*
 * Checks that depend on their arguments alone; ValidProxyPort writes port only on success.
 */
#include "terminal/LoginRules.h"

bool InLoginDragBand(const QPoint& point, int formWidth, const QRect& closeRect) {
  if (point.y() < 0 || point.y() >= kLoginDragBandHeight || point.x() < 0 || point.x() >= formWidth) return false;
  return !closeRect.adjusted(-1, -1, 1, 1).contains(point);
}

bool ValidProxyPort(const QString& text, std::int32_t& port) {
  const QString digits = text.trimmed();
  // Five digits limit the value to 99999, so the sum below cannot overflow; "000080" is refused
  // for its length.
  if (digits.isEmpty() || digits.size() > 5) return false;
  std::int32_t value = 0;
  for (QChar c : digits) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c.unicode() - u'0');
  }
  if (value > kProxyPortMax) return false;
  port = value;
  return true;
}

int ServerGroupOfItem(const std::vector<int>& groups, int item) {
  // Checked before the cast, which would turn -1 into a huge index.
  if (item < 0 || item >= static_cast<int>(groups.size())) return 0;
  return groups[static_cast<std::size_t>(item)];
}
