// "Chart.ind", the indicator library: an XML document read into indicators
// whose programs are then compiled as the chart applies them. What reads must
// write, read again and write the same document.
#include "tests/fuzz/FuzzSupport.h"

#include "chart/FuncStr.h"
#include "chart/formula/gongsi.h"

#include <vector>

void FuzzOne(std::string_view data) {
  TIndicators library;
  std::string error;
  if (!library.LoadLibraryFromBytes(data, &error)) return;
  std::string once;
  if (!library.SaveLibraryToBytes(once)) std::abort();
  TIndicators again;
  std::string twice;
  if (!again.LoadLibraryFromBytes(once, &error) || !again.SaveLibraryToBytes(twice) || twice != once) std::abort();

  const std::vector<double> close = {1.10, 1.12, 1.11, 1.15, 1.14, 1.13, 1.16, 1.18};
  for (int i = 0; i < library.Count() && i < 8; ++i) {
    TGS engine;
    engine.OnShowMessage = [](const std::string&) {};
    engine.SetSeriesData("close", close);
    engine.SetSeriesData("open", close);
    engine.SetSeriesData("high", close);
    engine.SetSeriesData("low", close);
    engine.SetSeriesData("vol", close);
    engine.CompileText(library.IndicatorAt(i)->GetCompileText());
  }
}

void WriteSeeds(TSeedWriter& seeds) {
  TIndicators shipped;
  std::string error;
  if (!shipped.LoadLibraryFile(DEXARO_SOURCE_DIR "/resources/shipped/Chart.ind", &error)) std::abort();
  std::string bytes;
  if (!shipped.SaveLibraryToBytes(bytes)) std::abort();
  seeds.Add("shipped", bytes);
  // One small indicator on its own: quick to mutate.
  TIndicators one;
  for (int i = 0; i < shipped.Count(); ++i) {
    if (shipped.IndicatorAt(i)->SName != "MACD") continue;
    one.AddDefinition("MACD", shipped.IndicatorAt(i)->BuildDefinitionText());
  }
  if (one.Count() != 1 || !one.SaveLibraryToBytes(bytes)) std::abort();
  seeds.Add("macd", bytes);
}
