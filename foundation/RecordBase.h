// What both collection families share: the errors they raise, the item class
// of a collection (a factory with a class test), copying published properties
// by name, and the one ignore-case comparison of GBK texts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "foundation/PropertyTable.h"

class TCollectionItemEx;
class TKQCollectionItem;

// A list operation with a bad index or an item of a wrong class.
class EListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A published property that a class lacks, or of a kind that cannot take a value.
class EPropertyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An assignment or value conversion that cannot be made.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises the list index error for index.
[[noreturn]] void RaiseListIndexError(long long index);

// A list of property names, as the "except" operations take them.
using TNameList = std::vector<std::string>;

// The item class of a collection: creates a default item and tells whether an
// item is of that class (or a class derived from it).
template <class Base>
struct TItemClass {
  std::function<std::shared_ptr<Base>()> Create;
  bool (*IsInstance)(const Base&) = nullptr;
  const std::type_info* Type = nullptr;

  template <class T>
  static TItemClass Of() {
    static_assert(std::is_base_of_v<Base, T>, "the item class must derive from the collection's item base");
    TItemClass c;
    c.Create = [] { return std::static_pointer_cast<Base>(std::make_shared<T>()); };
    c.IsInstance = [](const Base& item) {
      if constexpr (std::is_same_v<T, Base>) return true;
      else return dynamic_cast<const T*>(std::addressof(item)) != nullptr;
    };
    c.Type = &typeid(T);
    return c;
  }
};

using TItemClassEx = TItemClass<TCollectionItemEx>;
using TKQItemClass = TItemClass<TKQCollectionItem>;

// ItemFactory::Of<TProductItem>() gives the item class of either family,
// chosen by the item's base.
struct ItemFactory {
  template <class T>
  static auto Of() {
    if constexpr (std::is_base_of_v<TKQCollectionItem, T>) return TItemClass<TKQCollectionItem>::template Of<T>();
    else return TItemClass<TCollectionItemEx>::template Of<T>();
  }
};

// The readable name of a C++ class ("TProducts"), for logs and name paths.
std::string DemangledClassName(const std::type_info& type);

// Copies every published property of source of kind integer, 64-bit integer,
// enumeration, float or string into the property of the same name of dest,
// leaving out the names in except (compared ignoring ASCII case). A property
// that dest lacks raises EPropertyError "Property %s does not exist"; values
// cross between integer and float kinds, other mixed kinds raise EConvertError.
void AssignPublished(const TPersistent& source, TPersistent& dest, const TNameList* except = nullptr);

// A float as a 64-bit integer: rounded to nearest with ties to even,
// saturated at the 64-bit range; NaN gives 0.
int64_t RoundToInt64(long double value);

// Whether name occurs in names, compared upper-cased (ASCII).
bool NameListContains(const TNameList& names, std::string_view name);
