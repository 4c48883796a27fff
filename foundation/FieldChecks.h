// Field checks of the practice-account registration.
#pragma once

#include <string_view>

// Exactly 18 bytes, each a digit or a letter "A".."X" / "a".."x".
bool IsValidIdCard(std::string_view text);
// More than 6 bytes, each a digit or "-".
bool IsValidPhone(std::string_view text);
