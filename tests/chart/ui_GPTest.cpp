// The chart control on a shown, focused widget: feeding and indicators,
// the series limit, the repaint and the info board, mouse and keys, the
// drawing tools with their previews and the pop-up menu.
#include "tests/support/ChartControlTestSupport.h"
#include "tests/support/RecordingServices.h"

#include "chart/ChartMenu.h"
#include "chart/ChartObjectPainter.h"
#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"
#include "chart/PaneGeometry.h"
#include "foundation/SafeFormat.h"
#include "chart/UChartData.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Feeds made-up bars into a real chart widget and drives it through setters, synthetic mouse, key
// and wheel events and menu actions, then reads back its engines, its off-screen picture or a log
// of the texts it drew. The usual order is library, chart, indicator names, bars, because names
// set beforehand become panes with the feed. Work the chart queues for the event loop, such as an
// error box, needs Flush before it can be seen. Libraries and text logs are handed over as raw
// pointers, so the test owns them and must keep them alive while the chart uses them.
void Flush() { QCoreApplication::processEvents(); }

// A library of indicators made in the test: name, group (UTF-8), price pane
// or own pane, program.
struct TIndicatorSpec {
  const char* Name;
  const char* Group;
  bool MainWin;
  const char* Program;
};
// The order of the specs matters: an item's index in the library becomes its menu tag, 8000 plus
// the index. The caller keeps ownership, and the chart reads the library again later, so declare
// it before the chart and it is destroyed after it.
std::unique_ptr<TIndicators> MakeLibrary(const std::vector<TIndicatorSpec>& specs) {
  auto library = std::make_unique<TIndicators>();
  for (const TIndicatorSpec& s : specs) {
    auto item = library->Add();
    item->SName = s.Name;
    // The title differs from the name so that a menu text such as "XYZ XYZT" shows which part came
    // from where.
    item->STitle = std::string(s.Name) + "T";
    item->GroupName = Utf8ToGbk(s.Group);
    item->MainWin = s.MainWin;
    item->SProgram = s.Program;
  }
  return library;
}

// Counts exact colour matches, so blended edge pixels do not count. The area is clipped to the
// image, and one wholly outside gives 0. QRect's right and bottom are inclusive, hence the <=: a
// rectangle of width 1 and height 50 covers one column and at most 50 pixels.
int CountPixels(const QImage& image, TColor color, const QRect& area) {
  const QRgb want = qRgb(color.Red(), color.Green(), color.Blue());
  int n = 0;
  for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
    for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
      if (image.pixel(x, y) == want) ++n;
  return n;
}

// Compares the whole text byte by byte, so a label has to be given in GBK and with its colon, as
// it was drawn.
bool HasText(const std::vector<TCanvasTextRecord>& log, const std::string& text) {
  return std::any_of(log.begin(), log.end(), [&](const TCanvasTextRecord& r) { return r.Text == text; });
}

// Gives the first match or null. The pointer goes into the log itself, so it is dead once the log
// is cleared or a repaint adds to it; use it before the next redraw.
const TCanvasTextRecord* FindText(const std::vector<TCanvasTextRecord>& log, const std::string& text) {
  for (const auto& r : log)
    if (r.Text == text) return &r;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Indicators

TEST(ChartControl, PricePaneAndOwnPaneIndicators) {
  auto library = ShippedIndicators();
  ASSERT_TRUE(library);
  TShownChart chart;
  chart->SetIndicatorLibrary(library.get());
  chart->AddIndicator("MA", false);
  // The lower-case name finds the library's "MACD" and is listed in the library's spelling, which
  // is also why the second add below counts as a duplicate.
  chart->AddIndicator("macd", false);
  EXPECT_EQ(chart->IndicatorNames(), (std::vector<std::string>{"MA", "MACD"}));
  chart->AddIndicator("MACD", false);
  EXPECT_EQ(chart->IndicatorNames().size(), 2u);
  FeedChart(*chart, MakeTestBars(200));
  EXPECT_EQ(chart->TechWindows(), 2);
  EXPECT_EQ(chart->MainEngine().TechName, "MA");
  EXPECT_EQ(chart->Engine(1).TechName, "MACD");
  EXPECT_TRUE(chart->Engine(1).FindSeries("macd") || chart->Engine(1).FindSeries("dif"));

  // Up to four panes indicators can be added; then nothing.
  chart->AddIndicator("KDJ", true);
  // MA shares the price pane, so the count is 1 for the price pane plus MACD, KDJ and RSI, which
  // makes 4. CCI is then turned away from the name list as well as from the panes.
  chart->AddIndicator("RSI", true);
  EXPECT_EQ(chart->TechWindows(), 4);
  chart->AddIndicator("CCI", true);
  EXPECT_EQ(chart->IndicatorNames().size(), 4u);
  EXPECT_EQ(chart->TechWindows(), 4);
}

TEST(ChartControl, AtMostNineOwnPanesAndUnknownNamesSkipped) {
  std::vector<TIndicatorSpec> specs;
  static const char* const kNames[] = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10", "P11", "P12"};
  for (const char* name : kNames) specs.push_back({name, "其他指标", false, "X:CLOSE;"});
  auto library = MakeLibrary(specs);
  TShownChart chart(800, 900);
  chart->SetIndicatorLibrary(library.get());
  // IndicatorNames() gives access to the chart's own list, so writing to it goes round the
  // four-pane limit that AddIndicator applies. The feed then meets the larger limit: NOSUCH takes
  // no pane, P1 to P9 fill panes 1 to 9, and P10 to P12 get none, 10 panes with the price pane.
  chart->IndicatorNames() = {"NOSUCH"};
  for (const char* name : kNames) chart->IndicatorNames().push_back(name);
  FeedChart(*chart, MakeTestBars(100));
  EXPECT_EQ(chart->TechWindows(), 10);
  EXPECT_EQ(chart->Engine(1).TechName, "P1");
  EXPECT_EQ(chart->Engine(9).TechName, "P9");
}

TEST(ChartControl, BrokenIndicatorLeavesAnEmptyPaneAndOneMessage) {
  auto library = MakeLibrary({{"GOOD", "其他指标", false, "X:CLOSE*2;"},
                              {"BADCOMPILE", "其他指标", false, "X:CLOSE^2;"},
                              {"BADRUN", "其他指标", false, "X:CLOSE/NOSUCHNAME;"}});
  for (const char* broken : {"BADCOMPILE", "BADRUN"}) {
    SCOPED_TRACE(broken);
    // Made anew in each pass, so the single box counted at the end belongs to this one program. It
    // is declared before the chart and so outlives it.
    TRecordingServices services;
    TShownChart chart;
    chart->SetIndicatorLibrary(library.get());
    // A working indicator goes first so that pane 1 holds a line that could wrongly stay behind
    // when the broken one replaces it.
    chart->IndicatorNames() = {"GOOD"};
    const TTestBars bars = MakeTestBars(100);
    FeedChart(*chart, bars);
    ASSERT_EQ(chart->Engine(1).TechName, "GOOD");
    chart->IndicatorNames() = {broken};
    chart->ApplyIndicators();
    // A missing series, an empty one or one with other values is accepted; what fails is bar 0
    // still holding twice the close, GOOD's result. The null and length checks come first because
    // At(0) needs a bar to read.
    EXPECT_FALSE(chart->Engine(1).FindSeries("x") && chart->Engine(1).FindSeries("x")->Length() > 0 &&
                 chart->Engine(1).FindSeries("x")->At(0) == bars.Close[0] * 2)
        << "the previous indicator's line is gone";
    EXPECT_TRUE(services.Boxes().Infos.empty()) << "no box inside the apply";
    // Each update recalculates the broken program again, and each Flush gives a queued box the
    // chance to appear. Twenty rounds must still end in one box, otherwise a live feed would bury
    // the user in messages.
    for (int i = 0; i < 20; ++i) {
      chart->UpdateSeriesValue("close", false, 1.2 + i * 0.0001, true);
      Flush();
    }
    Flush();
    EXPECT_EQ(services.Boxes().Infos.size(), 1u);
  }
}

TEST(ChartControl, JoinedPricePaneIndicatorsKeepTheirOwnLines) {
  auto library =
      MakeLibrary({{"FAST", "趋向类指标", true, "M:MA(CLOSE,3);"}, {"SLOW", "趋向类指标", true, "M:MA(CLOSE,10);"}});
  TShownChart chart;
  chart->SetIndicatorLibrary(library.get());
  // Both programs call their output M. In the joined price pane the second one is renamed to
  // "m_2"; without that, one average would hide or overwrite the other.
  chart->IndicatorNames() = {"FAST", "SLOW"};
  const TTestBars bars = MakeTestBars(60);
  FeedChart(*chart, bars);
  EXPECT_EQ(chart->TechWindows(), 1);
  const Tbian* fast = chart->MainEngine().FindSeries("m");
  const Tbian* slow = chart->MainEngine().FindSeries("m_2");
  ASSERT_TRUE(fast && slow);
  // The plain mean of the n closes ending at bar "at", worked out apart from the engine. It needs
  // at >= n - 1. For bar 50 it covers bars 48 to 50 with n = 3 and bars 41 to 50 with n = 10.
  auto ma = [&](int n, int at) {
    double s = 0;
    for (int i = at - n + 1; i <= at; ++i) s += bars.Close[static_cast<std::size_t>(i)];
    return s / n;
  };
  EXPECT_NEAR(fast->At(50), ma(3, 50), 1e-9);
  EXPECT_NEAR(slow->At(50), ma(10, 50), 1e-9);
}

TEST(ChartControl, TechWindowsClearChartAndCurrentPane) {
  TShownChart chart;
  std::vector<TCanvasTextRecord> log;
  chart->SetTextLogForTests(&log);
  chart->SetTechWindows(6);
  // The heights of panes 0 to 4 added up give the top edge of pane 5, and 10 more pixels land
  // inside it, so the click makes the last of the six panes current.
  QTest::mouseClick(chart.Chart, Qt::LeftButton, {},
                    QPoint(100, chart->PaneHeights()[0] + chart->PaneHeights()[1] + chart->PaneHeights()[2] +
                                    chart->PaneHeights()[3] + chart->PaneHeights()[4] + 10));
  EXPECT_EQ(chart->CurrentPane(), 5);
  log.clear();
  // Three requests that must be ignored: 6 is already the count, 11 is above the maximum of 10 and
  // 0 is below the minimum of 1. A repaint would write texts, so the empty log shows none took
  // place.
  chart->SetTechWindows(6);
  chart->SetTechWindows(11);
  chart->SetTechWindows(0);
  EXPECT_TRUE(log.empty()) << "no repaint";
  EXPECT_EQ(chart->TechWindows(), 6);
  chart->SetTechWindows(3);
  // Pane 5 went away with the cut to three panes, so the current pane moves to the last one left,
  // index 2, and its engine has to be marked active with it.
  EXPECT_EQ(chart->CurrentPane(), 2);
  EXPECT_TRUE(chart->Engine(2).ActivePane);
  // Of the 500 pixels the price pane takes half, and the two indicator panes share the other 250.
  EXPECT_EQ(chart->PaneHeights()[0], 250);
  EXPECT_EQ(chart->PaneHeights()[1] + chart->PaneHeights()[2], 250);
  chart->SetTechWindows(1);
  chart->ClearChart();
  EXPECT_EQ(chart->CurrentPane(), 1);
  EXPECT_TRUE(chart->Engine(1).ActivePane);
  // The log is declared after the chart and is destroyed first, so the chart has to let go of the
  // pointer while the log still exists.
  chart->SetTextLogForTests(nullptr);
}

// ---------------------------------------------------------------------------
// Feeding and the series limit

TEST(ChartControl, RecalculatingUpdateScrollsBackToTheNewestBars) {
  TShownChart chart;
  FeedChart(*chart, MakeTestBars(400));
  const int newest = chart->LeftBar();
  EXPECT_GT(newest, 0);
  chart->SetLeftBar(10);
  EXPECT_EQ(chart->LeftBar(), 10);
  // The false rewrites the newest close instead of adding a bar, and the final true asks for a
  // recalculation. It is the recalculation that drops the scroll position of 10 and shows the
  // newest bars again.
  chart->UpdateSeriesValue("close", false, 1.2, true);
  EXPECT_EQ(chart->LeftBar(), newest);
  chart->SetLeftBar(400);  // past the bars: refused
  EXPECT_EQ(chart->LeftBar(), newest);
}

TEST(ChartControl, SeriesLimitKeepsTheNewestBarsTogether) {
  TShownChart chart;
  // Small numbers, so that trimming happens while bars are being added: 25 loaded and 15 appended
  // make 40, well past 30.
  chart->SeriesLimit = 30;
  chart->SeriesKeep = 10;
  TTestBars bars = MakeTestBars(25);
  FeedChart(*chart, bars);
  XXLine line;
  line.ToolCode = kToolTrendLine;
  line.Bar1 = 20;
  line.Bar2 = 24;
  chart->MainEngine().ChartLines.push_back(line);
  double close = 0;
  for (int i = 25; i < 40; ++i) {
    close = 1.2 + i * 0.001;
    // The three series get the same counter value. Just the date is checked afterwards; time and
    // open are appended to keep the series equally long.
    for (const char* name : {"date", "time", "open"}) chart->UpdateSeriesValue(name, true, 20240102 + i, false);
    chart->UpdateSeriesValue("high", true, close + 0.001, false);
    chart->UpdateSeriesValue("low", true, close - 0.001, false);
    // Close comes last and is the one append that recalculates, so the six series have the same
    // length when the chart works on them and trims them.
    chart->UpdateSeriesValue("close", true, close, true);
    // A live tick following the new bar: it must change the bar just added, even when that append
    // has caused a trim.
    chart->UpdateSeriesValue("close", false, close + 0.0005, true);
  }
  const int bars1 = chart->BarCount();
  EXPECT_LT(bars1, 30);
  // The series have to lose the same number of bars at the front, or one index would mean
  // different bars in different series.
  for (const auto& s : chart->MainEngine().InputSeries()) EXPECT_EQ(s->Length(), bars1) << s->Name;
  // The last round has i = 39, so the newest close is 1.2 + 0.039 + 0.0005 = 1.2395.
  EXPECT_DOUBLE_EQ(chart->MainEngine().FindSeries("close")->At(bars1 - 1), close + 0.0005);
  EXPECT_DOUBLE_EQ(chart->MainEngine().FindSeries("date")->At(bars1 - 1), 20240102 + 39);
  // The trend line still points at the bars it was drawn on (dates 20..24
  // of the first load: those bars are gone, so it moved left with them).
  const int dropped = 40 - bars1;
  ASSERT_EQ(chart->MainEngine().ChartLines.size(), 1u);
  EXPECT_EQ(chart->MainEngine().ChartLines[0].Bar1, 20 - dropped);
  EXPECT_EQ(chart->MainEngine().ChartLines[0].Bar2, 24 - dropped);
  EXPECT_GE(chart->LeftBar(), 0);
}

// ---------------------------------------------------------------------------
// Repaint and board

TEST(ChartControl, NarrowChartKeepsThePicture) {
  TShownChart chart(129, 300);
  FeedChart(*chart, MakeTestBars(50));
  // Switched off first, so that switching it on below is a real change and not a call with nothing
  // to do.
  chart->SetShowBoard(false);
  // A deep copy, so that later painting into the off-screen image cannot reach the picture kept
  // for comparison.
  const QImage before = chart->OffscreenImage().copy();
  chart->SetShowBoard(true);  // chart width 129 - 120 = 9
  EXPECT_EQ(chart->OffscreenImage(), before);
}

TEST(ChartControl, BoardWithoutTickAndWithTicks) {
  TShownChart chart;
  FeedChart(*chart, MakeTestBars(50));
  std::vector<TCanvasTextRecord> log;
  chart->SetTextLogForTests(&log);
  chart->SetShowBoard(true);
  EXPECT_TRUE(HasText(log, "EURUSD"));
  EXPECT_TRUE(HasText(log, "00:00:00"));
  // With no tick the prices are drawn as zeros with five decimals rather than left blank. The
  // count is a lower bound, since identical texts cannot be told apart in the log.
  EXPECT_GE(std::count_if(log.begin(), log.end(), [](const auto& r) { return r.Text == "0.00000"; }), 4);
  // Every label is GBK, the bar's four prices included.
  for (const char* label : {"卖出:", "买入:", "最高:", "最低:", "开盘:", "收盘:", "日期:", "时间:"})
    EXPECT_TRUE(HasText(log, Utf8ToGbk(label))) << label;
  // The board takes the rightmost 120 of 800 pixels, so it starts at 680. QRect's right edge is
  // inclusive, which makes 799 the last column.
  EXPECT_EQ(chart->BoardRect(), QRect(680, 0, 120, 500));
  EXPECT_EQ(chart->SellBox().right(), 799);

  // Direction 1 draws both prices in red; 0, no change, is drawn in the same green as -1.
  for (const auto& [direction, color] :
       {std::pair<int, TColor>{1, TColor::FromRgb(255, 60, 60)}, std::pair<int, TColor>{0, TColor::FromRgb(0, 230, 0)},
        std::pair<int, TColor>{-1, TColor::FromRgb(0, 230, 0)}}) {
    TTickRecord tick{};
    tick.Bid = 1.23456;
    tick.Ask = 1.23478;
    tick.High = 1.24;
    tick.Low = 1.22;
    tick.Direction = static_cast<int8_t>(direction);
    TBarTime time = 0;
    ASSERT_TRUE(EncodeBarTime({2024, 1, 2, 13, 4, 5}, time));
    tick.Time = time;
    // Setting the field paints nothing, so the redraw below is needed. The log is cleared in
    // between so that the lookups cannot find a record from the previous direction.
    chart->BoardTick = tick;
    log.clear();
    chart->RedrawChart();
    const TCanvasTextRecord* bid = FindText(log, "1.23456");
    const TCanvasTextRecord* ask = FindText(log, "1.23478");
    ASSERT_TRUE(bid && ask);
    EXPECT_EQ(bid->Color, color);
    EXPECT_EQ(ask->Color, color);
    EXPECT_TRUE(HasText(log, "13:04:05"));
    EXPECT_TRUE(HasText(log, "1.24000"));
  }
  chart->SetTextLogForTests(nullptr);
}

TEST(ChartControl, CrossHairBarOnTheBoardAndInTheEvent) {
  TShownChart chart;
  const TTestBars bars = MakeTestBars(100);
  FeedChart(*chart, bars);
  // At 5 pixels a bar the 100 bars need 500 pixels and fit beside the board, so the view starts at
  // bar 0 and x = 52 falls on bar 52 / 5 = 10.
  chart->SetScale(5);
  chart->SetShowBoard(true);
  chart->SetShowCursor(true);
  ASSERT_EQ(chart->LeftBar(), 0);
  double seen[5] = {};
  int events = 0;
  // The event may come more than once for a single move, so the handler keeps the latest values
  // and the test asks for at least one call.
  chart->OnShowKLineEvent = [&](TGP*, double o, double h, double l, double c, double dt) {
    seen[0] = o, seen[1] = h, seen[2] = l, seen[3] = c, seen[4] = dt;
    ++events;
  };
  std::vector<TCanvasTextRecord> log;
  chart->SetTextLogForTests(&log);
  QTest::mouseMove(chart.Chart, QPoint(52, 120));
  EXPECT_EQ(chart->MainEngine().CursorBar, 10);
  EXPECT_GE(events, 1);
  EXPECT_DOUBLE_EQ(seen[0], bars.Open[10]);
  EXPECT_DOUBLE_EQ(seen[1], bars.High[10]);
  EXPECT_DOUBLE_EQ(seen[2], bars.Low[10]);
  EXPECT_DOUBLE_EQ(seen[3], bars.Close[10]);
  TBarTime t = 0;
  // The bars are one minute apart from midnight, which puts bar 10 at 00:10:00. The event reports
  // it as a date-time number, hence the conversion.
  ASSERT_TRUE(EncodeBarTime({2024, 1, 2, 0, 10, 0}, t));
  EXPECT_DOUBLE_EQ(seen[4], BarTimeToDateTime(t));
  EXPECT_TRUE(HasText(log, SafeFormat("%7.5f", {bars.Open[10]})));
  EXPECT_TRUE(HasText(log, SafeFormat("%7.5f", {bars.Close[10]})));
  EXPECT_TRUE(HasText(log, "20240102"));
  EXPECT_TRUE(HasText(log, "00:10:00"));
  chart->SetTextLogForTests(nullptr);
}

TEST(ChartControl, SellBoxHoverHighlightComesAndGoes) {
  TShownChart chart;
  FeedChart(*chart, MakeTestBars(50));
  chart->SetShowBoard(true);
  const TColor hover{0x78C7FE};
  const QRect box = chart->SellBox();
  QTest::mouseMove(chart.Chart, box.center());
  // repaint() draws at once, while update() would wait for the event loop, so the off-screen image
  // is current when its pixels are counted.
  chart->repaint();
  EXPECT_GT(CountPixels(chart->OffscreenImage(), hover, box), 0);
  QTest::mouseMove(chart.Chart, QPoint(box.center().x(), box.bottom() + 60));
  chart->repaint();
  EXPECT_EQ(CountPixels(chart->OffscreenImage(), hover, box), 0);
}

// ---------------------------------------------------------------------------
// Mouse and keys

TEST(ChartControl, DragScrollsAndFocusLossEndsIt) {
  TShownChart chart;
  FeedChart(*chart, MakeTestBars(400));
  // Needed for what follows: losing the focus ends a drag, so without focus at the start the last
  // part would prove nothing.
  ASSERT_TRUE(chart->hasFocus());
  const int newest = chart->LeftBar();
  QTest::mousePress(chart.Chart, Qt::LeftButton, {}, QPoint(300, 100));
  QTest::mouseMove(chart.Chart, QPoint(400, 100));
  // The drag moves one bar per pixel, whatever the bar width: 100 pixels to the right go back 100
  // bars.
  EXPECT_EQ(chart->LeftBar(), newest - 100);
  QTest::mouseMove(chart.Chart, QPoint(100, 100));  // past the newest bar: clamped
  EXPECT_EQ(chart->LeftBar(), newest);
  // The drag is measured from the last mouse position, not from the press at 300. From 100 to 150
  // is 50 pixels to the right and so 50 bars back, although 150 is still left of where the button
  // went down.
  QTest::mouseMove(chart.Chart, QPoint(150, 100));
  EXPECT_EQ(chart->LeftBar(), newest - 50);
  // Takes the focus while the button is still held down, which must reset both the drag anchor and
  // the cross-hair position. It is a child of the host but is destroyed before it, so it is not
  // deleted twice.
  QWidget other(&chart.Host);
  other.setFocusPolicy(Qt::StrongFocus);
  other.show();
  other.setFocus();
  EXPECT_EQ(chart->DragAnchor(), QPoint(-1, -1));
  EXPECT_EQ(chart->CursorX(), -1);
}

TEST(ChartControl, DoubleClickTogglesTheCrossHair) {
  TShownChart chart;
  FeedChart(*chart, MakeTestBars(100));
  int clicks = 0;
  // A double click in the price pane reports wsGS1, and the event comes both when the cross-hair
  // appears and when it goes.
  chart->ONGPDBClick = [&](TGP*, TWeiStyle style) {
    EXPECT_EQ(style, TWeiStyle::wsGS1);
    ++clicks;
  };
  QTest::mouseDClick(chart.Chart, Qt::LeftButton, {}, QPoint(200, 100));
  EXPECT_TRUE(chart->ShowCursor());
  QTest::mouseDClick(chart.Chart, Qt::LeftButton, {}, QPoint(200, 100));
  EXPECT_FALSE(chart->ShowCursor());
  EXPECT_EQ(clicks, 2);
}

TEST(ChartControl, FocusedChartTakesEveryKey) {
  TShownChart chart(700, 400);
  FeedChart(*chart, MakeTestBars(100));
  int fired = 0;
  // A shortcut on the host for the same key. It would win the Up key if the focused chart did not
  // claim it first, so fired has to stay 0 even for the key press that changes no scale.
  QAction up(&chart.Host);
  up.setShortcut(Qt::Key_Up);
  chart.Host.addAction(&up);
  QObject::connect(&up, &QAction::triggered, [&] { ++fired; });
  chart->SetScale(60);
  QTest::keyClick(chart.Chart, Qt::Key_Up);
  EXPECT_EQ(chart->Scale(), 120);
  QTest::keyClick(chart.Chart, Qt::Key_Up);  // 720 is not below 700: passed on
  EXPECT_EQ(chart->Scale(), 120);
  EXPECT_EQ(fired, 0);
  QTest::keyClick(chart.Chart, Qt::Key_Down);
  EXPECT_EQ(chart->Scale(), 60);
  QTest::keyClick(chart.Chart, Qt::Key_3, Qt::AltModifier);
  EXPECT_EQ(chart->TechWindows(), 3);
  // Alt with a digit sets the number of panes, and 0 stands for ten. Ctrl with a digit leaves the
  // count alone.
  QTest::keyClick(chart.Chart, Qt::Key_0, Qt::AltModifier);
  EXPECT_EQ(chart->TechWindows(), 10);
  QTest::keyClick(chart.Chart, Qt::Key_3, Qt::ControlModifier);
  EXPECT_EQ(chart->TechWindows(), 10);
  // Tab would normally move the focus to another widget, so the chart has to take it as an
  // ordinary key.
  QTest::keyClick(chart.Chart, Qt::Key_Tab);
  EXPECT_TRUE(chart->hasFocus());
}

TEST(ChartControl, KeyboardCursorAndEnter) {
  TShownChart chart;
  const TTestBars bars = MakeTestBars(60);
  FeedChart(*chart, bars);
  QTest::keyClick(chart.Chart, Qt::Key_Left);
  EXPECT_TRUE(chart->ShowCursor());
  // Marks a cross-hair moved by keys. CursorX then holds a bar number and not a pixel: at 7 pixels
  // a bar, x = 58 would be bar 8, yet the cursor is on bar 58, one before the newest.
  EXPECT_EQ(chart->CursorY(), -2);
  EXPECT_EQ(chart->CursorX(), 58);
  EXPECT_EQ(chart->MainEngine().CursorBar, 58);
  int date = 0;
  float price = 0;
  chart->OnGPDate = [&](TGP*, int d, float p) { date = d, price = p; };
  QTest::keyClick(chart.Chart, Qt::Key_Return);
  EXPECT_EQ(date, 20240102);
  // Enter reports the close of bar 57, the bar before the one under the cross-hair. The date
  // cannot tell them apart, because the sixty one-minute bars lie on the same day.
  EXPECT_FLOAT_EQ(price, static_cast<float>(bars.Close[57]));
}

TEST(ChartControl, WheelAndTradeEvents) {
  TShownChart chart;
  FeedChart(*chart, MakeTestBars(50));
  int up = 0, down = 0;
  chart->ONMouseWheelUp = [&](TGP*) { ++up; };
  chart->ONMouseWheelDown = [&](TGP*) { ++down; };
  // One notch up, one down and a double notch. The 240 raises no event and does not count as two
  // steps, yet it is accepted like the others, so a parent widget does not scroll on it.
  for (int delta : {120, -120, 240}) {
    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(chart.Chart, &wheel);
    EXPECT_TRUE(wheel.isAccepted());
  }
  EXPECT_EQ(up, 1);
  EXPECT_EQ(down, 1);

  chart->SetShowBoard(true);
  std::vector<std::pair<std::string, bool>> trades;
  chart->OnTradeEvent = [&](TGP*, const std::string& symbol, bool sell) { trades.emplace_back(symbol, sell); };
  QTest::mouseClick(chart.Chart, Qt::LeftButton, {}, chart->SellBox().center());
  // The right button trades as well as the left one. The menu is hidden afterwards so that an open
  // pop-up does not swallow later input.
  QTest::mouseClick(chart.Chart, Qt::RightButton, {}, chart->BuyBox().center());
  chart->PopupMenu()->hide();
  ASSERT_EQ(trades.size(), 2u);
  EXPECT_EQ(trades[0], (std::pair<std::string, bool>{"EURUSD", true}));
  EXPECT_EQ(trades[1], (std::pair<std::string, bool>{"EURUSD", false}));
}

TEST(ChartControl, IntradayFlagChangesTheAreasNotThePicture) {
  TShownChart chart;
  FeedChart(*chart, MakeTestBars(100));
  chart->SetTechWindows(2);
  QTest::keyClick(chart.Chart, Qt::Key_F5);
  ASSERT_TRUE(chart->ShowFs());
  const int scale = chart->Scale();
  chart->ZoomIn();
  chart->ZoomOut();
  EXPECT_EQ(chart->Scale(), scale);
  // With the flag on, a click picks one of two intraday areas instead of a pane: y = 100 lies in
  // the upper one, y = 400 in the lower one. Making one active has to switch the other off.
  QTest::mouseClick(chart.Chart, Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_EQ(chart->WeiStyle(), TWeiStyle::wsFS);
  EXPECT_TRUE(chart->IntradayRoot().ActivePane);
  QTest::mouseClick(chart.Chart, Qt::LeftButton, {}, QPoint(100, 400));
  EXPECT_EQ(chart->WeiStyle(), TWeiStyle::wsVol);
  EXPECT_TRUE(chart->IntradayChild().ActivePane);
  EXPECT_FALSE(chart->IntradayRoot().ActivePane);
  chart->StartDrawing(kToolTrendLine, clSilver);  // no object can be started
  QTest::mousePress(chart.Chart, Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseRelease(chart.Chart, Qt::LeftButton, {}, QPoint(200, 150));
  EXPECT_TRUE(chart->MainEngine().ChartLines.empty());
  EXPECT_TRUE(chart->IntradayRoot().ChartLines.empty());
  chart->SetQuanStyle(qsBack);  // switches the flag off
  EXPECT_FALSE(chart->ShowFs());
}

// ---------------------------------------------------------------------------
// Drawing tools

struct DrawingTool : ::testing::Test {
  // Built anew for each test, so stored lines and an armed tool do not carry over. SetUp adds 200
  // bars and a second pane, because a tool needs bars to anchor to.
  TShownChart Chart{800, 500};
  void SetUp() override {
    FeedChart(*Chart, MakeTestBars(200));
    Chart->SetTechWindows(2);
  }
  // PreviewPixels finds a preview by this colour alone, so nothing else drawn in the price plot
  // may use it.
  const TColor Magenta{0xFF00FF};
  // Read again on each call because painting sets the plot rectangle. Building the QRect from two
  // corner points keeps the right and bottom edges inside it.
  QRect Plot() {
    const TPlotRect r = Chart->MainEngine().PlotRect;
    return QRect(QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom));
  }
  int PreviewPixels() { return CountPixels(Chart->OffscreenImage(), Magenta, Plot()); }
};

TEST_F(DrawingTool, TrendLineFromPressAndRelease) {
  Chart->StartDrawing(kToolTrendLine, Magenta);
  QTest::mousePress(Chart.Chart, Qt::LeftButton, {}, QPoint(100, 200));
  QTest::mouseMove(Chart.Chart, QPoint(150, 150));
  // The line runs 50 pixels across and 50 up, about 51 pixels in all, so 30 leaves room for parts
  // covered by other drawing.
  EXPECT_GT(PreviewPixels(), 30);
  QTest::mouseRelease(Chart.Chart, Qt::LeftButton, {}, QPoint(150, 150));
  EXPECT_FALSE(Chart->DrawingMode());
  ASSERT_EQ(Chart->MainEngine().ChartLines.size(), 1u);
  const XXLine& line = Chart->MainEngine().ChartLines[0];
  const int left = Chart->MainEngine().PlotRect.Left;
  EXPECT_EQ(line.ToolCode, kToolTrendLine);
  EXPECT_EQ(line.Color, Magenta);
  // The pixel is turned into a bar by dividing by the 7-pixel bar width and adding the first
  // visible bar. With a plot starting at 0, x = 100 is 14 bars into the view and x = 150 is 21.
  EXPECT_EQ(line.Bar1, (100 - left) / 7 + Chart->LeftBar());
  EXPECT_EQ(line.Bar2, (150 - left) / 7 + Chart->LeftBar());
  // The mouse went from y = 200 up to 150, and smaller y means a higher price.
  EXPECT_GT(line.Value2, line.Value1);
}

TEST_F(DrawingTool, PreviewsThatShowNothing) {
  struct TCase {
    int Tool;
    QPoint From, To;
  };
  // A level trend line, and a Gann and a speed tool dragged to the left, show no preview. Passes
  // share one chart and one colour, so a zero in a later pass also means the objects stored
  // earlier left no magenta in the plot.
  for (const TCase& c : {TCase{kToolTrendLine, {100, 200}, {300, 200}}, TCase{kToolGann, {300, 200}, {200, 150}},
                         TCase{kToolSpeed, {300, 200}, {200, 150}}}) {
    SCOPED_TRACE(c.Tool);
    Chart->StartDrawing(c.Tool, Magenta);
    QTest::mousePress(Chart.Chart, Qt::LeftButton, {}, c.From);
    QTest::mouseMove(Chart.Chart, c.To);
    EXPECT_EQ(PreviewPixels(), 0);
    const auto before = Chart->MainEngine().ChartLines.size();
    QTest::mouseRelease(Chart.Chart, Qt::LeftButton, {}, c.To);
    EXPECT_EQ(Chart->MainEngine().ChartLines.size(), before + 1) << "still stored";
  }
}

TEST_F(DrawingTool, FibonacciPreviewStartsAtTheBarUnderTheMouse) {
  Chart->StartDrawing(kToolFibonacci, Magenta);
  QTest::mousePress(Chart.Chart, Qt::LeftButton, {}, QPoint(100, 200));
  QTest::mouseMove(Chart.Chart, QPoint(303, 150));
  const QRect plot = Plot();
  // The bar under the mouse at 303 sets the start, and the press at 100 plays no part. More than
  // 40 of the 50 pixels in the anchor's column must be magenta. The area to its left has width
  // anchor - left, so it ends one column short of the anchor and must be empty.
  const int anchor = FibonacciAnchor(303, plot.left(), 7);
  EXPECT_GT(CountPixels(Chart->OffscreenImage(), Magenta, QRect(anchor, plot.top() + 20, 1, 50)), 40);
  EXPECT_EQ(
      CountPixels(Chart->OffscreenImage(), Magenta, QRect(plot.left(), plot.top() + 20, anchor - plot.left(), 50)), 0);
  QTest::mouseRelease(Chart.Chart, Qt::LeftButton, {}, QPoint(303, 150));
}

TEST_F(DrawingTool, GoldenSectionPreviewLevelsInsideThePlot) {
  std::vector<TCanvasTextRecord> log;
  Chart->SetTextLogForTests(&log);
  Chart->StartDrawing(kToolGolden, Magenta);
  QTest::mousePress(Chart.Chart, Qt::LeftButton, {}, QPoint(100, 250));
  // Drops what the press drew, so that the levels counted come from the move's preview.
  log.clear();
  QTest::mouseMove(Chart.Chart, QPoint(200, 200));
  std::vector<TCanvasTextRecord> levels;
  // Level labels are told by the tool's colour and a percent sign followed by a space. rfind with
  // position 0 tests the start of the text, so the 100.0% label is left out.
  for (const auto& r : log)
    if (r.Color == Magenta && r.Text.find("% ") != std::string::npos && r.Text.rfind("100.0%", 0) != 0)
      levels.push_back(r);
  EXPECT_GE(levels.size(), 3u);
  EXPECT_LE(levels.size(), 10u);
  Chart->SetTextLogForTests(nullptr);
  QTest::mouseRelease(Chart.Chart, Qt::LeftButton, {}, QPoint(200, 200));
}

TEST_F(DrawingTool, TextToolDialogOkAndCancel) {
  int shown = 0;
  TTextToolAnswer answer = TTextToolAnswer::Ok;
  // Captures answer by reference, so each pass of the loop below changes what the dialog returns.
  // The values are filled in for Ok alone, which shows what the chart brings along by itself after
  // Cancel.
  Chart->TextDialog = [&](TGP&, TTextToolValues& v) {
    ++shown;
    if (answer == TTextToolAnswer::Ok) {
      v.Text = "buy here";
      v.FontSize = 12;
      v.Color = TColor(0x00FFFF);
    }
    return answer;
  };
  for (TTextToolAnswer a : {TTextToolAnswer::Ok, TTextToolAnswer::Cancel, TTextToolAnswer::Refused}) {
    answer = a;
    Chart->StartDrawing(kToolText, clSilver);
    QTest::mousePress(Chart.Chart, Qt::LeftButton, {}, QPoint(200, 120));
    QTest::mouseRelease(Chart.Chart, Qt::LeftButton, {}, QPoint(200, 120));
    EXPECT_FALSE(Chart->DrawingMode());
  }
  EXPECT_EQ(shown, 3);
  const auto& lines = Chart->MainEngine().ChartLines;
  ASSERT_EQ(lines.size(), 2u) << "OK and Cancel store, a refused size does not";
  // The dialog wrote nothing on Cancel, yet the second line has the same text and size: both are
  // remembered from the earlier OK. The colour is not remembered; StartDrawing sets it again.
  for (const XXLine& line : lines) {
    EXPECT_EQ(line.Text, "buy here");
    EXPECT_EQ(line.FontSize, 12);
  }
  EXPECT_EQ(lines[0].Color, TColor(0x00FFFF));
  EXPECT_EQ(lines[1].Color, clSilver) << "Cancel keeps the armed colour";
}

TEST_F(DrawingTool, ReleaseWithoutPricePanePressStoresNothing) {
  Chart->StartDrawing(kToolTrendLine, Magenta);
  // Thirty pixels below the price pane. A press there starts no object, but the release still
  // disarms the tool, unlike on a chart without bars, where it stays armed.
  const int pane1 = Chart->PaneHeights()[0] + 30;
  QTest::mousePress(Chart.Chart, Qt::LeftButton, {}, QPoint(100, pane1));
  QTest::mouseRelease(Chart.Chart, Qt::LeftButton, {}, QPoint(100, pane1));
  EXPECT_FALSE(Chart->DrawingMode());
  EXPECT_TRUE(Chart->MainEngine().ChartLines.empty());
  EXPECT_TRUE(Chart->Engine(1).ChartLines.empty());
}

TEST(ChartControl, ToolOnAnEmptyChartStaysArmed) {
  TShownChart chart;
  chart->StartDrawing(kToolTrendLine, clSilver);
  QTest::mousePress(chart.Chart, Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseMove(chart.Chart, QPoint(200, 150));
  QTest::mouseRelease(chart.Chart, Qt::LeftButton, {}, QPoint(200, 150));
  EXPECT_TRUE(chart->DrawingMode());
  // Without bars the press is not taken as a first point, so the release has nothing to finish and
  // the user can still draw once data arrives.
  EXPECT_EQ(chart->ToolPointCount(), 0);
  EXPECT_TRUE(chart->MainEngine().ChartLines.empty());
}

// ---------------------------------------------------------------------------
// Menu

TEST(ChartMenu, StructureAndLibraryItems) {
  auto library = MakeLibrary({{"BOLL", "能量类指标", true, "M:CLOSE;"},
                              {"XYZ", "其他指标", false, "X:CLOSE;"},
                              {"PSY", "能量类指标", false, "Y:CLOSE;"}});
  TShownChart chart;
  QMenu* menu = chart->PopupMenu();
  // These actions are kept and used again after the library is set, so filling the indicator
  // submenus must not replace the top-level entries. Their positions match kChartMenuItems,
  // separators included.
  const QList<QAction*> top = menu->actions();
  ASSERT_EQ(top.size(), 21);
  for (int i = 0; i < 21; ++i) {
    const TChartMenuEntry& e = kChartMenuItems[static_cast<std::size_t>(i)];
    EXPECT_EQ(top[i]->property("tag").toInt(), e.Tag);
    EXPECT_EQ(top[i]->isSeparator(), std::string(e.Caption) == "-");
    if (!top[i]->isSeparator()) {
      EXPECT_EQ(top[i]->text(), QString::fromUtf8(e.Caption));
    }
  }
  ASSERT_TRUE(top[11]->menu());
  EXPECT_EQ(top[11]->menu()->actions().size(), 5);
  chart->SetIndicatorLibrary(library.get());
  EXPECT_TRUE(top[13]->menu());
  auto tags = [](QMenu* m) {
    std::vector<int> out;
    for (QAction* a : m->actions()) out.push_back(a->property("tag").toInt());
    return out;
  };
  // Tags follow the library order, BOLL 8000, XYZ 8001 and PSY 8002, whichever submenu an item is
  // in. One indicator may be in two submenus, so a tag names the indicator and not the place.
  EXPECT_EQ(tags(top[13]->menu()), (std::vector<int>{8000, 8002}));  // 常用指标
  EXPECT_EQ(tags(top[16]->menu()), (std::vector<int>{8000, 8002}));  // 能量类指标
  EXPECT_EQ(tags(top[18]->menu()), (std::vector<int>{8001}));        // 其他指标
  EXPECT_EQ(top[18]->menu()->actions()[0]->text(), QString("XYZ XYZT"));

  // A library that shrank: its stale item does nothing, and the rebuilt
  // menus no longer hold it.
  QTest::mouseClick(chart.Chart, Qt::RightButton, {}, QPoint(100, 100));
  menu->hide();
  // Removes PSY, index 2, without telling the chart. Its menu item still carries 8002, now past
  // the end of the library, so the trigger has to check the index before using it.
  library->Delete(2);
  chart->MenuItemByTag(8002)->trigger();
  EXPECT_TRUE(chart->IndicatorNames().empty());
  chart->RebuildIndicatorMenus();
  EXPECT_EQ(chart->MenuItemByTag(8002), nullptr);
  // XYZ stands before the deleted item and keeps index 1, so its tag is unchanged.
  chart->MenuItemByTag(8001)->trigger();
  EXPECT_EQ(chart->IndicatorNames(), (std::vector<std::string>{"XYZ"}));
}

TEST(ChartMenu, CandleChecksFollowTheMainEngineOnly) {
  TShownChart chart;
  FeedChart(*chart, MakeTestBars(50));
  chart->SetTechWindows(2);
  chart->SetKStyle(ksAmericia);
  QTest::mouseClick(chart.Chart, Qt::RightButton, {}, QPoint(100, 100));
  EXPECT_TRUE(chart->PopupMenu()->isVisible());
  EXPECT_TRUE(chart->MenuItemByTag(10)->isChecked());
  EXPECT_FALSE(chart->MenuItemByTag(9)->isChecked());
  // Tag 9 changes the main engine's candle style and nothing else: the second pane and the chart's
  // own KStyle() keep the earlier value.
  chart->MenuItemByTag(9)->trigger();
  chart->PopupMenu()->hide();
  EXPECT_EQ(chart->MainEngine().KStyle, ksBar);
  EXPECT_EQ(chart->Engine(1).KStyle, ksAmericia);
  EXPECT_EQ(chart->KStyle(), ksAmericia);
  // The check marks are compared after opening the menu again; they have to come from the main
  // engine, since the chart's KStyle() would still tick item 10.
  QTest::mouseClick(chart.Chart, Qt::RightButton, {}, QPoint(100, 100));
  EXPECT_TRUE(chart->MenuItemByTag(9)->isChecked());
  EXPECT_FALSE(chart->MenuItemByTag(10)->isChecked());
  chart->PopupMenu()->hide();
}

TEST(ChartMenu, PaneCommandsNeedAPane) {
  TShownChart chart;
  FeedChart(*chart, MakeTestBars(50));
  chart->SetShowBoard(true);
  chart->MainEngine().ChartLines.push_back(XXLine{});
  // The board starts at x = 680, so there is no pane under this click and the delete command does
  // nothing. Commands act on the place of the right click, as trigger() itself carries no
  // position.
  QTest::mouseClick(chart.Chart, Qt::RightButton, {}, QPoint(750, 300));  // the board
  chart->MenuItemByCaption("删除画线")->trigger();
  chart->PopupMenu()->hide();
  EXPECT_EQ(chart->MainEngine().ChartLines.size(), 1u);
  QTest::mouseClick(chart.Chart, Qt::RightButton, {}, QPoint(100, 100));
  chart->MenuItemByCaption("删除画线")->trigger();
  chart->PopupMenu()->hide();
  EXPECT_TRUE(chart->MainEngine().ChartLines.empty());
  QTest::mouseClick(chart.Chart, Qt::RightButton, {}, QPoint(100, 100));
  chart->MenuItemByCaption("黄金分割线")->trigger();
  chart->PopupMenu()->hide();
  EXPECT_TRUE(chart->DrawingMode());
  EXPECT_EQ(chart->ArmedTool(), kToolGolden);
}

TEST(ChartMenu, RemoveIndicatorsThroughTheObjectList) {
  auto library = ShippedIndicators();
  ASSERT_TRUE(library);
  TShownChart chart;
  chart->SetIndicatorLibrary(library.get());
  chart->IndicatorNames() = {"MA", "MACD", "KDJ"};
  FeedChart(*chart, MakeTestBars(80));
  EXPECT_EQ(chart->TechWindows(), 3);
  chart->RemoveIndicators();  // no dialog: nothing changes
  EXPECT_EQ(chart->IndicatorNames().size(), 3u);
  // The dialog edits the list it is given and returns true to accept. Taking out MACD, index 1,
  // moves KDJ up from pane 2 to pane 1, so the panes have to be built again and not just hidden.
  chart->ObjectListDialog = [](TGP&, const TIndicators* lib, std::vector<std::string>& names) {
    EXPECT_TRUE(lib);
    names.erase(names.begin() + 1);
    return true;
  };
  QTest::mouseClick(chart.Chart, Qt::RightButton, {}, QPoint(100, 100));
  chart->MenuItemByCaption("删除指标")->trigger();
  chart->PopupMenu()->hide();
  EXPECT_EQ(chart->IndicatorNames(), (std::vector<std::string>{"MA", "KDJ"}));
  EXPECT_EQ(chart->TechWindows(), 2);
  EXPECT_EQ(chart->Engine(1).TechName, "KDJ");
}

TEST(ChartMenu, SaveTemplateWritesTheNamesOrSaysWhy) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TRecordingServices services;
  TShownChart chart;
  chart->IndicatorNames() = {"MA", "能量"_gbk, "MACD"};
  // Sends the template file to the temporary folder. The setting is global to the process and has
  // to be put back before other tests run.
  SetAppDirForTests(dir.path().toStdString());
  QTest::mouseClick(chart.Chart, Qt::RightButton, {}, QPoint(100, 100));
  chart->MenuItemByCaption("保存模板")->trigger();
  chart->PopupMenu()->hide();
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(dir.path().toStdString() + "/chartind.dat", bytes));
  // The names are written as the GBK bytes they are held in, each followed by a line end, the last
  // one too.
  EXPECT_EQ(bytes, "MA\r\n" + "能量"_gbk + "\r\nMACD\r\n");
  EXPECT_TRUE(services.Boxes().Infos.empty());

  // This folder does not exist, so the write fails, and the user must be told with exactly one
  // box.
  SetAppDirForTests(dir.path().toStdString() + "/missing/folder");
  chart->MenuItemByCaption("保存模板")->trigger();
  SetAppDirForTests({});
  EXPECT_EQ(services.Boxes().Infos.size(), 1u);
}

TEST(ChartMenu, ItemPixels) {
  TChartCanvas canvas(120, 20);
  TMenuItemLook look;
  look.Caption = "MACD";
  look.Selected = true;
  look.Checked = true;
  DrawChartMenuItem(canvas, look);
  EXPECT_EQ(canvas.Pixel(0, 0), kMenuSelectedFrame);
  // The last pixel of a 120 x 20 item, so the frame must reach the far corner; row 1 below is
  // already inside it.
  EXPECT_EQ(canvas.Pixel(119, 19), kMenuSelectedFrame);
  EXPECT_EQ(canvas.Pixel(60, 1), kMenuSelectedFill);
  EXPECT_EQ(canvas.Pixel(5, 8), clRed);
  EXPECT_EQ(canvas.Pixel(11, 6 + 1), clRed);
  EXPECT_EQ(canvas.Pixel(1, 5), clBlack);    // sunken frame: left
  EXPECT_EQ(canvas.Pixel(18, 18), clWhite);  // and bottom right

  // A new canvas, so that no frame or check mark from the first item can be mistaken for part of
  // this one.
  TChartCanvas plain(120, 20);
  look.Selected = false;
  look.Checked = false;
  DrawChartMenuItem(plain, look);
  EXPECT_EQ(plain.Pixel(5, 10), kMenuFace);
  EXPECT_EQ(plain.Pixel(60, 1), clWhite);
  TChartCanvas separator(120, 7);
  look.Separator = true;
  DrawChartMenuItem(separator, look);
  // The separator is a single line in the middle of its 7 rows, row 7 / 2 = 3, and the row above
  // it stays white.
  EXPECT_EQ(separator.Pixel(60, 3), kMenuFace);
  EXPECT_EQ(separator.Pixel(60, 2), clWhite);
}

}  // namespace
