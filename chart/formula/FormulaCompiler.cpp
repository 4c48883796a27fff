// The formula compiler: turns a program text into a flat list of
// instructions, each computing one whole series or constant with at most one
// operator or one call. Nested calls and groups become temporaries computed
// by earlier instructions; operators are split by precedence.
#include "chart/formula/gongsi.h"

#include "chart/formula/FormulaSyntax.h"
#include "chart/formula/FormulaTexts.h"
#include "foundation/GbkText.h"
#include "foundation/TextUtils.h"

#include <algorithm>

using namespace formula_syntax;

namespace {

// Statements taken from one line.
constexpr int kMaxStatementsPerLine = 100;
// Stands for the first quoted text of a statement while it is compiled.
constexpr std::string_view kParkedQuote = "@@@@_s";

std::string LinePrefix(int line) {
  return formula_text::LineOpen() + std::to_string(line + 1) + formula_text::LineClose();
}

// The target name of an instruction (the text before its target operator).
std::string InstructionTarget(std::string_view instruction) {
  std::size_t length = 0;
  const std::size_t p = FindTargetOperator(instruction, false, length);
  return p == npos ? std::string() : std::string(instruction.substr(0, p));
}

// Comparable form of a name: lower case, short price names spelt out.
std::string CanonicalName(std::string_view name) {
  const std::string lower = GbkLowerCase(name);
  return std::string(FullPriceName(lower));
}

// Operators and operands of a flat expression. Each operator character is a
// token of its own ("<=" and ">=" one token); a "-" at the start or right
// after an operator is the sign of the operand that follows.
std::vector<std::string> Tokenize(std::string_view expression) {
  std::vector<std::string> tokens;
  std::string operand;
  bool quoted = false;
  for (std::size_t i = 0; i < expression.size(); i += GbkCharLength(expression, i)) {
    const char c = expression[i];
    if (c == '\'') quoted = !quoted;
    if (quoted || c == '\'' || !IsOperatorChar(c)) {
      operand.append(expression.substr(i, GbkCharLength(expression, i)));
      continue;
    }
    if (c == '-' && operand.empty()) {
      operand.push_back('-');
      continue;
    }
    if (!operand.empty()) tokens.push_back(std::move(operand));
    operand.clear();
    if ((c == '<' || c == '>') && i + 1 < expression.size() && expression[i + 1] == '=') {
      tokens.push_back(std::string{c, '='});
      ++i;
    } else {
      tokens.emplace_back(1, c);
    }
  }
  if (!operand.empty()) tokens.push_back(std::move(operand));
  return tokens;
}

// Operands and operators alternate, starting and ending with an operand that
// is more than a sign.
bool TokensWellFormed(const std::vector<std::string>& tokens) {
  if (tokens.size() % 2 == 0) return false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const bool isOperator = IsOperatorToken(tokens[i]);
    if ((i % 2 == 1) != isOperator) return false;
    if (!isOperator && tokens[i].find_first_not_of('-') == std::string::npos) return false;
  }
  return true;
}

// Position where the run of letters A to Z that ends right before `end`
// starts (end itself when there is none). Walks from the start, so the bytes
// of a double-byte character never count as letters.
std::size_t NameStart(std::string_view text, std::size_t end) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < end; i += GbkCharLength(text, i)) {
    const char c = text[i];
    const bool letter = c >= 'A' && c <= 'Z' && GbkCharLength(text, i) == 1;
    if (!letter) start = i + GbkCharLength(text, i);
  }
  return std::min(start, end);
}

// Whether a target text (before its operator) is a name: not empty, not a
// number, and free of what separates names in an expression (operators,
// parentheses, commas, quotes, colons). A target is what later instructions
// are rewritten to, so only a name keeps the hoisting below finite.
bool IsTargetName(std::string_view text) {
  if (text.empty() || text.find(kParkedQuote) != std::string_view::npos) return false;
  for (std::size_t i = 0; i < text.size(); i += GbkCharLength(text, i)) {
    if (GbkCharLength(text, i) == 2) continue;
    const char c = text[i];
    if (IsOperatorChar(c) || c == '(' || c == ')' || c == ',' || c == '\'' || c == ':' || c == ';' ||
        static_cast<unsigned char>(c) <= 0x20)
      return false;
  }
  double unused = 0;
  return !ParseNumberText(text, unused);
}

// "(" outside quotes.
std::size_t CountOpenParentheses(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t p = FindOutside(text, "("); p != npos; p = FindOutside(text, "(", p + 1)) ++count;
  return count;
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

}  // namespace

std::vector<std::string> GetQuotedFields(std::string_view text, std::string_view separator) {
  std::vector<std::string> fields;
  if (separator.empty()) {
    fields.emplace_back(text);
    return fields;
  }
  std::size_t start = 0;
  for (std::size_t p = FindOutside(text, separator); p != npos; p = FindOutside(text, separator, start)) {
    fields.emplace_back(text.substr(start, p - start));
    start = p + separator.size();
  }
  fields.emplace_back(text.substr(start));
  return fields;
}

std::string GetQuotedField(std::string_view text, std::string_view separator, int k) {
  if (k < 1) return {};
  std::vector<std::string> fields = GetQuotedFields(text, separator);
  return static_cast<std::size_t>(k) <= fields.size() ? std::move(fields[static_cast<std::size_t>(k - 1)])
                                                      : std::string();
}

int CountOperators(std::string_view text) {
  int count = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); i += GbkCharLength(text, i)) {
    const char c = text[i];
    if (c == '\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted || !IsOperatorChar(c)) continue;
    if ((c == '<' || c == '>') && i + 1 < text.size() && text[i + 1] == '=') {
      ++count;
      ++i;
      continue;
    }
    if (c == '-' && i > 0 && (text[i - 1] == '(' || text[i - 1] == ',')) continue;
    ++count;
  }
  return count;
}

std::string FindCommonExpr(std::string_view expression, const std::vector<std::string>& instructions) {
  for (std::size_t i = 0; i < instructions.size(); ++i) {
    const std::string_view instruction = instructions[i];
    const std::size_t assign = FindOutside(instruction, ":=");
    if (assign == npos) continue;
    std::string_view rhs = instruction.substr(assign + 2);
    const std::size_t comma = FindAttributeComma(rhs);
    if (comma != npos) rhs = rhs.substr(0, comma);
    if (rhs != expression) continue;

    // The reuse is only right while neither the target nor a name the
    // expression reads has been assigned again since. An instruction that
    // reads its own target (A:=A+1) has itself changed what the expression
    // means, so it never stands for a later occurrence.
    const std::string target = CanonicalName(instruction.substr(0, assign));
    std::vector<std::string> watched{target};
    for (const std::string& name : ReferencedNames(rhs)) watched.push_back(CanonicalName(name));
    if (std::find(watched.begin() + 1, watched.end(), target) != watched.end()) continue;
    bool valid = true;
    for (std::size_t j = i + 1; j < instructions.size() && valid; ++j) {
      const std::string later = InstructionTarget(instructions[j]);
      if (!later.empty() && std::find(watched.begin(), watched.end(), CanonicalName(later)) != watched.end())
        valid = false;
    }
    if (valid) return std::string(instruction.substr(0, assign));
  }
  return {};
}

bool TGS::CompileText(const std::string& text) {
  if (text.empty()) {
    LastError = formula_text::EmptyProgram();
    ShowEngineError(LastError);
    return false;
  }
  std::vector<std::string> lines = SplitTextLines(text);
  std::vector<std::string> texts;
  const bool ok = PreprocessSource(lines, texts);
  if (ok && !texts.empty()) {
    ResetProgram();
    SourceLines = std::move(lines);
    Instructions.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
      Instructions.push_back(ParseInstruction(std::move(texts[i]), static_cast<int>(i)));
    RunProgram();
  }
  return ok;
}

namespace {

// The keys of the pane's name, title, group and window: their statements are
// taken as text, never compiled.
constexpr std::string_view kHeaderKeys[] = {"TECHNAME", "TECHTITLE", "TECHGROUP", "TECHWIN"};

// When the text starts with a header key (any letter case, blanks before
// ":=" allowed), the key in upper case and the position after its ":=".
bool MatchHeader(std::string_view text, std::string_view& key, std::size_t& valueStart) {
  for (const std::string_view candidate : kHeaderKeys) {
    if (text.size() < candidate.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < candidate.size() && same; ++k) {
      const char c = text[k];
      same = AsciiUpper(c) == candidate[k];
    }
    if (!same) continue;
    std::size_t p = candidate.size();
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (text.substr(p, 2) != ":=") continue;
    key = candidate;
    valueStart = p + 2;
    return true;
  }
  return false;
}

// A statement in the compiler's form: the words "and" and "or" between
// conditions become "&" and "|"; outside quotes blanks go and letters become
// upper case.
std::string NormaliseStatement(std::string_view statement) {
  std::string text(statement);
  text = ReplaceOutsideNoCase(text, ")and ", ")&");
  text = ReplaceOutsideNoCase(text, ")and( ", ")&(");
  text = ReplaceOutsideNoCase(text, " and ", "&");
  text = ReplaceOutsideNoCase(text, ")or ", ")|");
  text = ReplaceOutsideNoCase(text, ")or(", ")|(");
  text = ReplaceOutsideNoCase(text, " or ", "|");

  std::string normal;
  normal.reserve(text.size());
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); i += GbkCharLength(text, i)) {
    const char c = text[i];
    const std::size_t len = GbkCharLength(text, i);
    if (c == '\'') quoted = !quoted;
    if (!quoted && len == 1 && static_cast<unsigned char>(c) <= 0x20) continue;
    if (!quoted && len == 1) normal.push_back(AsciiUpper(c));
    else normal.append(text, i, len);
  }
  return normal;
}

}  // namespace

bool TGS::PreprocessSource(const std::vector<std::string>& lines, std::vector<std::string>& instructions) {
  LastError.clear();
  instructions.clear();
  m_ReservedNames.clear();
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const int line = static_cast<int>(std::min<std::size_t>(index, 1u << 30));
    const std::string text = Trim(lines[index]);
    if (text.empty() || text[0] == '*' || text[0] == '#') continue;

    // Statements one by one: a header statement runs to the next ";"
    // whatever it holds; any other ends at the next ";" outside quotes. An
    // empty statement ends the line.
    std::string_view rest = text;
    for (int statements = 0; !rest.empty() && statements < kMaxStatementsPerLine; ++statements) {
      const std::string_view statement = TrimView(rest);
      std::string_view key;
      std::size_t valueStart = 0;
      if (MatchHeader(statement, key, valueStart)) {
        const std::size_t end = statement.find(';', valueStart);
        const std::string_view value = statement.substr(valueStart, end == npos ? npos : end - valueStart);
        instructions.push_back(std::string(key) + ":=" + std::string(value));
        rest = end == npos ? std::string_view() : statement.substr(end + 1);
        continue;
      }
      const std::size_t end = FindOutside(rest, ";");
      const std::string normal = NormaliseStatement(rest.substr(0, end));
      rest = end == npos ? std::string_view() : rest.substr(end + 1);
      if (normal.empty()) break;
      if (!CompileStatement(normal, line, instructions)) return false;
    }
  }
  return true;
}

std::string TGS::NewTemporaryName(bool callStartsStatement, int line, const std::vector<std::string>& instructions) {
  // Named after the line and the instruction count; a name already given in
  // this compilation moves on to the next count, so every temporary names
  // one value of the program.
  std::size_t count = instructions.size();
  std::string name;
  for (;;) {
    name = (callStartsStatement ? "L_" : "@_") + std::to_string(line) + "_" + std::to_string(count);
    if (std::find(m_ReservedNames.begin(), m_ReservedNames.end(), name) == m_ReservedNames.end()) break;
    ++count;
  }
  m_ReservedNames.push_back(name);
  return name;
}

bool TGS::CompileStatement(std::string statement, int line, std::vector<std::string>& instructions) {
  const std::size_t firstInstruction = instructions.size();

  // The first quoted text is parked while the statement is taken apart.
  std::string parked;
  const std::size_t quote = statement.find('\'');
  if (quote != std::string::npos) {
    const std::size_t close = statement.find('\'', quote + 1);
    parked = statement.substr(quote, close == std::string::npos ? std::string::npos : close - quote + 1);
    statement = ReplaceAll(statement, parked, kParkedQuote);
  }

  std::size_t opLength = 0;
  const std::size_t opPos = FindTargetOperator(statement, true, opLength);
  const std::string target = opPos == npos ? std::string() : statement.substr(0, opPos + opLength);
  std::string expression = opPos == npos ? statement : statement.substr(opPos + opLength);

  if (!ParenthesesBalanced(statement)) {
    LastError = LinePrefix(line) + formula_text::UnbalancedParentheses();
    return false;
  }
  if (opPos != npos && !IsTargetName(std::string_view(statement).substr(0, opPos))) {
    LastError = LinePrefix(line) + formula_text::TargetNotName();
    return false;
  }

  std::string attributes;
  const std::size_t comma = FindAttributeComma(expression);
  if (comma != npos) {
    attributes = expression.substr(comma);
    expression.resize(comma);
  }

  // Hoisting: calls and groups are taken from the innermost and leftmost
  // outwards, so arguments are computed before the calls that use them.
  const bool hasTarget = !target.empty();
  // Every pass either ends the loop or removes one "(" from the expression
  // (a replacement is a name or a group's inner text, neither holding one),
  // so the loop ends; a pass that would not is refused instead of repeated.
  std::size_t openLeft = CountOpenParentheses(expression);
  auto progressed = [&] {
    const std::size_t now = CountOpenParentheses(expression);
    if (now >= openLeft) {
      LastError = LinePrefix(line) + formula_text::UnbalancedParentheses();
      return false;
    }
    openLeft = now;
    return true;
  };
  for (;;) {
    const std::size_t close = FindOutside(expression, ")");
    if (close == npos) break;
    const std::size_t open = FindLastOutsideBefore(expression, '(', close);
    if (open == npos) break;  // cannot happen once the parentheses balance
    const std::size_t nameStart = NameStart(expression, open);
    const std::string name = expression.substr(nameStart, open - nameStart);
    const std::string inner = expression.substr(open + 1, close - open - 1);
    const bool starts = nameStart == 0;
    const bool ends = close + 1 == expression.size();
    const bool innerOperators = CountOperators(inner) > 0;

    if (!name.empty() && !innerOperators && starts && ends) break;  // the statement's own call
    if (!name.empty() && !Registry.LookupFunction(name)) {
      LastError = formula_text::LineOpenTight() + std::to_string(line + 1) + formula_text::LineFunction() + name +
                  formula_text::NotSupported();
      ShowEngineError(LastError);
      return false;
    }
    const bool callStarts = !hasTarget && (starts || (!name.empty() && close + 1 < expression.size() &&
                                                      expression[close + 1] == ','));

    std::string replacement;
    if (name.empty()) {
      replacement = inner;  // a group stands for its inner text
    } else if (innerOperators) {
      std::vector<std::string> arguments = GetQuotedFields(inner, ",");
      for (std::string& argument : arguments) {
        if (CountOperators(argument) == 0) continue;
        std::string temporary = FindCommonExpr(argument, instructions);
        if (temporary.empty()) {
          temporary = NewTemporaryName(callStarts, line, instructions);
          if (!CompileFlatExpression(temporary + ":=" + argument, {}, line, instructions)) return false;
        }
        argument = std::move(temporary);
      }
      replacement = name + "(" + Join(arguments, ",") + ")";
    } else {
      replacement = expression.substr(nameStart, close - nameStart + 1);
    }

    if (starts && ends) {
      expression = std::move(replacement);
      break;
    }
    // A group around a single operand needs no temporary of its own.
    if (name.empty() && !innerOperators) {
      expression.replace(nameStart, close - nameStart + 1, replacement);
      if (!progressed()) return false;
      continue;
    }
    std::string temporary = FindCommonExpr(replacement, instructions);
    if (temporary.empty()) {
      temporary = NewTemporaryName(callStarts, line, instructions);
      if (!CompileFlatExpression(temporary + ":=" + replacement, {}, line, instructions)) return false;
    }
    expression.replace(nameStart, close - nameStart + 1, temporary);
    if (!progressed()) return false;
  }

  if (!parked.empty()) {
    expression = ReplaceAll(expression, kParkedQuote, parked);
    attributes = ReplaceAll(attributes, kParkedQuote, parked);
    for (std::size_t i = firstInstruction; i < instructions.size(); ++i)
      instructions[i] = ReplaceAll(instructions[i], kParkedQuote, parked);
  }
  return CompileFlatExpression(target + expression, attributes, line, instructions);
}

bool TGS::CompileFlatExpression(const std::string& statement, const std::string& attributes, int line,
                                std::vector<std::string>& instructions) {
  std::size_t opLength = 0;
  const std::size_t opPos = FindTargetOperator(statement, false, opLength);
  const std::string target = opPos == npos ? std::string() : statement.substr(0, opPos + opLength);
  const std::string expression = opPos == npos ? statement : statement.substr(opPos + opLength);
  if (opPos != npos && !IsTargetName(std::string_view(statement).substr(0, opPos))) {
    LastError = LinePrefix(line) + formula_text::TargetNotName();
    return false;
  }

  // "^" has no meaning in the language: refused instead of leaving its
  // target undefined.
  if (FindOutside(expression, "^") != npos) {
    LastError = LinePrefix(line) + formula_text::UnbalancedOperators();
    return false;
  }
  if (CountOperators(expression) <= 1) {
    instructions.push_back(target + expression + attributes);
    return true;
  }

  std::vector<std::string> tokens = Tokenize(expression);
  if (!TokensWellFormed(tokens)) {
    LastError = LinePrefix(line) + formula_text::UnbalancedOperators();
    return false;
  }

  // Operand, operator and operand become a temporary, until three tokens
  // remain.
  auto combine = [&](std::size_t at) {
    std::string temporary = NewTemporaryName(false, line, instructions);
    instructions.push_back(temporary + ":=" + tokens[at - 1] + tokens[at] + tokens[at + 1]);
    tokens[at - 1] = std::move(temporary);
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at),
                 tokens.begin() + static_cast<std::ptrdiff_t>(at + 2));
  };
  auto pass = [&](std::initializer_list<std::string_view> operators) {
    std::size_t at = 1;
    while (at < tokens.size() && tokens.size() > 3) {
      if (std::find(operators.begin(), operators.end(), tokens[at]) != operators.end()) combine(at);
      else at += 2;
    }
  };
  pass({"*", "/"});
  pass({"+", "-"});
  for (std::string_view op : {"*", "/", "+", "-", "^", "<", "<=", ">=", ">", "=", "|", "&"}) pass({op});

  std::string final = target;
  for (const std::string& token : tokens) final += token;
  instructions.push_back(final + attributes);
  return true;
}
