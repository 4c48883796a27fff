/*
 * Maps periods in minutes to labels and drawing styles, and builds the small texts, numbers and
 * name lists a chart is set up with. The functions keep no state and can be called in any order;
 * ChartCaption relies on PeriodLabel.
 */
#include "chart/ChartPeriods.h"

#include "chart/FuncStr.h"
#include "chart/UChartData.h"
#include "foundation/TextUtils.h"
#include "foundation/SafeFormat.h"

namespace {

struct TPeriodRow {
  std::int32_t Minutes;
  const char* Label;
};

constexpr TPeriodRow kPeriodLabels[] = {
    {1, "M1"},   {5, "M5"},   {10, "M10"},  {15, "M15"},   {30, "M30"},   {60, "H1"},
    {120, "H2"}, {240, "H4"}, {1440, "D1"}, {10080, "W1"}, {43200, "MN"},
};

}  // namespace

std::string PeriodLabel(std::int32_t period) {
  for (const TPeriodRow& row : kPeriodLabels)
    if (row.Minutes == period) return row.Label;
  return {};
}

TWeekStyle PeriodToWeekStyle(std::int32_t period) {
  switch (period) {
    case 1: return wsMin1;
    case 5: return wsMin5;
    case 10: return wsMin10;
    case 15: return wsMin15;
    case 30: return wsMin30;
    case 60: return wsH1;
    case 240: return wsH4;
    case 1440: return wsDay;
    case 10080: return wsWeek;
    case 43200: return wsMonth;
    // Period 0 has a style here but no label in kPeriodLabels.
    case 0: return wsFenBi;
    default: return wsMin30;
  }
}

std::string ChartCaption(const std::string& name, std::int32_t period) {
  return SafeFormat("%s,%s", {name, PeriodLabel(period)});
}

// The doubled percent sign comes out as a single one, so the result is itself a format for later
// use.
std::string PriceFormatStr(int digits) { return SafeFormat("%%7.%df", {digits}); }

std::int32_t BarDateNumber(std::uint32_t barTime) {
  const TBarDateTime t = DecodeBarTime(barTime);
  return t.Year * 10000 + t.Month * 100 + t.Day;
}

std::int32_t BarTimeNumber(std::uint32_t barTime) {
  const TBarDateTime t = DecodeBarTime(barTime);
  // A plain number without leading zeros: 09:05 gives 905.
  return t.Hour * 100 + t.Minute;
}

std::size_t FirstLoadedBar(std::size_t barCount) {
  const auto max = static_cast<std::size_t>(kChartLoadMaxBars);
  // Compared before subtracting because the unsigned difference would wrap for short histories;
  // 1600 bars give 99.
  return barCount > max ? barCount - max : 0;
}

std::vector<std::string> ChartTemplateIndicators(std::string_view text) {
  std::vector<std::string> names;
  for (const std::string& line : SplitTextLines(text)) {
    std::string name = Trim(line);
    if (!name.empty()) names.push_back(std::move(name));
  }
  // Guarantees callers at least one name.
  if (names.empty()) names.emplace_back(kChartDefaultIndicator);
  return names;
}
