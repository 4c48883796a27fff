// The formula engine's data model: series store, registry, name resolution,
// constants and lifecycle.
#include "tests/chart/FormulaTestSupport.h"

#include <cmath>
#include <limits>

// At is limited by the storage capacity and not by Count: a slot past Count reads what was last
// stored there, or 0, and an index outside the capacity reads 0. Code that must see only real bars
// has to compare with Count itself.
TEST(FormulaSeries, NewSeriesIsZeroFilledAndKeepsValuesPastCount) {
  Tbian s("close", 3);
  EXPECT_EQ(s.Count, 3);
  EXPECT_EQ(s.At(0), 0.0);
  EXPECT_EQ(s.At(kSeriesCapacity - 1), 0.0);
  EXPECT_EQ(s.At(-1), 0.0);
  EXPECT_EQ(s.At(kSeriesCapacity), 0.0);

  const std::vector<double> five{1, 2, 3, 4, 5};
  s.SetSeriesValues(five);
  // Setting one value lowers Count from 5 to 1 but overwrites slot 0 only, which leaves the old 5
  // readable in slot 4.
  s.SetSeriesValues(std::vector<double>{9});
  EXPECT_EQ(s.Count, 1);
  EXPECT_EQ(s.At(0), 9.0);
  EXPECT_EQ(s.At(4), 5.0) << "values past Count stay";

  Tbian copy;
  copy.AssignSeries(s);
  EXPECT_EQ(copy.Name, "close");
  EXPECT_EQ(copy.Count, 1);
  EXPECT_EQ(copy.At(0), 9.0);
  EXPECT_EQ(copy.At(4), 0.0) << "only Count values are copied";

  std::vector<double> tooMany(kSeriesCapacity + 10, 1.0);
  // Setting too many values cuts them off at the capacity. Appending through the engine's
  // SetSeriesData refuses such a batch instead.
  s.SetSeriesValues(tooMany);
  EXPECT_EQ(s.Count, kSeriesCapacity);
}

// Only an exact match counts: 20240103 lies between two stored dates and gives -1, not a
// neighbour. The first and last entries are looked up too, since a search that halves its range
// easily misses its ends.
TEST(FormulaSeries, FindValueIndexSearchesAscendingValues) {
  Tbian dates("date");
  dates.SetSeriesValues(std::vector<double>{20240101, 20240102, 20240105, 20240108});
  EXPECT_EQ(FindValueIndex(dates, 20240105), 2);
  EXPECT_EQ(FindValueIndex(dates, 20240101), 0);
  EXPECT_EQ(FindValueIndex(dates, 20240108), 3);
  EXPECT_EQ(FindValueIndex(dates, 20240103), -1);
  EXPECT_EQ(FindValueIndex(Tbian("empty"), 1), -1);
}

// Pins positions as well as names, so inserting a name in the middle fails here. A null handler
// has two meanings: the name is unknown, or it is registered as data. IndexOf tells them apart, as
// close has index 23 and no handler, while datetoday has no entry.
TEST(FormulaRegistry, HoldsTheBuiltinNamesInOrder) {
  TGS engine;
  const TFunclist& r = engine.Registry;
  ASSERT_EQ(r.Count(), 113);
  EXPECT_EQ(r.NameAt(0), "drawk");
  EXPECT_EQ(r.NameAt(3), "indexa");
  EXPECT_EQ(r.NameAt(23), "close");
  EXPECT_EQ(r.NameAt(44), "ema");
  EXPECT_EQ(r.NameAt(81), "ployline");
  EXPECT_EQ(r.NameAt(112), "trough");
  EXPECT_EQ(r.NameAt(113), "");
  EXPECT_EQ(r.IndexOf("CLOSE"), 23);
  EXPECT_EQ(r.IndexOf("datetoday"), -1);

  EXPECT_EQ(r.LookupFunction("close"), nullptr) << "data names have no handler";
  EXPECT_EQ(r.LookupFunction("IndexADV"), nullptr);
  EXPECT_NE(r.LookupFunction("MA"), nullptr);
  EXPECT_NE(r.LookupFunction("Stickline"), nullptr);
  EXPECT_EQ(r.LookupFunction(""), nullptr);
  EXPECT_EQ(r.LookupFunction("nosuch"), nullptr);
}

TEST(FormulaRegistry, DuplicateShowsMessageAndCapacityStopsSilently) {
  TFunclist registry;
  std::vector<std::string> messages;
  // Must be set before the duplicate is registered, or its message would be missed. The lambda
  // refers to the local vector, which outlives the calls made here.
  registry.OnShowMessage = [&](const std::string& text) { messages.push_back(text); };
  registry.RegisterFunction("ma", nullptr);
  // Names are compared without case, so this counts as a duplicate. The message shows the spelling
  // passed in, and the first entry stays.
  registry.RegisterFunction("MA", nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "函数表已存在:"_gbk + "MA");
  EXPECT_EQ(registry.Count(), 1);

  for (int i = 0; i < 500; ++i) registry.RegisterFunction("f" + std::to_string(i), nullptr);
  EXPECT_EQ(registry.Count(), TFunclist::kMaxNames);
  EXPECT_EQ(messages.size(), 1u) << "names past the limit are dropped without a message";
}

TEST(FormulaEngine, ConstructorDefaults) {
  TGS e;
  EXPECT_TRUE(e.ShowTop);
  EXPECT_TRUE(e.ShowLeft);
  EXPECT_FALSE(e.ShowRight);
  EXPECT_FALSE(e.ShowBottom);
  EXPECT_TRUE(e.ShowCurWindow);
  EXPECT_TRUE(e.ShowHighLow);
  EXPECT_FALSE(e.High);
  EXPECT_EQ(e.KStyle, ksBar);
  EXPECT_TRUE(e.ShowBar3d);
  EXPECT_FALSE(e.PR10);
  EXPECT_TRUE(e.FsAll);
  EXPECT_FALSE(e.FsFull);
  EXPECT_EQ(e.FsRow, 8);
  EXPECT_EQ(e.FsCol, 14);
  EXPECT_EQ(e.ZhouQi, wsNone);
  EXPECT_EQ(e.Digits, 0);
  EXPECT_EQ(e.LineColor, TColor(128));
  EXPECT_FALSE(e.ShowCursor);
  EXPECT_FALSE(e.ActivePane);
  EXPECT_FALSE(e.PricePane);
  EXPECT_FALSE(e.ChartFocused);
  EXPECT_TRUE(e.Intraday);
  EXPECT_EQ(e.QuanStyle, qsNone);
  EXPECT_EQ(e.PrevClose, -10000000.0);
  EXPECT_EQ(e.DrawBars, -1);
  EXPECT_FALSE(e.SharesParentSeries());
  EXPECT_EQ(e.InputBarCount(), 0);

  // Turns each of the four flags away from its default, so a flag that the call failed to set
  // would show up.
  e.SetDisplayFlags(false, true, false, true);
  EXPECT_FALSE(e.ShowTop);
  EXPECT_TRUE(e.ShowBottom);
  EXPECT_FALSE(e.ShowLeft);
  EXPECT_TRUE(e.ShowRight);

  // The call reports false on an engine without bars, yet the chosen style is remembered.
  EXPECT_FALSE(e.ApplyPriceAdjust(qsBack));
  EXPECT_EQ(e.QuanStyle, qsBack);
}

TEST(FormulaEngine, SetSeriesDataAppendsAndRefusesOverflow) {
  FormulaEngine f;
  std::vector<double> hundred(100, 1.0);
  f.Feed("Close", hundred);
  ASSERT_NE(f.engine.FindSeries("CLOSE"), nullptr);
  EXPECT_EQ(f.engine.FindSeries("close")->Name, "close");
  // A second feed under the same name appends: 100 + 5 = 105 values, so bar 104 holds the last
  // one. The name matches without case and is stored in lower case.
  f.Feed("close", {2, 3, 4, 5, 6});
  EXPECT_EQ(f.engine.InputBarCount(), 105);
  EXPECT_EQ(f.engine.FindSeries("close")->At(104), 6.0);

  std::vector<double> batch(19999, 7.0);
  // The refusal covers the whole batch; no part of it is appended.
  f.engine.SetSeriesData("close", batch);
  EXPECT_EQ(f.engine.LastError, "数据长度大于 15000 溢出!"_gbk);
  EXPECT_EQ(f.engine.InputBarCount(), 105) << "the series stays as it was";

  // A batch below the refusal size that would still pass the storage.
  f.engine.LastError.clear();
  // Exactly fills the storage from 105 values, which is still accepted. One further value is then
  // refused. LastError is cleared first so that the later check can only see a new message.
  std::vector<double> fill(kSeriesCapacity - 105, 1.0);
  f.engine.SetSeriesData("close", fill);
  EXPECT_EQ(f.engine.InputBarCount(), kSeriesCapacity);
  f.engine.SetSeriesData("close", std::vector<double>{1.0});
  EXPECT_EQ(f.engine.LastError, "数据长度大于 15000 溢出!"_gbk);
  EXPECT_EQ(f.engine.InputBarCount(), kSeriesCapacity);

  f.engine.LastError.clear();
  std::vector<double> huge(kSeriesCapacity + 1, 1.0);
  // Refusal for a name not yet present returns null and leaves no empty open series behind, which
  // would otherwise be found by later lookups.
  EXPECT_EQ(f.engine.SetSeriesData("open", huge), nullptr);
  EXPECT_EQ(f.engine.FindSeries("open"), nullptr);
  EXPECT_FALSE(f.engine.LastError.empty());

  f.Feed("vol", {1, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()});
  EXPECT_EQ(f.Values("vol"), (std::vector<double>{1, 0, 0})) << "no NaN or Inf enters a series";
}

TEST(FormulaEngine, PutSeriesValueAppendsOrReplacesTheLiveBar) {
  FormulaEngine f;
  f.engine.PutSeriesValue("Close", false, 5);
  EXPECT_EQ(f.Values("close"), (std::vector<double>{5})) << "append false on an empty series adds";
  // With append true a new bar is added, and with false the last one is overwritten. So 6 becomes
  // bar 1 and the next call turns it into 7, leaving two values.
  f.engine.PutSeriesValue("close", true, 6);
  f.engine.PutSeriesValue("close", false, 7);
  EXPECT_EQ(f.Values("close"), (std::vector<double>{5, 7}));

  std::vector<double> many(19997, 1.0);
  f.Feed("close", many);
  EXPECT_EQ(f.engine.InputBarCount(), 19999);
  // The two values above plus 19997 make 19999, and at that length even replacing the last bar is
  // refused, so slot 19998 keeps its 1.
  f.engine.PutSeriesValue("close", false, 3);
  EXPECT_EQ(f.engine.LastError, "数据长度大于 15000 溢出!"_gbk);
  EXPECT_EQ(f.engine.FindSeries("close")->At(19998), 1.0);
}

TEST(FormulaEngine, ShortAndMissingPriceNamesResolveToClose) {
  FormulaEngine f;
  f.Feed("close", {1, 2});
  const Tbian* close = f.engine.FindSeries("close");
  // Price names fall back to close while their own series is missing, so a chart fed with closes
  // alone can still run price formulas. Volume has no such substitute and stays null.
  for (const char* name : {"c", "C", "h", "high", "HIGH", "low", "l", "open", "o"})
    EXPECT_EQ(f.engine.GetSeries(name), close) << name;
  EXPECT_EQ(f.engine.GetSeries("vol"), nullptr);
  EXPECT_EQ(f.engine.GetSeries("v"), nullptr);

  f.Feed("High", {3, 4});
  // The fallback is decided at each lookup and not remembered: once high has been fed, h finds it.
  EXPECT_EQ(f.engine.GetSeries("h"), f.engine.FindSeries("high"));
}

TEST(FormulaEngine, DerivesDateAndTimeSeries) {
  FormulaEngine f;
  f.Feed("close", {1, 2, 3, 4});
  // The last date has month 13 and day 40. Year, month and day are still split from the digits,
  // but week and datetoday need a real calendar day and give 0.
  f.Feed("date", {20240131, 19901220, 20240229, 20241340});
  f.Feed("time", {930, 1015, 845, 1500});
  ExpectValues(f.Values("year"), {2024, 1990, 2024, 2024}, "year");
  ExpectValues(f.Values("month"), {1, 12, 2, 13}, "month");
  ExpectValues(f.Values("day"), {31, 20, 29, 40}, "day");
  ExpectValues(f.Values("week"), {4, 5, 5, 0}, "week (1 Sunday .. 7 Saturday, 0 for no date)");
  // Counts days, with 19901220 as day 1. From 20240131 to 20240229 is 29 days, and 12125 - 12096
  // is 29.
  ExpectValues(f.Values("datetoday"), {12096, 1, 12125, 0}, "datetoday");
  ExpectValues(f.Values("hour"), {9, 10, 8, 15}, "hour");
  ExpectValues(f.Values("minute"), {30, 15, 45, 0}, "minute");
  // Minutes since 9:30, negative before it: 845 gives -45 and 1500 gives 330. Nothing is taken off
  // for a midday break.
  ExpectValues(f.Values("fromopen"), {0, 45, -45, 330}, "fromopen");
  EXPECT_NE(f.engine.FindSeries("year"), nullptr) << "kept among the computed series";

  FormulaEngine bare;
  bare.Feed("close", {1});
  // Derived series need their source: without date or time the lookup gives null instead of a
  // series of zeros.
  EXPECT_EQ(bare.engine.GetSeries("year"), nullptr);
  EXPECT_EQ(bare.engine.GetSeries("hour"), nullptr);
}

TEST(FormulaEngine, GetScalarResolution) {
  FormulaEngine f;
  f.Feed("close", {7.5, 8});
  // Entries are name=value texts. The value has to be a number as a whole, so 2x is refused
  // instead of being read as 2.
  f.engine.Constants = {"n=20", "bad=2x"};
  struct Case {
    const char* name;
    bool ok;
    double value;
  };
  // Plain decimals are accepted, exponents are not. A series name yields its first value, 7.5, and
  // not the latest one, 8.
  const Case cases[] = {
      {"12.5", true, 12.5}, {"-3", true, -3},   {".5", true, 0.5},  {"1e3", false, 0},  {"", false, 0},
      {"1.2.3", false, 0},  {"abc", false, 0},  {"close", true, 7.5}, {"C", true, 7.5}, {"N", true, 20},
      {"bad", false, 0},    {"-", false, 0},    {"1e999", false, 0},
  };
  for (const Case& c : cases) {
    // Starts from -1 so that the value check also proves that a failed lookup sets the result to
    // 0.
    double v = -1;
    EXPECT_EQ(f.engine.GetScalar(c.name, v), c.ok) << c.name;
    EXPECT_EQ(v, c.value) << c.name;
  }
  double v = 0;
  EXPECT_FALSE(f.engine.GetScalar(std::string(400, '9'), v)) << "out of range";

  TIndexData index;
  index.ADV = 5;
  index.C = 3;
  TChartValueArray finance{};
  // The lookup of capital divides this entry by 100, so 250 reads as 2.5.
  finance[7] = 250;
  f.engine.IndexData = &index;
  f.engine.FinanceData = &finance;
  EXPECT_TRUE(f.engine.GetScalar("advance", v));
  EXPECT_EQ(v, 5);
  EXPECT_TRUE(f.engine.GetScalar("IndexC", v));
  EXPECT_EQ(v, 3);
  EXPECT_FALSE(f.engine.GetScalar("indexa", v)) << "a zero index value is not taken";
  EXPECT_TRUE(f.engine.GetScalar("capital", v));
  EXPECT_EQ(v, 2.5);
  f.Feed("advance", {1});
  EXPECT_FALSE(f.engine.GetScalar("advance", v)) << "a series of that name makes it fail";
}

TEST(FormulaEngine, ConstantsAreLookedUpWithoutCaseAndReplaced) {
  TGS e;
  e.SetConstant("N", "20");
  e.SetConstant("m", "1");
  // Replaces the entry for N in place: it keeps its position before m, takes the new spelling n,
  // and no second entry appears.
  e.SetConstant("n", "30");
  EXPECT_EQ(e.Constants, (std::vector<std::string>{"n=30", "m=1"}));
  std::string value;
  EXPECT_TRUE(e.FindConstant("N", value));
  EXPECT_EQ(value, "30");
  EXPECT_FALSE(e.FindConstant("x", value));
}

TEST(FormulaEngine, NewSeriesReusesWithNewCountOrMakesZeroFilled) {
  FormulaEngine f;
  f.Feed("close", {1, 2, 3});
  Tbian* made = f.engine.NewSeries("Tmp", 2);
  EXPECT_EQ(made->Name, "tmp");
  EXPECT_EQ(made->Count, 2);
  made->Values()[0] = 9;
  // Reuse keeps the same object and changes only its count, so pointers to it stay valid. Old
  // values are not cleared, and whoever fills the series must write every bar.
  Tbian* again = f.engine.NewSeries("TMP", 5);
  EXPECT_EQ(again, made);
  EXPECT_EQ(again->Count, 5);
  EXPECT_EQ(again->At(0), 9.0) << "values stay";
  // A target named like an input series gets a series of the engine's own
  // under the full name; the input stays as it was.
  Tbian* input = f.engine.FindSeries("close");
  // The short name c is expanded to close before the series is made. From here on lookups find the
  // computed series first, while the input can still be reached through InputSeries.
  Tbian* shadow = f.engine.NewSeries("c", 3);
  EXPECT_NE(shadow, input);
  EXPECT_EQ(shadow->Name, "close");
  EXPECT_EQ(f.engine.FindSeries("close"), shadow);
  EXPECT_EQ(f.engine.GetSeries("c"), shadow);
  EXPECT_EQ(f.engine.InputSeries().front().get(), input);
  EXPECT_EQ(input->At(0), 1.0);
  EXPECT_EQ(f.engine.NewSeries("big", kSeriesCapacity + 5)->Count, kSeriesCapacity);
}

TEST(FormulaEngine, ChildSharesInputSeriesAndClearsWithTheFamily) {
  // Held by pointer so that the test can destroy the parent while its child is still in use.
  auto root = std::make_unique<TGS>();
  TIndexData index;
  root->IndexData = &index;
  // The child has the parent's index data from construction, so the pointer is set on the root
  // beforehand.
  auto child = std::make_unique<TGS>(root.get());
  EXPECT_TRUE(child->SharesParentSeries());
  EXPECT_EQ(child->IndexData, &index);

  root->SetSeriesData("close", std::vector<double>{1, 2, 3});
  EXPECT_EQ(child->InputBarCount(), 3);
  // Input fed through the child lands in the shared store, so the parent sees it as well. Computed
  // series go the other way and stay with the engine that made them.
  child->SetSeriesData("open", std::vector<double>{1, 1, 1});
  EXPECT_NE(root->FindSeries("open"), nullptr);

  ASSERT_TRUE(child->CompileText("X:=C+1;"));
  EXPECT_NE(child->FindSeries("x"), nullptr);
  EXPECT_EQ(root->FindSeries("x"), nullptr) << "computed series are the engine's own";

  // Resetting drops the computed series of this engine but leaves the bars, which belong to the
  // whole family.
  child->ResetProgram();
  EXPECT_EQ(child->FindSeries("x"), nullptr);
  EXPECT_EQ(child->InputBarCount(), 3) << "input series survive a reset";

  ASSERT_TRUE(child->CompileText("X:=C+1;"));
  // Both engines are cleared here. Afterwards the shared bars and the child's computed X are gone,
  // but its instruction remains and can run on new data without compiling again.
  root->ClearEngine();
  child->ClearEngine();
  EXPECT_EQ(child->InputBarCount(), 0);
  EXPECT_EQ(child->FindSeries("x"), nullptr);
  EXPECT_EQ(child->Instructions.size(), 1u) << "the program stays for the next bars";

  root->SetSeriesData("close", std::vector<double>{4, 5});
  // Bars fed through the parent must remain usable by the child after this. The kept program then
  // runs on them, and bar 1 gives 5 + 1 = 6.
  root.reset();  // the child may outlive its parent
  EXPECT_EQ(child->InputBarCount(), 2);
  EXPECT_EQ(child->RunProgram(), 1);
  EXPECT_EQ(child->FindSeries("x")->At(1), 6.0);
}

TEST(FormulaEngine, ClearChartLinesAndPeriodCaptions) {
  TGS e;
  XXLine line;
  line.ToolCode = 2;
  e.ChartLines.push_back(line);
  e.ClearChartLines();
  EXPECT_TRUE(e.ChartLines.empty());

  EXPECT_EQ(PeriodCaption(wsMin1), "1分钟"_gbk);
  // Spelled as raw bytes and not with the _gbk literal, so this check does not rest on the
  // conversion used in the lines around it.
  EXPECT_EQ(PeriodCaption(wsDay), "\xC8\xD5\xCF\xDF") << "GBK bytes of the caption";
  EXPECT_EQ(PeriodCaption(wsFenBi), "分笔线"_gbk);
  EXPECT_EQ(PeriodCaption(wsNone), "");
}
