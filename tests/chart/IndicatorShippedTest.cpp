// The "Chart.ind" that ships with the terminal: what it holds and that it is
// installed in the program folder. Its values are checked by the golden test.
#include "chart/FuncStr.h"
#include "tests/chart/IndicatorCompare.h"

#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"
#include "foundation/TextUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kShippedFile = std::string(DEXARO_SOURCE_DIR) + "/resources/shipped/Chart.ind";

// The indicators the chart offers by name, in the file's order.
const std::vector<std::string> kShippedNames = {"MA",  "MACD", "KDJ", "RSI", "BOLL", "DMI",
                                                "W&R", "BIAS", "CCI", "CR",  "ROC",  "PSY"};

void LoadShipped(TIndicators& lib) {
  std::string error;
  EXPECT_TRUE(FileExists(kShippedFile)) << kShippedFile;
  EXPECT_TRUE(lib.LoadLibraryFile(kShippedFile, &error)) << error;
}

bool ParseInt(const std::string& text, long& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// The identifiers of a formula program, upper-cased.
std::set<std::string> Identifiers(const std::string& program) {
  std::set<std::string> names;
  std::string cur;
  for (const char c : program + " ") {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      cur += AsciiUpper(c);
      continue;
    }
    if (!cur.empty() && !std::isdigit(static_cast<unsigned char>(cur[0]))) names.insert(cur);
    cur.clear();
  }
  return names;
}

// The names an indicator defines in its engine: its parameters and the
// targets of its statements.
std::set<std::string> DefinedNames(const TIndicator& ind) {
  std::set<std::string> names;
  for (int i = 0; i < ind.Parameters.Count(); ++i) names.insert(GbkUpperCase(ind.Parameters.At(i).SName));
  for (const std::string& line : SplitTextLines(ind.SProgram)) {
    std::vector<std::string> statements;
    SplitText(line, ";", statements, false);
    for (const std::string& statement : statements) {
      const std::size_t colon = statement.find(':');
      if (colon != std::string::npos) names.insert(GbkUpperCase(Trim(statement.substr(0, colon))));
    }
  }
  return names;
}

}  // namespace

TEST(ShippedIndicators, HoldsTheTwelveIndicatorsInOrder) {
  TIndicators lib;
  LoadShipped(lib);
  ASSERT_EQ(lib.Count(), static_cast<int>(kShippedNames.size()));
  for (int i = 0; i < lib.Count(); ++i) EXPECT_EQ(lib.At(i).SName, kShippedNames[i]);
}

TEST(ShippedIndicators, IsInstalledInTheProgramFolder) {
  // The test program runs from the program folder, where the build copies the file.
  TIndicators lib;
  ASSERT_TRUE(lib.LoadLibraryFile());
  EXPECT_EQ(lib.LibraryFile(), DefaultIndicatorLibraryFile());
  EXPECT_EQ(lib.Count(), static_cast<int>(kShippedNames.size()));
}

TEST(ShippedIndicators, EveryIndicatorIsComplete) {
  const std::vector<std::string> groups = {"趋向类指标"_gbk, "反趋向类指标"_gbk,
                                           "能量类指标"_gbk, "压力支撑指标"_gbk,
                                           "其他指标"_gbk};
  TIndicators lib;
  LoadShipped(lib);
  for (int i = 0; i < lib.Count(); ++i) {
    const TIndicator& ind = lib.At(i);
    SCOPED_TRACE(ind.SName);
    EXPECT_FALSE(ind.STitle.empty());
    EXPECT_NE(std::find(groups.begin(), groups.end(), ind.GroupName), groups.end())
        << "a menu group of the chart";
    EXPECT_EQ(ind.MainWin, ind.SName == "MA" || ind.SName == "BOLL");
    EXPECT_FALSE(ind.SProgram.empty());
    EXPECT_EQ(ind.Serieses.Count(), 0);
    ASSERT_FALSE(ind.Remark.empty());
    for (const std::string& line : SplitTextLines(ind.Remark)) EXPECT_EQ(line.substr(0, 1), "*") << line;
    ASSERT_GT(ind.Parameters.Count(), 0);
    for (int k = 0; k < ind.Parameters.Count(); ++k) {
      const TIndPara& p = ind.Parameters.At(k);
      SCOPED_TRACE(p.SName);
      EXPECT_EQ(p.STitle, p.SName);
      EXPECT_EQ(p.Value, p.VDefault);
      long from = 0, to = 0, def = 0;
      ASSERT_TRUE(ParseInt(p.VRangeS, from) && ParseInt(p.VRangeE, to) && ParseInt(p.VDefault, def));
      EXPECT_LE(1, from);
      EXPECT_LE(from, def);
      EXPECT_LE(def, to);
    }
    // The definition editor shows the indicator and reads it back unchanged.
    TIndicator parsed;
    parsed.ParseDefinition(ind.BuildDefinitionText());
    ExpectSameIndicator(parsed, ind);
  }
}

TEST(ShippedIndicators, NoIndicatorNeedsVolume) {
  TIndicators lib;
  LoadShipped(lib);
  for (int i = 0; i < lib.Count(); ++i) {
    const std::set<std::string> names = Identifiers(lib.At(i).SProgram);
    for (const char* volume : {"V", "VOL", "VOLUME", "AMOUNT", "VOLSTICK"})
      EXPECT_EQ(names.count(volume), 0u) << lib.At(i).SName << " uses " << volume;
  }
}

// The chart joins the programs of all price-pane indicators into one engine,
// so their parameters and outputs must not share a name.
TEST(ShippedIndicators, PricePaneIndicatorsDefineDistinctNames) {
  TIndicators lib;
  LoadShipped(lib);
  std::vector<const TIndicator*> pricePane;
  for (int i = 0; i < lib.Count(); ++i)
    if (lib.At(i).MainWin) pricePane.push_back(&lib.At(i));
  ASSERT_EQ(pricePane.size(), 2u);
  for (std::size_t a = 0; a < pricePane.size(); ++a)
    for (std::size_t b = a + 1; b < pricePane.size(); ++b) {
      const std::set<std::string> x = DefinedNames(*pricePane[a]);
      const std::set<std::string> y = DefinedNames(*pricePane[b]);
      EXPECT_FALSE(x.empty());
      std::vector<std::string> both;
      std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(both));
      EXPECT_TRUE(both.empty()) << pricePane[a]->SName << " and " << pricePane[b]->SName << " share "
                                << (both.empty() ? "" : both.front());
    }
}
