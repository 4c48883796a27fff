// The executor: runs the compiled instructions once over all bars, building
// the computed series, the constants and the draw list.
#include "chart/formula/gongsi.h"

#include "chart/formula/FormulaSyntax.h"
#include "chart/formula/FormulaTexts.h"
#include "foundation/GbkText.h"
#include "foundation/TextUtils.h"

#include <array>
#include <cmath>

using namespace formula_syntax;

namespace {

// Default colours of output lines without a colour of their own, in turn.
constexpr std::array<std::string_view, 6> kDefaultColors = {"colorwhite", "coloryellow", "colormagenta",
                                                            "colorgreen", "colorgray",   "colorblue"};

struct TColorWord {
  std::string_view Word;
  TColor Color;
};
// The LIGHT words give the darker shades, as the painter has always drawn them.
constexpr std::array<TColorWord, 16> kColorWords = {{
    {"COLORBLACK", TColor(0x000000)},      {"COLORBLUE", TColor(0xFF0000)},
    {"COLORGREEN", TColor(0x00FF00)},      {"COLORCYAN", TColor(0xFFFF00)},
    {"COLORRED", TColor(0x0000FF)},        {"COLORMAGENTA", TColor(0xFF00FF)},
    {"COLORBROWN", TColor(0x000080)},      {"COLORLIGHTGRAY", TColor(0xC0C0C0)},
    {"COLORGRAY", TColor(0x808080)},       {"COLORLIGHTBLUE", TColor(0x800000)},
    {"COLORLIGHTGREEN", TColor(0x008000)}, {"COLORLIGHTCYAN", TColor(0x808000)},
    {"COLORLIGHTRED", TColor(0x000080)},   {"COLORLIGHTMAGENTA", TColor(0x800080)},
    {"COLORYELLOW", TColor(0x00FFFF)},     {"COLORWHITE", TColor(0xFFFFFF)},
}};

// Operators of an instruction, in the order they are looked for.
struct TOperatorText {
  std::string_view Text;
  TFormulaOperator Operator;
};
constexpr std::array<TOperatorText, 11> kOperators = {{
    {">=", TFormulaOperator::GreaterEqual},
    {"<=", TFormulaOperator::LessEqual},
    {"+", TFormulaOperator::Add},
    {"*", TFormulaOperator::Multiply},
    {"/", TFormulaOperator::Divide},
    {"<", TFormulaOperator::Less},
    {">", TFormulaOperator::Greater},
    {"=", TFormulaOperator::Equal},
    {"|", TFormulaOperator::Or},
    {"&", TFormulaOperator::And},
    {"-", TFormulaOperator::Subtract},
}};

// Position of the first occurrence of the operator that is not a sign: a "-"
// at the start or right after another operator character belongs to the
// operand after it.
std::size_t FindOperator(std::string_view text, std::string_view op, std::size_t from) {
  for (std::size_t p = FindOutside(text, op, from); p != npos; p = FindOutside(text, op, p + 1)) {
    if (op == "-" && (p == 0 || IsOperatorChar(text[p - 1]))) continue;
    return p;
  }
  return npos;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsHeaderTarget(std::string_view target) {
  return target == "techname" || target == "techtitle" || target == "techgroup" || target == "techwin";
}

// The values of an operand for bars 0 .. n-1 as a plain array, when it is a
// series with that many values (else none: the caller reads value by value).
const double* BarValues(const TFormulaOperand& operand, int n) {
  if (!operand.Series || operand.Sign != 1 || operand.Series->Length() < n) return nullptr;
  return operand.Series->Values().data();
}

// out[i] = f(a[i], b[i]) for bars 0 .. n-1; a result that is not finite
// becomes 0. The plain loops cover the common cases (series or scalar on
// either side) so the compiler can keep them tight.
template <class F>
void ApplyBinary(const TFormulaOperand& a, const TFormulaOperand& b, int n, double* out, F f) {
  const auto store = [&](int i, double r) { out[i] = std::isfinite(r) ? r : 0.0; };
  const double* x = BarValues(a, n);
  const double* y = BarValues(b, n);
  if (x && y) {
    for (int i = 0; i < n; ++i) store(i, f(x[i], y[i]));
  } else if (x && !b.Series) {
    const double v = b.Scalar;
    for (int i = 0; i < n; ++i) store(i, f(x[i], v));
  } else if (!a.Series && y) {
    const double v = a.Scalar;
    for (int i = 0; i < n; ++i) store(i, f(v, y[i]));
  } else {
    for (int i = 0; i < n; ++i) store(i, f(a.At(i), b.At(i)));
  }
}

double Truth(bool holds) { return holds ? 1.0 : 0.0; }

}  // namespace

void TGS::AddOutputLine(const std::string& name, const std::string& attributes) {
  std::string entry = "syline=" + name + "::";
  if (attributes.find("color") == std::string::npos) {
    entry += kDefaultColors[static_cast<std::size_t>(m_ColorCycle)];
    entry += ',';
    m_ColorCycle = (m_ColorCycle + 1) % static_cast<int>(kDefaultColors.size());
  }
  DrawList.push_back(entry + attributes);
}

TFormulaInstruction TGS::ParseInstruction(std::string text, int index) const {
  TFormulaInstruction instruction;
  const std::string trimmed = Trim(text);
  instruction.Text = std::move(text);
  if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == '*' || trimmed[0] == '{') return instruction;
  const std::string lower = LowerCaseOutsideQuotes(trimmed);

  std::size_t opLength = 0;
  const std::size_t opPos = FindTargetOperator(lower, false, opLength);
  std::string expression = lower;
  if (opPos != npos) {
    instruction.Target = lower.substr(0, opPos);
    instruction.OutputLine = opLength == 1 && lower[opPos] == ':';
    expression = lower.substr(opPos + opLength);
  }
  // The pane's name, title, group and window are texts, never expressions:
  // everything after the operator, as written.
  if (IsHeaderTarget(instruction.Target)) {
    instruction.Kind = TFormulaInstruction::TKind::Header;
    instruction.Expression = trimmed.substr(opPos + opLength);
    return instruction;
  }
  const std::size_t comma = FindAttributeComma(expression);
  if (comma != npos) {
    instruction.Attributes = expression.substr(comma + 1);
    expression.resize(comma);
  }
  if (instruction.Target == "drawk") {
    instruction.Kind = TFormulaInstruction::TKind::DrawBars;
    instruction.Expression = std::move(expression);
    return instruction;
  }

  // An instruction without target that computes something gets a temporary
  // named after it, written into its text.
  const auto giveTarget = [&] {
    if (!instruction.Target.empty()) return;
    instruction.Target = "@tt_" + std::to_string(index);
    instruction.Text = "@TT_" + std::to_string(index) + ":=" + instruction.Text;
  };

  const std::size_t open = FindOutside(expression, "(");
  const std::size_t close = FindOutside(expression, ")");
  if (open != npos && (close == npos || open < close)) {
    instruction.Kind = TFormulaInstruction::TKind::Call;
    instruction.Function = expression.substr(0, open);
    instruction.Handler = Registry.LookupFunction(instruction.Function);
    const std::string argumentText = expression.substr(open + 1, close == npos ? std::string::npos : close - open - 1);
    const std::vector<std::string> fields = GetQuotedFields(argumentText, ",");
    for (std::size_t k = 0; k < fields.size() && k < instruction.Arguments.size(); ++k) {
      if (fields[k].empty()) break;
      instruction.Arguments[k] = fields[k];
    }
    instruction.Expression = std::move(expression);
    giveTarget();
    return instruction;
  }
  if (open == npos && close == npos) {
    for (const TOperatorText& op : kOperators) {
      const std::size_t at = FindOperator(expression, op.Text, 0);
      if (at == npos) continue;
      const std::size_t next = FindOperator(expression, op.Text, at + op.Text.size());
      instruction.Kind = TFormulaInstruction::TKind::Operator;
      instruction.Operator = op.Operator;
      instruction.Left = expression.substr(0, at);
      instruction.Right = expression.substr(at + op.Text.size(),
                                            next == npos ? std::string::npos : next - at - op.Text.size());
      instruction.Expression = std::move(expression);
      giveTarget();
      return instruction;
    }
  }
  instruction.Kind = TFormulaInstruction::TKind::Operand;
  instruction.Expression = std::move(expression);
  return instruction;
}

std::vector<std::string> TGS::InstructionTexts() const {
  std::vector<std::string> texts;
  texts.reserve(Instructions.size());
  for (const TFormulaInstruction& instruction : Instructions) texts.push_back(instruction.Text);
  return texts;
}

void TGS::ReportRunError(const std::string& text) {
  LastError = text;
  // A run repeats at every tick and paint: the same fault of the same program
  // on the same data is reported once.
  if (text == m_ReportedRunError) return;
  m_ReportedRunError = text;
  ShowEngineError(text);
}

int TGS::RunProgram() {
  using TKind = TFormulaInstruction::TKind;
  if (Instructions.empty() || InputBarCount() == 0) return -1;
  DrawList.clear();
  Constants.clear();
  m_ColorCycle = 0;
  if (!Intraday && QuanStyle != qsNone && !FindSeries("q_close")) ApplyPriceAdjust(QuanStyle);
  ParkShadows();

  const int count = static_cast<int>(Instructions.size());
  for (int i = 0; i < count; ++i) {
    const TFormulaInstruction& instruction = Instructions[static_cast<std::size_t>(i)];
    switch (instruction.Kind) {
      case TKind::Skip:
        break;
      case TKind::Header:
        if (instruction.Target == "techname") TechName = instruction.Expression;
        else if (instruction.Target == "techtitle") TechTitle = instruction.Expression;
        break;
      case TKind::DrawBars:
        DrawBars = instruction.Expression == "true" ? 1 : 0;
        break;
      case TKind::Call: {
        if (instruction.OutputLine) AddOutputLine(instruction.Target, instruction.Attributes);
        if (!instruction.Handler) break;
        // The handler works on copies: the program stays as compiled.
        std::string target = instruction.Target;
        std::string name = instruction.Function;
        TFormulaArgs arguments = instruction.Arguments;
        if (!instruction.Handler(*this, target, name, arguments)) return i;
        break;
      }
      case TKind::Operator:
        if (instruction.OutputLine) AddOutputLine(instruction.Target, instruction.Attributes);
        if (!EvalOperator(instruction.Target, instruction.Left, instruction.Right, instruction.Operator)) {
          ReportRunError(StkName + ":\r\n" + formula_text::LineOpenTight() + std::to_string(i + 1) +
                         formula_text::RunErrorAt() + instruction.Text);
          return i;
        }
        break;
      case TKind::Operand: {
        if (instruction.OutputLine) AddOutputLine(instruction.Target, instruction.Attributes);
        const std::string& expression = instruction.Expression;
        if (instruction.Target.empty()) {
          double value = 0;
          if (GetScalar(expression, value)) AddOutputLine(expression, instruction.Attributes);
          break;
        }
        const TFormulaOperand operand = ResolveOperand(expression);
        if (operand.Valid && operand.Series) {
          const Tbian* source = operand.Series;
          const int length = source->Length();
          Tbian* copy = NewSeries(instruction.Target, length);
          if (copy != source || operand.Sign != 1) {
            auto to = copy->Values();
            for (int k = 0; k < length; ++k) to[static_cast<std::size_t>(k)] = operand.Sign * source->At(k);
          }
        } else if (operand.Valid) {
          // A constant keeps its value text: the number as written, else the
          // value the name stands for, so another constant can be read back.
          double literal = 0;
          SetConstant(instruction.Target,
                      ParseNumberText(expression, literal) ? expression : FormatNumberText(operand.Scalar));
        }
        break;
      }
    }
  }
  return count;
}

bool TGS::EvalOperator(const std::string& target, const std::string& left, const std::string& right,
                       TFormulaOperator op) {
  const TFormulaOperand a = ResolveOperand(left);
  const TFormulaOperand b = ResolveOperand(right);
  if (!a.Valid || !b.Valid) return false;
  const int n = InputBarCount();
  // The target may be one of the operands: each bar reads its own value
  // before it is written.
  double* out = NewSeries(target, n)->Values().data();
  switch (op) {
    case TFormulaOperator::Add: ApplyBinary(a, b, n, out, [](double x, double y) { return x + y; }); break;
    case TFormulaOperator::Subtract: ApplyBinary(a, b, n, out, [](double x, double y) { return x - y; }); break;
    case TFormulaOperator::Multiply: ApplyBinary(a, b, n, out, [](double x, double y) { return x * y; }); break;
    case TFormulaOperator::Divide:
      ApplyBinary(a, b, n, out, [](double x, double y) { return y == 0 ? 0.0 : x / y; });
      break;
    case TFormulaOperator::Greater: ApplyBinary(a, b, n, out, [](double x, double y) { return Truth(x > y); }); break;
    case TFormulaOperator::GreaterEqual:
      ApplyBinary(a, b, n, out, [](double x, double y) { return Truth(x >= y); });
      break;
    case TFormulaOperator::Less: ApplyBinary(a, b, n, out, [](double x, double y) { return Truth(x < y); }); break;
    case TFormulaOperator::LessEqual:
      ApplyBinary(a, b, n, out, [](double x, double y) { return Truth(x <= y); });
      break;
    case TFormulaOperator::Equal: ApplyBinary(a, b, n, out, [](double x, double y) { return Truth(x == y); }); break;
    case TFormulaOperator::Or:
      ApplyBinary(a, b, n, out, [](double x, double y) { return Truth(x != 0 || y != 0); });
      break;
    case TFormulaOperator::And:
      ApplyBinary(a, b, n, out, [](double x, double y) { return Truth(x != 0 && y != 0); });
      break;
    case TFormulaOperator::None:
      return false;
  }
  return true;
}

TColor TGS::ParseColor(std::string_view word) const {
  std::string upper = GbkUpperCase(word);
  if (upper.find("COLOR") == std::string::npos) {
    std::string value;
    if (!FindConstant(word, value)) return clWhite;
    upper = GbkUpperCase(value);
  }
  for (const TColorWord& entry : kColorWords)
    if (entry.Word == upper) return entry.Color;
  if (upper.size() == 11 && upper.starts_with("COLOR")) {
    std::uint32_t value = 0;
    for (std::size_t i = 5; i < 11; ++i) {
      const int digit = HexDigit(upper[i]);
      if (digit < 0) return clWhite;
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return TColor(value);
  }
  return clWhite;
}
