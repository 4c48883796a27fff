// Chart data against the simulator's tick centre: the request as the server
// restores it, scripted replies, late replies, a dropped connection, no
// server at all, and a chart that loads every offered period and follows the
// live ticks of the quote feed.
#include "tests/support/SimSupport.h"
#include "tests/support/ChartDataTestSupport.h"

#include "simulator/SimMarket.h"
#include "simulator/SimOptions.h"
#include "simulator/SimQuoteFeed.h"
#include "simulator/SimTickCentre.h"
#include "chart/UChartData.h"
#include "client/UTickContainer.h"
#include "client/UTickUpdateObserver.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// These two indexes follow the order of the endpoints given to Start() in SetUp. The handlers
// compare against them and Port() takes them, so the order there and the values here must change
// together.
constexpr int kQuoteEndpoint = 0;
constexpr int kHistoryEndpoint = 1;

// Fixture with a quote feed and a tick centre behind one simulated server. Both are built on the
// same market, so the close of the newest history bar can be compared with the current quote.
class ChartHistory : public SimTest {
 protected:
  void SetUp() override {
    SimTickCentreOptions options;
    options.HistoryDays = 10;
    m_Feed = std::make_unique<SimQuoteFeed>(m_Sim, m_Market, kQuoteEndpoint);
    m_Centre = std::make_unique<SimTickCentre>(m_Sim, m_Market, kHistoryEndpoint, options);
    // Only frames of the history endpoint are passed on. The feed is driven by connection events
    // instead, in the handler below.
    m_Sim.SetHandler([this](SimServer&, const SimFrame& f) {
      if (f.Endpoint == kHistoryEndpoint) m_Centre->HandleFrame(f);
    });
    m_Sim.SetConnectionHandler([this](SimServer&, int connection, int endpoint, bool connected) {
      if (endpoint == kQuoteEndpoint) m_Feed->HandleConnection(connection, connected);
    });
    // Port 0 lets the system pick free ports, so the real numbers are known only after Start() and
    // are read back through Port().
    ASSERT_TRUE(m_Sim.Start({SimEndpoint{"127.0.0.1", 0, true}, SimEndpoint{"127.0.0.1", 0, true}}));
  }
  // The handlers capture this and use m_Feed and m_Centre, which are destroyed before the
  // inherited part of the fixture, so the server has to stop first.
  void TearDown() override { m_Sim.Stop(); }

  // A container pointed at the tick centre, counting loads and frames.
  struct Chart {
    // Sets the container up without sending anything; a test calls Ask() and then
    // RequestHistory(). The callbacks capture this, so a Chart must stay where it was built.
    explicit Chart(quint16 port) {
      C.Host = "127.0.0.1";
      C.Port = port;
      C.Symbol = "EURUSD";
      C.DayBarOffset = kTradingDayStart;
      QObject::connect(&C, &TChartDataContainer::OnLoaded, [this](TChartDataContainer*) { ++Loaded; });
      QObject::connect(&C, &TChartDataContainer::OnBarChanged,
                       [this](TChartDataContainer*, const TTickRecord& t, bool isNew, const TChartData& bar) {
                         Ticks.push_back(t);
                         New.push_back(isNew);
                         Changed.push_back(bar);
                       });
      // The container's own receive handler is kept and called first. Frames goes up only after it
      // returns, so a test that waits on Frames can then check what the reply did, even when it
      // was ignored and OnLoaded never came.
      auto inner = C.Connection().OnRecvData;
      C.Connection().OnRecvData = [this, inner](TIPClientBase* s, const std::string& h, int p, const char* d, int n) {
        inner(s, h, p, d, n);
        ++Frames;
      };
    }
    // Only stores the request. Nothing goes out until RequestHistory().
    void Ask(TChartPeriod period) { C.SetHistoryRequest(HistoryRequestFor("EURUSD", period)); }
    // One bar that no server sends, to tell whether a reply replaced it.
    void Preload() {
      // A reply starts with an echo of the request, so the one held now is copied in front of the
      // bar. Ask() must therefore come before Preload().
      std::string reply(reinterpret_cast<const char*>(&C.HistoryRequest()), kHistoryRequestSize);
      THistoryBar bar;
      bar.Time = static_cast<TBarTime>(UnixNow());
      // 9.5 is far from the EURUSD prices used here (about 1.085), so a surviving bar is easy to
      // tell from a loaded one.
      bar.Open = bar.Low = bar.High = bar.Close = 9.5;
      reply.append(reinterpret_cast<const char*>(&bar), sizeof bar);
      // Handed straight to the container, past the wrapped connection handler, so Frames stays 0.
      C.HistoryReceived(&C.Connection(), "", 0, reply.data(), static_cast<int>(reply.size()));
      // Forgets the load caused by the preload, so that tests count only replies from the server.
      Loaded = 0;
    }

    TChartDataContainer C;
    int Loaded = 0;
    int Frames = 0;
    // Ticks, New and Changed grow together, so their last entries describe the same event. The
    // period loop clears Changed alone, after which equal indexes no longer match.
    std::vector<TTickRecord> Ticks;
    std::vector<bool> New;
    std::vector<TChartData> Changed;
  };

  // Whether the container holds exactly the bars the centre gives now.
  ::testing::AssertionResult HoldsCentreHistory(const TChartDataContainer& c, const char* symbol, TChartPeriod period) {
    const std::vector<SimHistoryBar> want = m_Centre->History(symbol, period);
    // Without this, an empty chart would count as equal to an empty history.
    if (want.empty()) return ::testing::AssertionFailure() << "the centre has no history";
    // Equal sizes are required before the loop, which indexes the container's bars by the centre's
    // count.
    if (static_cast<std::size_t>(c.BarCount()) != want.size())
      return ::testing::AssertionFailure() << c.BarCount() << " bars, the centre has " << want.size();
    for (std::size_t i = 0; i < want.size(); ++i) {
      const TChartData& b = c.Bars()[i];
      // Prices are compared exactly, with no tolerance.
      if (b.Time != want[i].Time || b.Open != want[i].Open || b.Low != want[i].Low || b.High != want[i].High ||
          b.Close != want[i].Close || b.Extra != want[i].Extra)
        return ::testing::AssertionFailure() << "bar " << i << " differs";
    }
    return ::testing::AssertionSuccess();
  }

  quint16 HistoryPort() { return m_Sim.Port(kHistoryEndpoint); }

  // Declared before the feed and the centre that are built on it, so it is destroyed after them.
  SimMarket m_Market;
  std::unique_ptr<SimQuoteFeed> m_Feed;
  std::unique_ptr<SimTickCentre> m_Centre;
};

}  // namespace

TEST_F(ChartHistory, TheRequestIsCommandHundredAndTheRecordWithItsClearedBytes) {
  Chart chart(HistoryPort());
  THistoryRequest r;
  // Eleven characters nearly fill the 12-byte symbol field, so leftovers of "12345" would show up
  // in the bytes compared below.
  r.SetSymbol("EURUSD12345");
  r.SetSymbol("EURUSD");  // nothing of the longer symbol stays behind
  r.Period = 15;
  r.Digits = 4;
  r.TimeZone = 8;
  std::memset(r.Tail + 4, 0xAA, 8);  // bytes 96..103: cleared before sending
  r.Tail[12] = 0x55;                 // byte 104: sent as it is
  chart.C.SetHistoryRequest(r);
  chart.C.RequestHistory();
  ASSERT_TRUE(WaitFor([&] { return chart.Loaded == 1; }));

  const std::vector<QByteArray> requests = m_Centre->Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Four bytes of command 100 (0x64, low byte first) come before the 148-byte record: 68 zero
  // bytes, the symbol in 12, then period, digits and time zone in 4 each. Tail starts at record
  // byte 92, so Tail + 4 is byte 96 and Tail[12] is byte 104, the 0x55.
  const QByteArray expected = QByteArray::fromHex(
      "64000000"
      "0000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000"
      "00000000"
      "455552555344000000000000"
      "0f000000"
      "04000000"
      "08000000"
      "00000000"
      "0000000000000000"
      "55"
      "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000");
  // Checks the literal itself: 4 + 148 bytes.
  ASSERT_EQ(expected.size(), 152);
  // Compared as hex so that a failure prints readable bytes.
  EXPECT_EQ(requests[0].toHex(), expected.toHex());
  // The held record keeps what the caller gave it.
  EXPECT_EQ(static_cast<unsigned char>(chart.C.HistoryRequest().Tail[4]), 0xAA);
  EXPECT_TRUE(HoldsCentreHistory(chart.C, "EURUSD", 15));
  EXPECT_EQ(chart.C.BarsPeriod(), 15);

  // A period change asks over the same connection.
  chart.Ask(kPeriodH1);
  chart.C.RequestHistory();
  ASSERT_TRUE(WaitFor([&] { return chart.Loaded == 2; }));
  EXPECT_TRUE(HoldsCentreHistory(chart.C, "EURUSD", 60));
  // One accepted connection after two requests shows that the second one reused it.
  EXPECT_EQ(m_Sim.AcceptedCount(), 1);
}

// Each case changes one property of the reply and uses a fresh chart holding the 9.5 bar. A taken
// reply must replace that bar, and an ignored one must leave it alone.
TEST_F(ChartHistory, ScriptedRepliesAreTakenOrIgnoredAsAWhole) {
  struct Case {
    const char* name;
    SimHistoryScript script;
    bool taken;
  };
  SimHistoryScript lower, other, period, shortReply, trailing, zero, old, unsorted;
  lower.EchoSymbol = "eurusd";
  other.EchoSymbol = "GBPUSD";
  period.EchoPeriod = 30;
  // One byte less than the 148-byte echo.
  shortReply.CutTo = 147;
  // Too few bytes to make up another bar.
  trailing.TrailingBytes = 10;
  zero.ZeroPriceBars = 8;
  old.OldBars = 3;
  unsorted.Unsorted = true;
  const Case cases[] = {
      {"symbol in another letter case", lower, true},
      {"another symbol", other, false},
      {"another period", period, false},
      {"shorter than the echo", shortReply, false},
      {"trailing bytes", trailing, true},
      {"bars with a zero price", zero, true},
      {"bars older than five years", old, true},
      {"unsorted bars", unsorted, true},
  };
  for (const Case& c : cases) {
    Chart chart(HistoryPort());
    chart.Ask(kPeriodM15);
    chart.Preload();
    m_Centre->Script(c.script);
    chart.C.RequestHistory();
    // Waits for the frame and not for a load, because an ignored reply raises no OnLoaded.
    ASSERT_TRUE(WaitFor([&] { return chart.Frames == 1; })) << c.name;
    EXPECT_EQ(chart.Loaded, c.taken ? 1 : 0) << c.name;
    if (c.taken) {
      // Whatever the script did to the reply, the container must end up with exactly the bars of
      // History(), in the same order.
      EXPECT_TRUE(HoldsCentreHistory(chart.C, "EURUSD", 15)) << c.name;
    } else {
      ASSERT_EQ(chart.C.BarCount(), 1) << c.name;
      EXPECT_EQ(chart.C.LastBar()->Close, 9.5) << c.name;
    }
  }
}

TEST_F(ChartHistory, ALateReplyForAnEarlierRequestIsIgnored) {
  Chart chart(HistoryPort());
  SimHistoryScript late, later;
  late.DelayMs = 300;
  later.DelayMs = 600;
  // Scripts are used up one per request, in order. The empty one in the middle keeps the 600 ms
  // delay for the third request.
  m_Centre->Script(late);
  m_Centre->Script(SimHistoryScript{});
  m_Centre->Script(later);
  chart.Ask(kPeriodM30);
  chart.C.RequestHistory();  // answered late
  chart.Ask(kPeriodH1);
  chart.C.RequestHistory();  // answered at once
  ASSERT_TRUE(WaitFor([&] { return chart.Loaded == 1; }));
  // Its answer is due after the delayed M30 one, so the third frame shows that the M30 reply has
  // already come in.
  chart.C.RequestHistory();  // answered after the late one
  ASSERT_TRUE(WaitFor([&] { return chart.Frames == 3; }));
  // Three frames but two loads: both H1 replies were taken, and the M30 reply was ignored because
  // the held request had moved on to H1.
  EXPECT_EQ(chart.Loaded, 2);
  EXPECT_EQ(chart.C.BarsPeriod(), kPeriodH1);
  EXPECT_TRUE(HoldsCentreHistory(chart.C, "EURUSD", 60));
}

TEST_F(ChartHistory, ARequestLostWithADroppedConnectionIsSentAgainOnReconnect) {
  Chart chart(HistoryPort());
  // A short interval keeps the wait for the reconnect brief.
  chart.C.Connection().KeepAliveIntervalMs = 50;
  SimHistoryScript drop;
  drop.Drop = true;
  // Only the first request meets this script; the repeated one gets a normal answer.
  m_Centre->Script(drop);
  chart.Ask(kPeriodD1);
  chart.C.RequestHistory();
  ASSERT_TRUE(WaitFor([&] { return chart.Loaded == 1; }));
  EXPECT_EQ(m_Centre->Requests().size(), 2u);
  EXPECT_EQ(m_Sim.AcceptedCount(), 2);
  EXPECT_TRUE(HoldsCentreHistory(chart.C, "EURUSD", 1440));

  // Once answered, a later reconnect asks nothing.
  for (int connection : m_Sim.Connections(kHistoryEndpoint)) m_Sim.Close(connection);
  // The server's count and the client's state are both awaited, since the two sides notice a
  // connection at different moments.
  ASSERT_TRUE(WaitFor([&] { return m_Sim.AcceptedCount() == 3 && chart.C.Connection().IsConnected(); }));
  // A request that must not come cannot be waited for, so the event loop runs a while to give it
  // the chance to arrive.
  Pump(100);
  EXPECT_EQ(m_Centre->Requests().size(), 2u);
  EXPECT_EQ(chart.Loaded, 1);
}

TEST_F(ChartHistory, WithoutAServerNothingIsSentAndTheBarsStay) {
  // Listening briefly and closing again yields a port number on which nobody listens.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 closed = probe.serverPort();
  probe.close();
  Chart chart(closed);
  chart.C.Connection().ConnectTimeoutMs = 200;
  chart.Ask(kPeriodM15);
  chart.Preload();
  chart.C.RequestHistory();
  EXPECT_FALSE(chart.C.Connection().IsConnected());
  EXPECT_FALSE(chart.C.Connection().WasConnected());
  EXPECT_EQ(chart.Loaded, 0);
  ASSERT_EQ(chart.C.BarCount(), 1);
  EXPECT_EQ(chart.C.LastBar()->Close, 9.5);
  EXPECT_TRUE(m_Centre->Requests().empty());
}

TEST_F(ChartHistory, LoadsEveryOfferedPeriodAndFollowsTheQuoteFeed) {
  TTickContainer store;
  store.Host = "127.0.0.1";
  store.Port = m_Sim.Port(kQuoteEndpoint);
  store.AddSymbol("EURUSD", "EURUSD", 0.0001, 2);
  Chart chart(HistoryPort());
  TTickUpdateObserver observer;
  observer.OnTick = [&](TTickUpdateObserver&, const TTickRecord& t) { chart.C.ApplyTick(t); };
  store.AddObserver(&observer);
  // Switched on after the observer is added, so that the first ticks reach the chart as well.
  store.SetTickActive(true);
  ASSERT_TRUE(store.Connection().IsConnected());

  double bid = 1.0850;
  for (TChartPeriod period : kOfferedPeriods) {
    chart.Ask(period);
    chart.C.RequestHistory();
    const int loads = chart.Loaded;
    ASSERT_TRUE(WaitFor([&] { return chart.Loaded == loads + 1; })) << period;
    ASSERT_GT(chart.C.BarCount(), 0) << period;
    // The centre's bars start where the chart's own bucket rules start them.
    for (const TChartData& b : chart.C.Bars()) ASSERT_EQ(BarStartTimeOf(period, b.Time), b.Time) << period;
    SimQuote quote;
    ASSERT_TRUE(m_Market.Quote("EURUSD", quote));
    // Holds because the centre and this quote read the same market.
    EXPECT_EQ(chart.C.LastBar()->Close, quote.Bid) << period;

    // A live quote moves the chart's last bar (or starts the next one).
    bid += 0.0010;
    // Cleared before the quote is set, so the wait below cannot be met by a bar change from an
    // earlier round.
    chart.Changed.clear();
    ASSERT_TRUE(m_Market.SetQuote("EURUSD", bid));
    ASSERT_TRUE(m_Market.Quote("EURUSD", quote));
    bid = quote.Bid;  // rounded to the product's digits
    // Ticks with another price may come first, so the wait is for the close that equals the new
    // bid.
    ASSERT_TRUE(WaitFor([&] { return !chart.Changed.empty() && chart.Changed.back().Close == bid; })) << period;
    const TChartData& last = *chart.C.LastBar();
    EXPECT_EQ(last.Close, bid) << period;
    EXPECT_GE(last.High, bid) << period;
    // The start time is compared only when the tick opened a new bar. For an updated bar, the next
    // check tells whether the tick belongs to it.
    EXPECT_EQ(last.Time, chart.New.back() ? BarStartTimeOf(period, chart.Ticks.back().Time) : last.Time) << period;
    EXPECT_TRUE(chart.C.IsSameBar(last.Time, chart.Ticks.back().Time)) << period;
  }
  store.SetTickActive(false);
  store.RemoveObserver(&observer);
}

// The development server as its own program: a chart loads the history of
// every offered period from its tick centre and follows the live ticks of its
// quote feed.
TEST(ChartHistoryProgram, LoadsEveryOfferedPeriodFromDexaroSimAndFollowsItsTicks) {
  // The program is expected in the same directory as the test binary.
  const QString program = QCoreApplication::applicationDirPath() + "/dexaro-sim";
  QProcess sim;
  sim.setProgram(program);
  sim.setArguments({"--trade-port", "0", "--quote-port", "0", "--history-port", "0"});
  sim.start();
  ASSERT_TRUE(sim.waitForStarted(10000)) << program.toStdString();
  // Ends the program on every way out of the test, including a failed ASSERT, which returns early.
  // It asks politely first and kills after 5 seconds. Being declared after sim, it runs before the
  // QProcess is destroyed.
  struct Stop {
    QProcess& P;
    ~Stop() {
      P.terminate();
      if (!P.waitForFinished(5000)) P.kill();
      P.waitForFinished(5000);
    }
  } stop{sim};
  // Output may arrive in pieces, so it is collected up to the first newline, or until 10 seconds
  // pass with nothing new.
  QByteArray out;
  while (!out.contains('\n') && sim.waitForReadyRead(10000)) out += sim.readAllStandardOutput();
  // The ports were chosen by the system, so they are taken from the printed line: quotes first,
  // then the tick centre.
  const auto m = QRegularExpression(R"(quotes [\d.]+:(\d+), tick centre [\d.]+:(\d+))").match(QString::fromUtf8(out));
  ASSERT_TRUE(m.hasMatch()) << out.toStdString();

  TTickContainer store;
  store.Host = "127.0.0.1";
  store.Port = m.captured(1).toInt();
  store.AddSymbol("EURUSD", "EURUSD", 0.0001, 2);
  TChartDataContainer chart;
  chart.Host = "127.0.0.1";
  chart.Port = m.captured(2).toInt();
  chart.Symbol = "EURUSD";
  chart.DayBarOffset = kTradingDayStart;
  int loads = 0;
  std::vector<TChartData> changed;
  std::vector<TTickRecord> ticks;
  QObject::connect(&chart, &TChartDataContainer::OnLoaded, [&](TChartDataContainer*) { ++loads; });
  QObject::connect(&chart, &TChartDataContainer::OnBarChanged,
                   [&](TChartDataContainer*, const TTickRecord& t, bool, const TChartData& bar) {
                     ticks.push_back(t);
                     changed.push_back(bar);
                   });
  TTickUpdateObserver observer;
  observer.OnTick = [&](TTickUpdateObserver&, const TTickRecord& t) { chart.ApplyTick(t); };
  store.AddObserver(&observer);
  store.SetTickActive(true);
  ASSERT_TRUE(store.Connection().IsConnected());

  for (TChartPeriod period : kOfferedPeriods) {
    chart.SetHistoryRequest(HistoryRequestFor("EURUSD", period));
    // Taken before the request, so that its load is counted wherever it is delivered.
    const int before = loads;
    chart.RequestHistory();
    ASSERT_TRUE(WaitFor([&] { return loads == before + 1; })) << period;
    // More than one bar, so that the order check below compares at least one pair.
    ASSERT_GT(chart.BarCount(), 1) << period;
    for (int i = 0; i < chart.BarCount(); ++i) {
      const TChartData& b = *chart.GetBar(i);
      ASSERT_EQ(BarStartTimeOf(period, b.Time), b.Time) << period;
      if (i > 0) {
        // Strictly rising times also rule out two bars for the same period.
        ASSERT_LT(chart.GetBar(i - 1)->Time, b.Time) << period;
      }
      ASSERT_TRUE(b.Low <= std::min(b.Open, b.Close) && b.High >= std::max(b.Open, b.Close)) << period;
    }
    // The next quote of the running market reaches the chart's newest bar.
    changed.clear();
    // The test cannot set a quote in another process, so it waits up to 15 seconds for the
    // program's market to move by itself.
    ASSERT_TRUE(WaitFor([&] { return !changed.empty(); }, 15000)) << period;
    // The EXPECT macros take their arguments by reference, which does not work for a field of a
    // packed record, hence the local copies.
    const double bid = ticks.back().Bid;  // packed: read by value
    const TBarTime time = ticks.back().Time;
    EXPECT_EQ(chart.LastBar()->Close, bid) << period;
    EXPECT_TRUE(chart.IsSameBar(chart.LastBar()->Time, time)) << period;
  }
  store.SetTickActive(false);
  store.RemoveObserver(&observer);
}
