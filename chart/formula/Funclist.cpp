#include "Funclist.h"

#include "FormulaTexts.h"

std::string FormulaLowerCase(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (IsGbkLeadByte(c) && i + 1 < out.size()) {
      ++i;  // the trail byte of a double-byte character stays as it is
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + ('a' - 'A'));
    }
  }
  return out;
}

void TFunclist::RegisterFunction(std::string_view name, FormulaHandler handler) {
  if (IndexOf(name) >= 0) {
    if (OnShowMessage) OnShowMessage(formula_text::FunctionExists() + std::string(name));
    return;
  }
  if (Count() >= kMaxNames) return;
  names_.push_back(FormulaLowerCase(name));
  handlers_.push_back(handler);
}

int TFunclist::IndexOf(std::string_view name) const {
  if (name.empty()) return -1;
  const std::string lower = FormulaLowerCase(name);
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == lower) return static_cast<int>(i);
  return -1;
}

const std::string& TFunclist::NameAt(int index) const {
  static const std::string none;
  return index >= 0 && static_cast<std::size_t>(index) < names_.size() ? names_[static_cast<std::size_t>(index)]
                                                                         : none;
}

FormulaHandler TFunclist::LookupFunction(std::string_view name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : handlers_[static_cast<std::size_t>(index)];
}
