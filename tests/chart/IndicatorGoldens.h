// Reference values of the indicator tests: R's TTR package over a fixed
// 3000-bar random walk (tests/fixtures/indicators, made by make_goldens.R),
// and the comparison on the last bars, where start-up seeding has faded.
#pragma once

#include "chart/formula/bian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace indicator_goldens {

inline const std::string kFixtures = std::string(DEXARO_FIXTURES) + "/indicators/";
inline constexpr int kComparedBars = 1000;
inline constexpr double kRelativeTolerance = 1e-9;

using TColumns = std::map<std::string, std::vector<double>>;

// The columns of a CSV file with a header line; empty cells are NaN.
inline TColumns ReadCsv(const std::string& path) {
  TColumns columns;
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::string line;
  std::vector<std::string> names;
  if (std::getline(in, line)) {
    std::stringstream header(line);
    std::string name;
    while (std::getline(header, name, ',')) {
      if (name.size() >= 2 && name.front() == '"') name = name.substr(1, name.size() - 2);
      names.push_back(name);
    }
  }
  while (std::getline(in, line)) {
    std::stringstream row(line);
    std::string cell;
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (!std::getline(row, cell, ',')) cell.clear();
      columns[names[k]].push_back(cell.empty() ? std::numeric_limits<double>::quiet_NaN() : std::stod(cell));
    }
  }
  return columns;
}

// The input prices: columns open, high, low, close.
inline const TColumns& Input() {
  static const TColumns input = ReadCsv(kFixtures + "input.csv");
  return input;
}

// The reference columns (see make_goldens.R for what each one is).
inline const TColumns& Goldens() {
  static const TColumns goldens = ReadCsv(kFixtures + "ttr_goldens.csv");
  return goldens;
}

// The series matches the reference on the last kComparedBars bars within
// kRelativeTolerance of the reference's range there.
inline void ExpectMatches(const Tbian& series, const std::vector<double>& expected, const std::string& what) {
  const int n = static_cast<int>(expected.size());
  ASSERT_EQ(series.Count, n) << what;
  ASSERT_GE(n, kComparedBars) << what;
  double lo = expected[n - 1], hi = expected[n - 1];
  for (int i = n - kComparedBars; i < n; ++i) {
    ASSERT_FALSE(std::isnan(expected[i])) << what << " bar " << i;
    lo = std::min(lo, expected[i]);
    hi = std::max(hi, expected[i]);
  }
  const double tolerance = kRelativeTolerance * (hi - lo);
  int worst = n - kComparedBars;
  for (int i = n - kComparedBars; i < n; ++i)
    if (std::fabs(series.At(i) - expected[i]) > std::fabs(series.At(worst) - expected[worst])) worst = i;
  EXPECT_LE(std::fabs(series.At(worst) - expected[worst]), tolerance)
      << what << " at bar " << worst << ": " << series.At(worst) << " against " << expected[worst];
}

}  // namespace indicator_goldens
