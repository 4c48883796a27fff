/*
 * Cuts tokens, fields and lines out of byte strings. FetchToken and FetchTokenStr consume their
 * text argument, handing out one trimmed token and leaving the trimmed rest, so a caller can
 * repeat them until the text is empty. SplitText and SplitTextLines leave their input alone and do
 * not trim the parts.
 */
#include "foundation/TextUtils.h"

// The result points into the caller's bytes. The unsigned casts matter: as signed values, GBK
// bytes from 0x80 up would be negative and get trimmed.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

void FetchToken(std::string& text, char delimiter, std::string& token) {
  const std::size_t p = text.find(delimiter);
  if (p == std::string::npos) {
    token = Trim(text);
    text.clear();
    return;
  }
  // The token must be taken first, since the next line overwrites the text it is cut from.
  token = Trim(std::string_view(text).substr(0, p));
  text = Trim(std::string_view(text).substr(p + 1));
}

void FetchTokenStr(std::string& text, std::string_view delimiter, std::string& token) {
  const std::size_t p = delimiter.empty() ? std::string::npos : text.find(delimiter);
  if (p == std::string::npos) {
    token = Trim(text);
    text.clear();
  } else {
    token = Trim(std::string_view(text).substr(0, p));
    text = Trim(std::string_view(text).substr(p + delimiter.size()));
  }
  if (token.empty()) {
    token = std::move(text);
    text.clear();
  }
}

void FetchBetween(std::string& text, std::string_view startMarker, std::string_view endMarker,
                  std::string& token) {
  // An empty marker counts as absent; find would otherwise report it at position 0.
  const std::size_t s = startMarker.empty() ? std::string::npos : text.find(startMarker);
  if (s != std::string::npos) text.erase(0, s + startMarker.size());
  // Searched after the cut, so an earlier end marker is ignored: "b]a[c]" with "[" and "]" gives
  // "c".
  const std::size_t e = endMarker.empty() ? std::string::npos : text.find(endMarker);
  if (e != std::string::npos) {
    token = text.substr(0, e);
    text.erase(0, e + endMarker.size());
  } else {
    token.clear();
  }
  token = Trim(token);
  text = Trim(text);
}

void SplitText(std::string_view text, std::string_view delimiter, std::vector<std::string>& list,
               bool keepEmpty) {
  list.clear();
  if (!delimiter.empty()) {
    std::size_t p;
    while ((p = text.find(delimiter)) != std::string_view::npos) {
      // "a,,b" gives "a" and "b", or "a", "" and "b" with keepEmpty.
      if (p > 0 || keepEmpty) list.emplace_back(text.substr(0, p));
      text.remove_prefix(p + delimiter.size());
    }
  }
  if (!text.empty()) list.emplace_back(text);
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // Skips the LF of a CR LF pair, which would otherwise add an empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string LeftText(std::string_view text, int n) {
  // A negative n would turn into a huge size below and return the whole text.
  if (n <= 0) return {};
  return std::string(text.substr(0, static_cast<std::size_t>(n)));
}

std::string TrimAtNul(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

std::string IfThenStr(bool condition, std::string_view ifTrue, std::string_view ifFalse) {
  return std::string(condition ? ifTrue : ifFalse);
}
