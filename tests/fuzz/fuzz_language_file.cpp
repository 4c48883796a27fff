// The language file (".lng"): TResItem records back to back, completed with
// the built-in texts and queried with placeholders filled.
#include "tests/fuzz/FuzzSupport.h"

#include "records/USYSResources.h"

#include <iterator>

void FuzzOne(std::string_view data) {
  TSYSResources resources;
  resources.CollectionFile = fuzzsupport::ScratchFile("Simplified.lng", data);
  resources.LoadFromFile();
  resources.GetText("TfrmLogin", "Caption", "x");
  resources.FormatText("", "10002", "%s %d %s", {TFormatArg(std::string("a")), TFormatArg(7)});
  for (int i = 0; i < resources.Count() && i < 64; ++i) {
    const auto& item = static_cast<const TResItem&>(*resources.Items(i));
    resources.FormatText(item.ClassId, item.ResID, "", {TFormatArg(std::string("a")), TFormatArg(7)});
  }
}

void WriteSeeds(TSeedWriter& seeds) {
  TSYSResources resources;  // the built-in texts, written as a language file
  resources.CollectionFile = fuzzsupport::ScratchFolder() + "/seed.lng";
  resources.SetText("TfrmLogin", "Caption", true, "\xB5\xC7\xC2\xBC %s");
  if (!resources.SaveToFile()) std::abort();
  std::ifstream in(resources.CollectionFile, std::ios::binary);
  seeds.Add("built-in", std::string(std::istreambuf_iterator<char>(in), {}));
}
