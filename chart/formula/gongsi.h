// TGS: the formula engine of one chart pane.
//
// An engine holds a small program in the formula language, compiles it into a
// flat list of one-operation instructions and runs them over all bars. The
// program reads the input series that the chart feeds in (shared by a root
// engine with its child engines) and writes computed series, constants and the
// draw list that the pane painter reads. The engine also carries the pane's
// display state, which the chart control sets and the painter reads.
//
// Every engine is used on the user-interface thread only.
#pragma once

#include "chart/formula/Comm.h"
#include "chart/formula/Funclist.h"
#include "chart/formula/bian.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One drawing object of a pane (trend line, arc, golden section, ...): made by
// the chart control, kept by the pane's engine, drawn by the painter.
struct XXLine {
  std::int32_t ToolCode = 0;  // the drawing tool
  std::string Name;           // tool name recorded by the chart control
  TColor Color;               // pen and text colour
  std::int32_t PointCount = 0;
  std::uint8_t PenStyle = 0;  // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot
  std::int32_t PenWidth = 1;
  std::int32_t FontSize = 0;  // kept for the text tool
  std::string Text;           // text of the text tool
  std::int32_t Bar1 = 0, Bar2 = 0, Bar3 = 0;
  float Value1 = 0, Value2 = 0, Value3 = 0;
};

// A rectangle of whole pixels: Left and Top inside, Right and Bottom the
// edges the painter computed.
struct TPlotRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

// Value kept for "no value under the cursor".
inline constexpr float kNoCursorValue = -10000000.0f;

// The chart control's index record.
struct TIndexData {
  std::int32_t A = 0, ADV = 0, DEC = 0, C = 0, H = 0, L = 0, O = 0, V = 0;
};

// The chart control's finance and dynamic-data arrays.
using TChartValueArray = std::array<float, 101>;

using TSeriesList = std::vector<std::unique_ptr<Tbian>>;

// Reports an engine message to the user (recorded; the chart shows it).
using TEngineMessageFn = std::function<void(const std::string& text)>;

// A resolved operand: a series read bar by bar (possibly negated, for "-name";
// 0 past the series' count) or one value for every bar.
struct TFormulaOperand {
  const Tbian* Series = nullptr;
  double Scalar = 0;
  double Sign = 1;
  bool Valid = false;
  double At(std::int64_t bar) const {
    if (!Series) return Scalar;
    return bar < Series->Length() ? Sign * Series->At(bar) : 0.0;
  }
};

// Value kept for "no previous close".
inline constexpr double kNoPrevClose = -10000000.0;

// The operators an operator instruction computes.
enum class TFormulaOperator : std::uint8_t {
  None,
  Add,
  Subtract,
  Multiply,
  Divide,
  Greater,
  GreaterEqual,
  Less,
  LessEqual,
  Equal,
  Or,
  And,
};

// One compiled instruction. The compiler takes each instruction apart once,
// into target, operator, operands or call and attributes, so a run never reads
// instruction text again; Text keeps the instruction as written for the
// error messages, the names of the draw list and the tests.
struct TFormulaInstruction {
  enum class TKind : std::uint8_t {
    Skip,      // remark or empty: nothing to do
    Header,    // TECHNAME, TECHTITLE, TECHGROUP or TECHWIN with its text verbatim
    DrawBars,  // DRAWK
    Call,      // target := function(arguments)
    Operator,  // target := left operator right
    Operand,   // target := operand, or an operand drawn as a line
  };

  std::string Text;
  TKind Kind = TKind::Skip;
  std::string Target;                // lower case; empty when the instruction has none
  bool OutputLine = false;           // the ":" target: a line the painter draws
  std::string Expression;            // lower case outside quotes; a header's text as written
  std::string Attributes;            // lower case, without the leading ","
  std::string Function;              // lower-case name of a call
  FormulaHandler Handler = nullptr;  // none for a name without handler
  TFormulaArgs Arguments{};          // of a call: up to 20, unused ones empty
  TFormulaOperator Operator = TFormulaOperator::None;
  std::string Left;
  std::string Right;
};

class TGS {
 public:
  // With a parent the engine shares the parent's input series and its finance,
  // dynamic and index data references; without one it has its own input list.
  explicit TGS(TGS* parent = nullptr);
  ~TGS();
  TGS(const TGS&) = delete;
  TGS& operator=(const TGS&) = delete;

  // ---- program and results
  TFunclist Registry;
  std::vector<std::string> DrawList;              // entries of the last run, for the painter
  std::vector<std::string> Constants;             // lines name=value of the last run
  std::vector<std::string> SourceLines;           // source text of the current program
  std::vector<TFormulaInstruction> Instructions;  // compiled program
  std::string TechName;
  std::string TechTitle;
  int DrawBars = -1;  // -1 not set, 0 or 1 (DRAWK)
  std::string LastError;

  // ---- chart data given by the chart control
  std::string StkName;
  std::string StkLabel;
  std::string Week;
  const TChartValueArray* FinanceData = nullptr;
  const TChartValueArray* DynaData = nullptr;
  const TIndexData* IndexData = nullptr;
  double PrevClose = kNoPrevClose;
  bool Intraday = true;
  TQuanStyle QuanStyle = qsNone;
  std::vector<XXLine> ChartLines;

  // ---- display state (set by the chart control, read by the painter)
  bool ShowTop = true;
  bool ShowLeft = true;
  bool ShowRight = false;
  bool ShowBottom = false;
  bool ShowCurWindow = true;
  bool ShowHighLow = true;
  bool High = false;
  TKStyple KStyle = ksBar;
  bool ShowBar3d = true;
  bool PR10 = false;
  bool FsAll = true;
  bool FsFull = false;
  int FsRow = 8;
  int FsCol = 14;
  TWeekStyle ZhouQi = wsNone;
  int Digits = 0;
  TColor LineColor{128};
  bool ShowCursor = false;
  bool ActivePane = false;
  bool PricePane = false;
  bool ChartFocused = false;

  // ---- working values the pane painter leaves for the chart control
  // The plot area in control coordinates: the caller sets Left and Top to
  // the pane's origin before painting, the painter makes it the plot.
  TPlotRect PlotRect;
  float BarStep = 0;                   // pixels per bar of the last paint
  int FirstBar = 0;                    // first visible bar after clamping
  int CursorBar = 0;                   // bar under the cursor
  float CursorValue = kNoCursorValue;  // value at the cursor row, or none
  float RangeTop = 0;
  float RangeBottom = 0;
  // Whether the last paint found a value range (RangeTop and RangeBottom are
  // the pane's); false when the pane showed its title and strips only.
  bool HasRange = false;
  // The painter's parsed form of the draw list, kept with the engine so a
  // paint does not take the entries apart again; formula code never reads it.
  std::shared_ptr<void> PaintState;

  // Reports the engine's messages to the user: a duplicate registration, an
  // empty program or an unsupported function at compile time, a faulty
  // operator instruction at run time (ShowEngineError). Runs happen on the
  // tick and paint paths, so the notifier must only record the text (the
  // chart shows it later) and never open a modal box; a run reports the same
  // error once per program and data, not at every run. Unset: dropped. A
  // child engine starts with its parent's.
  TEngineMessageFn OnShowMessage;

  // ---- lifecycle
  // Empties the draw list, the computed series, the constants and the program;
  // DrawBars -1; clears TechName, TechTitle, StkName, StkLabel and Week. Input
  // series stay.
  void ResetProgram();
  // The chart is cleared: the input series (shared with the family) and the
  // computed series go, the draw list too; the program stays.
  void ClearEngine();

  // ---- series
  const TSeriesList& InputSeries() const { return *m_Input; }
  const TSeriesList& ComputedSeries() const { return m_Computed; }
  bool SharesParentSeries() const { return m_SharesParentSeries; }
  // Count of the first input series (the chart's bar count), 0 without one.
  int InputBarCount() const;
  // Adds a new input series with the values, or appends them to the existing
  // series of that name. A batch that would pass the storage is refused with
  // LastError "数据长度大于 15000 溢出!"; returns the series (none when a new
  // series was refused).
  Tbian* SetSeriesData(std::string_view name, std::span<const double> values);
  // Appends a value to an input series (made when missing) or, with append
  // false, replaces its last value (the live bar).
  void PutSeriesValue(std::string_view name, bool append, double value);
  // The series of that name (any case): the engine's computed series first,
  // then the input series, so a program target named like an input series
  // shadows it in this engine.
  Tbian* FindSeries(std::string_view name) const;
  // FindSeries, then the short price names, "close" for a missing high, low or
  // open, and the series derived from "date" and "time" (year, month, day,
  // week, datetoday, hour, minute, fromopen). A derived series follows its
  // source: bars appended or replaced since are derived again when it is
  // looked up.
  Tbian* GetSeries(std::string_view name);
  // The result series of a computation, with Count n and storage for n
  // values: the engine's computed series of that name (a short price name
  // counts as its full name), or a new zero-filled one. Never an input
  // series: those are shared with the other engines of the chart, so a
  // target named like one shadows it in this engine instead.
  Tbian* NewSeries(std::string_view name, int n);
  // A scalar: finance and index values, the first value of a series, a
  // constant's value or a number text. False (value 0) when none applies.
  bool GetScalar(std::string_view name, double& value);

  // ---- constants
  // The value text of the constant (any case); false when there is none.
  bool FindConstant(std::string_view name, std::string& value) const;
  // Sets the constant's value text, replacing an earlier value of that name.
  void SetConstant(std::string_view name, std::string_view value);

  // ---- messages, drawings, display
  // Shows the text and returns 0.
  int ShowEngineError(const std::string& text);
  void ClearChartLines() { ChartLines.clear(); }
  // Records the price-adjustment mode; no ex-rights data ever reach the
  // engine, so no series changes and the result is false.
  bool ApplyPriceAdjust(TQuanStyle mode);
  void SetDisplayFlags(bool top, bool bottom, bool left, bool right);

  // ---- compiler
  // Compiles the text into a new program and, when it holds instructions,
  // makes it the engine's program and runs it once. False (LastError set) on
  // a compile error; the previous program then stays. The statements
  // TECHNAME, TECHTITLE, TECHGROUP and TECHWIN keep their text between ":="
  // and ";" as written; "^" is refused as an operator error.
  bool CompileText(const std::string& text);

  // The text of every instruction, in order.
  std::vector<std::string> InstructionTexts() const;

  // ---- executor
  // Runs the program over all bars: -1 when there is no program or no bar
  // (nothing is cleared then), the index of the instruction at which the run
  // stopped, or the number of instructions.
  int RunProgram();
  // target := left op right, bar by bar, for the operators + - * / > >= < <=
  // = | & ("|" and "&" are logical: any non-zero value is true, the result 0
  // or 1). False when an operand does not resolve.
  bool EvalOperator(const std::string& target, const std::string& left, const std::string& right, TFormulaOperator op);
  // The colour of a colour word, of "COLOR" + six hexadecimal digits BBGGRR,
  // or of a constant holding such a text; white for anything else.
  TColor ParseColor(std::string_view word) const;

  // ---- support of the built-in functions
  // A series (GetSeries), else a scalar (GetScalar), else, for "-x", the
  // negation of x.
  TFormulaOperand ResolveOperand(std::string_view text);
  // Stores a result: NewSeries(target, count), then the values from bar 0
  // (non-finite values become 0).
  void StoreResult(std::string_view target, int count, std::span<const double> values);
  // A zero-filled work buffer of n values (n limited to the capacity) for a
  // function's result; valid until the next call.
  std::span<double> ResultBuffer(int n);

 private:
  enum class TDerivedKind : std::uint8_t { DateToDay, Year, Month, Day, Week, Hour, Minute, FromOpen };
  struct TDerivedSeries {
    Tbian* Series;
    TDerivedKind Kind;
  };

  // Draw list, computed series, DrawBars and the names of the run.
  void ClearResults();
  bool PreprocessSource(const std::vector<std::string>& lines, std::vector<std::string>& instructions);
  bool CompileStatement(std::string statement, int line, std::vector<std::string>& instructions);
  bool CompileFlatExpression(const std::string& statement, const std::string& attributes, int line,
                             std::vector<std::string>& instructions);
  std::string NewTemporaryName(bool callStartsStatement, int line, const std::vector<std::string>& instructions);
  // Takes the instruction text apart (instruction `index` of the program).
  TFormulaInstruction ParseInstruction(std::string text, int index) const;
  void AddOutputLine(const std::string& name, const std::string& attributes);
  void ReportRunError(const std::string& text);
  Tbian* FindInputSeries(std::string_view lowerName) const;
  Tbian* FindComputedSeries(std::string_view lowerName) const;
  static bool DerivedKindOf(std::string_view name, TDerivedKind& kind);
  Tbian* DeriveDateSeries(const std::string& name);
  void RefreshDerived(TDerivedSeries& derived);
  // Before a run, the series that shadow input series step aside until the
  // program assigns them again, so a statement such as C:=C*2 reads the
  // input at every run instead of its own result of the run before; date
  // and time series the program assigned are dropped and derived again.
  void ParkShadows();

  std::shared_ptr<TSeriesList> m_Input;
  TSeriesList m_Computed;
  std::vector<TDerivedSeries> m_Derived;  // computed series that follow "date" or "time"
  TSeriesList m_ParkedShadows;            // shadows not yet assigned by the current run
  bool m_SharesParentSeries = false;
  int m_ColorCycle = 0;
  std::vector<std::string> m_ReservedNames;  // temporaries named by the running compilation
  std::string m_ReportedRunError;            // the run error already reported for this program and data
  std::vector<double> m_ResultBuffer;
};

// ---- compiler helpers shared with the executor and the painter

// Field k (from 1) of the text cut at the separator; quoted text ('...', an
// open quote running to the end) is protected, so a separator inside it does
// not cut. Empty past the last field.
std::string GetQuotedField(std::string_view text, std::string_view separator, int k);
// All fields of the text cut at the separator, with the same protection.
std::vector<std::string> GetQuotedFields(std::string_view text, std::string_view separator);
// The number of binary operators outside quotes: & * + - / < = > ^ | count
// one each, "<=" and ">=" one, and a "-" right after "(" or "," is a sign.
int CountOperators(std::string_view text);
// The target of the first instruction that computes exactly this expression
// and is still valid at the end of the list (neither its target nor a name
// it reads is assigned again later), or "".
std::string FindCommonExpr(std::string_view expression, const std::vector<std::string>& instructions);

// Registers the 113 built-in names in their order.
void RegisterBuiltinFunctions(TFunclist& registry);
