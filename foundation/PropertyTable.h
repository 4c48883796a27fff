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
// From the same entries DX_DEFINE_PROPERTIES also generates the class's own
// reader and writer of its record body (TDirectCodec): the fields in wire
// order, reached through their member pointers, so that reading and writing
// records costs no walk over the table.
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

#include "foundation/GbkText.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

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
  // Fields held as double (Double, Comp, Currency, date-time) also as double,
  // so that their bits pass unchanged: a trip through long double would
  // turn a signalling NaN into a quiet one. Null for the other float types.
  double (*GetDouble)(const TPersistent&) = nullptr;
  void (*SetDouble)(TPersistent&, double) = nullptr;
  // AnsiString and ShortString.
  std::string (*GetStr)(const TPersistent&) = nullptr;
  void (*SetStr)(TPersistent&, const std::string&) = nullptr;
  // WideString.
  std::u16string (*GetWStr)(const TPersistent&) = nullptr;
  void (*SetWStr)(TPersistent&, const std::u16string&) = nullptr;
  // The field itself (of the C++ type that Kind, OrdType and FloatType imply),
  // for code that moves bytes in place without a copy of the value through
  // the accessors above.
  void* (*FieldAddr)(TPersistent&) = nullptr;
};

namespace dxprops {
struct TReadCursor;
}

// A reader and writer of one class's record body, generated at compile time
// from the member pointers of its table (DX_DEFINE_PROPERTIES): the fields in
// wire order, coded exactly as the serializer's field operations code them,
// without a walk over the table. The serializers of this library use it.
struct TDirectCodec {
  // The body's length; raises EWriteError for a string longer than its count holds.
  std::size_t (*Size)(const TPersistent&) = nullptr;
  // Writes the body; out has room for Size bytes.
  void (*Write)(const TPersistent&, std::uint8_t* out) = nullptr;
  // Reads the body at the cursor, field by field; raises EReadError when the
  // input ends early (the fields read before keep their new values).
  void (*Read)(TPersistent&, dxprops::TReadCursor&) = nullptr;
  // Writes the body into a buffer of capacity bytes and returns its length;
  // -1, with the buffer untouched, when it is longer or cannot be written.
  std::int64_t (*Save)(const TPersistent&, std::uint8_t* buffer, std::int64_t capacity) = nullptr;
};

// The sorted properties of one class, its own and its base classes'.
struct TPropertyTable {
  std::string_view ClassName;
  std::span<const TPropInfo> Props;
  // The class's generated reader and writer; null for a table made otherwise.
  const TDirectCodec* Direct = nullptr;

  // The property of that name, compared ignoring ASCII case; nullptr when none.
  const TPropInfo* Find(std::string_view name) const {
    for (const TPropInfo& p : Props)
      if (GbkSameText(p.Name, name)) return &p;
    return nullptr;
  }
};

// Root of every class with published properties. Record classes override
// Properties() through DX_PROPERTIES.
class TPersistent {
 public:
  // What SaveRecordBody gives for a class without a generated writer.
  static constexpr std::int64_t kNoRecordWriter = -2;

  virtual ~TPersistent() = default;
  virtual const TPropertyTable& Properties() const;
  std::string_view ClassName() const { return Properties().ClassName; }
  static const TPropertyTable& ClassProperties();

  // Writes the record body through the class's generated writer (the same
  // as Properties().Direct->Save, reached in one call: writing single records
  // is a hot path) into buffer of capacity bytes and gives its length; -1,
  // with the buffer untouched, when the body is longer or cannot be written;
  // kNoRecordWriter when the class has no generated writer.
  virtual std::int64_t SaveRecordBody(std::uint8_t* /*buffer*/, std::int64_t /*capacity*/) const {
    return kNoRecordWriter;
  }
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
    if constexpr (std::is_same_v<F, double>) {
      p.GetDouble = [](const TPersistent& o) -> double { return static_cast<const C&>(o).*M; };
      p.SetDouble = [](TPersistent& o, double v) { (static_cast<C&>(o).*M) = v; };
    }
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

// One table entry as written in DX_DEFINE_PROPERTIES: the name as a value,
// the class, member and float hint as types, so that the table's entry and
// the class's direct reader and writer are both made from it.
template <class C, auto M, TFloatHint H = TFloatHint::None>
struct TPropDecl {
  std::string_view Name;
  constexpr operator TPropInfo() const { return Make<C, M>(Name, H); }
};

// The positions of a class's entries (its bases' first, then its own) in
// wire order.
template <class Tuple>
constexpr auto WireOrder(const Tuple& decls) {
  constexpr std::size_t n = std::tuple_size_v<Tuple>;
  std::array<std::string_view, n> names{};
  std::apply([&names](const auto&... d) {
    [[maybe_unused]] std::size_t i = 0;
    ((names[i++] = d.Name), ...);
  }, decls);
  std::array<std::size_t, n> order{};
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&names](std::size_t x, std::size_t y) { return CompareNames(names[x], names[y]) < 0; });
  return order;
}

// The errors of the direct reader and writer, the serializer's own
// ("Stream read error", "Stream read error: Invalid string length \"%d",
// "Stream write error"), and its rounding of comp and currency.
[[noreturn]] void ThrowReadError();
[[noreturn]] void ThrowInvalidStringLength(std::int32_t count);
[[noreturn]] void ThrowWriteError();
std::int64_t CompToInt64(long double value);
std::int64_t CurrencyToInt64(long double value);

// The input of a record being read: every read is checked against what is
// left before a byte is touched.
struct TReadCursor {
  const std::uint8_t* In = nullptr;
  std::size_t Len = 0;  // the whole input, against which string counts are checked
  std::size_t Pos = 0;
  const std::uint8_t* Take(std::size_t n) {
    if (n > Len - Pos) ThrowReadError();
    const std::uint8_t* p = In + Pos;
    Pos += n;
    return p;
  }
  template <class T>
  T TakeValue() {
    T v;
    std::memcpy(&v, Take(sizeof(T)), sizeof(T));
    return v;
  }
};

// How one field is coded, from its C++ type and float hint (as Make sees them).
enum class TFieldCoding : std::uint8_t { Enum, Copy, Extended, Comp, Currency, Str, WideStr, None };

template <class D>
struct TFieldCodec;

template <class C, auto M, TFloatHint H>
struct TFieldCodec<TPropDecl<C, M, H>> {
  using F = std::remove_cvref_t<decltype(std::declval<C&>().*M)>;

  static constexpr TFieldCoding Coding() {
    if constexpr (std::is_same_v<F, bool> || std::is_enum_v<F>) return TFieldCoding::Enum;
    else if constexpr (kIsOrdinal<F> || std::is_same_v<F, std::int64_t> || std::is_same_v<F, float>)
      return TFieldCoding::Copy;
    else if constexpr (std::is_same_v<F, long double>) return TFieldCoding::Extended;
    else if constexpr (std::is_same_v<F, double>)
      return H == TFloatHint::Comp       ? TFieldCoding::Comp
             : H == TFloatHint::Currency ? TFieldCoding::Currency
                                         : TFieldCoding::Copy;
    else if constexpr (std::is_same_v<F, std::string>) return TFieldCoding::Str;
    else if constexpr (std::is_same_v<F, std::u16string>) return TFieldCoding::WideStr;
    else return TFieldCoding::None;
  }
  static constexpr TFieldCoding kCoding = Coding();

  // The bytes of the field apart from a string's characters.
  static constexpr std::size_t Fixed() {
    switch (kCoding) {
      case TFieldCoding::Enum:
      case TFieldCoding::Str:
      case TFieldCoding::WideStr: return 4;
      case TFieldCoding::Copy: return sizeof(F);
      case TFieldCoding::Extended: return 10;
      case TFieldCoding::Comp:
      case TFieldCoding::Currency: return 8;
      case TFieldCoding::None: break;
    }
    return 0;
  }
  static constexpr std::size_t kFixed = Fixed();

  static const F& Get(const TPersistent& o) { return static_cast<const C&>(o).*M; }
  static F& Ref(TPersistent& o) { return static_cast<C&>(o).*M; }

  // The string's characters in bytes; 0 for the other codings. tooLong is
  // set for a string longer than its 32-bit count holds.
  static std::size_t Extra([[maybe_unused]] const TPersistent& o, [[maybe_unused]] bool& tooLong) {
    if constexpr (kCoding == TFieldCoding::Str || kCoding == TFieldCoding::WideStr) {
      const std::size_t n = Get(o).size();
      tooLong |= n > static_cast<std::size_t>(0x7FFFFFFF);
      return n * sizeof(typename F::value_type);
    } else {
      return 0;
    }
  }

  static std::uint8_t* Write([[maybe_unused]] const TPersistent& o, std::uint8_t* out) {
    if constexpr (kCoding == TFieldCoding::Enum) {
      const auto v = static_cast<std::uint32_t>(static_cast<std::uint8_t>(static_cast<std::int64_t>(Get(o))));
      std::memcpy(out, &v, 4);
    } else if constexpr (kCoding == TFieldCoding::Copy || kCoding == TFieldCoding::Extended) {
      std::memcpy(out, &Get(o), kFixed);
    } else if constexpr (kCoding == TFieldCoding::Comp) {
      const std::int64_t v = CompToInt64(static_cast<long double>(Get(o)));
      std::memcpy(out, &v, 8);
    } else if constexpr (kCoding == TFieldCoding::Currency) {
      const std::int64_t v = CurrencyToInt64(static_cast<long double>(Get(o)));
      std::memcpy(out, &v, 8);
    } else if constexpr (kCoding == TFieldCoding::Str || kCoding == TFieldCoding::WideStr) {
      const F& v = Get(o);
      const auto n = static_cast<std::int32_t>(v.size());
      std::memcpy(out, &n, 4);
      const std::size_t bytes = v.size() * sizeof(typename F::value_type);
      std::memcpy(out + 4, v.data(), bytes);  // data() is valid also when empty
      return out + 4 + bytes;
    }
    return out + kFixed;
  }

  static void Read([[maybe_unused]] TPersistent& o, [[maybe_unused]] TReadCursor& c) {
    if constexpr (kCoding == TFieldCoding::Enum) {
      const auto v = static_cast<std::uint8_t>(c.TakeValue<std::uint32_t>());
      if constexpr (std::is_same_v<F, bool>) Ref(o) = v != 0;
      else Ref(o) = static_cast<F>(v);
    } else if constexpr (kCoding == TFieldCoding::Copy || kCoding == TFieldCoding::Extended) {
      std::memcpy(&Ref(o), c.Take(kFixed), kFixed);
    } else if constexpr (kCoding == TFieldCoding::Comp) {
      Ref(o) = static_cast<double>(static_cast<long double>(c.TakeValue<std::int64_t>()));
    } else if constexpr (kCoding == TFieldCoding::Currency) {
      Ref(o) = static_cast<double>(static_cast<long double>(c.TakeValue<std::int64_t>()) / 10000.0L);
    } else if constexpr (kCoding == TFieldCoding::Str || kCoding == TFieldCoding::WideStr) {
      using U = typename F::value_type;
      const auto count = c.TakeValue<std::int32_t>();
      // A count larger than the whole input is refused before anything is allocated.
      const std::int64_t bytes = static_cast<std::int64_t>(count) * static_cast<std::int64_t>(sizeof(U));
      if (bytes > static_cast<std::int64_t>(c.Len)) ThrowInvalidStringLength(count);
      F& v = Ref(o);
      if (count <= 0) {
        v.clear();
      } else if constexpr (std::is_same_v<U, char>) {
        const auto n = static_cast<std::size_t>(count);
        v.assign(reinterpret_cast<const char*>(c.Take(n)), n);
      } else {
        // Units may sit at any address in the input: copied bytewise.
        const std::uint8_t* p = c.Take(static_cast<std::size_t>(count) * sizeof(U));
        v.resize(static_cast<std::size_t>(count));
        std::memcpy(v.data(), p, static_cast<std::size_t>(count) * sizeof(U));
      }
    }
  }
};

// The direct reader and writer of a class: Decls is its entries' tuple type,
// Order their wire order (WireOrder).
template <class Decls, const auto& Order>
struct TRecordCodec {
  template <std::size_t I>
  using Field = TFieldCodec<std::tuple_element_t<Order[I], Decls>>;
  using Seq = std::make_index_sequence<std::tuple_size_v<Decls>>;

  template <std::size_t... I>
  static std::size_t SizeOf([[maybe_unused]] const TPersistent& o, bool& tooLong, std::index_sequence<I...>) {
    return (std::size_t{0} + ... + Field<I>::kFixed) + (std::size_t{0} + ... + Field<I>::Extra(o, tooLong));
  }
  // The buffer never overlaps the object, which lets the compiler move
  // neighbouring fields together.
  template <std::size_t... I>
  static void WriteAll([[maybe_unused]] const TPersistent& o, [[maybe_unused]] std::uint8_t* __restrict__ out,
                       std::index_sequence<I...>) {
    ((out = Field<I>::Write(o, out)), ...);
  }
  template <std::size_t... I>
  static void ReadAll([[maybe_unused]] TPersistent& o, [[maybe_unused]] TReadCursor& c,
                      std::index_sequence<I...>) {
    (Field<I>::Read(o, c), ...);
  }

  static std::size_t Size(const TPersistent& o) {
    bool tooLong = false;
    const std::size_t size = SizeOf(o, tooLong, Seq{});
    if (tooLong) ThrowWriteError();
    return size;
  }
  static void Write(const TPersistent& o, std::uint8_t* out) { WriteAll(o, out, Seq{}); }
  // The fields are read through a copy of the cursor that nothing else can
  // reach, so that its position stays in registers while fields are stored
  // into the object (a byte copy into a field could otherwise alias the
  // caller's cursor and force a reload after every field).
  static void Read(TPersistent& o, TReadCursor& c) {
    TReadCursor local = c;
    try {
      ReadAll(o, local, Seq{});
    } catch (...) {
      c.Pos = local.Pos;
      throw;
    }
    c.Pos = local.Pos;
  }
  static std::int64_t Save(const TPersistent& o, std::uint8_t* buffer, std::int64_t capacity) {
    bool tooLong = false;
    const std::size_t size = SizeOf(o, tooLong, Seq{});
    if (tooLong || static_cast<std::int64_t>(size) > capacity || (size > 0 && !buffer)) return -1;
    WriteAll(o, buffer, Seq{});
    return static_cast<std::int64_t>(size);
  }

  static constexpr TDirectCodec kCodec{&Size, &Write, &Read, &Save};
};

}  // namespace dxprops

// Inside the class body: declares the table accessors.
#define DX_PROPERTIES(Class)                                                              \
 public:                                                                                  \
  const TPropertyTable& Properties() const override;                                      \
  std::int64_t SaveRecordBody(std::uint8_t* buffer, std::int64_t capacity) const override; \
  static const TPropertyTable& ClassProperties();

// The table accessors of Class (its class name, entries and direct codec)
// and its record writer.
#define DX_DEFINE_TABLE_(Class)                                                                   \
  using Class##_Codec = dxprops::TRecordCodec<std::remove_cv_t<decltype(Class##_kPropDecls)>,    \
                                              Class##_kPropOrder>;                               \
  inline const TPropertyTable& Class::ClassProperties() {                                        \
    static const TPropertyTable table{#Class, Class##_kPropArray, &Class##_Codec::kCodec};       \
    return table;                                                                                 \
  }                                                                                               \
  inline const TPropertyTable& Class::Properties() const { return ClassProperties(); }           \
  inline std::int64_t Class::SaveRecordBody(std::uint8_t* buffer, std::int64_t capacity) const { \
    return Class##_Codec::Save(*this, buffer, capacity);                                          \
  }

// After the class: the sorted table of Class, its base's properties included,
// and the class's direct reader and writer.
// Base is the direct base class that declared its own table (or TPersistent).
#define DX_DEFINE_PROPERTIES(Class, Base, ...)                                               \
  inline constexpr auto Class##_kPropDecls =                                                 \
      std::tuple_cat(Base##_kPropDecls, std::make_tuple(__VA_ARGS__));                       \
  inline constexpr auto Class##_kPropArray =                                                 \
      dxprops::Merge(Base##_kPropArray, dxprops::Own(__VA_ARGS__));                          \
  inline constexpr auto Class##_kPropOrder = dxprops::WireOrder(Class##_kPropDecls);        \
  DX_DEFINE_TABLE_(Class)

// A class that adds no property of its own but needs its own class name.
#define DX_DEFINE_NO_PROPERTIES(Class, Base)                    \
  inline constexpr auto Class##_kPropDecls = Base##_kPropDecls; \
  inline constexpr auto Class##_kPropArray = Base##_kPropArray; \
  inline constexpr auto Class##_kPropOrder = Base##_kPropOrder; \
  DX_DEFINE_TABLE_(Class)

// One table entry. DX_PROP_AS gives a double field its declared float type:
// DX_PROP_AS(TCustBillItem, dtOpen, DateTime).
#define DX_PROP(Class, Member) dxprops::TPropDecl<Class, &Class::Member>{#Member}
#define DX_PROP_AS(Class, Member, Hint) dxprops::TPropDecl<Class, &Class::Member, TFloatHint::Hint>{#Member}

inline constexpr std::tuple<> TPersistent_kPropDecls{};
inline constexpr std::array<TPropInfo, 0> TPersistent_kPropArray{};
inline constexpr std::array<std::size_t, 0> TPersistent_kPropOrder{};

inline const TPropertyTable& TPersistent::ClassProperties() {
  static const TPropertyTable table{"TPersistent", TPersistent_kPropArray};
  return table;
}
inline const TPropertyTable& TPersistent::Properties() const { return ClassProperties(); }
