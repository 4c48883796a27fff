// The chart control fed as a chart tab feeds it: the history of the
// in-process simulator's tick centre through a chart data container, then
// live ticks of the simulated market turned into bar changes. Pictures of
// the chart (price pane with MA and BOLL, MACD and KDJ panes, the board, the
// cross-hair, a trend line, a golden section) and of the open menu are saved
// for looking ($DEXARO_SCREENSHOT_DIR).
#include "tests/support/ChartControlTestSupport.h"
#include "tests/support/ChartDataTestSupport.h"
#include "tests/support/RecordingServices.h"
#include "tests/support/SaveShot.h"
#include "tests/support/TickCentreTestSupport.h"

#include "chart/ChartObjectPainter.h"
#include "foundation/GbkText.h"
#include "chart/UChartData.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ChartControlSim = TickCentreTest;

// What the chart frame does with an applied tick.
void ApplyBar(TGP& chart, const TTickRecord& tick, bool isNew, const TChartData& bar) {
  chart.BoardTick = tick;
  if (isNew) {
    const TBarDateTime t = DecodeBarTime(bar.Time);
    chart.UpdateSeriesValue("date", true, t.Year * 10000 + t.Month * 100 + t.Day, false);
    chart.UpdateSeriesValue("time", true, t.Hour * 100 + t.Minute, false);
    chart.UpdateSeriesValue("open", true, bar.Open, false);
  }
  chart.UpdateSeriesValue("high", isNew, bar.High, false);
  chart.UpdateSeriesValue("low", isNew, bar.Low, false);
  chart.UpdateSeriesValue("close", isNew, bar.Close, true);
}

TEST_F(ChartControlSim, FollowsHistoryAndLiveTicks) {
  auto library = ShippedIndicators();
  ASSERT_TRUE(library);
  TRecordingServices services;
  TShownChart chart(1280, 800);
  chart->SetShowBoard(true);
  chart->SetIndicatorLibrary(library.get());
  chart->IndicatorNames() = {"MA", "BOLL", "MACD", "KDJ"};

  TChartDataContainer container;
  container.Host = "127.0.0.1";
  container.Port = m_Sim.Port();
  container.Symbol = "EURUSD";
  int loaded = 0;
  QObject::connect(&container, &TChartDataContainer::OnLoaded, [&](TChartDataContainer* c) {
    FeedChart(*chart, BarsAsSeries(c->Bars()), c->Symbol, 5, wsMin15);
    ++loaded;
  });
  QObject::connect(&container, &TChartDataContainer::OnBarChanged,
                   [&](TChartDataContainer*, const TTickRecord& tick, bool isNew, const TChartData& bar) {
                     ApplyBar(*chart, tick, isNew, bar);
                   });
  container.SetHistoryRequest(HistoryRequestFor("EURUSD", kPeriodM15));
  container.RequestHistory();
  ASSERT_TRUE(WaitFor([&] { return loaded == 1; }));
  ASSERT_GT(container.BarCount(), 200);
  EXPECT_EQ(chart->BarCount(), container.BarCount());
  EXPECT_EQ(chart->TechWindows(), 3);
  EXPECT_TRUE(chart->MainEngine().FindSeries("ma1"));
  EXPECT_TRUE(chart->MainEngine().FindSeries("ub"));

  // Live ticks two minutes apart from the last bar on: some update the last
  // bar, some open new ones.
  const int before = chart->BarCount();
  TBarTime time = container.LastBar()->Time;
  for (int i = 0; i < 40; ++i) {
    m_Market.Step();
    SimQuote quote;
    ASSERT_TRUE(m_Market.Quote("EURUSD", quote));
    ASSERT_GT(quote.Bid, 0);
    TTickRecord tick{};
    SetTickSymbol(tick, "EURUSD");
    tick.Bid = quote.Bid;
    tick.Ask = quote.Ask;
    tick.High = quote.High;
    tick.Low = quote.Low;
    tick.Direction = quote.Direction;
    time += 120;
    tick.Time = time;
    container.ApplyTick(tick);
  }
  EXPECT_EQ(chart->BarCount(), container.BarCount());
  EXPECT_GT(chart->BarCount(), before);
  EXPECT_DOUBLE_EQ(chart->MainEngine().FindSeries("close")->At(chart->BarCount() - 1), container.LastBar()->Close);
  EXPECT_DOUBLE_EQ(chart->MainEngine().FindSeries("high")->At(chart->BarCount() - 1), container.LastBar()->High);
  EXPECT_EQ(chart->MainEngine().FindSeries("open")->Length(), chart->BarCount());
  EXPECT_TRUE(services.Boxes().Infos.empty()) << services.Boxes().Infos.front();
  SaveShot(*chart, "chart-control-indicators");

  // Cross-hair over a bar in the middle of the view.
  chart->SetShowCursor(true);
  QTest::mouseMove(chart.Chart, QPoint(700, 260));
  EXPECT_GT(chart->MainEngine().CursorBar, 0);
  SaveShot(*chart, "chart-control-crosshair");
  chart->SetShowCursor(false);

  // A trend line and a golden section placed with the mouse; the golden
  // section's preview is photographed halfway.
  const TPlotRect plot = chart->MainEngine().PlotRect;
  chart->StartDrawing(kToolTrendLine, TColor(0x00D7FF));
  QTest::mousePress(chart.Chart, Qt::LeftButton, {}, QPoint(plot.Left + 200, plot.Bottom - 60));
  QTest::mouseMove(chart.Chart, QPoint(plot.Left + 700, plot.Top + 120));
  QTest::mouseRelease(chart.Chart, Qt::LeftButton, {}, QPoint(plot.Left + 700, plot.Top + 120));
  chart->StartDrawing(kToolGolden, TColor(0x00A5FF));
  QTest::mousePress(chart.Chart, Qt::LeftButton, {}, QPoint(plot.Left + 400, plot.Bottom - 30));
  QTest::mouseMove(chart.Chart, QPoint(plot.Left + 800, plot.Top + 40));
  SaveShot(*chart, "chart-control-golden-preview");
  QTest::mouseRelease(chart.Chart, Qt::LeftButton, {}, QPoint(plot.Left + 800, plot.Top + 40));
  ASSERT_EQ(chart->MainEngine().ChartLines.size(), 2u);
  chart->RedrawChart();
  SaveShot(*chart, "chart-control-drawings");

  // The menu over the price pane, with a library submenu open.
  QTest::mouseClick(chart.Chart, Qt::RightButton, {}, QPoint(300, 200));
  QMenu* menu = chart->PopupMenu();
  ASSERT_TRUE(menu->isVisible());
  QAction* group = chart->MenuItemByCaption("反趋向类指标");
  ASSERT_TRUE(group && group->menu());
  EXPECT_GE(group->menu()->actions().size(), 5);
  menu->setActiveAction(group);
  group->menu()->popup(menu->mapToGlobal(menu->actionGeometry(group).topRight()));
  group->menu()->setActiveAction(group->menu()->actions()[1]);
  SaveShot(*menu, "chart-control-menu");
  SaveShot(*group->menu(), "chart-control-menu-group");
  group->menu()->hide();
  menu->hide();
}

}  // namespace
