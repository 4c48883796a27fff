// The chart frame and the chart tab manager against the in-process
// simulator's tick centre and quote feed: the history request as the server
// restored it, loads, live ticks, trade clicks, tabs, the chart template and
// the library dialog's round trip. Pictures of the manager with a chart are
// saved for looking ($DEXARO_SCREENSHOT_DIR).
#include "tests/support/ChartDataTestSupport.h"
#include "tests/support/RecordingServices.h"
#include "tests/support/SaveShot.h"
#include "tests/support/SimSupport.h"

#include "chart/ChartPeriods.h"
#include "chart/FuncStr.h"
#include "chart/GP.h"
#include "chart/UIndContent.h"
#include "chart/UIndicatorsCfg.h"
#include "chart/UKQChartXMng.h"
#include "chart/UStockChart.h"

#include "foundation/ui/DialogRunner.h"
#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"
#include "simulator/SimMarket.h"
#include "simulator/SimQuoteFeed.h"
#include "simulator/SimTickCentre.h"
#include "client/UTickContainer.h"
#include "client/UTickUpdateObserver.h"
#include "terminal/UTerminalLook.h"

#include <QApplication>
#include <QFile>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QInputDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs chart frames and a tab manager against a loopback server with two endpoints, quotes and
// history, both fed from one market, so a test can compare what a chart shows with what the market
// holds. SetUp starts the server and routes history frames to the tick centre and quote
// connections to the feed. A test then directs a frame or manager at the history port with Point,
// opens symbols, lets the event loop run until a request or load is seen, and checks series, tabs
// and files. Files the widgets read or write lie in a temporary application folder, so settings a
// manager reads when it is made must be written before Make.
constexpr int kQuoteEndpoint = 0;
// These two numbers are positions in the list given to Start, so they must change together with
// its order.
constexpr int kHistoryEndpoint = 1;

class ChartFrameSim : public SimTest {
 protected:
  // The fakes and both handlers are in place before Start, so the first connection or frame
  // already finds its receiver. ASSERT stops a test here when the folder or the server is not
  // available.
  void SetUp() override {
    ApplyTerminalLook(*qApp);
    ASSERT_TRUE(m_Folder.isValid());
    SetAppDirForTests(m_Folder.path().toStdString());
    m_Feed = std::make_unique<SimQuoteFeed>(m_Sim, m_Market, kQuoteEndpoint);
    m_Centre = std::make_unique<SimTickCentre>(m_Sim, m_Market, kHistoryEndpoint, Options());
    // Frames on the quote endpoint are dropped here; the feed works from connection changes, which
    // the second handler passes on.
    m_Sim.SetHandler([this](SimServer&, const SimFrame& f) {
      if (f.Endpoint == kHistoryEndpoint) m_Centre->HandleFrame(f);
    });
    m_Sim.SetConnectionHandler([this](SimServer&, int connection, int endpoint, bool connected) {
      if (endpoint == kQuoteEndpoint) m_Feed->HandleConnection(connection, connected);
    });
    // Port 0 lets the system pick a free port for either endpoint, so parallel runs do not
    // collide. The real numbers are known only from here on, through m_Sim.Port.
    ASSERT_TRUE(m_Sim.Start({SimEndpoint{"127.0.0.1", 0, true}, SimEndpoint{"127.0.0.1", 0, true}}));
  }
  // The dialog driver goes first because it holds references to locals of the test that has just
  // ended. The server stops while the feed and the centre still exist, since its handlers reach
  // both through this fixture.
  void TearDown() override {
    SetDialogDriverForTests(nullptr);
    m_Sim.Stop();
    SetAppDirForTests({});
  }
  // Virtual and called from SetUp, not from a constructor, so a derived fixture's override takes
  // effect when the centre is built.
  virtual SimTickCentreOptions Options() const {
    SimTickCentreOptions o;
    o.HistoryDays = 10;
    return o;
  }

  // Call this before OpenSymbol, which queues the request. The zone of 8 set here is what the
  // request test later finds at byte 88 of the record.
  void Point(TfrmStockChart& frame) {
    frame.DataContainer().Host = "127.0.0.1";
    frame.DataContainer().Port = m_Sim.Port(kHistoryEndpoint);
    frame.DataContainer().DayBarOffset = kTradingDayStart;
    frame.ServerTimeZone = 8;
  }
  void Point(TKQChartXMng& manager) {
    manager.TickCenterHost = "127.0.0.1";
    manager.TickCenterPort = m_Sim.Port(kHistoryEndpoint);
  }
  // A failed ASSERT leaves only this helper, not the calling test, so the test runs on with the
  // failure recorded.
  void WriteFile(const char* name, const std::string& bytes) {
    ASSERT_TRUE(WriteFileAtomic(m_Folder.path().toStdString() + "/" + name, bytes));
  }
  // Binary mode keeps CR LF as written. A missing file reads as an empty string, so comparing two
  // reads means something only when the file exists.
  std::string ReadFile(const char* name) {
    std::ifstream in(m_Folder.path().toStdString() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Waits until the centre has received n requests.
  bool Requested(std::size_t n) {
    // More than n requests also pass. A test that must rule out extra ones pumps the event loop
    // for a while and then compares the exact count.
    return WaitFor([&] { return m_Centre->Requests().size() >= n; });
  }
  // Waits until the frame loaded (again).
  static bool LoadedNow(TfrmStockChart& frame) {
    // This returns at once while an earlier load still counts. It is meaningful after OpenSymbol
    // or a real period change, which set Loaded back to false.
    return WaitFor([&] { return frame.Loaded(); });
  }
  // A missing or empty series gives 0, which no price in these tests equals, so a wait on this
  // value does not end too early.
  static double LastClose(TfrmStockChart& frame) {
    const Tbian* close = frame.Chart().MainEngine().FindSeries("close");
    return close && close->Length() > 0 ? close->At(close->Length() - 1) : 0;
  }

  // Members are destroyed in reverse order: the centre and the feed go before the market they were
  // built on, and the folder goes last.
  QTemporaryDir m_Folder;
  TRecordingServices m_Services;
  SimMarket m_Market;
  std::unique_ptr<SimQuoteFeed> m_Feed;
  std::unique_ptr<SimTickCentre> m_Centre;
};

// ---- frame

TEST_F(ChartFrameSim, TheRequestCarriesSymbolPeriodDigitsAndZone) {
  struct Case {
    const char* Symbol;
    int Period;
    int Digits;
    const char* Sent;  // bytes 68..79
  };
  // The symbol field is 12 bytes wide. Thirteen letters lose the last one, M, and a full field has
  // no terminator. EURUSD fills six bytes and the other six must be zero, which the spelled-out
  // zeros in the literal let memcmp check.
  const Case cases[] = {
      {"ABCDEFGHIJKL", 15, 3, "ABCDEFGHIJKL"},
      {"ABCDEFGHIJKLM", 60, 5, "ABCDEFGHIJKL"},
      {"EURUSD", 30, 4, "EURUSD\0\0\0\0\0\0"},  // after a longer one: nothing of it stays
  };
  TfrmStockChart frame;
  Point(frame);
  std::size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Symbol);
    // The second argument stays EURUSD while the last one varies, so the bytes checked below show
    // that the last argument is the one sent.
    frame.OpenSymbol("Name", "EURUSD", c.Period, c.Digits, c.Symbol);
    EXPECT_TRUE(m_Centre->Requests().size() == sent) << "the request waits for the event loop";
    // The counter goes up inside the wait: the first pass waits for one request, the second for
    // two. It then equals the number already sent when the next pass begins.
    ASSERT_TRUE(Requested(++sent));
    const QByteArray r = m_Centre->Requests().back();
    ASSERT_EQ(r.size(), 4 + kHistoryRequestSize);
    // The record starts after four leading bytes of the message, so the offsets below count from
    // here and not from the start of the frame.
    const char* record = r.constData() + 4;
    EXPECT_EQ(std::memcmp(record + 68, c.Sent, 12), 0);
    std::int32_t period = 0, digits = 0, zone = 0;
    // The numbers are copied out because a pointer into a byte array need not be aligned for a
    // 32-bit read.
    std::memcpy(&period, record + 80, 4);
    std::memcpy(&digits, record + 84, 4);
    std::memcpy(&zone, record + 88, 4);
    EXPECT_EQ(period, c.Period);
    EXPECT_EQ(digits, c.Digits);
    EXPECT_EQ(zone, 8);
    EXPECT_EQ(QByteArray(record + 96, 8), QByteArray(8, '\0'));
    EXPECT_EQ(QByteArray(record, 68), QByteArray(68, '\0'));
  }
}

// Follows one frame through its first load, a period change to the same value and one to a
// different value. The store is filled beforehand so that the load has a last tick to apply.
TEST_F(ChartFrameSim, LoadsTheHistoryAndChangesPeriodOnlyWhenItDiffers) {
  // A store that filed one live tick of the feed, then stopped.
  TTickContainer store;
  store.Host = "127.0.0.1";
  store.Port = m_Sim.Port(kQuoteEndpoint);
  store.AddSymbol("EURUSD", "EURUSD", 0.0001, 2);
  store.SetTickActive(true);
  SimQuote quote;
  ASSERT_TRUE(m_Market.Quote("EURUSD", quote));
  ASSERT_TRUE(m_Market.SetQuote("EURUSD", quote.Bid + 0.0007));
  TTickRecord tick{};
  ASSERT_TRUE(WaitFor([&] { return store.GetLastTick("EURUSD", tick); }));
  store.SetTickActive(false);
  // Read again after the stop, since a newer tick may have been filed between the wait and
  // SetTickActive(false). From here the store stands still, and this is the bid the chart must end
  // with.
  ASSERT_TRUE(store.GetLastTick("EURUSD", tick));

  TfrmStockChart frame;
  Point(frame);
  // The store must be attached before the load completes, because the load is what brings its last
  // tick into the chart.
  frame.TickStore = &store;
  frame.AddIndicator("MA", false);
  frame.OpenSymbol("欧元美元"_gbk, "EURUSD", 30, 3, "EURUSD");
  // The request has not gone out yet, so nothing can be loaded before the event loop runs.
  EXPECT_FALSE(frame.Loaded());
  ASSERT_TRUE(LoadedNow(frame));
  TGP& chart = frame.Chart();
  // The three digits given to OpenSymbol become the precision of the price format: 3 gives %7.3f.
  EXPECT_EQ(chart.FormatStr(), "%7.3f");
  EXPECT_EQ(chart.ZhouQi(), wsMin30);
  EXPECT_EQ(chart.Digits(), 3);
  EXPECT_EQ(chart.StkName(), "欧元美元"_gbk);
  EXPECT_EQ(chart.StkLabel(), "EURUSD");
  const std::vector<SimHistoryBar> history = m_Centre->History("EURUSD", 30);
  ASSERT_FALSE(history.empty());
  // The store's last tick was applied after the load.
  EXPECT_EQ(LastClose(frame), tick.Bid);
  EXPECT_EQ(chart.BoardTick.Bid, tick.Bid);
  const Tbian* date = chart.MainEngine().FindSeries("date");
  ASSERT_NE(date, nullptr);
  // Index 0 of a series is the oldest bar, so this ties the start of the chart to the start of the
  // centre's history.
  EXPECT_EQ(date->At(0), BarDateNumber(history.front().Time));
  EXPECT_EQ(frame.GetChartCaption(), "欧元美元,M30"_gbk);

  frame.ChangePeriod(30);
  // A request that must not come can be ruled out only by giving it time, hence the pump before
  // the exact count.
  Pump(200);
  EXPECT_EQ(m_Centre->Requests().size(), 1u);
  EXPECT_TRUE(frame.Loaded());
  frame.ChangePeriod(60);
  // Loaded drops inside ChangePeriod itself, so the wait below cannot succeed on the first load.
  EXPECT_FALSE(frame.Loaded());
  ASSERT_TRUE(Requested(2));
  ASSERT_TRUE(LoadedNow(frame));
  EXPECT_EQ(chart.ZhouQi(), wsH1);
  EXPECT_EQ(frame.GetChartCaption(), "欧元美元,H1"_gbk);
}

// Raises the number of bars the centre may send to 1600, which is more than a chart takes over, so
// that the cut-off can be seen.
class ChartFrameLongHistory : public ChartFrameSim {
 protected:
  SimTickCentreOptions Options() const override {
    SimTickCentreOptions o;
    o.HistoryDays = 10;
    o.MaxBars = 1600;
    return o;
  }
};

TEST_F(ChartFrameLongHistory, ALoadTakesTheNewest1501Bars) {
  TfrmStockChart frame;
  Point(frame);
  frame.OpenSymbol("EURUSD", "EURUSD", 1, 4, "EURUSD");
  ASSERT_TRUE(LoadedNow(frame));
  ASSERT_EQ(frame.DataContainer().BarCount(), 1600);
  EXPECT_EQ(frame.Chart().BarCount(), 1501);
  // The container keeps 1600 bars and the chart takes 1501, so 1600 - 1501 = 99 bars are skipped.
  // Container index 99 becomes chart index 0, and container index 1599 becomes chart index 1500.
  const TChartData& first = frame.DataContainer().Bars()[99];
  const Tbian* time = frame.Chart().MainEngine().FindSeries("time");
  const Tbian* open = frame.Chart().MainEngine().FindSeries("open");
  ASSERT_TRUE(time && open);
  EXPECT_EQ(time->At(0), BarTimeNumber(first.Time));
  EXPECT_EQ(open->At(0), first.Open);
  EXPECT_EQ(LastClose(frame), frame.DataContainer().LastBar()->Close);
}

// BarChanged is called directly, without the container, so the bar and the tick can hold values
// chosen for the test.
TEST_F(ChartFrameSim, BarChangesAppendOrReplaceTheLastValues) {
  TfrmStockChart frame;
  Point(frame);
  frame.OpenSymbol("EURUSD", "EURUSD", 30, 4, "EURUSD");
  ASSERT_TRUE(LoadedNow(frame));
  TGP& chart = frame.Chart();
  const int bars = chart.BarCount();
  TTickRecord tick{};
  tick.Bid = 1.2345;
  TChartData bar;
  bar.Time = 1710508079u;  // 2024-03-15 13:07:59
  bar.Open = 1.1;
  bar.High = 1.3;
  bar.Low = 1.0;
  bar.Close = 1.2345;
  frame.BarChanged(tick, true, bar);
  ASSERT_EQ(chart.BarCount(), bars + 1);
  // The old count is the index of the appended bar. Its time is 13 * 100 + 7 = 1307, with the
  // seconds dropped, and its date is 2024 * 10000 + 3 * 100 + 15 = 20240315.
  EXPECT_EQ(chart.MainEngine().FindSeries("time")->At(bars), 1307);
  EXPECT_EQ(chart.MainEngine().FindSeries("date")->At(bars), 20240315);
  EXPECT_EQ(chart.MainEngine().FindSeries("high")->At(bars), 1.3);
  EXPECT_EQ(LastClose(frame), 1.2345);
  bar.Close = 1.25;
  bar.High = 1.35;
  // With false the last bar is overwritten: the count stays, and the high at the same index goes
  // from 1.3 to 1.35.
  frame.BarChanged(tick, false, bar);
  EXPECT_EQ(chart.BarCount(), bars + 1);
  EXPECT_EQ(chart.MainEngine().FindSeries("high")->At(bars), 1.35);
  EXPECT_EQ(LastClose(frame), 1.25);
  // The board follows the tick and not the bar: the close is now 1.25 while the tick's bid is
  // still 1.2345.
  EXPECT_EQ(chart.BoardTick.Bid, 1.2345);
}

// The chart's own events carry no usable symbol, so the frame puts in the one it was opened with
// before it calls its handlers.
TEST_F(ChartFrameSim, TradeClicksWaitForTheLoadAndKLinesCarryTheSymbol) {
  TfrmStockChart frame;
  Point(frame);
  std::vector<std::pair<std::string, TTradeType>> trades;
  frame.OnSymbolTrade = [&](TfrmStockChart* sender, const std::string& symbol, TTradeType type) {
    EXPECT_EQ(sender, &frame);
    trades.emplace_back(symbol, type);
  };
  std::vector<std::string> klines;
  frame.OnSymbolShowKLineEvent = [&](TfrmStockChart* sender, const std::string& symbol, double o, double h, double l,
                                     double c, double dt) {
    EXPECT_EQ(sender, &frame);
    // The sum, 45010.5, is exact in binary floating point, so equality is a fair check here.
    EXPECT_EQ(o + h + l + c + dt, 1 + 2 + 3 + 4 + 45000.5);
    klines.push_back(symbol);
  };
  frame.OpenSymbol("Euro", "EURUSD", 30, 4, "EURUSD");
  ASSERT_TRUE(frame.Chart().OnTradeEvent);
  // The handler is already connected, but a click before the load is swallowed. AGK is passed as
  // the chart's symbol to show that it is not the one reported later.
  frame.Chart().OnTradeEvent(&frame.Chart(), "AGK", true);
  EXPECT_TRUE(trades.empty());
  ASSERT_TRUE(LoadedNow(frame));
  frame.Chart().OnTradeEvent(&frame.Chart(), "AGK", true);
  frame.Chart().OnTradeEvent(&frame.Chart(), "AGK", false);
  // True means sell and false means buy, and both come out with EURUSD in place of AGK.
  const std::vector<std::pair<std::string, TTradeType>> want = {{"EURUSD", ttSell}, {"EURUSD", ttBuy}};
  EXPECT_EQ(trades, want);
  frame.Chart().OnShowKLineEvent(&frame.Chart(), 1, 2, 3, 4, 45000.5);
  EXPECT_EQ(klines, std::vector<std::string>{"EURUSD"});
}

// ---- manager

class ChartManager : public ChartFrameSim {
 protected:
  // Chart.ind must be in the folder before this call, as its library is loaded when the manager is
  // returned. The manager belongs to the test and so is destroyed before TearDown stops the
  // server.
  std::unique_ptr<TKQChartXMng> Make() {
    auto m = std::make_unique<TKQChartXMng>();
    Point(*m);
    m->resize(900, 520);
    return m;
  }
  static std::vector<std::string> Names(TKQChartXMng& m, int tab) {
    return m.Sheet(tab)->Frame().Chart().IndicatorNames();
  }
};

// A tab's key is its symbol code, compared without regard to case, together with the period it was
// opened with. The steps below go through reuse, activation and the limit of five in that order.
TEST_F(ChartManager, OneTabPerSymbolAndPeriodUpToFive) {
  auto m = Make();
  m->AddBlankChart();
  ASSERT_EQ(m->count(), 1);
  TKQChartTabSheet* blank = m->Sheet(0);
  EXPECT_EQ(blank->Period, 30);
  EXPECT_TRUE(m->tabText(0).isEmpty());
  EXPECT_FALSE(m->TabShowsCloseButton(0));

  m->OpenChart("EURUSD", "EURUSD", 30, 4, "EURUSD");
  ASSERT_EQ(m->count(), 1);  // the blank tab is taken
  EXPECT_EQ(m->Sheet(0), blank);
  EXPECT_EQ(blank->Symbol, "EURUSD");
  EXPECT_EQ(m->tabText(0), "EURUSD,M30");
  EXPECT_FALSE(m->TabShowsCloseButton(0));

  // Lower case finds the existing tab, while period 60 on the next open is a new key and makes a
  // second one.
  m->OpenChart("EURUSD", "eurusd", 30, 4, "EURUSD");
  EXPECT_EQ(m->count(), 1);
  m->OpenChart("EURUSD", "EURUSD", 60, 4, "EURUSD");
  ASSERT_EQ(m->count(), 2);
  EXPECT_EQ(m->currentIndex(), 1);
  // The close buttons appear once there is more than one tab, on the older tab as well.
  EXPECT_TRUE(m->TabShowsCloseButton(0));
  EXPECT_TRUE(m->TabShowsCloseButton(1));
  m->OpenChart("EURUSD", "EURUSD", 30, 4, "EURUSD");
  EXPECT_EQ(m->currentIndex(), 0);

  // These three bring the count from two to five. After that a blank tab, a new symbol and an open
  // symbol all leave both the count and the current index as they are.
  m->OpenChart("GBPUSD", "GBPUSD", 30, 4, "GBPUSD");
  m->OpenChart("USDJPY", "USDJPY", 30, 2, "USDJPY");
  m->OpenChart("XAUUSD", "XAUUSD", 30, 2, "XAUUSD");
  ASSERT_EQ(m->count(), 5);
  m->AddBlankChart();
  m->OpenChart("USDCHF", "USDCHF", 30, 4, "USDCHF");
  m->OpenChart("EURUSD", "EURUSD", 60, 4, "EURUSD");  // open already: not even activated
  EXPECT_EQ(m->count(), 5);
  EXPECT_EQ(m->currentIndex(), 4);
  EXPECT_FALSE(m->HasOpenCharts());
  ASSERT_TRUE(Requested(5));
}

TEST_F(ChartManager, SixChartsInOneTurnGiveFiveTabs) {
  auto m = Make();
  // The event loop does not run between the opens, so the limit has to be applied when a chart is
  // opened and not when its data arrives. AUDUSD is the sixth and gets neither a tab nor a
  // request.
  for (const char* s : {"EURUSD", "GBPUSD", "USDJPY", "XAUUSD", "USDCHF", "AUDUSD"}) m->OpenChart(s, s, 30, 4, s);
  EXPECT_EQ(m->count(), 5);
  ASSERT_TRUE(Requested(5));
  Pump(200);
  EXPECT_EQ(m_Centre->Requests().size(), 5u);
}

TEST_F(ChartManager, TheTemplateGivesTheIndicators) {
  struct Case {
    const char* What;
    bool Write;
    std::string Text;
    std::vector<std::string> Names;
  };
  // A file without a usable name counts as no file and gives MA. Names are taken one to a line,
  // with either line ending, and come out in upper case: macd becomes MACD.
  const Case cases[] = {
      {"missing", false, "", {"MA"}},
      {"empty", true, "", {"MA"}},
      {"blank lines", true, "\r\n \r\n", {"MA"}},
      {"MACD and KDJ", true, "MACD\nKDJ\n", {"MACD", "KDJ"}},
      {"CR LF", true, "macd\r\nKDJ\r\n", {"MACD", "KDJ"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Removed on each pass so that a case does not see the file of the one before.
    QFile::remove(m_Folder.filePath("chartind.dat"));
    if (c.Write) WriteFile("chartind.dat", c.Text);
    auto m = Make();
    m->OpenChart("EURUSD", "EURUSD", 30, 4, "EURUSD");
    // Checked without waiting, since the indicators are put on the chart when it is opened and not
    // when it loads.
    EXPECT_EQ(Names(*m, 0), c.Names);
  }
}

TEST_F(ChartManager, ClosingTheActiveOfTwoLeavesTheOtherWithoutCloseButton) {
  auto m = Make();
  m->OpenChart("EURUSD", "EURUSD", 30, 4, "EURUSD");
  m->OpenChart("GBPUSD", "GBPUSD", 30, 4, "GBPUSD");
  ASSERT_EQ(m->currentIndex(), 1);
  // QPointer turns null when the sheet is destroyed, which lets the test tell a removed tab from a
  // deleted one.
  QPointer<TKQChartTabSheet> closed = m->Sheet(1);
  emit m->tabBar()->tabCloseRequested(1);
  EXPECT_EQ(m->count(), 1);
  EXPECT_EQ(m->currentIndex(), 0);
  EXPECT_EQ(m->ActiveChart()->SymbolCode(), "EURUSD");
  EXPECT_FALSE(m->TabShowsCloseButton(0));
  // The sheet is deleted with deferred deletion, which pumping alone may leave pending, so those
  // events are delivered explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(closed.isNull());

  // The last tab has no visible close button, but the signal still closes it. The manager must
  // then cope with having no active chart and accept a new one.
  emit m->tabBar()->tabCloseRequested(0);
  EXPECT_EQ(m->ActiveChart(), nullptr);
  m->ChangeActivePeriod(60);  // no tab: nothing
  m->OpenChart("USDJPY", "USDJPY", 30, 2, "USDJPY");
  EXPECT_EQ(m->count(), 1);
}

TEST_F(ChartManager, ChangeActivePeriodKeepsTheKey) {
  auto m = Make();
  std::vector<std::pair<std::string, int>> active;
  m->OnChartActiveEvent = [&](const std::string& symbol, int period) { active.emplace_back(symbol, period); };
  m->AddBlankChart();
  m->ChangeActivePeriod(60);  // the blank tab: nothing
  Pump(100);
  EXPECT_TRUE(m_Centre->Requests().empty());
  EXPECT_TRUE(m->tabText(0).isEmpty());

  m->OpenChart("Euro", "EURUSD", 30, 4, "EURUSD");
  ASSERT_TRUE(Requested(1));
  m->ChangeActivePeriod(60);
  EXPECT_EQ(m->tabText(0), "Euro,H1");
  ASSERT_TRUE(Requested(2));
  // The chart and its caption moved to H1, but the key keeps the opening period of 30. That is why
  // the next open with 30 finds this tab, and the one with 60 makes a second tab.
  EXPECT_EQ(m->Sheet(0)->Period, 30);
  m->OpenChart("Euro", "EURUSD", 30, 4, "EURUSD");
  EXPECT_EQ(m->count(), 1);
  m->OpenChart("Euro", "EURUSD", 60, 4, "EURUSD");
  EXPECT_EQ(m->count(), 2);
  m->setCurrentIndex(0);
  ASSERT_FALSE(active.empty());
  // Activation reports the caption name and the period on show, 60, not the key's 30.
  EXPECT_EQ(active.back(), (std::pair<std::string, int>{"Euro", 60}));
}

TEST_F(ChartManager, TabsClosedWhileTheirReplyIsDelayedFaultNothing) {
  auto m = Make();
  // Two delayed replies are scripted, one for each chart opened below; the chart opened at the end
  // has none.
  SimHistoryScript late;
  late.DelayMs = 300;
  m_Centre->Script(late);
  m_Centre->Script(late);
  m->OpenChart("EURUSD", "EURUSD", 30, 4, "EURUSD");
  m->OpenChart("GBPUSD", "GBPUSD", 30, 4, "GBPUSD");
  ASSERT_TRUE(Requested(2));
  emit m->tabBar()->tabCloseRequested(1);
  // Right after a period change, before its request went out.
  m->ChangeActivePeriod(60);
  // The period change queued a request for this sheet and the event loop has not run since, so the
  // sheet is closed with that request still pending.
  emit m->tabBar()->tabCloseRequested(0);
  EXPECT_EQ(m->count(), 0);
  // 600 ms is longer than the 300 ms delay, so the replies fall due after their sheets were
  // closed. The load that follows shows the manager still works.
  Pump(600);
  m->OpenChart("USDJPY", "USDJPY", 30, 2, "USDJPY");
  ASSERT_TRUE(LoadedNow(*m->ActiveChart()));
}

// The same manager goes through three dialog runs: cancelled, accepted, and accepted rights shown
// under the debug setting. ConfigureIndicators returns after the driver has answered, so results
// can be checked on the next line.
TEST_F(ChartManager, ConfigureIndicatorsSavesAndAppliesOnOKOnly) {
  {
    TIndicators library;
    auto ma = library.Add();
    ma->SName = "MA";
    ma->STitle = "MA";
    ma->MainWin = true;
    ma->SProgram = "MA1:MA(CLOSE,P1);";
    auto p = ma->Parameters.Add();
    p->SName = p->STitle = "P1";
    p->VRangeS = "1";
    p->VRangeE = "250";
    p->VDefault = p->Value = "5";
    std::string bytes;
    ASSERT_TRUE(library.SaveLibraryToBytes(bytes));
    WriteFile("Chart.ind", bytes);
  }
  const std::string before = ReadFile("Chart.ind");
  auto m = Make();
  ASSERT_EQ(m->Library().Count(), 1);
  m->OpenChart("EURUSD", "EURUSD", 30, 4, "EURUSD");
  m->OpenChart("GBPUSD", "GBPUSD", 30, 4, "GBPUSD");
  ASSERT_TRUE(LoadedNow(m->Sheet(0)->Frame()));
  ASSERT_TRUE(LoadedNow(m->Sheet(1)->Frame()));

  // Cancel: the file keeps its bytes.
  SetDialogDriverForTests([&](QDialog& d) {
    // The cast to a reference throws if another kind of dialog comes up, so a wrong dialog cannot
    // pass unnoticed.
    auto& dialog = dynamic_cast<TfrmIndicatorsCfg&>(d);
    dialog.grdParms().item(0, 1)->setText("9");
    return int(QDialog::Rejected);
  });
  m->ConfigureIndicators();
  EXPECT_EQ(ReadFile("Chart.ind"), before);
  EXPECT_EQ(m->Library().FindIndicator("MA")->Parameters.Items(0)->Value, "5");

  // Outside debug configuration only values change.
  SetDialogDriverForTests([&](QDialog& d) {
    auto& dialog = dynamic_cast<TfrmIndicatorsCfg&>(d);
    EXPECT_FALSE(dialog.Editable());
    // The dialog is not shown in this run, and isVisible would be false for every button. isHidden
    // tells whether the button itself was hidden.
    EXPECT_TRUE(dialog.Button3().isHidden());
    EXPECT_TRUE(dialog.Button1().isHidden());
    dialog.grdParms().item(0, 1)->setText("9");
    return int(QDialog::Accepted);
  });
  m->ConfigureIndicators();
  EXPECT_NE(ReadFile("Chart.ind"), before);
  TIndicators saved;
  ASSERT_TRUE(saved.LoadLibraryFile(m_Folder.filePath("Chart.ind").toStdString()));
  EXPECT_EQ(saved.FindIndicator("MA")->Parameters.Items(0)->Value, "9");
  // Both tabs are checked because an accepted change must reach charts in the background too, not
  // just the active one.
  for (int tab : {0, 1}) {
    SCOPED_TRACE(tab);
    // The program names its output MA1, and the series is looked up in lower case.
    const Tbian* ma = m->Sheet(tab)->Frame().Chart().MainEngine().FindSeries("ma1");
    ASSERT_NE(ma, nullptr);
    // MA(CLOSE,9) of the last bar: the mean of the last nine closes.
    const Tbian* close = m->Sheet(tab)->Frame().Chart().MainEngine().FindSeries("close");
    const int n = close->Length();
    double sum = 0;
    for (int i = n - 9; i < n; ++i) sum += close->At(i);
    EXPECT_NEAR(ma->At(n - 1), sum / 9, 1e-9);
  }

  // In debug configuration the buttons show.
  WriteFile("CntConfig.ini", "[Client]\r\nDebug=1\r\n");
  // The setting was written while the manager already existed, so it has to be read when the
  // dialog is opened and not when the manager is made.
  bool editable = false;
  SetDialogDriverForTests([&](QDialog& d) {
    editable = dynamic_cast<TfrmIndicatorsCfg&>(d).Editable();
    return int(QDialog::Rejected);
  });
  m->ConfigureIndicators();
  EXPECT_TRUE(editable);
}

// The text breaks off inside open tags. The manager is still made, with an empty library, and the
// message waits for the event loop.
TEST_F(ChartManager, AMalformedLibraryIsShownOnceAndLeavesItEmpty) {
  WriteFile("Chart.ind", "<StyleSheets><ChartIndicators><TIndicator>");
  auto m = Make();
  EXPECT_EQ(m->Library().Count(), 0);
  EXPECT_TRUE(m_Services.Boxes().Infos.empty());  // queued
  Pump(50);
  ASSERT_EQ(m_Services.Boxes().Infos.size(), 1u);
}

// The whole way of a new indicator in debug configuration: added in the
// library dialog, its definition written and compiled, saved, put on a chart
// from the chart's menu; then a parameter changed in the library dialog shows
// on the chart.
TEST_F(ChartManager, DebugConfigurationAddsAnIndicatorThatAChartShows) {
  // The shipped library is copied, so saving changes the copy in the temporary folder and not the
  // source tree.
  ASSERT_TRUE(
      QFile::copy(QString::fromUtf8(DEXARO_SOURCE_DIR "/resources/shipped/Chart.ind"), m_Folder.filePath("Chart.ind")));
  WriteFile("CntConfig.ini", "[Client]\r\nDebug=1\r\n");
  WriteFile("chartind.dat", "MA\r\nMACD\r\n");
  auto m = Make();
  // A new indicator is appended, so the old count is also the index at which MYMA must turn up.
  const int shipped = m->Library().Count();
  ASSERT_GT(shipped, 0);
  m->OpenChart("欧元美元"_gbk, "EURUSD", 60, 4, "EURUSD");
  TfrmStockChart& frame = *m->ActiveChart();
  ASSERT_TRUE(LoadedNow(frame));

  const char* definition =
      "TECHNAME:=MYMA;\nTECHTITLE:=My MA;\nTECHGROUP:=均线;\nTECHWIN:=1;\nN:=INPUT(1,100,10,10);\nM:MA(CLOSE,N);";
  // The library dialog opens the name box and the definition editor from inside its own run, so
  // this driver is entered again for each. The type of the dialog decides which part of the work
  // is done.
  SetDialogDriverForTests([&](QDialog& d) {
    if (auto* input = qobject_cast<QInputDialog*>(&d)) {
      input->setTextValue("MYMA");
      return int(QDialog::Accepted);
    }
    if (auto* editor = qobject_cast<TfrmIndContent*>(&d)) {
      editor->mmConent().setPlainText(QString::fromUtf8(definition));
      editor->Button1().click();
      EXPECT_EQ(m_Services.Boxes().Infos.back(), "编译通过"_gbk);
      d.show();
      SaveShot(d, "indicator_definition_compiled");
      return int(QDialog::Accepted);
    }
    auto& library = dynamic_cast<TfrmIndicatorsCfg&>(d);
    EXPECT_TRUE(library.Editable());
    // The click returns after the nested name box has been answered, so the new row can be read
    // straight away.
    library.Button3().click();
    const int row = library.grdInds().rowCount() - 1;
    EXPECT_EQ(library.grdInds().item(row, 0)->text(), "MYMA");
    library.grdInds().setCurrentCell(row, 0);
    library.grdIndsDblClick();
    EXPECT_EQ(library.grdInds().item(row, 1)->text(), "My MA");
    library.btnOK().click();
    return d.result();
  });
  m->ConfigureIndicators();
  TIndicators saved;
  ASSERT_TRUE(saved.LoadLibraryFile(m_Folder.filePath("Chart.ind").toStdString()));
  const int index = saved.IndexOfIndicator("MYMA");
  ASSERT_EQ(index, shipped);

  // From the chart's menu over a pane.
  m->show();
  TGP& chart = frame.Chart();
  QTest::mouseClick(&chart, Qt::RightButton, {}, QPoint(100, 100));
  if (chart.PopupMenu()) chart.PopupMenu()->hide();
  // Menu entries for library indicators carry the tag 8000 plus the index in the library. The
  // popup was hidden first, and the action is triggered without it.
  QAction* item = chart.MenuItemByTag(8000 + index);
  ASSERT_NE(item, nullptr);
  item->trigger();
  ASSERT_EQ(chart.IndicatorNames().back(), "MYMA");
  const auto meanOfLast = [&](int n) {
    const Tbian* close = chart.MainEngine().FindSeries("close");
    double sum = 0;
    for (int i = close->Length() - n; i < close->Length(); ++i) sum += close->At(i);
    return sum / n;
  };
  // Searches the panes below the price pane, because MACD already takes one and the position of
  // MYMA should not be assumed. The -1 for a missing series cannot match a mean of prices.
  const auto shown = [&]() -> double {
    for (int pane = 1; pane < chart.TechWindows(); ++pane)
      if (const Tbian* s = chart.Engine(pane).FindSeries("m")) return s->At(s->Length() - 1);
    return -1;
  };
  EXPECT_NEAR(shown(), meanOfLast(10), 1e-9);

  // A parameter changed in the library dialog shows on the chart.
  SetDialogDriverForTests([&](QDialog& d) {
    auto& library = dynamic_cast<TfrmIndicatorsCfg&>(d);
    library.grdInds().setCurrentCell(index, 0);
    library.grdParms().item(0, 1)->setText("20");
    return int(QDialog::Accepted);
  });
  m->ConfigureIndicators();
  // With the parameter changed from 10 to 20, the same series must now be the mean of the last
  // twenty closes.
  EXPECT_NEAR(shown(), meanOfLast(20), 1e-9);
  SaveShot(*m, "chart_manager");
}

// A chart follows the quote feed through the tick store's observer and the
// manager's DispatchTick, in every offered period.
TEST_F(ChartManager, EveryOfferedPeriodLoadsAndFollowsTheLatestBid) {
  TTickContainer store;
  store.Host = "127.0.0.1";
  store.Port = m_Sim.Port(kQuoteEndpoint);
  store.AddSymbol("EURUSD", "EURUSD", 0.0001, 2);
  auto m = Make();
  m->TickStore = &store;
  TTickUpdateObserver observer;
  observer.OnTick = [&](TTickUpdateObserver&, const TTickRecord& t) { m->DispatchTick(t); };
  // Locals are destroyed in reverse order: the subscription before the observer, and the observer
  // before the manager and the store it works with.
  TTickSubscription subscription = store.Subscribe(observer);
  store.SetTickActive(true);
  ASSERT_TRUE(store.Connection().IsConnected());

  // The loop's first pass asks for the period the chart was just opened with, so it checks the
  // opening load; later passes check reloads.
  m->OpenChart("EURUSD", "EURUSD", kOfferedPeriods[0], 4, "EURUSD");
  double bid = 1.0850;
  for (TChartPeriod period : kOfferedPeriods) {
    SCOPED_TRACE(period);
    m->ChangeActivePeriod(period);
    TfrmStockChart& frame = *m->ActiveChart();
    ASSERT_TRUE(LoadedNow(frame));
    ASSERT_GT(frame.Chart().BarCount(), 0);
    EXPECT_EQ(frame.Chart().ZhouQi(), PeriodToWeekStyle(period));
    // The bid is new on each pass, 1.0860 then 1.0870 and so on, so a close left over from the
    // previous period cannot satisfy the wait.
    bid += 0.0010;
    ASSERT_TRUE(m_Market.SetQuote("EURUSD", bid));
    SimQuote quote;
    ASSERT_TRUE(m_Market.Quote("EURUSD", quote));
    ASSERT_TRUE(WaitFor([&] { return LastClose(frame) == quote.Bid; }));
    EXPECT_EQ(frame.Chart().BoardTick.Bid, quote.Bid);
  }
  store.SetTickActive(false);
}

}  // namespace
