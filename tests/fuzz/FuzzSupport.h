// What every fuzz target shares: the libFuzzer entry that sets up a Qt core
// application, a scratch folder for parsers that read files, and the seed
// writer.
//
// A target file defines
//   void FuzzOne(std::string_view data);          // one input
//   void WriteSeeds(TSeedWriter& seeds);          // inputs made by our writers
// and includes this header once. Run with DEXARO_FUZZ_WRITE_SEEDS=<folder>,
// a target writes its seeds there and ends, so the seed corpus always comes
// from the current writers and never goes stale in the tree.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

class TSeedWriter {
 public:
  explicit TSeedWriter(std::string folder) : m_Folder(std::move(folder)) {}
  void Add(std::string_view name, std::string_view bytes) {
    std::ofstream out(m_Folder + "/" + std::string(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write seed %s\n", std::string(name).c_str());
      std::exit(1);
    }
    ++m_Count;
  }
  int Count() const { return m_Count; }

 private:
  std::string m_Folder;
  int m_Count = 0;
};

void FuzzOne(std::string_view data);
void WriteSeeds(TSeedWriter& seeds);

namespace fuzzsupport {

// A private folder for the files a parser reads, removed at exit.
inline const std::string& ScratchFolder() {
  static QTemporaryDir dir(QDir::tempPath() + "/dexaro-fuzz-XXXXXX");
  static const std::string path = dir.path().toStdString();
  return path;
}

// Writes the bytes to a file of that name in the scratch folder; its path.
inline std::string ScratchFile(std::string_view name, std::string_view bytes) {
  std::string path = ScratchFolder() + "/" + std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace fuzzsupport

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static int qtArgc = 1;
  static char name[] = "dexaro-fuzz";
  static char* qtArgv[] = {name, nullptr};
  (void)argc;
  (void)argv;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QCoreApplication app(qtArgc, qtArgv);
  if (const char* folder = std::getenv("DEXARO_FUZZ_WRITE_SEEDS")) {
    QDir().mkpath(QString::fromUtf8(folder));
    TSeedWriter seeds(folder);
    WriteSeeds(seeds);
    std::printf("%d seeds written to %s\n", seeds.Count(), folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzOne(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
