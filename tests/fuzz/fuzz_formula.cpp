// The formula compiler followed by one run on small fixed series, as the
// indicator editor's compile test and the chart do with a user's text.
#include "tests/fuzz/FuzzSupport.h"

#include "chart/FuncStr.h"
#include "chart/formula/gongsi.h"

#include <cmath>
#include <vector>

void FuzzOne(std::string_view data) {
  TGS engine;
  engine.OnShowMessage = [](const std::string&) {};
  engine.SetSeriesData("close", std::vector<double>{0.191, 0.382, 0.5, 0.618, 0.809, 1.0, 0.9, 1.1});
  engine.SetSeriesData("open", std::vector<double>{0.2, 0.35, 0.52, 0.6, 0.8, 0.95, 0.92, 1.05});
  engine.SetSeriesData("high", std::vector<double>{0.25, 0.4, 0.55, 0.65, 0.85, 1.05, 0.95, 1.15});
  engine.SetSeriesData("low", std::vector<double>{0.15, 0.3, 0.45, 0.55, 0.75, 0.9, 0.85, 1.0});
  engine.SetSeriesData("vol", std::vector<double>{10, 12, 9, 14, 11, 8, 13, 15});
  engine.SetSeriesData("date", std::vector<double>{20120101, 20120101, 20120102, 20120103, 20120104, 20120105,
                                                   20120106, 20120107});
  engine.SetSeriesData("time", std::vector<double>{1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017});
  // CompileText runs the program once when it compiles.
  if (!engine.CompileText(std::string(data))) return;
  for (const auto& series : engine.ComputedSeries())
    for (int i = 0; i < series->Length(); ++i)
      if (!std::isfinite(series->At(i))) std::abort();
}

void WriteSeeds(TSeedWriter& seeds) {
  // Every shipped indicator's text as the chart compiles it.
  TIndicators shipped;
  std::string error;
  if (!shipped.LoadLibraryFile(DEXARO_SOURCE_DIR "/resources/shipped/Chart.ind", &error)) std::abort();
  for (int i = 0; i < shipped.Count(); ++i)
    seeds.Add("shipped-" + shipped.IndicatorAt(i)->SName, shipped.IndicatorAt(i)->GetCompileText());
  seeds.Add("groups", "X:=(C+O)*(H-L)/2;Y:=MA(C+O,5)+MA(C+O,5);Z:IF(C>O,X,Y),COLORRED;");
  seeds.Add("quoted", "DRAWTEXT(C>O,L,'up');A:=C>O AND O>C OR C=O;");
}
