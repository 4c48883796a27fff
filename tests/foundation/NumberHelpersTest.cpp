/*
 * Pins down how numbers become text, how they are compared, and how lists of lot sizes are built
 * from them. Formatting rounds halves away from zero, while the rounding helpers send halves to
 * the even neighbour, so the two families can differ on the same input. The lot lists pair a shown
 * text with its number, which lets a lookup work by value whatever separators the text carries.
 */
#include "foundation/NumberUtils.h"
#include "foundation/FormatSettings.h"
#include "foundation/LotList.h"

#include "tests/support/FoundationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class NumberHelpers : public ::testing::Test {
 protected:
  TempProgramFolder m_Folder;  // skipped lot texts are logged there
  ScopedFormatSettings m_Fs;   // "," thousands, "." decimals
};

struct AmountCase {
  double value;
  int decimals;
  const char* expected;
};

TEST_F(NumberHelpers, FormatAmountGroupsAndRoundsHalfAwayFromZero) {
  const AmountCase cases[] = {
      {1234567.891, 2, "1,234,567.89"},
      {1234567.891, 0, "1,234,568"},
      {0.125, 2, "0.13"},       // exact tie
      {1.005, 2, "1.01"},       // 1.00499999999999989... in binary, 1.005 as a decimal
      {2.675, 2, "2.68"},
      {-0.125, 2, "-0.13"},
      {0.5, 0, "1"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {999.995, 2, "1,000.00"},  // carry into a new group
      {-0.001, 2, "0.00"},       // no minus sign on zero
      {0, 2, "0.00"},
      {100, 0, "100"},
      {-1234.5, 1, "-1,234.5"},
      {1e15, 0, "1,000,000,000,000,000"},
      {1.23456789, 9, "1.2345679"},  // at most 7 decimals
      {12.5, -1, "13"},               // negative decimals count as 0
      {0.1 + 0.2, 2, "0.30"},
  };
  for (const AmountCase& c : cases) EXPECT_EQ(FormatAmount(c.value, c.decimals), c.expected) << c.value;
}

TEST_F(NumberHelpers, FormatAmountZeroPrefixAndLocale) {
  // With the third argument true, an exact zero gives empty text without even the prefix.
  // Otherwise the prefix comes first and a minus sign follows it, as in "USD -5.0".
  EXPECT_EQ(FormatAmount(0, 2, true, "$"), "");
  EXPECT_EQ(FormatAmount(0, 2, false, "$"), "$0.00");
  EXPECT_EQ(FormatAmount(0.001, 2, true, "$"), "$0.00");  // only exactly 0 is empty
  EXPECT_EQ(FormatAmount(-5, 1, false, "USD "), "USD -5.0");
  // Settings passed as the last argument apply to that call alone. After SetFormatSettings, calls
  // without the argument use the new separators too.
  TFormatSettings de;
  de.ThousandSeparator = ".";
  de.DecimalSeparator = ",";
  EXPECT_EQ(FormatAmount(1234567.891, 2, false, "", de), "1.234.567,89");
  EXPECT_EQ(FormatPrice(1234.5, 1, false, "", de), "1234,5");
  SetFormatSettings(de);
  EXPECT_EQ(FormatAmount(1234.5, 1), "1.234,5");
  EXPECT_EQ(FormatAmount(std::nan(""), 2), "NAN");
  EXPECT_EQ(FormatAmount(-std::numeric_limits<double>::infinity(), 2), "-INF");
}

TEST_F(NumberHelpers, FormatPriceHasNoGrouping) {
  // The tie 105.125 goes up to 105.13 here, while RoundToDecimals further down gives 105.12, so
  // one cannot stand in for the other. The limit of 7 decimals holds here as well.
  const AmountCase cases[] = {
      {1.23456, 4, "1.2346"}, {1.23456, 0, "1"},       {1234567.5, 1, "1234567.5"},
      {0.00015, 4, "0.0002"}, {-0.00015, 4, "-0.0002"}, {105.125, 2, "105.13"},
      {1.1, 5, "1.10000"},    {7.77777777, 8, "7.7777778"},
  };
  for (const AmountCase& c : cases) EXPECT_EQ(FormatPrice(c.value, c.decimals), c.expected) << c.value;
  EXPECT_EQ(FormatPrice(0, 5, true), "");
}

TEST(NumberCompare, DecimalsForUnit) {
  // The result stays between 0 and 4: 0.05 needs 2 decimals, 0.00001 stops at 4, and units from 1
  // up need none. Zero and NaN give 4.
  const std::pair<double, int> cases[] = {{0.00001, 4}, {0.0001, 4}, {0.001, 3}, {0.01, 2}, {0.1, 1},
                                          {1, 0},       {10, 0},     {0, 4},     {0.05, 2}, {std::nan(""), 4}};
  for (const auto& [unit, decimals] : cases) EXPECT_EQ(DecimalsForUnit(unit), decimals) << unit;
}

TEST(NumberCompare, SameValue6AndCompareValue4) {
  // Both sides are cut after six decimals, not rounded: 1.0000001 and 1.0000009 both become
  // 1.000000, whereas rounding would lift the second to 1.000001.
  EXPECT_TRUE(SameValue6(1.0000001, 1.0000009));
  EXPECT_FALSE(SameValue6(1.000001, 1.000002));
  EXPECT_TRUE(SameValue6(-1.0000001, -1.0000009));
  EXPECT_TRUE(SameValue6(0.0000009, -0.0000009));  // both truncate to 0
  // Far beyond 64-bit integers: compared as doubles, never overflowing.
  EXPECT_TRUE(SameValue6(1e300, 1e300));
  EXPECT_FALSE(SameValue6(-1e20, 1e20));
  EXPECT_FALSE(SameValue6(std::nan(""), std::nan("")));

  // Here both sides are rounded to four decimals first: 1.23454 becomes 1.2345 and 1.23456 becomes
  // 1.2346, hence -1. Cutting would make them equal.
  EXPECT_EQ(CompareValue4(1.23454, 1.23456), -1);
  EXPECT_EQ(CompareValue4(1.23456, 1.23454), 1);
  EXPECT_EQ(CompareValue4(1.23456, 1.234561), 0);
  EXPECT_EQ(CompareValue4(1e300, 2e300), -1);
  EXPECT_EQ(CompareValue4(-1e300, -1e300), 0);
  // Halves go to the even neighbour: 0.00025 -> 2, 0.00035 -> 4 (times 10^4).
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(-3.5), -4);
  EXPECT_EQ(RoundHalfEven(2.4999), 2);
  EXPECT_EQ(RoundHalfEven(1e300), 1e300);
  EXPECT_DOUBLE_EQ(RoundToDecimals(1.23456, 4), 1.2346);
  EXPECT_DOUBLE_EQ(RoundToDecimals(105.125, 2), 105.12);  // 10512.5 -> even
}

std::vector<std::string> Texts(const TLotList& list) {
  std::vector<std::string> out;
  for (const TLotEntry& e : list) out.push_back(e.Text);
  return out;
}

std::vector<double> Values(const TLotList& list) {
  std::vector<double> out;
  for (const TLotEntry& e : list) out.push_back(e.Value);
  return out;
}

TEST_F(NumberHelpers, LotListsFromNumbers) {
  // The stale entry shows that filling replaces the old content.
  TLotList list = {{"stale", 9}};
  const int a[] = {1, 5, 50, 100};
  // The limit 60 is held against the number before the factor is applied: 100 is dropped although
  // 100 times 0.01 is just 1.
  FillLotList(a, list, 0.01, 60);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"0.01", "0.05", "0.5"}));
  EXPECT_EQ(Values(list), (std::vector<double>{0.01, 0.05, 0.5}));

  const int b[] = {1, 5, 10, 50};
  // A limit of 0 means no limit, so 50 stays.
  FillLotList(b, list, 1, 0);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"1.0", "5.0", "10", "50"}));

  const int c[] = {1, 5, 100};
  FillIntList(c, list, 60);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"1", "5"}));
}

TEST_F(NumberHelpers, GroupedLotTextsKeepTheirValues) {
  TLotList list;
  const int v[] = {1, 10, 100};
  FillLotList(v, list, 100, 0);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"100", "1,000", "10,000"}));
  EXPECT_EQ(Values(list), (std::vector<double>{100, 1000, 10000}));
  EXPECT_EQ(IndexOfValue(list, 1000), 1);
  EXPECT_EQ(IndexOfValue(list, 10000), 2);
  // A value that is not in the list selects entry 0, so -1 is left to mean an empty list.
  EXPECT_EQ(IndexOfValue(list, 7), 0);  // none: the first entry
  EXPECT_EQ(IndexOfValue({}, 7), -1);
}

TEST_F(NumberHelpers, LotEntryValueIsTheNumberShown) {
  TLotList list;
  const int v[] = {1, 2, 3};
  FillLotList(v, list, 0.1, 0);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"0.1", "0.2", "0.3"}));
  EXPECT_EQ(list[2].Value, 0.3);
  // A default quantity computed as 3 times the lot factor finds "0.3".
  EXPECT_EQ(IndexOfValue(list, 3 * 0.1), 2);
}

TEST_F(NumberHelpers, LotListsFromText) {
  TLotList list;
  // The last argument is a limit that also belongs in the list. Parts above 4 go, and 4 itself is
  // put first because the text lacks it; with 5 below, the text already has it and the order
  // stays.
  FillIntListFromText("1,2,5,10", ",", list, 4);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"4", "1", "2"}));
  FillIntListFromText("1,2,5,10", ",", list, 5);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"1", "2", "5"}));
  FillIntListFromText("1;;2; x ;3;", ";", list, 0);  // empty and non-numeric parts skipped
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"1", "2", "3"}));
  FillIntListFromText("", ";", list, 0);
  EXPECT_TRUE(list.empty());

  // Limit and factor work together: 5 is above 3 and goes, 3 is added in front, and then the
  // factor turns 3, 1, 2 into 0.3, 0.1, 0.2.
  FillLotListFromText("1;2;5", ";", list, 0.1, 3);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"0.3", "0.1", "0.2"}));
  FillLotListFromText("10;20;1000", ";", list, 1, 0);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"10", "20", "1,000"}));
  EXPECT_EQ(IndexOfValue(list, 1000), 2);
}

}  // namespace
