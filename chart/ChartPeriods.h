// The chart frame's and the tab manager's tables and texts, free of any widget: the period labels
// of the tab captions, the period style the chart control draws with, the
// caption of a chart tab, the price format of the info board, the date and
// time numbers of the chart's input series, which history bars one load
// takes, and the indicators of the chart template.
#pragma once

#include "chart/formula/Comm.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The most bars one history load puts into the chart's input series.
inline constexpr int kChartLoadMaxBars = 1501;

// The label of a period in minutes: "M1", "M5", "M10", "M15", "M30", "H1",
// "H2", "H4", "D1", "W1", "MN"; the empty text for any other period.
std::string PeriodLabel(std::int32_t period);

// The period style of the chart control for a period in minutes; any period
// without a style of its own (120 among them) draws as wsMin30.
TWeekStyle PeriodToWeekStyle(std::int32_t period);

// "name,label" (GBK); a period without a label gives "name,".
std::string ChartCaption(const std::string& name, std::int32_t period);

// The info board's number format for prices of this many decimals: "%7.3f"
// for 3.
std::string PriceFormatStr(int digits);

// The input series' date number (yyyymmdd) and time number (hhnn) of a bar
// time.
std::int32_t BarDateNumber(std::uint32_t barTime);
std::int32_t BarTimeNumber(std::uint32_t barTime);

// The index of the first bar a load takes out of barCount bars: the newest
// kChartLoadMaxBars bars are loaded.
std::size_t FirstLoadedBar(std::size_t barCount);

// The indicator every chart gets when the template names none.
inline constexpr const char* kChartDefaultIndicator = "MA";

// The indicator names of a chart template's text: one per line (lines end
// with CR LF, LF or CR), trimmed, blank lines skipped; a text without any
// name gives kChartDefaultIndicator alone.
std::vector<std::string> ChartTemplateIndicators(std::string_view text);
