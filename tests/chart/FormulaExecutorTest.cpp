// The executor: operators, precedence, IF, INPUT, constants, special targets,
// the draw list and colour words.
#include "tests/chart/FormulaTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// An engine with four bars: close 10 12 11 13, open 11 11 12 12, high and low
// around them.
struct Bars : FormulaEngine {
  // The bars are fed in the constructor, so every later Compile runs the program on them at once.
  // C>O is 0, 1, 0, 1 and H-L is 3, 3, 2, 3, which is where many of the expected values below come
  // from.
  Bars() {
    Feed("close", {10, 12, 11, 13});
    Feed("open", {11, 11, 12, 12});
    Feed("high", {12, 13, 12, 14});
    Feed("low", {9, 10, 10, 11});
    Feed("vol", {100, 200, 150, 300});
  }
  // Hands the result back without checking it, because some tests expect a refusal.
  bool Compile(const std::string& text) { return engine.CompileText(text); }
};

}  // namespace

TEST(FormulaExecutor, OperatorsAndPrecedence) {
  struct Case {
    const char* program;
    std::vector<double> x;
  };
  // Division by zero gives 0: O-11 is 0, 0, 1, 1, so C/(O-11) is 0, 0, 11, 13. Equal ranks go from
  // left to right, so 10-4-3 is 3 and 12/3/2 is 2. "1>0|0&0" is (1|0)&0 = 0; if "&" bound more
  // tightly it would be 1. A leading sign belongs to its operand, so -C+O is (-C)+O.
  const Case cases[] = {
      {"X:=C+O;", {21, 23, 23, 25}},
      {"X:=C-O;", {-1, 1, -1, 1}},
      {"X:=C*2;", {20, 24, 22, 26}},
      {"X:=C/O;", {10.0 / 11, 12.0 / 11, 11.0 / 12, 13.0 / 12}},
      {"X:=C/0;", {0, 0, 0, 0}},
      {"X:=C/(O-11);", {0, 0, 11, 13}},
      {"X:=C>O;", {0, 1, 0, 1}},
      {"X:=C>=12;", {0, 1, 0, 1}},
      {"X:=C<O;", {1, 0, 1, 0}},
      {"X:=C<=11;", {1, 0, 1, 0}},
      {"X:=(C=O)+(C=11);", {0, 0, 1, 0}},
      // "|" and "&" are logical: any non-zero value is true, the result 0 or 1.
      {"X:=3|4;", {1, 1, 1, 1}},
      {"X:=2.9&3;", {1, 1, 1, 1}},
      {"X:=0.5&-2;", {1, 1, 1, 1}},
      {"X:=0.5&0;", {0, 0, 0, 0}},
      {"X:=0|-0.1;", {1, 1, 1, 1}},
      {"X:=0|0;", {0, 0, 0, 0}},
      {"X:=(C-10)&(O-11);", {0, 0, 1, 1}},
      {"X:=(C-10)|(O-11);", {0, 1, 1, 1}},
      {"X:=C>O|C=10;", {1, 1, 0, 1}},
      {"X:=C-(-1);", {11, 13, 12, 14}},
      {"X:=C-(-O);", {21, 23, 23, 25}},
      {"X:=2+3*4;", {14, 14, 14, 14}},
      {"X:=(2+3)*4;", {20, 20, 20, 20}},
      {"X:=10-4-3;", {3, 3, 3, 3}},
      {"X:=12/3/2;", {2, 2, 2, 2}},
      {"X:=1+2>2;", {1, 1, 1, 1}},
      {"X:=1>0|0&0;", {0, 0, 0, 0}},
      {"X:=C>O OR C=10;", {1, 1, 0, 1}},
      {"X:=C>11 AND O>11;", {0, 0, 0, 1}},
      {"X:=-1-C*2;", {-21, -25, -23, -27}},
      {"X:=C*-1+O;", {1, -1, 1, -1}},
      {"X:=C--1;", {11, 13, 12, 14}},
      {"X:=-C;", {-10, -12, -11, -13}},
      {"X:=-C+O;", {1, -1, 1, -1}},
      {"X:=IF(C>O,C,O);", {11, 12, 12, 13}},
      {"X:=IF(C>O,-1,1);", {1, -1, 1, -1}},
      {"X:=IF(C>O,H-L,0)*2;", {0, 6, 0, 6}},
      {"X:=H;", {12, 13, 12, 14}},
      {"X:=V*2;", {200, 400, 300, 600}},
  };
  for (const Case& c : cases) {
    // A new engine for each case, so a series X left by the case before cannot hide one that was
    // not computed.
    Bars b;
    ASSERT_TRUE(b.Compile(c.program)) << c.program << ": " << b.engine.LastError;
    // A fault during the run does not make the compile fail, it shows only as a message, so a
    // successful compile alone would not prove that X was computed.
    EXPECT_TRUE(b.messages.empty()) << c.program << ": " << (b.messages.empty() ? "" : b.messages[0]);
    ExpectValues(b.Values("x"), c.x, c.program);
  }
}

TEST(FormulaExecutor, RunProgramResultsAndTargetsOfStatementsWithoutOne) {
  FormulaEngine empty;
  ASSERT_TRUE(empty.engine.CompileText("MA5:MA(C,5);"));
  // The planted entry shows that a run without bars returns before it touches the draw list.
  empty.engine.DrawList = {"old entry"};
  EXPECT_EQ(empty.engine.RunProgram(), -1) << "no bars";
  EXPECT_EQ(empty.engine.DrawList, (Lines{"old entry"})) << "nothing is cleared";

  // The opposite case: bars but no program, which gives -1 as well.
  TGS noProgram;
  noProgram.SetSeriesData("close", std::vector<double>{1});
  EXPECT_EQ(noProgram.RunProgram(), -1);

  Bars b;
  ASSERT_TRUE(b.Compile("STICKLINE(C>O,H,L,2,0);C-O;"));
  // The number after "@TT_" is the position of the instruction in the list, so the second
  // statement gets 2 because the condition taken out of the first one holds position 0.
  EXPECT_EQ(b.engine.InstructionTexts(), (Lines{"L_0_0:=C>O", "@TT_1:=STICKLINE(L_0_0,H,L,2,0)", "@TT_2:=C-O"}));
  EXPECT_EQ(b.engine.DrawList, (Lines{"stickline=l_0_0,h,l,2,0"}));
  ExpectValues(b.Values("@tt_2"), {-1, 1, -1, 1}, "@tt_2");
  // A complete run returns the number of instructions it went through.
  EXPECT_EQ(b.engine.RunProgram(), 3);
  // The program has run twice by now, once in the compile and once above; the generated target
  // must not be put in front a second time.
  EXPECT_EQ(b.engine.Instructions[1].Text, "@TT_1:=STICKLINE(L_0_0,H,L,2,0)") << "named once";
}

TEST(FormulaExecutor, OutputLinesGetTheDefaultColourCycle) {
  Bars b;
  // A line without attributes keeps the comma after the colour it was given, which is why these
  // entries end in one.
  ASSERT_TRUE(b.Compile("MA5:MA(C,5); MA10:MA(C,10);"));
  EXPECT_EQ(b.engine.DrawList, (Lines{"syline=ma5::colorwhite,", "syline=ma10::coloryellow,"}));

  // There are six default colours, so the seventh line starts again with white.
  ASSERT_TRUE(b.Compile("A:C;B:C;D:C;E:C;F:C;G:C;I:C;"));
  EXPECT_EQ(b.engine.DrawList,
            (Lines{"syline=a::colorwhite,", "syline=b::coloryellow,", "syline=d::colormagenta,",
                   "syline=e::colorgreen,", "syline=f::colorgray,", "syline=g::colorblue,", "syline=i::colorwhite,"}));
  b.engine.RunProgram();
  EXPECT_EQ(b.engine.DrawList.front(), "syline=a::colorwhite,") << "the cycle restarts at every run";

  // A line that names its own colour takes no step in the cycle. DIF and M have theirs, so MA5
  // gets white, "50" yellow and C magenta. LINETHICK2 is no colour word, so MA5 still gets a
  // default one placed in front of it.
  ASSERT_TRUE(b.Compile("DIF:EMA(C,12)-EMA(C,26),COLORRED; MA5:MA(C,5),LINETHICK2; M:MA(C,2),COLOR00FF00,LINEDOT;"
                        "50; C;"));
  EXPECT_EQ(b.engine.DrawList,
            (Lines{"syline=dif::colorred", "syline=ma5::colorwhite,linethick2", "syline=m::color00ff00,linedot",
                   "syline=50::coloryellow,", "syline=c::colormagenta,"}));
  // Averages over two bars: 10 alone, (10+12)/2 = 11, (12+11)/2 = 11.5 and (11+13)/2 = 12.
  ExpectValues(b.Values("m"), {10, 11, 11.5, 12}, "m");
}

TEST(FormulaExecutor, DrawCommandsLeaveTheirEntries) {
  struct Case {
    const char* program;
    Lines drawList;
  };
  // An entry names its arguments and holds no values, so a condition appears as the temporary
  // whose series has to be read when drawing. Names are in lower case, quoted text keeps its
  // letters and separators. With a target and ":" the call leaves a line entry as well, and its
  // condition is named "@_0_0" instead of "l_0_0".
  const Case cases[] = {
      {"STICKLINE(C>O,H,L,2,0);", {"stickline=l_0_0,h,l,2,0"}},
      {"PLOYLINE(C>O,C);", {"ployline=l_0_0,c"}},
      {"DRAWKLINE(H,O,L,C);", {"drawkline=h,o,l,c"}},
      {"DRAWICON(CROSS(C,O),L,1);", {"drawicon=l_0_0,l,1"}},
      {"DRAWTEXT(C>O,L,'Buy');", {"drawtext=l_0_0,l,'Buy'"}},
      {"DRAWTEXT(C>O,L,'Buy AND Sell');", {"drawtext=l_0_0,l,'Buy AND Sell'"}},
      {"DRAWTEXT(C>O,L,'a,b:c=d');", {"drawtext=l_0_0,l,'a,b:c=d'"}},
      {"PARTLINE(C,COLORRED,COLORGREEN);", {"partline=c,colorred,colorgreen"}},
      {"COLORSTICK(C-O);", {"colorstick=l_0_0"}},
      {"VOLSTICK(V,O,C,COLORRED,COLORGREEN);", {"volstick=v,o,c,colorred,colorgreen"}},
      {"TWR(C);", {"twr=c"}},
      {"BTX(C);", {"btx=c"}},
      {"X:DRAWTEXT(C>O,L,'x');", {"syline=x::colorwhite,", "drawtext=@_0_0,l,'x'"}},
  };
  for (const Case& c : cases) {
    Bars b;
    ASSERT_TRUE(b.Compile(c.program)) << c.program << ": " << b.engine.LastError;
    EXPECT_EQ(b.engine.DrawList, c.drawList) << c.program;
  }
  Bars b;
  ASSERT_TRUE(b.Compile("DRAWTEXT(C>O,L,'Buy');"));
  // The lookup returns null for the target of the call, while the condition taken out of it does
  // become a series, as checked at the end of this test.
  EXPECT_EQ(b.engine.FindSeries("@tt_1"), nullptr) << "a draw command makes no series";
  ASSERT_TRUE(b.Compile("DRAWTEXT(C>O,H,'买:');"_gbk));
  EXPECT_EQ(b.engine.DrawList, (Lines{"drawtext=l_0_0,h,'买:'"_gbk}));
  ExpectValues(b.Values("l_0_0"), {0, 1, 0, 1}, "l_0_0");
}

TEST(FormulaExecutor, InputAndConstants) {
  Bars b;
  // The value of N is the fourth argument of INPUT. A target that is given a plain number, or the
  // name of another constant, becomes a constant too, stored as "name=value" with the value
  // resolved: M holds 2 and not "n". X, Y and Z are calculated, so they become series.
  ASSERT_TRUE(b.Compile("N:=INPUT(1,100,12,2); X:=C*N; M:=N; Y:=M+1; K:=-5; Z:=K*2; W:=5;"));
  EXPECT_EQ(b.engine.Constants, (Lines{"n=2", "m=2", "k=-5", "w=5"}));
  ExpectValues(b.Values("x"), {20, 24, 22, 26}, "x");
  ExpectValues(b.Values("y"), {3, 3, 3, 3}, "a constant copied from a constant reads as its value");
  ExpectValues(b.Values("z"), {-10, -10, -10, -10}, "z");

  // The second assignment has to replace the entry: with two entries for n, a search from the
  // front would find 2 and give 20, 24, 22, 26.
  ASSERT_TRUE(b.Compile("N:=INPUT(1,100,12,2); N:=3; X:=C*N;"));
  EXPECT_EQ(b.engine.Constants, (Lines{"n=3"})) << "a later value replaces the earlier one";
  ExpectValues(b.Values("x"), {30, 36, 33, 39}, "x");

  // An assignment with ":=" draws nothing even when it names a colour, so MA5 is the first line
  // and gets white. The window of MA comes from the constant: N is 2.
  ASSERT_TRUE(b.Compile("N:=INPUT(1,100,12,2); X:=C-N,COLORRED; MA5:MA(C,N);"));
  EXPECT_EQ(b.engine.DrawList, (Lines{"syline=ma5::colorwhite,"}));
  ExpectValues(b.Values("ma5"), {10, 11, 11.5, 12}, "ma5");
}

TEST(FormulaExecutor, SpecialTargets) {
  Bars b;
  // Header values are stored and not calculated. If "W&R" were read as a formula, the run would
  // stop at W, which is neither a series nor a constant here, and send a message.
  ASSERT_TRUE(b.Compile("TECHNAME:=W&R;\r\nTECHTITLE:=威廉指标 (W&R), 14;\r\nTECHGROUP:=超买超卖;\r\n"
                        "TECHWIN:=1;\r\nDRAWK:=TRUE; X:=C;"_gbk));
  EXPECT_EQ(b.engine.TechName, "W&R");
  EXPECT_EQ(b.engine.TechTitle, "威廉指标 (W&R), 14"_gbk);
  EXPECT_EQ(b.engine.DrawBars, 1);
  EXPECT_TRUE(b.engine.DrawList.empty());
  EXPECT_TRUE(b.engine.Constants.empty()) << "TECHWIN makes no constant";
  EXPECT_TRUE(b.messages.empty());
  // No header key may leave a series behind, nor may the two letters in "W&R".
  for (const char* name : {"w", "r", "techname", "techtitle", "techgroup", "techwin"})
    EXPECT_EQ(b.engine.FindSeries(name), nullptr) << name;
  // DrawBars goes back to 0, and the name set by the first program is gone although the new
  // program does not mention it.
  ASSERT_TRUE(b.Compile("DRAWK:=FALSE;"));
  EXPECT_EQ(b.engine.DrawBars, 0);
  EXPECT_TRUE(b.engine.TechName.empty()) << "a new program starts without name";
}

TEST(FormulaExecutor, RunErrorsAreReportedThroughTheNotifier) {
  Bars b;
  // The compile succeeds although Q is unknown, as names are looked up during the run. The number
  // in the message is that of the instruction, counted from 1: the fault is in the second
  // instruction although the whole text is one line. Compile errors count lines of the text
  // instead.
  ASSERT_TRUE(b.Compile("A:=C;X:=C+Q;Y:=C;"));
  ASSERT_EQ(b.messages.size(), 1u);
  // The message starts with the symbol's name, which is still empty here, so the text begins with
  // the colon.
  EXPECT_EQ(b.messages[0], ":\r\n" + "第"_gbk + "2" + "行发现错误:"_gbk + "X:=C+Q");
  EXPECT_NE(b.engine.FindSeries("a"), nullptr) << "instructions before the fault keep their results";
  EXPECT_EQ(b.engine.FindSeries("y"), nullptr) << "the run stops at the fault";

  b.engine.StkName = "EURUSD";
  // A run that stops returns the number of instructions completed before the fault, here just
  // A:=C. The fault is reported again because the symbol's name has changed since the first
  // report.
  EXPECT_EQ(b.engine.RunProgram(), 1);
  ASSERT_EQ(b.messages.size(), 2u);
  EXPECT_EQ(b.messages[1], "EURUSD:\r\n" + "第"_gbk + "2" + "行发现错误:"_gbk + "X:=C+Q");

  // "^" is refused when compiled; the program before it stays.
  Bars power;
  ASSERT_TRUE(power.Compile("X:=C;"));
  EXPECT_FALSE(power.Compile("X:=C^2;Y:=X+1;"));
  EXPECT_EQ(power.engine.LastError, "第 "_gbk + "1" + " 行:运算符不配匹!"_gbk);
  EXPECT_EQ(power.engine.InstructionTexts(), (Lines{"X:=C"}));
  EXPECT_TRUE(power.messages.empty());

  // A failing function stops the run silently.
  Bars silent;
  // IF fails with the plain number 1 as its condition. The return value of 1 is then the one sign
  // of the stop, as no message is sent and Y is missing.
  ASSERT_TRUE(silent.Compile("A:=C;X:=IF(1,C,O);Y:=C;"));
  EXPECT_EQ(silent.engine.RunProgram(), 1);
  EXPECT_TRUE(silent.messages.empty());
  EXPECT_EQ(silent.engine.FindSeries("y"), nullptr);
}

TEST(FormulaExecutor, ParseColor) {
  Bars b;
  // The digits run blue, green, red: RGB(0,128,255) gives FF for blue, 80 for green and 00 for
  // red. RGB(300,-5,16) is first limited to 255, 0, 16 and then gives 10, 00, FF.
  ASSERT_TRUE(b.Compile("K:=RGB(255,0,0); G:=RGB(0,128,255); Z:=RGB(300,-5,16); N:=5;"));
  EXPECT_EQ(b.Constant("k"), "COLOR0000FF");
  EXPECT_EQ(b.Constant("g"), "COLORFF8000");
  EXPECT_EQ(b.Constant("z"), "COLOR1000FF") << "parts are limited to 0 .. 255";
  struct Case {
    const char* word;
    std::uint32_t color;
  };
  // The values have blue in the highest byte, so red is 0x0000FF. Words are matched without regard
  // to case, and six hexadecimal digits after COLOR are taken as they stand. A name can also be a
  // constant that holds a colour, such as k. Whatever gives no colour is white: too few digits,
  // letters that are not hexadecimal, a constant holding 5, or an empty word.
  const Case cases[] = {
      {"COLORBLACK", 0x000000},      {"COLORBLUE", 0xFF0000},      {"COLORGREEN", 0x00FF00},
      {"COLORCYAN", 0xFFFF00},       {"COLORRED", 0x0000FF},       {"COLORMAGENTA", 0xFF00FF},
      {"COLORBROWN", 0x000080},      {"COLORLIGHTGRAY", 0xC0C0C0}, {"COLORGRAY", 0x808080},
      {"COLORLIGHTBLUE", 0x800000},  {"COLORLIGHTGREEN", 0x008000}, {"COLORLIGHTCYAN", 0x808000},
      {"COLORLIGHTRED", 0x000080},   {"COLORLIGHTMAGENTA", 0x800080}, {"COLORYELLOW", 0x00FFFF},
      {"COLORWHITE", 0xFFFFFF},      {"colorred", 0x0000FF},       {"COLOR00FF00", 0x00FF00},
      {"color123456", 0x123456},     {"COLOR00FF0", 0xFFFFFF},     {"COLORGGHHII", 0xFFFFFF},
      {"COLOR", 0xFFFFFF},           {"nothing", 0xFFFFFF},        {"k", 0x0000FF},
      {"G", 0xFF8000},               {"n", 0xFFFFFF},              {"", 0xFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(b.engine.ParseColor(c.word), TColor(c.color)) << c.word;
}

TEST(FormulaExecutor, ResultsAreRecomputedOnNewBars) {
  Bars b;
  // C>12 holds on the last bar alone, and BACKSET with 2 marks that bar and the one before it: 0,
  // 0, 1, 1.
  ASSERT_TRUE(b.Compile("X:=BACKSET(C>12,2); Y:=FILTER(C>10,1); Z:=MA(C,2);"));
  ExpectValues(b.Values("x"), {0, 0, 1, 1}, "x");
  // With false the last value is overwritten, with true a bar is added. Closes are now 10, 12, 11,
  // 9, 10, so no bar is above 12 and the marks of the first run have to disappear.
  b.engine.PutSeriesValue("close", false, 9);  // the live bar changes
  b.engine.PutSeriesValue("close", true, 10);
  // The other inputs get a bar as well, so that every input has the same length when the program
  // runs.
  for (const char* name : {"open", "high", "low", "vol"}) b.engine.PutSeriesValue(name, true, 10);
  EXPECT_EQ(b.engine.RunProgram(), static_cast<int>(b.engine.Instructions.size()));
  ExpectValues(b.Values("x"), {0, 0, 0, 0, 0}, "no bar is left over from the earlier run");
  // C>10 holds on the second and third bars; FILTER with 1 suppresses the signal on the bar after
  // the first one.
  ExpectValues(b.Values("y"), {0, 1, 0, 0, 0}, "y");
  ExpectValues(b.Values("z"), {10, 11, 11.5, 10, 9.5}, "z");
}

// A run repeats at every tick and paint: the same fault is reported once per
// program and data, while LastError always tells it.
TEST(FormulaExecutor, RunErrorsAreReportedOncePerProgramAndData) {
  Bars b;
  ASSERT_TRUE(b.Compile("A:=C;X:=C+Q;"));
  ASSERT_EQ(b.messages.size(), 1u);
  // The report made by the compile is dropped, so the final count covers the ticks alone.
  b.messages.clear();
  b.engine.StkName = "EURUSD";  // the chart names the symbol before it paints
  const std::string error = "EURUSD:\r\n" + "第"_gbk + "2" + "行发现错误:"_gbk + "X:=C+Q";
  for (int tick = 0; tick < 50; ++tick) {
    // Every fifth tick adds a bar and the others change the last one, so ten bars are added in
    // all. Neither kind of update counts as new data for the reports.
    b.engine.PutSeriesValue("close", tick % 5 == 0, 10 + tick);
    // Clearing it proves that each run sets LastError itself, even when no message is sent.
    b.engine.LastError.clear();
    EXPECT_EQ(b.engine.RunProgram(), 1);
    EXPECT_EQ(b.engine.LastError, error);
  }
  EXPECT_EQ(b.messages, (Lines{error}));

  // A fault of another instruction is news.
  b.engine.Constants.clear();
  // The first instruction is rebuilt as q+1 through its parts, which are what a run reads. It now
  // fails before the second is reached, so the run returns 0 and the fault differs from the one
  // already reported.
  b.engine.Instructions[0].Kind = TFormulaInstruction::TKind::Operator;
  b.engine.Instructions[0].Operator = TFormulaOperator::Add;
  b.engine.Instructions[0].Left = "q";
  b.engine.Instructions[0].Right = "1";
  EXPECT_EQ(b.engine.RunProgram(), 0);
  EXPECT_EQ(b.messages.size(), 2u);
  // Running again with the same fault adds no message: the new fault is remembered just as the old
  // one was.
  EXPECT_EQ(b.engine.RunProgram(), 0);
  EXPECT_EQ(b.messages.size(), 2u);

  // A new program, or new data (another symbol or period), reports again.
  ASSERT_TRUE(b.Compile("A:=C;X:=C+Q;"));
  EXPECT_EQ(b.messages.size(), 3u);
  b.engine.RunProgram();
  EXPECT_EQ(b.messages.size(), 3u);
  // The compiled program survives ClearEngine, as the run after it meets the same fault again. The
  // record of what was reported does not, hence the fourth message.
  b.engine.ClearEngine();
  b.Feed("close", {1, 2});
  b.engine.RunProgram();
  EXPECT_EQ(b.messages.size(), 4u);
}

// The input series are shared by the chart's engines: a target named like
// one gives this engine a series of its own and leaves the input alone, and
// every run reads the input again before the target is assigned.
TEST(FormulaExecutor, TargetsShadowSharedInputSeries) {
  // The engine with the input series is declared before the two that hold its address, so it is
  // destroyed after them.
  TGS root;
  root.SetSeriesData("close", std::vector<double>{10, 12, 11});
  root.SetSeriesData("open", std::vector<double>{11, 11, 12});
  TGS pane(&root);
  TGS other(&root);
  // The order of the statements carries the test. A reads the input close, then C:=C*2 makes the
  // pane's own close 20, 24, 22, and X, Y, O and HIGH are computed from that. "O=C" with a plain
  // "=" assigns as well, so it has to leave the shared open alone. LOW has no input and falls back
  // to the pane's close.
  ASSERT_TRUE(pane.CompileText("A:=C; C:=C*2; X:=C+1; Y:=CLOSE; O=C; HIGH:=C+100; Z:=LOW; W:=H;"));
  ASSERT_TRUE(other.CompileText("X:=C+O;"));
  // Repeating shows whether the input is read afresh. If C:=C*2 started from the pane's result of
  // the run before, the second run would give 40, 48, 44.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(pane.RunProgram(), 8);
    EXPECT_EQ(other.RunProgram(), 1);
    // A name without a series gives an empty list, so the comparison fails with its label instead
    // of a null pointer being followed.
    const auto values = [](TGS& e, const char* name) {
      std::vector<double> v;
      const Tbian* s = e.GetSeries(name);
      for (int i = 0; s && i < s->Length(); ++i) v.push_back(s->At(i));
      return v;
    };
    ExpectValues(values(root, "close"), {10, 12, 11}, "the input close");
    ExpectValues(values(root, "open"), {11, 11, 12}, "the input open");
    ExpectValues(values(pane, "a"), {10, 12, 11}, "a reads the input");
    ExpectValues(values(pane, "c"), {20, 24, 22}, "c in the pane");
    ExpectValues(values(pane, "x"), {21, 25, 23}, "x");
    ExpectValues(values(pane, "y"), {20, 24, 22}, "the full name reads the shadow too");
    ExpectValues(values(pane, "o"), {20, 24, 22}, "o");
    ExpectValues(values(pane, "high"), {120, 124, 122}, "high on a chart without highs");
    ExpectValues(values(pane, "z"), {20, 24, 22}, "low falls back to the pane's close");
    ExpectValues(values(pane, "w"), {120, 124, 122}, "h reads the pane's high");
    ExpectValues(values(other, "x"), {21, 23, 23}, "another engine sees the input");
    ExpectValues(values(other, "c"), {10, 12, 11}, "another engine's close");
  }
  // HIGH was assigned in the pane, and the shared engine must still hold just close and open.
  EXPECT_EQ(root.InputSeries().size(), 2u) << "no input series was added";
}

TEST(FormulaExecutor, DerivedSeriesFollowAppendedBars) {
  FormulaEngine f;
  f.Feed("close", {1, 2});
  f.Feed("date", {20240130, 20240131});
  f.Feed("time", {930, 1000});
  // Year, month, day, weekday and minutes since the open are not fed; they come from the date and
  // time series. For 20240130, MONTH*100+DAY is 1*100+30 = 130.
  ASSERT_TRUE(f.engine.CompileText("Y:=YEAR; M:=MONTH*100+DAY; W:=WEEK; F:=FROMOPEN;"));
  ExpectValues(f.Values("m"), {130, 131}, "m");

  // A new bar, then the live bar moves on to the next day and minute.
  f.engine.PutSeriesValue("close", true, 3);
  // Date and time get their new bar before the run, because the derived series can cover a bar
  // only when both inputs have it.
  f.engine.PutSeriesValue("date", true, 20241231);
  f.engine.PutSeriesValue("time", true, 1459);
  EXPECT_EQ(f.engine.RunProgram(), static_cast<int>(f.engine.Instructions.size()));
  ExpectValues(f.Values("y"), {2024, 2024, 2024}, "y");
  ExpectValues(f.Values("m"), {130, 131, 1231}, "m");
  // FROMOPEN counts minutes from 9:30: 10:00 is 30 and 14:59 is 329.
  ExpectValues(f.Values("f"), {0, 30, 329}, "f");
  // The last bar moves from 2024 into 2025, so deriving values for added bars alone would leave
  // the old year there. The calls of SetSeriesData below add two more bars to the existing ones,
  // which makes five.
  f.engine.PutSeriesValue("date", false, 20250101);
  f.engine.PutSeriesValue("time", false, 1500);
  f.engine.SetSeriesData("close", std::vector<double>{4, 5});
  f.engine.SetSeriesData("date", std::vector<double>{20250102, 20250103});
  f.engine.SetSeriesData("time", std::vector<double>{930, 931});
  f.engine.RunProgram();
  ExpectValues(f.Values("y"), {2024, 2024, 2025, 2025, 2025}, "y");
  ExpectValues(f.Values("m"), {130, 131, 101, 102, 103}, "m");
  // Weekdays count from Sunday as 1: 30 January 2024 is a Tuesday and gives 3, 3 January 2025 is a
  // Friday and gives 6.
  ExpectValues(f.Values("w"), {3, 4, 4, 5, 6}, "w");
  ExpectValues(f.Values("f"), {0, 30, 330, 0, 1}, "f");
  ExpectValues(f.Values("year"), {2024, 2024, 2025, 2025, 2025}, "read directly, as the painter does");

  // A program that assigns a derived series reads it derived afresh at every
  // run, never its own result of the run before.
  FormulaEngine shifted;
  shifted.Feed("close", {1, 2});
  shifted.Feed("time", {930, 1015});
  // The hours are 9 and 10, so HOUR+8 is 17 and 18, and X reads the assigned series. Were the
  // result of the run before used as input, the second run would give 25 and 26.
  ASSERT_TRUE(shifted.engine.CompileText("HOUR:=HOUR+8; X:=HOUR;"));
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(shifted.engine.RunProgram(), 2);
    ExpectValues(shifted.Values("x"), {17, 18}, "x at run " + std::to_string(run));
    ExpectValues(shifted.Values("hour"), {17, 18}, "hour at run " + std::to_string(run));
  }
}
