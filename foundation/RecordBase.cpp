/*
 * Gives the collection code its shared helpers, the largest of which copies properties between two
 * objects through their property tables. AssignPublished reduces each source property to a value
 * class with ClassOf, finds the destination property by name, and picks the getter and setter that
 * fit both classes. The helpers keep no state between calls.
 */
#include "foundation/RecordBase.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "foundation/GbkText.h"
#include "foundation/SafeFormat.h"

void RaiseListIndexError(long long index) {
  throw EListError(SafeFormat("List index out of bounds (%d)", {TFormatArg(static_cast<int64_t>(index))}));
}

std::string DemangledClassName(const std::type_info& type) {
  int status = 0;
  // The demangler allocates the name with malloc, so it is released with free; on failure the raw
  // type name is returned.
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : type.name();
  std::free(name);
  return out;
}

bool NameListContains(const TNameList& names, std::string_view name) {
  for (const std::string& n : names)
    if (GbkSameText(n, name)) return true;
  return false;
}

namespace {

enum class TValueClass { Ord, Float, Str, WStr, None };

TValueClass ClassOf(TPropKind kind) {
  switch (kind) {
    case TPropKind::Integer:
    case TPropKind::Enumeration:
    case TPropKind::Int64:
      return TValueClass::Ord;
    case TPropKind::Float:
      return TValueClass::Float;
    case TPropKind::AnsiString:
    case TPropKind::ShortString:
      return TValueClass::Str;
    case TPropKind::WideString:
      return TValueClass::WStr;
    case TPropKind::Other:
      break;
  }
  return TValueClass::None;
}

}  // namespace

int64_t RoundToInt64(long double value) {
  if (std::isnan(value)) return 0;
  const long double r = std::nearbyint(value);  // the default mode: to nearest, ties to even
  // The bound is 2^63, one above the largest int64, hence >= here, while -2^63 itself fits and is
  // let through below. In range, 2.5 gives 2 and 3.5 gives 4.
  if (r >= 9223372036854775808.0L) return std::numeric_limits<int64_t>::max();
  if (r < -9223372036854775808.0L) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

// Properties are set one by one in the source table's order, so an exception leaves the earlier
// ones already changed in dest.
void AssignPublished(const TPersistent& source, TPersistent& dest, const TNameList* except) {
  const TPropertyTable& destTable = dest.Properties();
  for (const TPropInfo& sp : source.Properties().Props) {
    const TValueClass sc = ClassOf(sp.Kind);
    // Unsupported kinds and excepted names are skipped before the lookup, so dest need not have
    // them.
    if (sc == TValueClass::None) continue;
    if (except && NameListContains(*except, sp.Name)) continue;
    const TPropInfo* dp = destTable.Find(sp.Name);
    if (!dp) throw EPropertyError(SafeFormat("Property %s does not exist", {TFormatArg(std::string(sp.Name))}));
    const TValueClass dc = ClassOf(dp->Kind);
    if (sc == dc) {
      switch (sc) {
        case TValueClass::Ord: dp->SetOrd(dest, sp.GetOrd(source)); break;
        case TValueClass::Float:
          // The double accessors are used when both sides offer them; otherwise the value goes
          // through GetFloat and SetFloat.
          if (sp.GetDouble && dp->SetDouble) dp->SetDouble(dest, sp.GetDouble(source));
          else dp->SetFloat(dest, sp.GetFloat(source));
          break;
        case TValueClass::Str: dp->SetStr(dest, sp.GetStr(source)); break;
        case TValueClass::WStr: dp->SetWStr(dest, sp.GetWStr(source)); break;
        case TValueClass::None: break;
      }
    } else if (sc == TValueClass::Ord && dc == TValueClass::Float) {
      dp->SetFloat(dest, static_cast<long double>(sp.GetOrd(source)));
    } else if (sc == TValueClass::Float && dc == TValueClass::Ord) {
      dp->SetOrd(dest, RoundToInt64(sp.GetFloat(source)));
    } else if (sc == TValueClass::Str && dc == TValueClass::WStr) {
      dp->SetWStr(dest, GbkToQString(sp.GetStr(source)).toStdU16String());
    } else if (sc == TValueClass::WStr && dc == TValueClass::Str) {
      dp->SetStr(dest, QStringToGbk(QString::fromStdU16String(sp.GetWStr(source))));
    } else {
      // Reached when a number meets a text, or when the destination kind is one that ClassOf does
      // not support.
      throw EConvertError(SafeFormat("Invalid property value for %s", {TFormatArg(std::string(sp.Name))}));
    }
  }
}
