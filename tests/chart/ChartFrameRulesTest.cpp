// The chart frame's tables (period labels and styles, captions, the price
// format, date and time numbers, the bars one load takes), the flat button's
// gradient picture and the library dialog's rule for parameter values.
#include "chart/ChartPeriods.h"
#include "chart/FlatGP.h"
#include "chart/FuncStr.h"
#include "chart/UIndicatorsCfg.h"

#include "foundation/GbkText.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A label and a style are looked up apart: 120 is labelled H2 yet shares wsMin30 with the unlisted
// 7 and -1, while 0 has no label but a style of its own.
TEST(ChartPeriods, LabelsStylesAndCaptions) {
  struct Row {
    std::int32_t Period;
    const char* Label;
    TWeekStyle Style;
  };
  const Row rows[] = {
      {1, "M1", wsMin1},      {5, "M5", wsMin5},    {10, "M10", wsMin10}, {15, "M15", wsMin15}, {30, "M30", wsMin30},
      {60, "H1", wsH1},       {120, "H2", wsMin30}, {240, "H4", wsH4},    {1440, "D1", wsDay},  {10080, "W1", wsWeek},
      {43200, "MN", wsMonth}, {0, "", wsFenBi},     {7, "", wsMin30},     {-1, "", wsMin30},
  };
  for (const Row& row : rows) {
    // The rows share the same EXPECT lines, so the trace is what tells which period failed.
    SCOPED_TRACE(row.Period);
    EXPECT_EQ(PeriodLabel(row.Period), row.Label);
    EXPECT_EQ(PeriodToWeekStyle(row.Period), row.Style);
    // The comma is written even when the label is empty, so period 0 gives the name with a
    // trailing comma. Both sides must be GBK bytes to compare equal.
    EXPECT_EQ(ChartCaption("欧元美元"_gbk, row.Period), "欧元美元,"_gbk + row.Label);
  }
  // Placeholders in a name are text, not conversions.
  EXPECT_EQ(ChartCaption("A%sB%d", 60), "A%sB%d,H1");
}

TEST(ChartPeriods, PriceFormatDateAndTimeNumbers) {
  // The digits go in as the precision, while the width stays 7.
  EXPECT_EQ(PriceFormatStr(3), "%7.3f");
  EXPECT_EQ(PriceFormatStr(0), "%7.0f");
  EXPECT_EQ(PriceFormatStr(5), "%7.5f");
  // 2024-03-15 13:07:59 and the last second of a leap day.
  EXPECT_EQ(BarDateNumber(1710508079u), 20240315);
  // Time is hour * 100 + minute with the seconds dropped, not rounded: 13:07:59 gives 1307. The
  // expected numbers are UTC, so converting to local time would break them on machines in other
  // zones.
  EXPECT_EQ(BarTimeNumber(1710508079u), 1307);
  EXPECT_EQ(BarDateNumber(1709251199u), 20240229);
  EXPECT_EQ(BarTimeNumber(1709251199u), 2359);
  EXPECT_EQ(BarDateNumber(0u), 19700101);
  EXPECT_EQ(BarTimeNumber(0u), 0);
}

TEST(ChartPeriods, ALoadTakesTheNewestBars) {
  EXPECT_EQ(FirstLoadedBar(0), 0u);
  // One load holds 1501 bars, so the first index is the count less 1501, as in 1600 - 1501 = 99.
  // The result is unsigned, and smaller counts must stop at 0 instead of wrapping.
  EXPECT_EQ(FirstLoadedBar(1501), 0u);
  EXPECT_EQ(FirstLoadedBar(1502), 1u);
  EXPECT_EQ(FirstLoadedBar(1600), 99u);
}

TEST(ChartTemplate, NamesPerLineOrMA) {
  using V = std::vector<std::string>;
  struct Case {
    const char* What;
    std::string Text;
    V Names;
  };
  // A lone CR ends a line just as LF does, and blank lines yield no name. When no name is left,
  // the list falls back to MA and is not empty.
  const Case cases[] = {
      {"LF", "MACD\nKDJ\n", V{"MACD", "KDJ"}},
      {"CR LF", "MACD\r\nKDJ", V{"MACD", "KDJ"}},
      {"CR", "MACD\rKDJ\r", V{"MACD", "KDJ"}},
      {"trimmed, blanks skipped", "  MACD \r\n\r\n\t\nKDJ\t", V{"MACD", "KDJ"}},
      {"empty", "", V{"MA"}},
      {"blank lines only", "\r\n  \n\n", V{"MA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(ChartTemplateIndicators(c.Text), c.Names);
  }
}

// One pixel stands for the whole line, which holds only while the colour does not change across
// the gradient's direction.
QColor Row(const QImage& image, int y) { return image.pixelColor(0, y); }
QColor Column(const QImage& image, int x) { return image.pixelColor(x, 0); }

TEST(FlatGradient, PictureSizeFirstLineAndSteps) {
  const TColor c1 = clGray, c2 = clWhite;  // 128 -> 255: the step is -127/20 = -6.35
  const QImage top = MakeFlatGradient(c1, c2, FxTop, 185, 20);
  // A vertical gradient is a strip 5 pixels wide whatever width is asked for, here 185. The size
  // is asserted first because the pixel reads below depend on it.
  ASSERT_EQ(top.size(), QSize(5, 20));
  EXPECT_EQ(Row(top, 0), QColor(128, 128, 128));
  // 128 + 6.35 = 134.35 -> 134; 128 + 19 * 6.35 = 248.65 -> 249.
  EXPECT_EQ(Row(top, 1), QColor(134, 134, 134));
  EXPECT_EQ(Row(top, 19), QColor(249, 249, 249));
  EXPECT_EQ(top.pixelColor(4, 7), Row(top, 7));

  // Bottom: the last line is c1 - s, the first c1 - n * s = c2.
  const QImage bottom = MakeFlatGradient(c1, c2, FxBottom, 185, 20);
  EXPECT_EQ(Row(bottom, 19), QColor(134, 134, 134));
  EXPECT_EQ(Row(bottom, 0), QColor(255, 255, 255));

  const QImage left = MakeFlatGradient(TColor::FromRgb(200, 0, 10), TColor::FromRgb(0, 100, 10), FxLeft, 40, 30);
  ASSERT_EQ(left.size(), QSize(40, 5));
  EXPECT_EQ(Column(left, 0), QColor(200, 0, 10));
  // Over 40 columns red falls by 5 and green rises by 2.5 a column: 200 - 50 = 150 and 0 + 25 = 25
  // at column 10.
  EXPECT_EQ(Column(left, 10), QColor(150, 25, 10));
  const QImage right = MakeFlatGradient(TColor::FromRgb(200, 0, 10), TColor::FromRgb(0, 100, 10), FxRight, 40, 30);
  EXPECT_EQ(Column(right, 39), QColor(195, 2, 10));  // green 0 + 2.5 rounds to the even 2
  EXPECT_EQ(Column(right, 0), QColor(0, 100, 10));

  // The step is divided by the height, so a height of 0 must end in a null picture before that.
  EXPECT_TRUE(MakeFlatGradient(c1, c2, FxTop, 10, 0).isNull());
}

TEST(FlatGradient, HalvesRoundToEven) {
  // Steps of 0.5 per line: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, 3.5 -> 4.
  const QImage image = MakeFlatGradient(TColor::FromRgb(0, 0, 0), TColor::FromRgb(0, 0, 2), FxTop, 5, 4);
  ASSERT_EQ(image.height(), 4);
  // The values 0.5 and 2.5 tell this rule from rounding halves up, which would give 1 and 3; 1.5
  // and 3.5 tell it from cutting off the fraction.
  EXPECT_EQ(Row(image, 1).blue(), 0);  // 0.5
  EXPECT_EQ(Row(image, 3).blue(), 2);  // 1.5
  const QImage wide = MakeFlatGradient(TColor::FromRgb(0, 0, 0), TColor::FromRgb(0, 0, 8), FxLeft, 16, 5);
  EXPECT_EQ(Column(wide, 5).blue(), 2);  // 2.5
  EXPECT_EQ(Column(wide, 7).blue(), 4);  // 3.5
}

TEST(IndicatorParameters, AValueIsTakenOnlyAsANumberWithinItsRange) {
  TIndPara p;
  p.VRangeS = "2";
  p.VRangeE = "200";
  struct Case {
    const char* Value;
    bool Taken;
  };
  // Both ends of the range are included. The whole text must be a plain number: "1e2" would be 100
  // and "12 " would be 12, both in range, yet their form is refused.
  const Case cases[] = {
      {"12", true}, {"2", true},    {"200", true},           {"1", false},   {"201", false}, {"12.5", true},
      {"", false},  {"abc", false}, {"5);C=O;X:=(1", false}, {"1e2", false}, {"-3", false},  {"12 ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_EQ(AcceptParameterValue(p, c.Value), c.Taken);
  }
  // Without a numeric range any number the engine reads is taken.
  TIndPara open;
  // An empty or non-numeric bound lifts the range but not the check of the form, so "-3" passes
  // and "3;" does not.
  open.VRangeS = "";
  open.VRangeE = "x";
  EXPECT_TRUE(AcceptParameterValue(open, "-3"));
  EXPECT_FALSE(AcceptParameterValue(open, "3;"));
  EXPECT_EQ(ParameterRangeText(p), "取值范围: 2 - 200"_gbk);
}

}  // namespace
