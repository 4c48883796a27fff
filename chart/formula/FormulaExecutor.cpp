// The executor: runs the compiled instructions once over all bars, building
// the computed series, the constants and the draw list.
#include "gongsi.h"

#include "FormulaSyntax.h"
#include "FormulaTexts.h"
#include "GbkText.h"
#include "ToolsUtils.h"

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
constexpr std::array<std::string_view, 11> kOperators = {">=", "<=", "+", "*", "/", "<", ">", "=", "|", "&", "-"};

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

double Compare(bool holds) { return holds ? 1.0 : 0.0; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void TGS::AddOutputLine(const std::string& name, const std::string& attributes) {
  std::string entry = "syline=" + name + "::";
  if (attributes.find("color") == std::string::npos) {
    entry += kDefaultColors[static_cast<std::size_t>(colorCycle_)];
    entry += ',';
    colorCycle_ = (colorCycle_ + 1) % static_cast<int>(kDefaultColors.size());
  }
  DrawList.push_back(entry + attributes);
}

int TGS::RunProgram() {
  if (Instructions.empty() || InputBarCount() == 0) return -1;
  DrawList.clear();
  Constants.clear();
  colorCycle_ = 0;
  if (!Intraday && QuanStyle != qsNone && !FindSeries("q_close")) ApplyPriceAdjust(QuanStyle);

  const int count = static_cast<int>(Instructions.size());
  for (int i = 0; i < count; ++i) {
    const std::string text = FormulaLowerCase(Trim(Instructions[static_cast<std::size_t>(i)]));
    if (text.empty() || text[0] == '#' || text[0] == '*' || text[0] == '{') continue;

    std::size_t opLength = 0;
    const std::size_t opPos = FindTargetOperator(text, false, opLength);
    std::string target;
    std::string expression = text;
    bool outputLine = false;
    if (opPos != npos) {
      target = text.substr(0, opPos);
      outputLine = opLength == 1 && text[opPos] == ':';
      expression = text.substr(opPos + opLength);
    }
    std::string attributes;
    const std::size_t comma = FindAttributeComma(expression);
    if (comma != npos) {
      attributes = expression.substr(comma + 1);
      expression.resize(comma);
    }

    if (target == "techtitle") {
      TechTitle = expression;
      continue;
    }
    if (target == "drawk") {
      DrawBars = expression == "true" ? 1 : 0;
      continue;
    }
    if (target == "techname") {
      TechName = expression;
      continue;
    }

    if (outputLine) AddOutputLine(target, attributes);

    // An instruction without target computes a temporary named after it; the
    // name is written into the instruction so later runs keep it.
    auto giveTarget = [&] {
      if (!target.empty()) return;
      target = "@tt_" + std::to_string(i);
      std::string& stored = Instructions[static_cast<std::size_t>(i)];
      stored = "@TT_" + std::to_string(i) + ":=" + stored;
    };

    const std::size_t open = FindOutside(expression, "(");
    const std::size_t close = FindOutside(expression, ")");
    if (open != npos && (close == npos || open < close)) {
      std::string name = expression.substr(0, open);
      const std::string argumentText =
          expression.substr(open + 1, close == npos ? std::string::npos : close - open - 1);
      TFormulaArgs arguments{};
      const std::vector<std::string> fields = GetQuotedFields(argumentText, ",");
      for (std::size_t k = 0; k < fields.size() && k < arguments.size(); ++k) {
        if (fields[k].empty()) break;
        arguments[k] = fields[k];
      }
      giveTarget();
      if (FormulaHandler handler = Registry.LookupFunction(name))
        if (!handler(*this, target, name, arguments)) return i;
      continue;
    }

    bool evaluated = false;
    if (open == npos && close == npos) {
      for (const std::string_view op : kOperators) {
        const std::size_t at = FindOperator(expression, op, 0);
        if (at == npos) continue;
        const std::size_t next = FindOperator(expression, op, at + op.size());
        const std::string left = expression.substr(0, at);
        const std::string right = expression.substr(at + op.size(), next == npos ? std::string::npos
                                                                                   : next - at - op.size());
        giveTarget();
        if (!EvalOperator(target, left, right, op)) {
          LastError = StkName + ":\r\n" + formula_text::LineOpenTight() + std::to_string(i + 1) +
                      formula_text::RunErrorAt() + Instructions[static_cast<std::size_t>(i)];
          ShowEngineError(LastError);
          return i;
        }
        evaluated = true;
        break;
      }
    }
    if (evaluated) continue;

    // A plain operand.
    if (target.empty()) {
      double value = 0;
      if (GetScalar(expression, value)) AddOutputLine(expression, attributes);
    } else {
      const TFormulaOperand operand = ResolveOperand(expression);
      if (operand.Valid && operand.Series) {
        const Tbian& source = *operand.Series;
        Tbian* copy = NewSeries(target, source.Length());
        if (copy != &source || operand.Sign != 1) {
          const auto from = source.Values();
          auto to = copy->Values();
          for (int k = 0; k < source.Length(); ++k)
            to[static_cast<std::size_t>(k)] = operand.Sign * from[static_cast<std::size_t>(k)];
        }
      } else if (operand.Valid) {
        // A constant keeps its value text: the number as written, else the
        // value the name stands for, so another constant can be read back.
        double literal = 0;
        SetConstant(target, ParseNumberText(expression, literal) ? expression : FormatNumberText(operand.Scalar));
      }
    }
  }
  return count;
}

bool TGS::EvalOperator(const std::string& target, const std::string& left, const std::string& right,
                       std::string_view op) {
  const TFormulaOperand a = ResolveOperand(left);
  const TFormulaOperand b = ResolveOperand(right);
  if (!a.Valid || !b.Valid) return false;
  const int n = InputBarCount();
  Tbian* result = NewSeries(target, n);
  auto out = result->Values();
  for (int i = 0; i < n; ++i) {
    const double x = a.At(i);
    const double y = b.At(i);
    double r = 0;
    if (op == "+") r = x + y;
    else if (op == "-") r = x - y;
    else if (op == "*") r = x * y;
    else if (op == "/") r = y == 0 ? 0 : x / y;
    else if (op == ">") r = Compare(x > y);
    else if (op == ">=") r = Compare(x >= y);
    else if (op == "<") r = Compare(x < y);
    else if (op == "<=") r = Compare(x <= y);
    else if (op == "=") r = Compare(x == y);
    else if (op == "|") r = static_cast<double>(TruncToInt64(x) | TruncToInt64(y));
    else if (op == "&") r = static_cast<double>(TruncToInt64(x) & TruncToInt64(y));
    out[static_cast<std::size_t>(i)] = std::isfinite(r) ? r : 0.0;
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
