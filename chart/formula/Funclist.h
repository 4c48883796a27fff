// TFunclist: the registry of the names a formula may call or read, one per
// engine. Names are kept lower-cased in registration order and looked up
// without regard to letter case; beside each name sits its handler, or none
// for the data names (CLOSE, YEAR, ...) that only resolve as series or scalars.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TGS;

// The argument slots of one call: exactly 20, unused ones empty.
inline constexpr int kFormulaArgCount = 20;
using TFormulaArgs = std::array<std::string, kFormulaArgCount>;

// A built-in function: computes the target (a series, a constant or a
// draw-list entry) of the engine from the argument texts. Target and name may
// be rewritten. Returns false on failure (the text, if any, in LastError).
using FormulaHandler = bool (*)(TGS& engine, std::string& target, std::string& name, TFormulaArgs& args);

class TFunclist {
 public:
  static constexpr int kCapacity = 400;
  // Registration stops here: further new names are ignored without a message.
  static constexpr int kMaxNames = 396;

  // Shows a message (the duplicate-name message); set by the owning engine.
  std::function<void(const std::string&)> OnShowMessage;

  // Registers the lower-cased name with its handler (none allowed). A name
  // already registered shows "函数表已存在:" + the name as given and changes
  // nothing.
  void RegisterFunction(std::string_view name, FormulaHandler handler);
  // The handler of the name (any case); none for an empty or unknown name and
  // for a name registered without handler.
  FormulaHandler LookupFunction(std::string_view name) const;
  // Index of the name (any case) in registration order, or -1.
  int IndexOf(std::string_view name) const;

  int Count() const { return static_cast<int>(m_Names.size()); }
  // The name at that index, "" outside the list.
  const std::string& NameAt(int index) const;

 private:
  std::vector<std::string> m_Names;
  std::vector<FormulaHandler> m_Handlers;
};

