// The shipped indicators, compiled from their library text and run by the
// formula engine, against reference values: R's TTR package over a 3000-bar
// random walk (compared on the last 1000 bars, after start-up seeding has
// faded) and small fixtures worked out by hand.
#include "chart/FuncStr.h"
#include "foundation/GbkText.h"
#include "tests/chart/IndicatorGoldens.h"
#include "chart/formula/gongsi.h"

#include <gtest/gtest.h>
#include <QDate>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using indicator_goldens::ExpectMatches;
using indicator_goldens::Goldens;

const std::string kShippedFile = std::string(DEXARO_SOURCE_DIR) + "/resources/shipped/Chart.ind";

struct Bars {
  std::vector<double> Open, High, Low, Close;
  int Count() const { return static_cast<int>(Close.size()); }
};

// A small chart for the hand-worked fixtures: only closes and ranges matter.
Bars MakeBars(const std::vector<double>& high, const std::vector<double>& low,
              const std::vector<double>& close) {
  Bars bars;
  bars.High = high;
  bars.Low = low;
  bars.Close = close;
  bars.Open = close;
  return bars;
}

const Bars& InputBars() {
  static const Bars bars = [] {
    const auto& csv = indicator_goldens::Input();
    Bars b;
    b.Open = csv.at("open");
    b.High = csv.at("high");
    b.Low = csv.at("low");
    b.Close = csv.at("close");
    return b;
  }();
  return bars;
}

const TIndicators& Shipped() {
  static TIndicators lib;
  static const bool loaded = [] {
    std::string error;
    const bool ok = lib.LoadLibraryFile(kShippedFile, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }();
  (void)loaded;
  return lib;
}

const TIndicator& ShippedIndicator(const std::string& name) {
  auto ind = Shipped().FindIndicator(name);
  EXPECT_NE(ind, nullptr) << name;
  static TIndicator none;
  return ind ? *ind : none;
}

// One engine fed with a chart's bars as the chart control feeds them: date,
// time and the four prices, no volume.
class Chart {
 public:
  explicit Chart(const Bars& bars) {
    engine.Intraday = false;
    engine.OnShowMessage = [this](const std::string& text) { messages.push_back(text); };
    std::vector<double> date, time;
    QDate day(2012, 1, 2);
    for (int i = 0; i < bars.Count(); ++i) {
      date.push_back(day.year() * 10000.0 + day.month() * 100 + day.day());
      time.push_back(0);
      day = day.addDays(1);
    }
    engine.SetSeriesData("date", date);
    engine.SetSeriesData("time", time);
    engine.SetSeriesData("open", bars.Open);
    engine.SetSeriesData("high", bars.High);
    engine.SetSeriesData("low", bars.Low);
    engine.SetSeriesData("close", bars.Close);
  }

  // Compiles (and so runs) the text; a failure or any message fails the test.
  void Compile(const std::string& text) {
    ASSERT_TRUE(engine.CompileText(text)) << engine.LastError << "\n" << text;
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(engine.RunProgram(), static_cast<int>(engine.Instructions.size())) << engine.LastError;
  }

  const Tbian& Series(const std::string& name) {
    const Tbian* s = engine.FindSeries(name);
    static const Tbian missing;
    EXPECT_NE(s, nullptr) << "no series " << name;
    return s ? *s : missing;
  }

  // Names of the output lines in the draw list ("syline=<name>::...").
  std::vector<std::string> OutputLines() const {
    std::vector<std::string> names;
    for (const std::string& entry : engine.DrawList) {
      if (entry.rfind("syline=", 0) != 0) continue;
      names.push_back(entry.substr(7, entry.find("::") - 7));
    }
    return names;
  }

  TGS engine;
  std::vector<std::string> messages;
};

// Values of a hand-worked fixture, from bar `first` on.
void ExpectValues(const Tbian& series, int first, const std::vector<double>& expected,
                  const std::string& what) {
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const int bar = first + static_cast<int>(k);
    EXPECT_NEAR(series.At(bar), expected[k], 1e-9) << what << " at bar " << bar;
  }
}

void SetParameter(TIndicator& ind, const char* name, const char* value) {
  auto p = ind.Parameters.FindParameter(name);
  ASSERT_NE(p, nullptr) << name;
  p->Value = value;
}

}  // namespace

TEST(IndicatorGoldens, EveryShippedIndicatorCompilesAndRunsOnPricesOnly) {
  const Bars& bars = InputBars();
  ASSERT_EQ(bars.Count(), 3000);
  for (int i = 0; i < Shipped().Count(); ++i) {
    const TIndicator& ind = Shipped().At(i);
    SCOPED_TRACE(ind.SName);
    Chart chart(bars);
    chart.Compile(ind.GetCompileText());
    EXPECT_TRUE(GbkSameText(chart.engine.TechName, ind.SName)) << chart.engine.TechName;
    const std::vector<std::string> lines = chart.OutputLines();
    EXPECT_FALSE(lines.empty());
    for (const std::string& name : lines) {
      const Tbian& s = chart.Series(name);
      ASSERT_EQ(s.Count, bars.Count()) << name;
      for (int b = 0; b < s.Count; ++b) ASSERT_TRUE(std::isfinite(s.At(b))) << name << " bar " << b;
    }
  }
}

TEST(IndicatorGoldens, DefaultParametersMatchTheReference) {
  struct Case {
    const char* indicator;
    const char* series;  // output of the indicator (lower case, as the engine names it)
    const char* golden;  // reference column
  };
  const Case cases[] = {
      {"MA", "ma1", "ma5"},      {"MACD", "dif", "macd_dif"},  {"MACD", "dea", "macd_dea"},
      {"RSI", "rsi", "rsi14"},   {"KDJ", "k", "kdj_k"},        {"KDJ", "d", "kdj_d"},
      {"KDJ", "j", "kdj_j"},     {"BOLL", "boll", "boll_mid"}, {"BOLL", "ub", "boll_up"},
      {"BOLL", "lb", "boll_dn"}, {"CCI", "cci", "cci14"},      {"W&R", "wr", "wr14"},
      {"ROC", "roc", "roc12"},   {"DMI", "pdi", "dmi_pdi"},    {"DMI", "mdi", "dmi_mdi"},
      {"DMI", "adx", "dmi_adx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.indicator);
    Chart chart(InputBars());
    chart.Compile(ShippedIndicator(c.indicator).GetCompileText());
    ExpectMatches(chart.Series(c.series), Goldens().at(c.golden), c.series);
  }
}

TEST(IndicatorGoldens, MacdHistogramIsDrawnAsColouredSticks) {
  Chart chart(InputBars());
  chart.Compile(ShippedIndicator("MACD").GetCompileText());
  const auto& dif = Goldens().at("macd_dif");
  const auto& dea = Goldens().at("macd_dea");
  std::vector<double> histogram;
  for (std::size_t i = 0; i < dif.size(); ++i) histogram.push_back(2 * (dif[i] - dea[i]));
  ExpectMatches(chart.Series("macd"), histogram, "macd");
  EXPECT_NE(std::find(chart.engine.DrawList.begin(), chart.engine.DrawList.end(),
                      "colorstick=macd,colorred,colorgreen"),
            chart.engine.DrawList.end());
}

// The chart joins the compile texts of the price-pane indicators and runs
// them in one engine; each must still give its own values.
TEST(IndicatorGoldens, PricePaneIndicatorsWorkJoinedInEitherOrder) {
  const std::string ma = ShippedIndicator("MA").GetCompileText();
  const std::string boll = ShippedIndicator("BOLL").GetCompileText();
  for (const std::string& text : {ma + boll, boll + ma}) {
    Chart chart(InputBars());
    chart.Compile(text);
    ExpectMatches(chart.Series("ma1"), Goldens().at("ma5"), "ma1");
    ExpectMatches(chart.Series("boll"), Goldens().at("boll_mid"), "boll");
    ExpectMatches(chart.Series("ub"), Goldens().at("boll_up"), "ub");
    ExpectMatches(chart.Series("lb"), Goldens().at("boll_dn"), "lb");
    EXPECT_EQ(chart.OutputLines().size(), 7u);
  }
}

// BIAS over the closes 10 11 12 11 13 14 13 15 16 15 with periods 3, 4, 5:
// (C - MA) / MA * 100, e.g. at bar 4 with period 3: (13 - 12) / 12 * 100.
TEST(IndicatorGoldens, BiasByHand) {
  TIndicator bias;
  bias.Assign(ShippedIndicator("BIAS"));
  SetParameter(bias, "N1", "3");
  SetParameter(bias, "N2", "4");
  SetParameter(bias, "N3", "5");
  const std::vector<double> close = {10, 11, 12, 11, 13, 14, 13, 15, 16, 15};
  Chart chart(MakeBars(close, close, close));
  chart.Compile(bias.GetCompileText());
  ExpectValues(chart.Series("bias1"), 2,
               {100.0 / 11, -50.0 / 17, 25.0 / 3, 200.0 / 19, -5.0 / 2, 50.0 / 7, 100.0 / 11, -50.0 / 23},
               "bias1");
  ExpectValues(chart.Series("bias2"), 3, {0, 500.0 / 47, 12, 100.0 / 51, 100.0 / 11, 300.0 / 29, 100.0 / 59},
               "bias2");
  ExpectValues(chart.Series("bias3"), 4,
               {800.0 / 57, 900.0 / 61, 200.0 / 63, 150.0 / 11, 900.0 / 71, 200.0 / 73}, "bias3");
}

// PSY over the same closes with N = 4, M = 2. Up bars (close above the close
// before): 1 2 4 5 7 8. PSY = up bars among the last 4 / 4 * 100.
TEST(IndicatorGoldens, PsyByHand) {
  TIndicator psy;
  psy.Assign(ShippedIndicator("PSY"));
  SetParameter(psy, "N", "4");
  SetParameter(psy, "M", "2");
  const std::vector<double> close = {10, 11, 12, 11, 13, 14, 13, 15, 16, 15};
  Chart chart(MakeBars(close, close, close));
  chart.Compile(psy.GetCompileText());
  ExpectValues(chart.Series("psy"), 3, {50, 75, 75, 50, 75, 75, 50}, "psy");
  ExpectValues(chart.Series("psyma"), 4, {62.5, 75, 62.5, 62.5, 75, 62.5}, "psyma");
}

// CR with N = 3, M1 = 2, M2 = 3, M3 = 5. MID is the previous bar's (H + L) / 2;
// up = max(0, H - MID), down = max(0, MID - L):
//   bar   1   2   3    4   5    6    7   8    9    10  11
//   MID   10  11  25/2 11  27/2 27/2 12  29/2 33/2 15  27/2
//   up    2   3   0    4   3/2  0    4   7/2  0    0   7/2
//   down  0   0   5/2  0   3/2  5/2  0   0    5/2  3   0
// CR = sum(up, 3) / sum(down, 3) * 100 from bar 3; MAk is the Mk-bar mean of
// CR shifted right by trunc(Mk / 2.5 + 1) bars: 1, 2 and 3.
TEST(IndicatorGoldens, CrByHand) {
  TIndicator cr;
  cr.Assign(ShippedIndicator("CR"));
  SetParameter(cr, "N", "3");
  SetParameter(cr, "M1", "2");
  SetParameter(cr, "M2", "3");
  SetParameter(cr, "M3", "5");
  const std::vector<double> high = {11, 12, 14, 12, 15, 15, 13, 16, 18, 16, 15, 17};
  const std::vector<double> low = {9, 10, 11, 10, 12, 12, 11, 13, 15, 14, 12, 14};
  const std::vector<double> close = {10, 11, 12, 11, 13, 14, 12, 15, 16, 15, 13, 16};
  Chart chart(MakeBars(high, low, close));
  chart.Compile(cr.GetCompileText());
  ExpectValues(chart.Series("cr"), 3,
               {200, 280, 275.0 / 2, 275.0 / 2, 275.0 / 2, 300, 300, 700.0 / 11, 700.0 / 11}, "cr");
  ExpectValues(chart.Series("ma1"), 5, {240, 835.0 / 4, 275.0 / 2, 275.0 / 2, 875.0 / 4, 300, 2000.0 / 11},
               "ma1");
  ExpectValues(chart.Series("ma2"), 7, {1235.0 / 6, 185, 275.0 / 2, 575.0 / 3, 1475.0 / 6}, "ma2");
  ExpectValues(chart.Series("ma3"), 10, {357.0 / 2, 397.0 / 2}, "ma3");
}
