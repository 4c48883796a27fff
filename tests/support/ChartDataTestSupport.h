// Shared pieces of the chart data tests.
#pragma once

#include "chart/UChartData.h"

// A history request as a chart frame fills it: the history symbol, the
// period, four decimals and the server time zone 8.
inline THistoryRequest HistoryRequestFor(const char* symbol, TChartPeriod period) {
  THistoryRequest r;
  r.SetSymbol(symbol);
  r.Period = period;
  r.Digits = 4;
  r.TimeZone = 8;
  return r;
}
