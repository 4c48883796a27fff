#include "Funclist.h"

#include "foundation/GbkText.h"

#include "FormulaTexts.h"

void TFunclist::RegisterFunction(std::string_view name, FormulaHandler handler) {
  if (IndexOf(name) >= 0) {
    if (OnShowMessage) OnShowMessage(formula_text::FunctionExists() + std::string(name));
    return;
  }
  if (Count() >= kMaxNames) return;
  names_.push_back(GbkLowerCase(name));
  handlers_.push_back(handler);
}

int TFunclist::IndexOf(std::string_view name) const {
  if (name.empty()) return -1;
  const std::string lower = GbkLowerCase(name);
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
