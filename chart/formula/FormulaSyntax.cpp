/*
 * Scans and rewrites formula text directly, without building a token list. The quote-aware
 * routines walk from the first character with a local flag that flips at each ', so calls share no
 * state and need no order. The two Find routines carry the searches for target operators and
 * attribute commas, and the number reader decides which runs of an expression are dropped from its
 * names. Plain replacement and the number conversions take no notice of quotes.
 */
#include "chart/formula/FormulaSyntax.h"

#include "foundation/GbkText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace formula_syntax {

namespace {

bool SameNoCase(std::string_view text, std::size_t pos, std::string_view pattern) {
  // A pattern that would run past the end fails here, so the loop can index the text without
  // further checks.
  if (pos + pattern.size() > text.size()) return false;
  for (std::size_t k = 0; k < pattern.size(); ++k)
    if (AsciiLower(text[pos + k]) != AsciiLower(pattern[k])) return false;
  return true;
}

}  // namespace

bool IsOperatorChar(char c) {
  switch (c) {
    case '&': case '*': case '+': case '-': case '/': case '<': case '=': case '>': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool IsOperatorToken(std::string_view token) {
  if (token.size() == 1) return IsOperatorChar(token[0]);
  return token == "<=" || token == ">=";
}

std::size_t FindOutside(std::string_view text, std::string_view pattern, std::size_t from) {
  if (pattern.empty()) return npos;
  bool quoted = false;
  // The walk starts at 0 even for a larger from, because whether that position is quoted depends
  // on the quotes before it.
  for (std::size_t i = 0; i < text.size(); i += GbkCharLength(text, i)) {
    // Testing before the flip lets a pattern that begins with ' match an opening quote but not a
    // closing one.
    if (!quoted && i >= from && text.compare(i, pattern.size(), pattern) == 0) return i;
    if (text[i] == '\'') quoted = !quoted;
  }
  return npos;
}

std::size_t FindLastOutsideBefore(std::string_view text, char c, std::size_t before) {
  std::size_t found = npos;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size() && i < before; i += GbkCharLength(text, i)) {
    if (text[i] == '\'') quoted = !quoted;
    else if (!quoted && text[i] == c) found = i;
  }
  return found;
}

std::size_t FindTargetOperator(std::string_view text, bool parenRule, std::size_t& length) {
  length = 0;
  // This must come before the ":" search, which would also hit the first half of ":=". "a:=b"
  // gives position 1 and length 2.
  std::size_t p = FindOutside(text, ":=");
  if (p != npos) {
    length = 2;
    return p;
  }
  p = FindOutside(text, ":");
  if (p != npos) {
    length = 1;
    return p;
  }
  for (p = FindOutside(text, "="); p != npos; p = FindOutside(text, "=", p + 1)) {
    // Passes over the second half of "<=" and ">=", so in "a<=b" the "=" at 2 is no target.
    if (p > 0 && (text[p - 1] == '<' || text[p - 1] == '>')) continue;
    if (parenRule) {
      // The first "(" decides: "x=ma(c,5)" has it at 3, after the "=" at 1, and is accepted, while
      // "(a=b)" gives npos.
      const std::size_t paren = FindOutside(text, "(");
      if (paren == npos || paren < p) return npos;
    }
    length = 1;
    return p;
  }
  return npos;
}

std::size_t FindAttributeComma(std::string_view text) {
  // Starting after the last ")" keeps argument commas out: in "ma(c,5),x" that is at 6, so the
  // comma at 7 is found and not the one at 4.
  const std::size_t lastParen = FindLastOutsideBefore(text, ')', text.size());
  return FindOutside(text, ",", lastParen == npos ? 0 : lastParen + 1);
}

bool ParenthesesBalanced(std::string_view text) {
  long depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); i += GbkCharLength(text, i)) {
    const char c = text[i];
    if (c == '\'') quoted = !quoted;
    if (quoted) continue;
    // The depth is checked at each ")", so ")(" fails at once although its totals are equal.
    if (c == '(') ++depth;
    else if (c == ')' && --depth < 0) return false;
  }
  return depth == 0;
}

std::string ReplaceOutsideNoCase(std::string_view text, std::string_view from, std::string_view to) {
  // An empty pattern would match at every position and advance by nothing, so the loop would not
  // end.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  bool quoted = false;
  std::size_t i = 0;
  while (i < text.size()) {
    // Matches are sought in the source only, so a replacement that contains the pattern is not
    // replaced again.
    if (!quoted && SameNoCase(text, i, from)) {
      out.append(to);
      i += from.size();
      continue;
    }
    if (text[i] == '\'') quoted = !quoted;
    const std::size_t len = GbkCharLength(text, i);
    out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

std::string LowerCaseOutsideQuotes(std::string_view text) {
  std::string out(text);
  bool quoted = false;
  // A GBK second byte can have the value of a capital letter; stepping by whole characters keeps
  // it from being lowered.
  for (std::size_t i = 0; i < out.size(); i += GbkCharLength(out, i)) {
    if (out[i] == '\'') quoted = !quoted;
    else if (!quoted) out[i] = AsciiLower(out[i]);
  }
  return out;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  std::size_t start = 0;
  // The search resumes behind each match, so "aaa" with "aa" replaced by "b" gives "ba".
  for (std::size_t p = text.find(from); p != npos; p = text.find(from, start)) {
    out.append(text.substr(start, p - start));
    out.append(to);
    start = p + from.size();
  }
  out.append(text.substr(start));
  return out;
}

bool ParseNumberText(std::string_view text, double& value) {
  value = 0;
  if (text.empty()) return false;
  // Keeps out exponents, "inf" and "nan", which from_chars would accept, so "1e5" is not a number
  // here.
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // "1-2" passes the character check but conversion stops at the second character, so the end test
  // rejects it; value stays 0.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::string FormatNumberText(double value) {
  if (!std::isfinite(value)) return "0";
  // The longest fixed texts, those of the tiniest values, take about 327 characters, so 400 leaves
  // room.
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

std::string_view FullPriceName(std::string_view lowerName) {
  if (lowerName == "h") return "high";
  if (lowerName == "l") return "low";
  if (lowerName == "o") return "open";
  if (lowerName == "c") return "close";
  if (lowerName == "v") return "vol";
  // The result may view the caller's own characters, so that text must outlive it.
  return lowerName;
}

std::vector<std::string> ReferencedNames(std::string_view expression) {
  std::vector<std::string> names;
  std::string current;
  auto flush = [&] {
    double unused = 0;
    // Function names and repeats are kept in order: "ma(c,5)+c" gives "ma", "c", "c". Blanks stay
    // part of a run.
    if (!current.empty() && !ParseNumberText(current, unused)) names.push_back(current);
    current.clear();
  };
  bool quoted = false;
  for (std::size_t i = 0; i < expression.size(); i += GbkCharLength(expression, i)) {
    const char c = expression[i];
    if (c == '\'') quoted = !quoted;
    if (!quoted && (IsOperatorChar(c) || c == '(' || c == ')' || c == ',')) {
      flush();
      continue;
    }
    current.append(expression.substr(i, GbkCharLength(expression, i)));
  }
  // The last run has no separator behind it to trigger the flush.
  flush();
  return names;
}

namespace {

bool IsNameBreak(char c) {
  return IsOperatorChar(c) || c == '(' || c == ')' || c == ',' || c == ';' || c == ':' || c == '\'' || c == ' ' ||
         c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string RenameWholeName(std::string_view text, std::string_view name, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  bool quoted = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\'') quoted = !quoted;
    // Single-byte steps suffice inside quotes, since a GBK second byte is never the ' byte.
    if (quoted || IsNameBreak(c)) {
      out += c;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !IsNameBreak(text[end])) end += GbkCharLength(text, end);
    end = std::min(end, text.size());
    const std::string_view token = text.substr(i, end - i);
    // Looks past blanks without consuming them: renaming "c" to "x" in "c+c (1)" gives "x+c (1)".
    std::size_t next = end;
    while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
    const bool call = next < text.size() && text[next] == '(';
    if (!call && GbkSameText(token, name)) out.append(replacement);
    else out.append(token);
    i = end;
  }
  return out;
}

}  // namespace formula_syntax
