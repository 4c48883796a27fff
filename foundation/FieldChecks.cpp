/*
 * Both checks test the byte count before the contents and compare against explicit ASCII ranges,
 * so the C locale has no influence.
 */
#include "foundation/FieldChecks.h"

#include <algorithm>

bool IsValidIdCard(std::string_view text) {
  if (text.size() != 18) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'X') || (c >= 'a' && c <= 'x');
  });
}

bool IsValidPhone(std::string_view text) {
  if (text.size() <= 6) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}
