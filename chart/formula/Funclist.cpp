/*
 * Keeps names and handlers in two parallel vectors, so the index found by a linear search of the
 * names also selects the handler. Both must grow together.
 */
#include "chart/formula/Funclist.h"

#include "foundation/GbkText.h"

#include "chart/formula/FormulaTexts.h"

void TFunclist::RegisterFunction(std::string_view name, FormulaHandler handler) {
  // Tested before the limit, so a duplicate is still reported when the list is full.
  if (IndexOf(name) >= 0) {
    if (OnShowMessage) OnShowMessage(formula_text::FunctionExists() + std::string(name));
    return;
  }
  if (Count() >= kMaxNames) return;
  m_Names.push_back(GbkLowerCase(name));
  m_Handlers.push_back(handler);
}

int TFunclist::IndexOf(std::string_view name) const {
  if (name.empty()) return -1;
  const std::string lower = GbkLowerCase(name);
  for (std::size_t i = 0; i < m_Names.size(); ++i)
    if (m_Names[i] == lower) return static_cast<int>(i);
  return -1;
}

const std::string& TFunclist::NameAt(int index) const {
  // A static string lets the reference outlive the call; references to stored names can dangle
  // after a later registration.
  static const std::string none;
  return index >= 0 && static_cast<std::size_t>(index) < m_Names.size() ? m_Names[static_cast<std::size_t>(index)]
                                                                        : none;
}

FormulaHandler TFunclist::LookupFunction(std::string_view name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : m_Handlers[static_cast<std::size_t>(index)];
}
