// The agreement's rich text: any bytes through the bounded reader. Seeds are
// the agreements the reader's tests use (tests/fixtures/agreement).
#include "tests/fuzz/FuzzSupport.h"

#include "terminal/RtfToHtml.h"

#include <filesystem>
#include <iterator>

void FuzzOne(std::string_view data) { (void)RtfToHtml(data.substr(0, kAgreementMaxBytes)); }

void WriteSeeds(TSeedWriter& seeds) {
  const std::filesystem::path folder = std::filesystem::path(DEXARO_SOURCE_DIR) / "tests/fixtures/agreement";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".rtf") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.Add(entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  if (seeds.Count() == 0) std::abort();
}
