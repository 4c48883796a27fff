// Published properties of record classes.
//
// Every record class lists its fields in one flat table, declared beside the
// class. The table carries, per field, its name, its kind (with the width or
// float type that the binary format needs) and typed accessors. The serializer,
// the ini loader, the dataset transfer, assignment by name, sorting and search
// all walk this table; none of them knows a record class.
//
// The table is sorted at compile time into wire order: names compared byte by
// byte after clearing bit 0x20, as unsigned values, a prefix before the longer
// name. A record class whose names collide ignoring case does not compile.
//
// Use:
//   class TUpdateItem : public TCollectionItemEx {
//    public:
//     std::string CheckSum;
//     int32_t FileSize = 0;
//     DX_PROPERTIES(TUpdateItem)
//   };
//   DX_DEFINE_PROPERTIES(TUpdateItem, TCollectionItemEx,
//                        DX_PROP(TUpdateItem, CheckSum), DX_PROP(TUpdateItem, FileSize))
//
// A base class's properties come first in the table's input and are merged into
// the sorted order, as the format asks.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

class TPersistent;

enum class TPropKind : std::uint8_t {
  Integer,      // ordinal of 8, 16 or 32 bits (TOrdType)
  Enumeration,  // Boolean included; 4 bytes on the wire
  Int64,
  Float,        // TFloatType; date-times are doubles flagged IsDateTime
  AnsiString,   // the plain byte string (GBK text)
  ShortString,  // another string type: never written or read by the format
  WideString,   // UTF-16
  Other,        // object references and the like: never written or read
};

enum class TOrdType : std::uint8_t { S8, U8, S16, U16, S32, U32 };
enum class TFloatType : std::uint8_t { Single, Double, Extended, Comp, Currency };

// How a double field is declared, where the C++ type alone cannot tell.
enum class TFloatHint : std::uint8_t { None, DateTime, Comp, Currency };

// A fixed-length short string: published, but of another string type than the
// plain one, so the binary format leaves it out.
struct TShortString {
  std::string Value;
  bool operator==(const TShortString&) const = default;
};

struct TPropInfo {
  std::string_view Name;
  TPropKind Kind = TPropKind::Other;
  TOrdType OrdType = TOrdType::S32;
  TFloatType FloatType = TFloatType::Double;
  bool IsDateTime = false;

  // Integer, Enumeration, Int64 (an enumeration's ordinal; Boolean 0 or 1).
  std::int64_t (*GetOrd)(const TPersistent&) = nullptr;
  void (*SetOrd)(TPersistent&, std::int64_t) = nullptr;
  // Float of every float type (extended through long double, the x87 format).
  long double (*GetFloat)(const TPersistent&) = nullptr;
  void (*SetFloat)(TPersistent&, long double) = nullptr;
  // AnsiString and ShortString.
  std::string (*GetStr)(const TPersistent&) = nullptr;
  void (*SetStr)(TPersistent&, const std::string&) = nullptr;
  // WideString.
  std::u16string (*GetWStr)(const TPersistent&) = nullptr;
  void (*SetWStr)(TPersistent&, const std::u16string&) = nullptr;
  // The field itself (of the C++ type that Kind, OrdType and FloatType imply),
  // for the record reader and writer, which move bytes without a copy of the
  // value through the accessors above.
  void* (*FieldAddr)(TPersistent&) = nullptr;
};

// The sorted properties of one class, its own and its base classes'.
struct TPropertyTable {
  std::string_view ClassName;
  std::span<const TPropInfo> Props;

  // The property of that name, compared ignoring ASCII case; nullptr when none.
  const TPropInfo* Find(std::string_view name) const {
    for (const TPropInfo& p : Props) {
      if (p.Name.size() != name.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < name.size() && same; ++i) {
        unsigned char a = static_cast<unsigned char>(p.Name[i]);
        unsigned char b = static_cast<unsigned char>(name[i]);
        if (a >= 'a' && a <= 'z') a -= 32;
        if (b >= 'a' && b <= 'z') b -= 32;
        same = a == b;
      }
      if (same) return &p;
    }
    return nullptr;
  }
};

// Root of every class with published properties. Record classes override
// Properties() through DX_PROPERTIES.
class TPersistent {
 public:
  virtual ~TPersistent() = default;
  virtual const TPropertyTable& Properties() const;
  std::string_view ClassName() const { return Properties().ClassName; }
  static const TPropertyTable& ClassProperties();
};

namespace dxprops {

// Wire order of two property names (negative, zero, positive).
constexpr int CompareNames(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned ca = static_cast<unsigned char>(a[i]) & ~0x20u;
    const unsigned cb = static_cast<unsigned char>(b[i]) & ~0x20u;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Called only when two names of one class collide; not constexpr, so a
// collision stops the compile.
inline void DuplicatePropertyName() {}

template <std::size_t N, std::size_t M>
constexpr std::array<TPropInfo, N + M> Merge(const std::array<TPropInfo, N>& base,
                                             const std::array<TPropInfo, M>& own) {
  std::array<TPropInfo, N + M> all{};
  for (std::size_t i = 0; i < N; ++i) all[i] = base[i];
  for (std::size_t i = 0; i < M; ++i) all[N + i] = own[i];
  std::sort(all.begin(), all.end(),
            [](const TPropInfo& x, const TPropInfo& y) { return CompareNames(x.Name, y.Name) < 0; });
  for (std::size_t i = 1; i < all.size(); ++i)
    if (CompareNames(all[i - 1].Name, all[i].Name) == 0) DuplicatePropertyName();
  return all;
}

template <class... P>
constexpr std::array<TPropInfo, sizeof...(P)> Own(P... props) {
  return {props...};
}

template <class T>
inline constexpr bool kIsOrdinal =
    std::is_same_v<T, std::int8_t> || std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int16_t> ||
    std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t>;

template <class T>
constexpr TOrdType OrdTypeOf() {
  if constexpr (std::is_same_v<T, std::int8_t>) return TOrdType::S8;
  else if constexpr (std::is_same_v<T, std::uint8_t>) return TOrdType::U8;
  else if constexpr (std::is_same_v<T, std::int16_t>) return TOrdType::S16;
  else if constexpr (std::is_same_v<T, std::uint16_t>) return TOrdType::U16;
  else if constexpr (std::is_same_v<T, std::int32_t>) return TOrdType::S32;
  else return TOrdType::U32;
}

template <class C, auto M>
constexpr TPropInfo Make(std::string_view name, TFloatHint hint = TFloatHint::None) {
  using F = std::remove_cvref_t<decltype(std::declval<C&>().*M)>;
  TPropInfo p{};
  p.Name = name;
  p.FieldAddr = [](TPersistent& o) -> void* { return static_cast<void*>(&(static_cast<C&>(o).*M)); };
  if constexpr (std::is_same_v<F, bool> || std::is_enum_v<F>) {
    p.Kind = TPropKind::Enumeration;
    p.GetOrd = [](const TPersistent& o) -> std::int64_t {
      return static_cast<std::int64_t>(static_cast<const C&>(o).*M);
    };
    p.SetOrd = [](TPersistent& o, std::int64_t v) {
      if constexpr (std::is_same_v<F, bool>) (static_cast<C&>(o).*M) = v != 0;
      else (static_cast<C&>(o).*M) = static_cast<F>(v);
    };
  } else if constexpr (kIsOrdinal<F>) {
    p.Kind = TPropKind::Integer;
    p.OrdType = OrdTypeOf<F>();
    p.GetOrd = [](const TPersistent& o) -> std::int64_t {
      return static_cast<std::int64_t>(static_cast<const C&>(o).*M);
    };
    // Only the low bytes of a narrower property are set.
    p.SetOrd = [](TPersistent& o, std::int64_t v) { (static_cast<C&>(o).*M) = static_cast<F>(v); };
  } else if constexpr (std::is_same_v<F, std::int64_t>) {
    p.Kind = TPropKind::Int64;
    p.GetOrd = [](const TPersistent& o) -> std::int64_t { return static_cast<const C&>(o).*M; };
    p.SetOrd = [](TPersistent& o, std::int64_t v) { (static_cast<C&>(o).*M) = v; };
  } else if constexpr (std::is_floating_point_v<F>) {
    p.Kind = TPropKind::Float;
    if constexpr (std::is_same_v<F, float>) p.FloatType = TFloatType::Single;
    else if constexpr (std::is_same_v<F, long double>) p.FloatType = TFloatType::Extended;
    else {
      p.FloatType = hint == TFloatHint::Comp       ? TFloatType::Comp
                    : hint == TFloatHint::Currency ? TFloatType::Currency
                                                   : TFloatType::Double;
      p.IsDateTime = hint == TFloatHint::DateTime;
    }
    p.GetFloat = [](const TPersistent& o) -> long double {
      return static_cast<long double>(static_cast<const C&>(o).*M);
    };
    p.SetFloat = [](TPersistent& o, long double v) { (static_cast<C&>(o).*M) = static_cast<F>(v); };
  } else if constexpr (std::is_same_v<F, std::string>) {
    p.Kind = TPropKind::AnsiString;
    p.GetStr = [](const TPersistent& o) -> std::string { return static_cast<const C&>(o).*M; };
    p.SetStr = [](TPersistent& o, const std::string& v) { (static_cast<C&>(o).*M) = v; };
  } else if constexpr (std::is_same_v<F, TShortString>) {
    p.Kind = TPropKind::ShortString;
    p.GetStr = [](const TPersistent& o) -> std::string { return (static_cast<const C&>(o).*M).Value; };
    p.SetStr = [](TPersistent& o, const std::string& v) { (static_cast<C&>(o).*M).Value = v; };
  } else if constexpr (std::is_same_v<F, std::u16string>) {
    p.Kind = TPropKind::WideString;
    p.GetWStr = [](const TPersistent& o) -> std::u16string { return static_cast<const C&>(o).*M; };
    p.SetWStr = [](TPersistent& o, const std::u16string& v) { (static_cast<C&>(o).*M) = v; };
  } else {
    p.Kind = TPropKind::Other;  // object references and other kinds the format leaves out
  }
  return p;
}

}  // namespace dxprops

// Inside the class body: declares the table accessors.
#define DX_PROPERTIES(Class)                                         \
 public:                                                             \
  const TPropertyTable& Properties() const override;                 \
  static const TPropertyTable& ClassProperties();

// After the class: the sorted table of Class, its base's properties included.
// Base is the direct base class that declared its own table (or TPersistent).
#define DX_DEFINE_PROPERTIES(Class, Base, ...)                                               \
  inline constexpr auto Class##_kPropArray =                                                 \
      dxprops::Merge(Base##_kPropArray, dxprops::Own(__VA_ARGS__));                         \
  inline const TPropertyTable& Class::ClassProperties() {                                   \
    static const TPropertyTable table{#Class, Class##_kPropArray};                          \
    return table;                                                                            \
  }                                                                                          \
  inline const TPropertyTable& Class::Properties() const { return ClassProperties(); }

// A class that adds no property of its own but needs its own class name.
#define DX_DEFINE_NO_PROPERTIES(Class, Base)                                     \
  inline constexpr auto Class##_kPropArray = Base##_kPropArray;                  \
  inline const TPropertyTable& Class::ClassProperties() {                       \
    static const TPropertyTable table{#Class, Class##_kPropArray};              \
    return table;                                                                \
  }                                                                              \
  inline const TPropertyTable& Class::Properties() const { return ClassProperties(); }

// One table entry. DX_PROP_AS gives a double field its declared float type:
// DX_PROP_AS(TCustBillItem, dtOpen, DateTime).
#define DX_PROP(Class, Member) dxprops::Make<Class, &Class::Member>(#Member)
#define DX_PROP_AS(Class, Member, Hint) dxprops::Make<Class, &Class::Member>(#Member, TFloatHint::Hint)

inline constexpr std::array<TPropInfo, 0> TPersistent_kPropArray{};

inline const TPropertyTable& TPersistent::ClassProperties() {
  static const TPropertyTable table{"TPersistent", TPersistent_kPropArray};
  return table;
}
inline const TPropertyTable& TPersistent::Properties() const { return ClassProperties(); }
