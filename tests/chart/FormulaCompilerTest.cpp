// The formula compiler: statements, temporaries, precedence, common
// expressions and compile errors.
#include "tests/chart/FormulaTestSupport.h"

#include <random>

namespace {

using Lines = std::vector<std::string>;

// Builds a fresh engine for every text, so no earlier program can lend it a reusable expression.
// No bars are fed, so the comparison is about instruction texts alone. The check is an EXPECT
// because an ASSERT needs a void function; after a refused text the instruction list is still
// returned and the caller's comparison fails as well.
Lines Compile(const std::string& text) {
  FormulaEngine f;
  EXPECT_TRUE(f.engine.CompileText(text)) << text << ": " << f.engine.LastError;
  return f.engine.InstructionTexts();
}

}  // namespace

TEST(FormulaCompiler, StatementsCompileToFlatInstructions) {
  struct Case {
    const char* source;
    Lines instructions;
  };
  // What is left in an instruction is one call, one operator or one operand. For "X:=A+B*C-D" the
  // product leaves first as @_0_0, then A+@_0_0 as @_0_1, and X keeps the last subtraction. "|"
  // and "&" have equal rank and go from left to right, so A>B|C<D&E is (A>B|C<D)&E. A minus that
  // is a sign stays with its number, as in C*-1.
  const Case cases[] = {
      {"MA1:MA(C,5),COLORRED;", {"MA1:MA(C,5),COLORRED"}},
      {"X:=A+B*C-D;", {"@_0_0:=B*C", "@_0_1:=A+@_0_0", "X:=@_0_1-D"}},
      {"X:=A>B|C<D&E;", {"@_0_0:=C<D", "@_0_1:=A>B", "@_0_2:=@_0_1|@_0_0", "X:=@_0_2&E"}},
      {"X:=A*B*C;", {"@_0_0:=A*B", "X:=@_0_0*C"}},
      {"X:=A-B+C>=D;", {"@_0_0:=A-B", "@_0_1:=@_0_0+C", "X:=@_0_1>=D"}},
      {"Y:=MA(C+O,5)+MA(C+O,5);", {"@_0_0:=C+O", "@_0_1:=MA(@_0_0,5)", "Y:=@_0_1+@_0_1"}},
      {"X:=-5;", {"X:=-5"}},
      {"X:=MA(C,-5);", {"X:=MA(C,-5)"}},
      {"X:=C*-1+O;", {"@_0_0:=C*-1", "X:=@_0_0+O"}},
      {"X:=-1-C*2;", {"@_0_0:=C*2", "X:=-1-@_0_0"}},
      // A statement without target computes a temporary named after its
      // instruction.
      {"IF(C=O,1,0);", {"L_0_0:=C=O", "@TT_1:=IF(L_0_0,1,0)"}},
      {"X=MA(C,5);", {"X=MA(C,5)"}},
      {"C=O;", {"C=O"}},
      {"(C>O)=1;", {"L_0_0:=C>O", "L_0_0=1"}},
      {"STICKLINE(C>O,H,L,2,0);", {"L_0_0:=C>O", "@TT_1:=STICKLINE(L_0_0,H,L,2,0)"}},
      {"DIF:EMA(C,12)-EMA(C,26),COLORRED;", {"@_0_0:=EMA(C,12)", "@_0_1:=EMA(C,26)", "DIF:@_0_0-@_0_1,COLORRED"}},
      {"X:=(C+O)*2;", {"@_0_0:=C+O", "X:=@_0_0*2"}},
      {"X:=((C));", {"X:=C"}},
      {"X:=(C)*2;", {"X:=C*2"}},
      {"x := ma( close , 5 ) ;", {"X:=MA(CLOSE,5)"}},
      {"X:=C>O and C>REF(C,1);", {"@_0_0:=REF(C,1)", "@_0_1:=C>O", "@_0_2:=C>@_0_0", "X:=@_0_1&@_0_2"}},
      {"X:=(C>O) OR (O>C);", {"@_0_0:=C>O", "@_0_1:=O>C", "X:=@_0_0|@_0_1"}},
      {"N:=INPUT(1,100,12,20);", {"N:=INPUT(1,100,12,20)"}},
      {"DRAWTEXT(CROSS(C,O),L,'Buy and Sell');", {"L_0_0:=CROSS(C,O)", "@TT_1:=DRAWTEXT(L_0_0,L,'Buy and Sell')"}},
      {"DRAWTEXT(C>O,L,'a=b:c;d');", {"L_0_0:=C>O", "@TT_1:=DRAWTEXT(L_0_0,L,'a=b:c;d')"}},
      {"DRAWTEXT(C>O,L,'x or y');", {"L_0_0:=C>O", "@TT_1:=DRAWTEXT(L_0_0,L,'x or y')"}},
      // Nested calls are computed innermost first; a call used twice once.
      {"X:=MA(EMA(C,5),3);", {"@_0_0:=EMA(C,5)", "X:=MA(@_0_0,3)"}},
      {"X:=IF(CROSS(MA(C,5),MA(C,10)),1,0);",
       {"@_0_0:=MA(C,5)", "@_0_1:=MA(C,10)", "@_0_2:=CROSS(@_0_0,@_0_1)", "X:=IF(@_0_2,1,0)"}},
      {"X:=MAX(MA(C,5),1)-MA(C,5)*2;", {"@_0_0:=MA(C,5)", "@_0_1:=MAX(@_0_0,1)", "@_0_2:=@_0_0*2", "X:=@_0_1-@_0_2"}},
      {"X:=C-(-1);", {"@_0_0:=-1", "X:=C-@_0_0"}},
      {"X:=MA(C,5); Y:=X+1;", {"X:=MA(C,5)", "Y:=X+1"}},
      {"A:=C;\r\nB:=A*2+1;", {"A:=C", "@_1_1:=A*2", "B:=@_1_1+1"}},
  };
  // The whole list is compared, so the order counts too: a temporary has to stand before the
  // instruction that reads it, because a run goes through the list from the front.
  for (const Case& c : cases) EXPECT_EQ(Compile(c.source), c.instructions) << c.source;

  // Quoted text keeps its letters, blanks, separators and double-byte
  // characters.
  EXPECT_EQ(Compile("DRAWTEXT(C>O,H,'买:');"_gbk), (Lines{"L_0_0:=C>O", "@TT_1:=DRAWTEXT(L_0_0,H,'买:')"_gbk}));
}

// The key is trimmed and put in upper case, while the blank after ":=" stays part of the value,
// hence "TECHGROUP:= " with the blank. The lone quote in the title opens no quoted text, or the
// lines after it would be swallowed. B^2 passes as a name here although "^" is refused in a
// formula.
TEST(FormulaCompiler, HeaderLinesAreTakenVerbatim) {
  // The text between ":=" and ";" whatever it holds: blanks, letter case,
  // operators, parentheses, commas, quotes, Chinese text.
  EXPECT_EQ(Compile("TECHNAME:=W&R;\r\n"
                    "TECHTITLE:=Moving Average (MA), 5-day 'x;\r\n"
                    "  techgroup := 趋势 类;TECHWIN:=1; X:C;\r\n"
                    "TECHNAME:=B^2;Y:=C;"_gbk),
            (Lines{"TECHNAME:=W&R", "TECHTITLE:=Moving Average (MA), 5-day 'x", "TECHGROUP:= 趋势 类"_gbk,
                   "TECHWIN:=1", "X:C", "TECHNAME:=B^2", "Y:=C"}));
  // Only the four keys, as whole words.
  EXPECT_EQ(Compile("TECHNAMES:=C+1;"), (Lines{"TECHNAMES:=C+1"}));
}
TEST(FormulaCompiler, HoistedTemporariesKeepDistinctNames) {
  // The parts of a hoisted argument get names of their own, so a later reuse
  // of a part reads the part, not the whole argument.
  FormulaEngine f;
  // With these bars O*H is 15 and 24, and C+O*H is 16 and 26. The two differ on both bars, so a
  // mix-up of the temporaries shows in the values and not just in the names.
  f.Feed("close", {1, 2});
  f.Feed("open", {3, 4});
  f.Feed("high", {5, 6});
  // Compiling also runs the program on the bars already fed, which is why the values can be read
  // below without a call of RunProgram.
  ASSERT_TRUE(f.engine.CompileText("X:=MA(C+O*H,5);Z:=MA(O*H,1);"));
  // The whole argument takes number 0 before its part O*H takes number 1, yet the part is listed
  // first because the sum reads it. Numbers therefore tell names apart and say nothing about the
  // order of execution.
  EXPECT_EQ(f.engine.InstructionTexts(),
            (Lines{"@_0_1:=O*H", "@_0_0:=C+@_0_1", "X:=MA(@_0_0,5)", "Z:=MA(@_0_1,1)"}));
  // A window of 1 hands its argument back, so Z shows O*H itself. Had the second statement picked
  // up the whole argument, it would read 16 and 26.
  ExpectValues(f.Values("z"), {15, 24}, "z");
  // The window of 5 is longer than the data, so the average covers the bars there are: 16 on the
  // first bar, (16+26)/2 = 21 on the second.
  ExpectValues(f.Values("x"), {16, 21}, "x");
}

// An earlier result may stand in for an expression as long as neither its own target nor a series
// it reads has been assigned since. Each group below breaks one of these conditions and expects
// the expression to be computed again under a new temporary.
TEST(FormulaCompiler, CommonExpressionsAreReusedOnlyWhileValid) {
  // The valid case: nothing is assigned between the two statements, so MA reads A directly and no
  // temporary is made.
  EXPECT_EQ(Compile("A:=C+O; B:=MA(C+O,5);"), (Lines{"A:=C+O", "B:=MA(A,5)"}));
  // C is assigned between the two uses, so C+O must be computed again.
  EXPECT_EQ(Compile("A:=C+O; C:=C*2; B:=MA(C+O,5);"), (Lines{"A:=C+O", "C:=C*2", "@_0_2:=C+O", "B:=MA(@_0_2,5)"}));
  // The earlier result itself was overwritten.
  EXPECT_EQ(Compile("A:=C+O; A:=A*2; B:=MA(C+O,5);"), (Lines{"A:=C+O", "A:=A*2", "@_0_2:=C+O", "B:=MA(@_0_2,5)"}));
  // A short name counts as its full name.
  EXPECT_EQ(Compile("A:=C+1; CLOSE:=O; B:=MA(C+1,5);"), (Lines{"A:=C+1", "CLOSE:=O", "@_0_2:=C+1", "B:=MA(@_0_2,5)"}));
  // An instruction that reads its own target changed the expression itself.
  EXPECT_EQ(Compile("A:=A+1; B:=MA(A+1,5);"), (Lines{"A:=A+1", "@_0_1:=A+1", "B:=MA(@_0_1,5)"}));
  EXPECT_EQ(Compile("C:=C+O; B:=MA(C+O,5);"), (Lines{"C:=C+O", "@_0_1:=C+O", "B:=MA(@_0_1,5)"}));

  // The search compares the expression without the attributes, so ",COLORRED" does not prevent a
  // match. It returns the name of the target to read, or an empty string when there is nothing to
  // reuse, which includes an empty instruction list.
  EXPECT_EQ(FindCommonExpr("C+O", {"X:=C+O,COLORRED"}), "X");
  EXPECT_EQ(FindCommonExpr("C+O", {"X:C+O"}), "") << "only := instructions are reused";
  EXPECT_EQ(FindCommonExpr("C+O", {}), "");
}

// MA with a window of 1 leaves values unchanged but forces its argument to be taken out, so B
// shows exactly what the common expression search supplied.
TEST(FormulaCompiler, ValuesOfReusedAndReassignedExpressions) {
  FormulaEngine f;
  f.Feed("close", {1, 2, 3});
  f.Feed("open", {1, 1, 1});
  ASSERT_TRUE(f.engine.CompileText("A:=C+O; C:=C*2; B:=MA(C+O,1);"));
  ExpectValues(f.Values("a"), {2, 3, 4}, "a");
  // Close is doubled to 2, 4, 6 before B is computed, so C+O gives 3, 5, 7. Reusing A would repeat
  // 2, 3, 4.
  ExpectValues(f.Values("b"), {3, 5, 7}, "b reads the doubled close");

  // The new program reads the close as it was fed, not the doubled one the program before it left
  // behind: A becomes 1, 2, 3, then 2, 3, 4, and B adds one more.
  ASSERT_TRUE(f.engine.CompileText("A:=C; A:=A+1; B:=MA(A+1,1);"));
  ExpectValues(f.Values("b"), {3, 4, 5}, "b reads the incremented a");
}

TEST(FormulaCompiler, LinesRemarksAndStatementLimits) {
  EXPECT_EQ(Compile("A:=C;;B:=O;"), (Lines{"A:=C"})) << "an empty statement ends the line";
  // A line that begins with "*" or "#" is a remark, blank lines and surrounding blanks are
  // skipped, and the last statement needs no closing semicolon.
  EXPECT_EQ(Compile("* remark\n# remark\n\n  A:=C;  \nB:=O"), (Lines{"A:=C", "B:=O"}));

  std::string many;
  // One line with 101 statements, A0 to A100. The first 100 are kept and the last is dropped
  // without an error, since Compile expects success.
  for (int i = 0; i < 101; ++i) many += "A" + std::to_string(i) + ":=C;";
  const Lines compiled = Compile(many);
  // This has to be an ASSERT, because back() on an empty list is undefined.
  ASSERT_EQ(compiled.size(), 100u);
  EXPECT_EQ(compiled.back(), "A99:=C");

  FormulaEngine f;
  ASSERT_TRUE(f.engine.CompileText("X:=C;"));
  // Remarks alone count as success and leave the old program in place, unlike a text of length
  // zero, which the next test expects to be refused with an error.
  EXPECT_TRUE(f.engine.CompileText("* only remarks\n#\n"));
  EXPECT_EQ(f.engine.InstructionTexts(), (Lines{"X:=C"})) << "a text without statements keeps the program";
}

TEST(FormulaCompiler, ErrorsSetLastErrorAndKeepTheProgram) {
  struct Case {
    const char* source;
    std::string error;
    // Every failure sets LastError. An empty text and an unsupported function also send the error
    // through the notifier, while bracket, operator and target errors stay in LastError for the
    // caller to show.
    bool messageBox;
  };
  // Error lines count from 1, whereas the names of temporaries count lines from 0. ")C(" has as
  // many opening as closing brackets, so a plain count would not catch it; the order matters.
  // "and" without blanks around it reads as a call of a function AND, so it fails as an
  // unsupported function and not as an operator.
  const Case cases[] = {
      {"", "程序长度不能为空!"_gbk, true},
      {"X:=MA(C,5;", "第 "_gbk + "1" + " 行:括号不配匹"_gbk, false},
      {"A:=C;\nX:=)C(;", "第 "_gbk + "2" + " 行:括号不配匹"_gbk, false},
      {"X:=FOO(C+1);", "第"_gbk + "1" + "行 函数:"_gbk + "FOO" + " 尚不支持!"_gbk, true},
      {"X:=CLOSE(C+1);", "第"_gbk + "1" + "行 函数:"_gbk + "CLOSE" + " 尚不支持!"_gbk, true},
      {"(A>B)and(C>D);", "第"_gbk + "1" + "行 函数:"_gbk + "AND" + " 尚不支持!"_gbk, true},
      {"X:=C**O;", "第 "_gbk + "1" + " 行:运算符不配匹!"_gbk, false},
      {"X:=C+*O;", "第 "_gbk + "1" + " 行:运算符不配匹!"_gbk, false},
      {"X:=C+O-;", "第 "_gbk + "1" + " 行:运算符不配匹!"_gbk, false},
      {"X:=C*-*O;", "第 "_gbk + "1" + " 行:运算符不配匹!"_gbk, false},
      // "^" is no operator of the language.
      {"X:=C^2;", "第 "_gbk + "1" + " 行:运算符不配匹!"_gbk, false},
      {"A:=C;\r\nB:=MA(C^2,5);", "第 "_gbk + "2" + " 行:运算符不配匹!"_gbk, false},
      {"X:=(C^2)+1;", "第 "_gbk + "1" + " 行:运算符不配匹!"_gbk, false},
      // Line numbers count every line from 1, remarks and empty ones too.
      {"* remark\n\nA:=C;\nY:=FOO(C*2);", "第"_gbk + "4" + "行 函数:"_gbk + "FOO" + " 尚不支持!"_gbk, true},
      {"A:=C;B:=O;\n# x\nC:=(O;", "第 "_gbk + "3" + " 行:括号不配匹"_gbk, false},
      // A target must be a name: a group as target once made the common
      // expression search hand the group back for itself, forever.
      {"(A+B):=A+B;X:=(A+B)*2;", "第 "_gbk + "1" + " 行:赋值目标必须是名称!"_gbk, false},
      {"A:=C;\nX+1:=C;", "第 "_gbk + "2" + " 行:赋值目标必须是名称!"_gbk, false},
      {":=C;", "第 "_gbk + "1" + " 行:赋值目标必须是名称!"_gbk, false},
      {"5:C;", "第 "_gbk + "1" + " 行:赋值目标必须是名称!"_gbk, false},
      {"'A':=C;", "第 "_gbk + "1" + " 行:赋值目标必须是名称!"_gbk, false},
      {"MA(C,5):=C;", "第 "_gbk + "1" + " 行:赋值目标必须是名称!"_gbk, false},
  };
  for (const Case& c : cases) {
    FormulaEngine f;
    f.Feed("close", {1, 2});
    // A valid program goes in first, so that the checks below can tell a refused text that leaves
    // the engine untouched from one that clears it before failing.
    ASSERT_TRUE(f.engine.CompileText("OLD:C;"));
    // A copy, since the later comparison needs the entries as they were before the failing
    // compile.
    const std::vector<std::string> drawList = f.engine.DrawList;
    EXPECT_FALSE(f.engine.CompileText(c.source)) << c.source;
    EXPECT_EQ(f.engine.LastError, c.error) << c.source;
    // The count is exact: the valid program must have sent nothing, and a reported error must
    // arrive once.
    EXPECT_EQ(f.messages.size(), c.messageBox ? 1u : 0u) << c.source;
    // The EXPECT above does not stop the test, so the index needs its own guard against an empty
    // list.
    if (c.messageBox && !f.messages.empty()) {
      EXPECT_EQ(f.messages[0], c.error);
    }
    EXPECT_EQ(f.engine.InstructionTexts(), (Lines{"OLD:C"})) << c.source;
    EXPECT_EQ(f.engine.DrawList, drawList) << c.source;
    // The series computed by the old program has to survive too, or its draw list would name a
    // line without values.
    EXPECT_NE(f.engine.FindSeries("old"), nullptr) << c.source;
  }

  // A call that is the whole statement is not checked; running it does nothing.
  FormulaEngine f;
  f.Feed("close", {1});
  // In the table FOO(C+1) is refused; here the argument is a plain name and the text compiles. The
  // run then leaves neither a series nor a message.
  EXPECT_TRUE(f.engine.CompileText("X:=FOO(C);"));
  EXPECT_EQ(f.engine.FindSeries("x"), nullptr);
  EXPECT_TRUE(f.messages.empty());
}

TEST(FormulaCompiler, QuotedFieldsAndOperatorCount) {
  // Fields count from 1, and a number of 0 or past the last field gives an empty string. A
  // separator inside quotes does not split, the quotes stay in the result, and the separator may
  // be longer than one character.
  EXPECT_EQ(GetQuotedField("a;b;c", ";", 2), "b");
  EXPECT_EQ(GetQuotedField("a;b;c", ";", 3), "c");
  EXPECT_EQ(GetQuotedField("a;b;c", ";", 4), "");
  EXPECT_EQ(GetQuotedField("a;b;c", ";", 0), "");
  EXPECT_EQ(GetQuotedField("x,'a,b',y", ",", 2), "'a,b'");
  EXPECT_EQ(GetQuotedField("x,'a,b',y", ",", 3), "y");
  EXPECT_EQ(GetQuotedField("x,'a,b", ",", 2), "'a,b") << "an open quote runs to the end";
  EXPECT_EQ(GetQuotedField("a::b::c", "::", 2), "b");

  struct Case {
    const char* text;
    int count;
  };
  // A two-character operator such as ">=" counts once. A sign outside parentheses counts as an
  // operator, so "-5" gives 1 and "A*-B" gives 2, while the minus in "MA(C,-5)" and "(-C)" adds
  // nothing. Quoted text is skipped, and "^" is counted although the compiler refuses it.
  const Case cases[] = {{"A+B", 1},     {"A>=B", 1},      {"A<=B<C", 2}, {"-5", 1},        {"MA(C,-5)", 0},
                        {"(-C)", 0},    {"A*-B", 2},      {"'a+b'", 0},  {"X+'a-b'-Y", 2}, {"A&B|C^D", 3},
                        {"C/O=1", 2},   {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(CountOperators(c.text), c.count) << c.text;
}

// Every instruction is taken apart once, at compile time; a run works from
// the parts alone.
TEST(FormulaCompiler, InstructionsAreTakenApartOnce) {
  using TKind = TFormulaInstruction::TKind;
  using TOp = TFormulaOperator;
  struct Case {
    const char* source;
    std::size_t index;  // of the instruction checked
    TKind kind;
    const char* target;
    bool outputLine;
    TOp op;
    const char* left;
    const char* right;
    const char* function;
    Lines arguments;
    const char* attributes;
    const char* expression;
  };
  // The parts are held in lower case, unlike the instruction texts, but quoted text and header
  // values keep their letters. In "C--1" the first minus is the operator and the second belongs to
  // the right operand "-1". OutputLine follows from ":" as against ":=", not from the attributes.
  const Case cases[] = {
      {"MA1:MA(C,5),COLORRED,LINETHICK2;", 0, TKind::Call, "ma1", true, TOp::None, "", "", "ma", {"c", "5"},
       "colorred,linethick2", "ma(c,5)"},
      {"X:=A+B*C-D;", 2, TKind::Operator, "x", false, TOp::Subtract, "@_0_1", "d", "", {}, "", "@_0_1-d"},
      {"X:=C--1;", 0, TKind::Operator, "x", false, TOp::Subtract, "c", "-1", "", {}, "", "c--1"},
      {"X:=A>=B;", 0, TKind::Operator, "x", false, TOp::GreaterEqual, "a", "b", "", {}, "", "a>=b"},
      {"X:=A AND B;", 0, TKind::Operator, "x", false, TOp::And, "a", "b", "", {}, "", "a&b"},
      {"X:=A OR B;", 0, TKind::Operator, "x", false, TOp::Or, "a", "b", "", {}, "", "a|b"},
      {"C-O;", 0, TKind::Operator, "@tt_0", false, TOp::Subtract, "c", "o", "", {}, "", "c-o"},
      {"X:=-5;", 0, TKind::Operand, "x", false, TOp::None, "", "", "", {}, "", "-5"},
      {"X:C,COLORRED;", 0, TKind::Operand, "x", true, TOp::None, "", "", "", {}, "colorred", "c"},
      {"(C>O)=1;", 1, TKind::Operand, "l_0_0", false, TOp::None, "", "", "", {}, "", "1"},
      {"DRAWTEXT(C>O,H,'Buy, Sell: 1+1');", 1, TKind::Call, "@tt_1", false, TOp::None, "", "", "drawtext",
       {"l_0_0", "h", "'Buy, Sell: 1+1'"}, "", "drawtext(l_0_0,h,'Buy, Sell: 1+1')"},
      {"DRAWK:=TRUE;", 0, TKind::DrawBars, "drawk", false, TOp::None, "", "", "", {}, "", "true"},
      {"TECHTITLE:=Moving Average (MA), 5;", 0, TKind::Header, "techtitle", false, TOp::None, "", "", "", {}, "",
       "Moving Average (MA), 5"},
      {"TECHWIN:=1;", 0, TKind::Header, "techwin", false, TOp::None, "", "", "", {}, "", "1"},
  };
  for (const Case& c : cases) {
    FormulaEngine f;  // no bars: nothing runs
    ASSERT_TRUE(f.engine.CompileText(c.source)) << c.source;
    // Stops the test before an index past the end could be used for the reference below.
    ASSERT_LT(c.index, f.engine.Instructions.size()) << c.source;
    const TFormulaInstruction& i = f.engine.Instructions[c.index];
    EXPECT_EQ(i.Kind, c.kind) << c.source;
    EXPECT_EQ(i.Target, c.target) << c.source;
    EXPECT_EQ(i.OutputLine, c.outputLine) << c.source;
    EXPECT_EQ(i.Operator, c.op) << c.source;
    EXPECT_EQ(i.Left, c.left) << c.source;
    EXPECT_EQ(i.Right, c.right) << c.source;
    EXPECT_EQ(i.Function, c.function) << c.source;
    // Blank entries are left out before comparing, so the table lists just the arguments that were
    // given.
    Lines arguments;
    for (const std::string& a : i.Arguments)
      if (!a.empty()) arguments.push_back(a);
    EXPECT_EQ(arguments, c.arguments) << c.source;
    EXPECT_EQ(i.Attributes, c.attributes) << c.source;
    EXPECT_EQ(i.Expression, c.expression) << c.source;
    // A handler is present exactly when the instruction names a function, so a run can call it
    // without looking the name up again.
    EXPECT_EQ(i.Handler != nullptr, !std::string(c.function).empty()) << c.source;
  }

  // The run never reads the text again.
  FormulaEngine f;
  f.Feed("close", {1, 2});
  ASSERT_TRUE(f.engine.CompileText("X:=C*2;"));
  // The text now says C*3, but the parts still say C*2. The run has to give 2 and 4; reading the
  // text again would give 3 and 6.
  f.engine.Instructions[0].Text = "X:=C*3";
  EXPECT_EQ(f.engine.RunProgram(), 1);
  ExpectValues(f.Values("x"), {2, 4}, "x");
}

// Malformed formulas of every kind compile or fail cleanly, and whatever
// compiles runs without fault.
TEST(FormulaCompiler, MalformedFormulasNeverCrash) {
  // Besides broken brackets and stray separators, the list holds numbers beyond the range of a
  // double, windows that are zero, negative or far longer than the data, division by zero, and
  // roots and logarithms outside their domain.
  std::vector<std::string> sources = {
      "((((", "))))", "MA(", "MA)", ")(", ":=", "=", ":", ";;;", "'", "'unterminated", "X:=''", "X:=1e999",
      "X:=" + std::string(400, '9'), "X:=,,,", "X:=(,)", "IF(,,)", "X:=-", "X:=--", "X:=C--1", "-", "X:=()",
      "X:=()+1", "DRAWTEXT(", "X:=C^2;Y:=X+1", "X:=MA(C,99999999999999999999)", "X:=REF(C,-99999999)",
      "X:=MA(,)", "X:=MA(C)", "X:=IF(C>O)", "X:=STD(C,1)", "X:=VAR(C,0)", "X:=SMA(C,0,0)", "X:=XMA(C,-7)",
      "X:=LAST(C>O,-1,-2)", "X:=MOD(C,0)", "X:=POW(-8,0.5)", "X:=LN(0)+LOG(-1)+SQRT(-1)", "X:=EXP(100000)",
      "X:=C/0+O/0", "X:=FILTER(C>O,-5)", "X:=BACKSET(C>O,99999999)", "X:=SUMBARS(C,-1)", "TECHNAME:=",
      "DRAWK:=", "X:=C,,,", "X:C,", "X:=C+O,COLORRED,LINETHICK9", "@@@@_s", "X:=@@_f", "X:=''''''",
      "X:=DRAWTEXT(C,L,'('')')", "1:=C;Y:=1+1", "X:=C AND", "X:=(C>O)AND(O>C)", "X:=RGB(1e20,-1e20,0)",
      "X:=FINANCE(65)", "X:=REFDATE(C,1)", "X:=CONST(Q)", "X:=WINNER(C)", "X:=EXIST(C,0)",
      std::string("\x80\xff\xfe:=\xd6\xd0(C)"), std::string("X:=\x81|\x82"), "X:=C\t+\tO",
  };
  // Two hundred levels of nesting, once as groups and once as calls, exercise the depth the
  // compiler can handle. Doubling at each level multiplies by 2^200, about 1.6e60, which a double
  // still holds, so a non-finite value could not be put down to the formula itself.
  std::string deepGroups = "X:=";
  std::string deepCalls = "X:=";
  for (int i = 0; i < 200; ++i) {
    deepGroups += "(";
    deepCalls += "MA(";
  }
  deepGroups += "C+1";
  deepCalls += "C";
  for (int i = 0; i < 200; ++i) {
    deepGroups += ")*2";
    deepCalls += ",2)";
  }
  sources.push_back(deepGroups);
  sources.push_back(deepCalls);

  // Random statements from the language's own pieces.
  const char* pieces[] = {"C", "O", "H", "L", "V", "X", "MA(", "IF(", "REF(", "HHV(", "STD(", "CROSS(", "(",
                          ")", ",", "+", "-", "*", "/", ">", "<", ">=", "=", "&", "|", "^", ":=", ":", ";",
                          "'", "1", "0", "-1", "2.5", " AND ", " OR ", "COLORRED", "DRAWTEXT(", "INPUT(",
                          "TECHNAME:=", "techtitle :=", "TECHWIN", "DRAWK:="};
  // The fixed seed repeats the same statements on every run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 random(12345);
  // Both bounds of the distribution are inclusive, hence the size minus one.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 14);
  for (int k = 0; k < 400; ++k) {
    std::string s;
    for (int n = length(random); n > 0; --n) s += pieces[pick(random)];
    sources.push_back(s);
  }

  for (const std::string& source : sources) {
    FormulaEngine f;
    // Close and open are equal on the fourth and eighth bars, so expressions built on C-O also
    // meet a zero.
    f.Feed("close", {3, 1, 4, 1, 5, 9, 2, 6});
    f.Feed("open", {2, 2, 5, 1, 4, 8, 3, 6});
    // The result is ignored on purpose, as either outcome is acceptable. After a refusal the
    // engine holds no program, and the run that follows has to cope with that too.
    f.engine.CompileText(source);
    f.engine.RunProgram();
    // Overflow, division by zero and domain errors must have become finite numbers before they are
    // stored. The message carries the source, as the random statements appear nowhere else.
    for (const auto& series : f.engine.ComputedSeries())
      for (int i = 0; i < series->Length(); ++i)
        ASSERT_TRUE(std::isfinite(series->At(i))) << source << " gave a non-finite value in " << series->Name;
  }
}
