/*
 * Tables of texts and expected verdicts pin what the ID card and phone checks accept, and a
 * failing row prints its text.
 */
#include "foundation/FieldChecks.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(FieldChecks, IdCardAndPhone) {
  // The all-letter row passes, so no checksum is involved; the last row has 18 characters but ends
  // in a space.
  const std::pair<const char*, bool> idCards[] = {
      {"11010519491231002X", true}, {"11010519491231002x", true}, {"ABCDEFGHIJKLMNOPQR", true},
      {"11010519491231002Y", false}, {"Z10105194912310021", false}, {"1101051949123100", false},
      {"11010519491231002", false},  {"1101051949123100211", false}, {"11010519491231002 ", false},
  };
  for (const auto& [text, ok] : idCards) EXPECT_EQ(IsValidIdCard(text), ok) << text;
  const std::pair<const char*, bool> phones[] = {
      {"1234567", true}, {"010-12345678", true}, {"-------", true}, {"123456", false},
      {"123 4567", false}, {"+8613800000000", false}, {"", false},
  };
  for (const auto& [text, ok] : phones) EXPECT_EQ(IsValidPhone(text), ok) << text;
}

}  // namespace
