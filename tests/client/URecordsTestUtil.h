// Helpers of the record-class tests: the golden record files written by
// tests/fixtures/records/make_record_golden.py, ticks, and counting log lines.
#pragma once

#include "tests/support/HexBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/PropertyTable.h"
#include "foundation/TickRecord.h"

namespace recordtest {

struct TGoldenField {
  std::string Name;
  char Kind = 0;       // I 32-bit integer, D double, T date-time, S byte string
  std::string Value;   // decimal, repr of the double, or hex of the bytes ("-": empty)
};

struct TGolden {
  std::vector<uint8_t> Bytes;
  std::vector<TGoldenField> Fields;
};

// Golden files write "-" for no bytes; FromHex skips it like any non-digit.
using ::FromHex;

inline TGolden LoadGolden(const std::string& className) {
  TGolden g;
  std::ifstream in(std::string(DEXARO_FIXTURES) + "/records/" + className + ".golden");
  EXPECT_TRUE(in.good()) << "missing golden file of " << className;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string tag;
    ls >> tag;
    if (tag == "hex") {
      std::string hex;
      ls >> hex;
      g.Bytes = FromHex<std::vector<uint8_t>>(hex);
    } else if (tag == "field") {
      TGoldenField f;
      ls >> f.Name >> f.Kind >> f.Value;
      g.Fields.push_back(f);
    }
  }
  return g;
}

// A tick of the quote protocol.
inline TTickRecord Tick(const std::string& symbol, double bid, double ask) {
  TTickRecord t;
  SetTickSymbol(t, symbol);
  t.Bid = bid;
  t.Ask = ask;
  return t;
}

// Lines of this program's debug log that contain the text. Tests of other
// processes may write the same file, so tests look for texts of their own.
inline int CountLogLines(const std::string& text) {
  std::ifstream in(GetLogFileName(), std::ios::binary);
  int n = 0;
  std::string line;
  while (std::getline(in, line))
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

// A symbol of at most 8 characters that no other test process uses.
inline std::string UniqueSymbol(char prefix) {
  return std::string(1, prefix) + std::to_string(static_cast<unsigned>(::getpid()) % 10000000u);
}

}  // namespace recordtest
