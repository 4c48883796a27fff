// Helpers of the chart painting tests: a pane engine fed with bars, painted
// onto a black canvas that records its texts, and pixel and text probes.
#pragma once

#include "chart/ChartCanvas.h"
#include "foundation/GbkText.h"
#include "chart/PaneGeometry.h"
#include "chart/PanePainter.h"
#include "chart/formula/gongsi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

struct PaneBar {
  double Open, High, Low, Close;
};

struct TestPane {
  TGS Engine;
  TChartCanvas Canvas;
  std::vector<TCanvasTextRecord> Texts;
  std::vector<std::string> Messages;
  TColor Background = clBlack;

  explicit TestPane(int w = 300, int h = 200) : Canvas(w, h) {
    Engine.OnShowMessage = [this](const std::string& text) { Messages.push_back(text); };
    Engine.Intraday = false;
    Engine.ShowLeft = false;
    Engine.ShowRight = true;
    Engine.ShowHighLow = false;
    Engine.ShowBar3d = false;
    Engine.Digits = 2;
    Canvas.TextLog = &Texts;
  }

  // date 20240101 + i (within one month), time 09:30 + 5 minutes per bar.
  void FeedBars(const std::vector<PaneBar>& bars) {
    std::vector<double> date, time, open, high, low, close;
    for (std::size_t i = 0; i < bars.size(); ++i) {
      date.push_back(20240101 + static_cast<double>(i % 28));
      const int minutes = 9 * 60 + 30 + 5 * static_cast<int>(i);
      time.push_back((minutes / 60 % 24) * 100 + minutes % 60);
      open.push_back(bars[i].Open);
      high.push_back(bars[i].High);
      low.push_back(bars[i].Low);
      close.push_back(bars[i].Close);
    }
    Engine.SetSeriesData("date", date);
    Engine.SetSeriesData("time", time);
    Engine.SetSeriesData("open", open);
    Engine.SetSeriesData("high", high);
    Engine.SetSeriesData("low", low);
    Engine.SetSeriesData("close", close);
  }
  void FeedSeries(const std::string& name, const std::vector<double>& values) { Engine.SetSeriesData(name, values); }

  // Fills the canvas with the background as the chart control does, then
  // paints.
  void Paint(int firstBar = 0, double barStep = 5, int cursorPos = -1, int cursorMode = -1) {
    Texts.clear();
    Canvas.ResetClip();
    Canvas.Brush = TCanvasBrush{Background, TBrushStyle::Solid};
    Canvas.FillRect(0, 0, Canvas.Width(), Canvas.Height());
    Canvas.Pen = TCanvasPen{Background, 1, TPenStyle::Solid};
    Canvas.Font = TCanvasFont{"Tahoma", 8, clWhite};
    Engine.PlotRect = TPlotRect{};
    PaintPane(Engine, Canvas, firstBar, barStep, cursorPos, cursorMode);
  }

  // The layout the painter worked with (the text height of the font set
  // before painting), with the range it found.
  TPaneLayout Layout(int firstBar = 0, double barStep = 5) {
    const TCanvasFont saved = Canvas.Font;
    Canvas.Font = TCanvasFont{"Tahoma", 8, clWhite};
    TPaneLayout l =
        MakePaneLayout(Canvas.Width(), Canvas.Height(), Canvas.TextHeight("H"), Engine.ShowTop, Engine.ShowBottom,
                       Engine.ShowLeft, Engine.ShowRight, firstBar, barStep, Engine.InputBarCount());
    Canvas.Font = saved;
    SetPaneRange(l, Engine.RangeTop, Engine.RangeBottom);
    return l;
  }
  int TextH() {
    const TCanvasFont saved = Canvas.Font;
    Canvas.Font = TCanvasFont{"Tahoma", 8, clWhite};
    const int h = Canvas.TextHeight("H");
    Canvas.Font = saved;
    return h;
  }

  TColor At(int x, int y) const { return Canvas.Pixel(x, y); }

  bool HasText(const std::string& text) const {
    return std::any_of(Texts.begin(), Texts.end(), [&](const TCanvasTextRecord& r) { return r.Text == text; });
  }
  const TCanvasTextRecord* FindText(const std::string& prefix) const {
    for (const auto& r : Texts)
      if (r.Text.rfind(prefix, 0) == 0) return &r;
    return nullptr;
  }
  int CountColumn(int x, int y0, int y1, TColor color) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) n += At(x, y) == color;
    return n;
  }
  int CountRow(int y, int x0, int x1, TColor color) const {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += At(x, y) == color;
    return n;
  }
};

// Flat bars of one price.
inline std::vector<PaneBar> FlatBars(int n, double price) {
  return std::vector<PaneBar>(static_cast<std::size_t>(n), PaneBar{price, price, price, price});
}

// Bars rising by 1 from `start`, each 0.5 above and below its body.
inline std::vector<PaneBar> RisingBars(int n, double start) {
  std::vector<PaneBar> bars;
  for (int i = 0; i < n; ++i) {
    const double o = start + i;
    bars.push_back({o, o + 1.5, o - 0.5, o + 1});
  }
  return bars;
}
