// Helpers of the formula engine tests: an engine with a few bars and its
// messages collected, and reading a series back.
#pragma once

#include "foundation/GbkText.h"
#include "chart/formula/gongsi.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

struct FormulaEngine {
  TGS engine;
  std::vector<std::string> messages;

  FormulaEngine() {
    engine.OnShowMessage = [this](const std::string& text) { messages.push_back(text); };
  }

  void Feed(const std::string& name, std::initializer_list<double> values) {
    engine.SetSeriesData(name, std::vector<double>(values));
  }
  void Feed(const std::string& name, const std::vector<double>& values) { engine.SetSeriesData(name, values); }

  // The values 0 .. Count-1 of a series, or nothing when it does not resolve.
  std::vector<double> Values(const std::string& name) {
    std::vector<double> out;
    if (const Tbian* s = engine.GetSeries(name))
      for (int i = 0; i < s->Length(); ++i) out.push_back(s->At(i));
    return out;
  }

  std::string Constant(const std::string& name) const {
    std::string value;
    return engine.FindConstant(name, value) ? value : std::string("<none>");
  }
};

inline void ExpectValues(const std::vector<double>& actual, const std::vector<double>& expected,
                         const std::string& context) {
  ASSERT_EQ(actual.size(), expected.size()) << context;
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], 1e-9) << context << " at bar " << i;
}

