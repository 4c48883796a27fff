// Chart repaint: a 1920 x 1080 chart composed as the chart control does it,
// from three panes of 540, 270 and 270 pixels, each filled and painted by
// PaintPane: 1 500 candles with MA and BOLL, a MACD pane, a KDJ pane with
// the time axis, the cross-hair on, bar step 1 so every bar shows. The
// programs run before timing. The baseline, in the same run, fills the same
// image and draws as many plain rectangles (1 500), lines (3 000) and
// polylines (one of 1 500 points per output line, 12) with bare QPainter
// calls. The ratio of the repaint to the baseline is printed at the end
// (target: at most 1.5).
#include "bench/BenchRatio.h"
#include "chart/ChartCanvas.h"
#include "chart/PanePainter.h"
#include "chart/formula/gongsi.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kBars = 1500;
constexpr int kWidth = 1920;
constexpr int kPaneHeights[3] = {540, 270, 270};
constexpr int kOutputLines = 12;  // MA 4, BOLL 3, MACD 2, KDJ 3

const char* const kMainProgram =
    "TECHNAME:=MA;\r\nM1:=INPUT(1,250,5,5);\r\nM2:=INPUT(1,250,10,10);\r\nM3:=INPUT(1,250,20,20);\r\n"
    "M4:=INPUT(1,250,60,60);\r\nMA1:MA(CLOSE,M1);\r\nMA2:MA(CLOSE,M2);\r\nMA3:MA(CLOSE,M3);\r\nMA4:MA(CLOSE,M4);\r\n"
    "N:=INPUT(5,120,20,20);\r\nP:=INPUT(1,10,2,2);\r\n"
    "BOLL:MA(CLOSE,N);\r\nUB:BOLL+P*STD(CLOSE,N);\r\nLB:BOLL-P*STD(CLOSE,N);\r\n";
const char* const kMacdProgram =
    "TECHNAME:=MACD;\r\nSHORT:=INPUT(2,200,12,12);\r\nLONG:=INPUT(2,200,26,26);\r\nMID:=INPUT(2,200,9,9);\r\n"
    "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\r\nDEA:EMA(DIF,MID);\r\nMACD:=(DIF-DEA)*2;\r\n"
    "COLORSTICK(MACD,COLORRED,COLORGREEN);\r\n";
const char* const kKdjProgram =
    "TECHNAME:=KDJ;\r\nN:=INPUT(1,100,9,9);\r\nM1:=INPUT(2,40,3,3);\r\nM2:=INPUT(2,40,3,3);\r\n"
    "RSV:=(CLOSE-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100;\r\nK:SMA(RSV,M1,1);\r\nD:SMA(K,M2,1);\r\nJ:3*K-2*D;\r\n";

struct Chart {
  TGS Main;
  TGS Macd{&Main};
  TGS Kdj{&Main};
  TChartCanvas Panes[3];
  QImage Offscreen{kWidth, 1080, QImage::Format_RGB32};

  Chart() {
    std::mt19937 random(7);
    std::normal_distribution<double> step(0.0, 0.0008);
    std::normal_distribution<double> wick(0.0, 0.0003);
    std::vector<double> date, time, open, high, low, close;
    double price = 1.1;
    for (int i = 0; i < kBars; ++i) {
      const int minutes = i * 5;
      date.push_back(20240101 + (minutes / 1440) % 28);
      time.push_back((minutes / 60 % 24) * 100 + minutes % 60);
      open.push_back(price);
      price += step(random);
      close.push_back(price);
      high.push_back(std::max(open.back(), price) + std::fabs(wick(random)));
      low.push_back(std::min(open.back(), price) - std::fabs(wick(random)));
    }
    Main.SetSeriesData("date", date);
    Main.SetSeriesData("time", time);
    Main.SetSeriesData("open", open);
    Main.SetSeriesData("high", high);
    Main.SetSeriesData("low", low);
    Main.SetSeriesData("close", close);
    TGS* engines[3] = {&Main, &Macd, &Kdj};
    for (TGS* e : engines) {
      e->Intraday = false;
      e->SetDisplayFlags(true, false, false, true);
      e->ShowCursor = true;
      e->ZhouQi = wsMin5;
      e->Digits = 4;
      e->LineColor = TColor(181);
    }
    Main.PricePane = true;
    Main.ShowBar3d = false;
    Kdj.ShowBottom = true;
    Main.CompileText(kMainProgram);
    Macd.CompileText(kMacdProgram);
    Kdj.CompileText(kKdjProgram);
    for (int i = 0; i < 3; ++i) Panes[i].SetSize(kWidth, kPaneHeights[i]);
  }

  void Repaint() {
    TGS* engines[3] = {&Main, &Macd, &Kdj};
    const int cursorX = 1200;
    const int cursorY = 300;
    QPainter out(&Offscreen);
    int top = 0;
    for (int i = 0; i < 3; ++i) {
      TChartCanvas& c = Panes[i];
      c.Pen = TCanvasPen{clBlack, 1, TPenStyle::Solid};
      c.Brush = TCanvasBrush{clBlack, TBrushStyle::Solid};
      c.FillRect(0, 0, c.Width(), c.Height());
      c.Font = TCanvasFont{"MS Sans Serif", 8, clWhite};
      engines[i]->PlotRect = TPlotRect{0, top, 0, 0};
      PaintPane(*engines[i], c, 0, 1, cursorX, cursorY > top ? cursorY - top : -1);
      out.drawImage(0, top, c.Image());
      top += kPaneHeights[i];
    }
  }
};

Chart& TheChart() {
  static Chart chart;
  return chart;
}

void BM_ChartRepaint(benchmark::State& state) {
  Chart& chart = TheChart();
  for (auto _ : state) {
    chart.Repaint();
    benchmark::DoNotOptimize(chart.Offscreen.constBits());
  }
}
BENCHMARK(BM_ChartRepaint)->Unit(benchmark::kMillisecond);

void BM_BareQPainterBaseline(benchmark::State& state) {
  QImage image(kWidth, 1080, QImage::Format_RGB32);
  std::vector<QPoint> line(kBars);
  for (auto _ : state) {
    image.fill(Qt::black);
    QPainter p(&image);
    p.setPen(QColor(255, 80, 80));
    p.setBrush(QColor(0, 255, 255));
    for (int i = 0; i < kBars; ++i) p.drawRect(55 + i, 100 + i % 300, 1, 20);
    p.setPen(QColor(255, 255, 0));
    for (int i = 0; i < 2 * kBars; ++i) p.drawLine(55 + i % kBars, 90 + i % 250, 55 + i % kBars, 140 + i % 250);
    for (int k = 0; k < kOutputLines; ++k) {
      for (int i = 0; i < kBars; ++i) line[static_cast<std::size_t>(i)] = QPoint(i, 60 + 80 * k + (i * 7 + k) % 50);
      p.drawPolyline(line.data(), kBars);
    }
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_BareQPainterBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  return RunRatioBenchmarks(argc, argv, "BM_ChartRepaint", "BM_BareQPainterBaseline", 1.5);
}
