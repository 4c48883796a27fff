// The update list as the updater loads it from the server: TUpdateItem
// records back to back, the ones before the first broken record kept.
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/MemoryStream.h"
#include "updater/UUpdateItems.h"

void FuzzOne(std::string_view data) {
  TUpdateItems items;
  TMemoryStream stream{std::string(data)};
  items.LoadFromStream(stream);
  for (int i = 0; i < items.Count(); ++i) {
    const auto& item = static_cast<const TUpdateItem&>(*items.Items(i));
    SameCheckSum("d41d8cd98f00b204e9800998ecf8427e", item.CheckSum);
  }
}

void WriteSeeds(TSeedWriter& seeds) {
  TUpdateItems items;
  const char* names[][3] = {{"zqvpro", "bin", ""}, {"Chart.ind", "data", "data"}, {"zqvtum.ini", "", ""}};
  for (const auto& n : names) {
    auto item = items.Add();
    item->FileName = n[0];
    item->SourcePath = n[1];
    item->DesPath = n[2];
    item->CheckSum = "D41D8CD98F00B204E9800998ECF8427E";
    item->FileSize = 1234;
    item->Version = "1.0.0.1";
  }
  TMemoryStream stream;
  for (int i = 0; i < items.Count(); ++i) items.Items(i)->WriteToStream(stream);
  seeds.Add("three-files", stream.View());
}
