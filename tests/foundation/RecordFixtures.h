// Record classes and byte helpers shared by the record format, collection and
// dataset tests. The classes mirror the shape of real records of the system
// (update list, language texts) and add one record of every encodable kind.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/CollectionEx.h"
#include "foundation/KQCollection.h"
#include "foundation/PropertyTable.h"

// Bytes from hex digits; blanks are ignored ("05 00 00 00").
inline std::string Hex(std::string_view digits) {
  std::string out;
  int half = -1;
  for (char c : digits) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c == ' ' || c == '\n') continue;
    else throw std::invalid_argument("bad hex digit");
    if (half < 0) {
      half = v;
    } else {
      out += static_cast<char>(half * 16 + v);
      half = -1;
    }
  }
  if (half >= 0) throw std::invalid_argument("odd hex digits");
  return out;
}

inline std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

// The update-list record.
class TUpdateItem : public TCollectionItemEx {
 public:
  std::string CheckSum;
  std::string DesPath;
  std::string FileName;
  int32_t FileSize = 0;
  int32_t NeedRestart = 0;
  std::string SourcePath;
  std::string Version;
  DX_PROPERTIES(TUpdateItem)
};
// Declared out of wire order on purpose: the table sorts them.
DX_DEFINE_PROPERTIES(TUpdateItem, TCollectionItemEx, DX_PROP(TUpdateItem, Version), DX_PROP(TUpdateItem, SourcePath),
                     DX_PROP(TUpdateItem, NeedRestart), DX_PROP(TUpdateItem, FileSize),
                     DX_PROP(TUpdateItem, FileName), DX_PROP(TUpdateItem, DesPath), DX_PROP(TUpdateItem, CheckSum))

class TUpdateItems : public TCollectionExT<TUpdateItem> {};

// The language-text record.
class TResItem : public TCollectionItemEx {
 public:
  std::string ClassId;
  std::string ResID;
  std::string Resource;
  DX_PROPERTIES(TResItem)
};
DX_DEFINE_PROPERTIES(TResItem, TCollectionItemEx, DX_PROP(TResItem, Resource), DX_PROP(TResItem, ResID),
                     DX_PROP(TResItem, ClassId))

class TResItems : public TCollectionExT<TResItem> {};

enum class TColour : uint8_t { Red, Green, Blue, Black };

// One property of every kind, named so that the wire order is a to r.
class TAllKinds : public TCollectionItemEx {
 public:
  bool aBool = false;
  double bCurr = 0;
  double cComp = 0;
  long double dExt = 0;
  float eSingle = 0;
  int8_t fS8 = 0;
  uint16_t gU16 = 0;
  int64_t hI64 = 0;
  std::u16string iWide;
  TShortString jShort;
  double kDate = 0;
  TColour lEnum = TColour::Red;
  int32_t mI32 = 0;
  std::string nStr;
  uint8_t oU8 = 0;
  int16_t pS16 = 0;
  uint32_t qU32 = 0;
  double rDouble = 0;
  DX_PROPERTIES(TAllKinds)
};
DX_DEFINE_PROPERTIES(TAllKinds, TCollectionItemEx, DX_PROP(TAllKinds, aBool), DX_PROP_AS(TAllKinds, bCurr, Currency),
                     DX_PROP_AS(TAllKinds, cComp, Comp), DX_PROP(TAllKinds, dExt), DX_PROP(TAllKinds, eSingle),
                     DX_PROP(TAllKinds, fS8), DX_PROP(TAllKinds, gU16), DX_PROP(TAllKinds, hI64),
                     DX_PROP(TAllKinds, iWide), DX_PROP(TAllKinds, jShort), DX_PROP_AS(TAllKinds, kDate, DateTime),
                     DX_PROP(TAllKinds, lEnum), DX_PROP(TAllKinds, mI32), DX_PROP(TAllKinds, nStr),
                     DX_PROP(TAllKinds, oU8), DX_PROP(TAllKinds, pS16), DX_PROP(TAllKinds, qU32),
                     DX_PROP(TAllKinds, rDouble))

// A record of the sortable lists: a key, a number, a price and a flag.
class TQuoteItem : public TKQCollectionItem {
 public:
  std::string Symbol;
  int32_t Digit = 0;
  double Price = 0;
  int64_t Volume = 0;
  bool Active = false;
  DX_PROPERTIES(TQuoteItem)
};
DX_DEFINE_PROPERTIES(TQuoteItem, TKQCollectionItem, DX_PROP(TQuoteItem, Symbol), DX_PROP(TQuoteItem, Digit),
                     DX_PROP(TQuoteItem, Price), DX_PROP(TQuoteItem, Volume), DX_PROP(TQuoteItem, Active))

class TQuotes : public TKQCollectionT<TQuoteItem> {};
