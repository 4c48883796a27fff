// Built-in functions against the independent reference values where the
// shipped indicators do not already cover them (IndicatorGoldenTest.cpp
// compares MA, MACD, RSI, KDJ, BOLL, CCI, W&R, ROC and DMI).
#include "tests/chart/FormulaTestSupport.h"
#include "tests/chart/IndicatorGoldens.h"

TEST(FormulaGoldens, ExponentialAveragesMatchTheReference) {
  const auto& close = indicator_goldens::Input().at("close");
  ASSERT_EQ(close.size(), 3000u);
  FormulaEngine f;
  f.Feed("close", close);
  ASSERT_TRUE(f.engine.CompileText("E:=EMA(C,12); X:=EXPMA(CLOSE,12);")) << f.engine.LastError;
  ASSERT_TRUE(f.messages.empty());
  for (const char* name : {"e", "x"}) {
    const Tbian* series = f.engine.FindSeries(name);
    ASSERT_NE(series, nullptr) << name;
    indicator_goldens::ExpectMatches(*series, indicator_goldens::Goldens().at("ema12"), name);
  }
}
