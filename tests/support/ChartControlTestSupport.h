// Shared pieces of the chart control tests: a shown control with the
// keyboard focus, a deterministic set of bars and the feeding the chart frame
// does after a history load.
#pragma once

#include "chart/ChartPeriods.h"
#include "chart/FuncStr.h"
#include "chart/GP.h"
#include "chart/UChartData.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

// Bars as the chart frame passes them: dates yyyymmdd, times hhnn, prices.
struct TTestBars {
  std::vector<double> Date, Time, Open, High, Low, Close;
  int Count() const { return static_cast<int>(Close.size()); }
};

// n one-minute bars from 2024-01-02 00:00, a wave around 1.1 with a trend.
inline TTestBars MakeTestBars(int n) {
  TTestBars b;
  double previous = 1.1;
  for (int i = 0; i < n; ++i) {
    const int day = i / 1440;
    const int minute = i % 1440;
    b.Date.push_back(20240102 + day);
    const int hhmm = (minute / 60) * 100 + minute % 60;
    b.Time.push_back(hhmm);
    const double close = 1.1 + 0.004 * std::sin(i / 6.0) + 0.002 * std::sin(i / 17.0) + 0.00005 * i;
    b.Open.push_back(previous);
    b.High.push_back(std::max(previous, close) + 0.0006 + 0.0003 * std::cos(i * 1.3));
    b.Low.push_back(std::min(previous, close) - 0.0006 - 0.0003 * std::sin(i * 0.7));
    b.Close.push_back(close);
    previous = close;
  }
  return b;
}

// The input series of bars a chart data container holds.
inline TTestBars BarsAsSeries(const std::vector<TChartData>& bars) {
  TTestBars s;
  for (const TChartData& b : bars) {
    s.Date.push_back(BarDateNumber(b.Time));
    s.Time.push_back(BarTimeNumber(b.Time));
    s.Open.push_back(b.Open);
    s.High.push_back(b.High);
    s.Low.push_back(b.Low);
    s.Close.push_back(b.Close);
  }
  return s;
}

// What the chart frame does when history arrives.
inline void FeedChart(TGP& chart, const TTestBars& b, const std::string& symbol = "EURUSD", int digits = 5,
                      TWeekStyle period = wsMin1) {
  chart.ClearChart();
  chart.ClearDrawings();
  chart.SetFormatStr("%7." + std::to_string(digits) + "f");
  chart.SetZhouQi(period);
  chart.SetDigits(digits);
  chart.AddSeries("date", b.Date, false);
  chart.AddSeries("time", b.Time, false);
  chart.AddSeries("open", b.Open, false);
  chart.AddSeries("high", b.High, false);
  chart.AddSeries("low", b.Low, false);
  chart.AddSeries("close", b.Close, true);
  chart.SetStkName(symbol);
  chart.SetStkLabel(symbol);
  chart.ApplyIndicators();
}

// The indicator library the program ships.
inline std::unique_ptr<TIndicators> ShippedIndicators() {
  auto library = std::make_unique<TIndicators>();
  std::string error;
  if (!library->LoadLibraryFile(DEXARO_SOURCE_DIR "/resources/shipped/Chart.ind", &error)) return nullptr;
  return library;
}

// A chart control inside a host window of the given size, shown, active and
// focused, with the stored values of the chart frame's form.
struct TShownChart {
  QWidget Host;
  TGP* Chart = nullptr;

  explicit TShownChart(int width = 800, int height = 500) {
    Host.resize(width, height);
    Chart = new TGP(&Host);
    Chart->setGeometry(0, 0, width, height);
    Chart->SetScale(7);
    Chart->SetTechWindows(1);
    Chart->SetShowHighLow(false);
    Chart->SetShowBar3d(false);
    Chart->SetLineColor(TColor(181));
    Chart->SetBoradWidth(120);
    Chart->SetShowHint(true);
    Host.show();
    QApplication::setActiveWindow(&Host);
    (void)QTest::qWaitForWindowExposed(&Host);
    Chart->setFocus();
  }
  TGP& operator*() { return *Chart; }
  TGP* operator->() { return Chart; }
};
