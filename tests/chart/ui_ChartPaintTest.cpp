// Three chart panes painted from bars a chart data container loaded from the
// in-process simulator's tick centre: candles with MA and BOLL, MACD, KDJ
// with the time axis, the cross-hair, a trend line, a golden section and
// Fibonacci zones. The picture is saved for looking at
// ($DEXARO_SCREENSHOT_DIR); the test checks the panes found their ranges and
// drew their titles and bars.
#include "tests/support/SaveShot.h"
#include "tests/support/TickCentreTestSupport.h"
#include "tests/support/ChartControlTestSupport.h"
#include "tests/support/ChartDataTestSupport.h"

#include "chart/ChartCanvas.h"
#include "chart/ChartObjectPainter.h"
#include "chart/FuncStr.h"
#include "foundation/GbkText.h"
#include "chart/PanePainter.h"
#include "chart/UChartData.h"
#include "chart/formula/gongsi.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

namespace {

using ChartPaint = TickCentreTest;

// The chart's indicators as the library ships them.
std::string CompileText(const TIndicators& library, const char* name) {
  const auto indicator = library.FindIndicator(name);
  return indicator ? indicator->GetCompileText() : std::string();
}

TEST_F(ChartPaint, ThreePanesFromTickCentreBars) {
  TChartDataContainer container;
  container.Host = "127.0.0.1";
  container.Port = m_Sim.Port();
  container.Symbol = "EURUSD";
  int loaded = 0;
  QObject::connect(&container, &TChartDataContainer::OnLoaded, [&](TChartDataContainer*) { ++loaded; });
  container.SetHistoryRequest(HistoryRequestFor("EURUSD", kPeriodM15));
  container.RequestHistory();
  ASSERT_TRUE(WaitFor([&] { return loaded == 1; }));
  const std::vector<TChartData>& bars = container.Bars();
  ASSERT_GT(bars.size(), 200u);

  // The engines of the price pane and two indicator panes, fed as the chart
  // control feeds them.
  TGS main;
  TGS macd(&main);
  TGS kdj(&main);
  std::vector<std::string> messages;
  const TTestBars series = BarsAsSeries(bars);
  const std::vector<double>& high = series.High;
  const std::vector<double>& low = series.Low;
  main.SetSeriesData("date", series.Date);
  main.SetSeriesData("time", series.Time);
  main.SetSeriesData("open", series.Open);
  main.SetSeriesData("high", series.High);
  main.SetSeriesData("low", series.Low);
  main.SetSeriesData("close", series.Close);
  TGS* engines[] = {&main, &macd, &kdj};
  for (TGS* e : engines) {
    e->OnShowMessage = [&](const std::string& text) { messages.push_back(text); };
    e->Intraday = false;
    e->SetDisplayFlags(true, false, false, true);
    e->ShowCursor = true;
    e->ShowHighLow = true;
    e->ShowBar3d = false;
    e->ZhouQi = wsMin15;
    e->Digits = 5;
    e->LineColor = TColor(181);
  }
  main.PricePane = true;
  main.ActivePane = true;
  main.ChartFocused = true;
  kdj.ShowBottom = true;

  TIndicators library;
  std::string error;
  ASSERT_TRUE(library.LoadLibraryFile(DEXARO_SOURCE_DIR "/resources/shipped/Chart.ind", &error)) << error;
  ASSERT_TRUE(main.CompileText(CompileText(library, "MA") + "\r\n" + CompileText(library, "BOLL")));
  ASSERT_TRUE(macd.CompileText(CompileText(library, "MACD")));
  ASSERT_TRUE(kdj.CompileText(CompileText(library, "KDJ")));
  // The names are copied in before every repaint (a compile clears them).
  main.StkName = "EURUSD";
  main.Week = PeriodCaption(wsMin15);

  // 1280 x 800, panes of 440, 180 and 180 pixels; the newest bars in view.
  constexpr int kWidth = 1280;
  const int heights[] = {440, 180, 180};
  const double barStep = 7;
  const int visible = static_cast<int>((kWidth - 55 - 50) / barStep);
  const int firstBar = std::max(0, main.InputBarCount() - visible);
  const int cursorX = 800;
  const int cursorY = 250;
  const int cursorBar = static_cast<int>(cursorX / barStep) + firstBar;

  // A trend line through two lows, a golden section over a swing and
  // Fibonacci zones from a bar a third into the view.
  auto lineOf = [&](int code, TColor color, int bar1, double v1, int bar2, double v2) {
    XXLine line;
    line.ToolCode = code;
    line.Color = color;
    line.Bar1 = bar1;
    line.Value1 = static_cast<float>(v1);
    line.Bar2 = bar2;
    line.Value2 = static_cast<float>(v2);
    return line;
  };
  const int a = firstBar + visible / 6, b = firstBar + visible / 2;
  main.ChartLines.push_back(lineOf(kToolTrendLine, TColor(0x00D7FF), a, low[a], b, low[b]));
  const int g1 = firstBar + visible / 3, g2 = firstBar + visible * 2 / 3;
  main.ChartLines.push_back(lineOf(kToolGolden, TColor(0x00A5FF), g1, low[g1], g2, high[g2]));
  main.ChartLines.push_back(lineOf(kToolFibonacci, TColor(0xB0B0B0), g1, 0, firstBar + visible / 4, 0));

  QImage shot(kWidth, 800, QImage::Format_RGB32);
  QPainter out(&shot);
  std::vector<TCanvasTextRecord> texts;
  TChartCanvas pane;
  int top = 0;
  for (int i = 0; i < 3; ++i) {
    pane.SetSize(kWidth, heights[i]);
    pane.TextLog = &texts;
    pane.Brush = TCanvasBrush{clBlack, TBrushStyle::Solid};
    pane.Pen = TCanvasPen{clBlack, 1, TPenStyle::Solid};
    pane.FillRect(0, 0, kWidth, heights[i]);
    pane.Font = TCanvasFont{"MS Sans Serif", 8, clWhite};
    engines[i]->PlotRect = TPlotRect{0, top, 0, 0};
    PaintPane(*engines[i], pane, firstBar, barStep, cursorX, cursorY > top ? cursorY - top : -1);
    out.drawImage(0, top, pane.Image());
    EXPECT_TRUE(engines[i]->HasRange) << i;
    top += heights[i];
  }
  out.end();
  if (!qEnvironmentVariableIsEmpty("DEXARO_SCREENSHOT_DIR")) {
    EXPECT_TRUE(SaveShot(shot, "chart-panes"));
  }

  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(main.CursorBar, cursorBar);
  EXPECT_NE(main.CursorValue, kNoCursorValue);
  auto has = [&](const std::string& prefix) {
    for (const auto& t : texts)
      if (t.Text.rfind(prefix, 0) == 0) return true;
    return false;
  };
  for (const char* title : {"MA1:", "UB:", "DIF:", "DEA:", "K:", "D:", "J:", " MACD ", " KDJ ", "  Base "})
    EXPECT_TRUE(has(title)) << title;
  EXPECT_TRUE(has("EURUSD(" + PeriodCaption(wsMin15) + ")"));
  // Candle pixels: the up-bar pen or the down-bar fill somewhere in the plot.
  int candles = 0;
  for (int y = 20; y < 430; ++y)
    for (int x = 0; x < kWidth - 60; ++x) {
      const QRgb c = shot.pixel(x, y);
      candles += c == qRgb(0xFF, 0x50, 0x50) || c == qRgb(0x00, 0xFF, 0xFF);
    }
  EXPECT_GT(candles, 1000);
}

}  // namespace
