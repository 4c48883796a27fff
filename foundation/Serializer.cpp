/*
 * Turns objects into headerless binary records and back, and fills objects from ini sections.
 * Saving encodes fields into a growable work area, or straight into the caller's buffer when the
 * class has a generated codec; loading moves one bounded cursor over the work area or over bytes
 * held elsewhere. Each object goes either through its class's generated codec or through a walk of
 * its property table that calls the virtual field operations, and both routes must agree on the
 * bytes. Codec errors travel as exceptions: WriteObject and ReadObject let them through, while the
 * binary loaders catch them and return false. A load must set the input before anything is read.
 */
#include "foundation/Serializer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>

#include "foundation/CollectionEx.h"
#include "foundation/DebugLog.h"
#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"
#include "foundation/IniFile.h"
#include "foundation/MemoryStream.h"
#include "foundation/RecordBase.h"
#include "foundation/SafeFormat.h"

// AppendValue and PutStr copy values byte for byte without swapping, so only a little-endian host
// produces the little-endian records.
static_assert(std::endian::native == std::endian::little, "the record format is written in host order");
// PutFloat and GetFloat copy exactly the first 10 bytes of a long double. With a narrower type
// that copy would run past the variable, and with another layout the bytes would mean something
// else.
static_assert(std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10,
              "extended fields need the x87 80-bit long double");

namespace {

constexpr const char* kReadError = "Stream read error";
constexpr const char* kWriteError = "Stream write error";

// Goes through memcpy because a value in a packed record can start at any address, where a direct
// cast and read would be undefined.
template <class T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

}  // namespace

int64_t TSerializer::CompToInt64(long double value) { return RoundToInt64(value); }
// Currency is stored as a count of ten-thousandths: 2.5 becomes 25000, and GetFloat divides by the
// same factor to get 2.5 back.
int64_t TSerializer::CurrencyToInt64(long double value) { return RoundToInt64(value * 10000.0L); }

// What the generated readers and writers of the record classes share with
// the serializer: its errors and its rounding.
namespace dxprops {
void ThrowReadError() { throw EReadError(kReadError); }
void ThrowInvalidStringLength(std::int32_t count) {
  throw EReadError(SafeFormat("Stream read error: Invalid string length \"%d", {TFormatArg(count)}));
}
void ThrowWriteError() { throw EWriteError(kWriteError); }
std::int64_t CompToInt64(long double value) { return TSerializer::CompToInt64(value); }
std::int64_t CurrencyToInt64(long double value) { return TSerializer::CurrencyToInt64(value); }
}  // namespace dxprops

// Each thread builds its own instance at its first call and destroys it when the thread ends, so
// no lock is needed, but the reference must not be handed to another thread or kept beyond this
// one.
TSerializerObj& ThreadWriteSerializer() {
  thread_local TSerializerObj serializer;
  return serializer;
}

// --- input and work area ----------------------------------------------------

void TSerializer::SetInput(const uint8_t* data, std::size_t length) {
  // A null pointer forces the length to 0, so the cursor never claims bytes it cannot reach. The
  // position also restarts at 0.
  m_In = dxprops::TReadCursor{data, data ? length : 0, 0};
}

// Room calls this when fewer than n bytes are free. Doubling keeps repeated small appends cheap:
// with 250 of 256 bytes used, a request for 20 gives 512, while a request for 1000 gives 1250.
// Pointers obtained earlier from Room are dead afterwards.
void TSerializer::Grow(std::size_t n) {
  // Written as a subtraction because m_Len + n could wrap for a huge n and pass the test.
  if (n > std::numeric_limits<std::size_t>::max() / 2 - m_Len) throw EWriteError(kWriteError);
  const std::size_t cap = std::max<std::size_t>({m_Cap * 2, m_Len + n, 256});
  std::unique_ptr<uint8_t[]> bigger(new uint8_t[cap]);
  if (m_Len) std::memcpy(bigger.get(), m_Work.get(), m_Len);
  // Replaced only after the allocation and the copy, so a failed allocation leaves the old work
  // area intact.
  m_Work = std::move(bigger);
  m_Cap = cap;
}

// --- the field codecs ----------------------------------------------------------

void TSerializer::PutOrd(TOrdType type, int64_t value) {
  // Signed and unsigned types of one width share a case because narrowing keeps the same low bits:
  // -1 as S16 and 65535 as U16 are both FF FF. Values too large for the width lose their high
  // bits.
  switch (type) {
    case TOrdType::S32:
    case TOrdType::U32: AppendValue(static_cast<uint32_t>(value)); break;
    case TOrdType::S16:
    case TOrdType::U16: AppendValue(static_cast<uint16_t>(value)); break;
    case TOrdType::S8:
    case TOrdType::U8: AppendValue(static_cast<uint8_t>(value)); break;
  }
}

void TSerializer::PutStr(const std::string& value) {
  // Tested before any room is taken, so a refused string leaves no partial field behind.
  if (value.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) throw EWriteError(kWriteError);
  // Count and bytes share one reservation: "ab" takes 6 bytes, 02 00 00 00 61 62.
  uint8_t* p = Room(4 + value.size());
  const auto n = static_cast<int32_t>(value.size());
  std::memcpy(p, &n, 4);
  if (n) std::memcpy(p + 4, value.data(), value.size());
}

void TSerializer::PutWideStr(const std::u16string& value) {
  // The count is in 16-bit units, not bytes. Half the 32-bit limit keeps the byte length, twice
  // the count, within 32 bits too.
  if (value.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 2)) throw EWriteError(kWriteError);
  AppendValue(static_cast<int32_t>(value.size()));
  for (char16_t c : value) AppendValue(static_cast<uint16_t>(c));
}

void TSerializer::PutFloat(TFloatType type, long double value) {
  switch (type) {
    case TFloatType::Double: AppendValue(static_cast<double>(value)); break;
    case TFloatType::Single: AppendValue(static_cast<float>(value)); break;
    case TFloatType::Extended: Append(&value, 10); break;  // the x87 format's significant bytes
    case TFloatType::Comp: AppendValue(CompToInt64(value)); break;
    case TFloatType::Currency: AppendValue(CurrencyToInt64(value)); break;
  }
}

int64_t TSerializer::GetOrd(TOrdType type) {
  // The type chosen here decides how the value widens to 64 bits: the bytes FF FF give -1 for S16
  // and 65535 for U16. It must be the type used for writing, or at least one of the same width, to
  // keep later fields aligned.
  switch (type) {
    case TOrdType::S32: return TakeValue<int32_t>();
    case TOrdType::U32: return TakeValue<uint32_t>();
    case TOrdType::S16: return TakeValue<int16_t>();
    case TOrdType::U16: return TakeValue<uint16_t>();
    case TOrdType::S8: return TakeValue<int8_t>();
    case TOrdType::U8: return TakeValue<uint8_t>();
  }
  return 0;
}

namespace {

// Checks a string count against the maximum length and the whole input.
inline void CheckCount(int32_t count, int64_t unitBytes, int32_t maxLength, std::size_t inputLength) {
  // The product is formed in 64 bits, since twice a large count overflows 32. A negative count
  // passes, and the callers turn it into an empty string. The comparison is with the whole input,
  // not the rest of it: in a 20-byte input a count of 1000 is refused here, while 18 with only 10
  // bytes left gets through and fails in Take.
  if ((maxLength >= 0 && count > maxLength) || static_cast<int64_t>(count) * unitBytes > static_cast<int64_t>(inputLength))
    dxprops::ThrowInvalidStringLength(count);
}

}  // namespace

std::string TSerializer::GetStr(int32_t maxLength) {
  const auto count = TakeValue<int32_t>();
  CheckCount(count, 1, maxLength, m_In.Len);
  // Zero and negative counts consume just the four count bytes.
  if (count <= 0) return {};
  const uint8_t* p = Take(static_cast<std::size_t>(count));
  return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(count));
}

std::u16string TSerializer::GetWideStr(int32_t maxLength) {
  const auto count = TakeValue<int32_t>();
  CheckCount(count, 2, maxLength, m_In.Len);
  if (count <= 0) return {};
  // Take comes before the string is allocated, so a count beyond the remaining input raises its
  // error without reserving memory for it.
  const uint8_t* p = Take(static_cast<std::size_t>(count) * 2);
  std::u16string out(static_cast<std::size_t>(count), u'\0');
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char16_t>(Load<uint16_t>(p + 2 * i));
  return out;
}

long double TSerializer::GetFloat(TFloatType type) {
  switch (type) {
    case TFloatType::Double: return TakeValue<double>();
    case TFloatType::Single: return TakeValue<float>();
    case TFloatType::Extended: {
      long double v = 0;  // the padding bytes stay zero
      std::memcpy(&v, Take(10), 10);
      return v;
    }
    case TFloatType::Comp: return static_cast<long double>(TakeValue<int64_t>());
    // The 64-bit significand holds every int64_t exactly, so precision can be lost only in the
    // division: 12500 gives 1.25.
    case TFloatType::Currency: return static_cast<long double>(TakeValue<int64_t>()) / 10000.0L;
  }
  return 0;
}

// --- the typed field operations: the codecs above -------------------------------

void TSerializer::WriteOrd(std::string_view, TOrdType type, int64_t value) { PutOrd(type, value); }
// The field name goes unused in these implementations, because records carry no names; it is there
// for overriding serializers.
void TSerializer::WriteInt64(std::string_view, int64_t value) { AppendValue(value); }
// An ordinal is cut to its low byte and then stored in four bytes: 1 becomes 01 00 00 00, and 300
// becomes 44. ReadEnum drops the upper three bytes in the same way.
void TSerializer::WriteEnum(std::string_view, int64_t ordinal) {
  AppendValue(static_cast<uint32_t>(static_cast<uint8_t>(ordinal)));
}
void TSerializer::WriteWideStr(std::string_view, int32_t, const std::u16string& value) { PutWideStr(value); }
// The maximum length is ignored when writing; only the readers enforce it.
void TSerializer::WriteStr(std::string_view, int32_t, const std::string& value) { PutStr(value); }
void TSerializer::WriteDateTime(std::string_view, double value) { AppendValue(value); }
void TSerializer::WriteFloat(std::string_view, TFloatType type, long double value) { PutFloat(type, value); }
void TSerializer::WriteDouble(std::string_view, double value) { AppendValue(value); }
int64_t TSerializer::ReadOrd(std::string_view, TOrdType type) { return GetOrd(type); }
int64_t TSerializer::ReadInt64(std::string_view) { return TakeValue<int64_t>(); }
int64_t TSerializer::ReadEnum(std::string_view) { return static_cast<uint8_t>(TakeValue<uint32_t>()); }
std::u16string TSerializer::ReadWideStr(std::string_view, int32_t maxLength) { return GetWideStr(maxLength); }
std::string TSerializer::ReadStr(std::string_view, int32_t maxLength) { return GetStr(maxLength); }
double TSerializer::ReadDateTime(std::string_view) { return TakeValue<double>(); }
long double TSerializer::ReadFloat(std::string_view, TFloatType type) { return GetFloat(type); }
double TSerializer::ReadDouble(std::string_view) { return TakeValue<double>(); }

// The field operations are virtual so that a serializer of another kind can
// replace them. The serializers of this module do not; for them the object
// loops use each class's generated reader and writer (TDirectCodec), which
// code the fields exactly as the field operations do.
bool TSerializer::UsesOwnFieldCodecs() const {
  // -1 means not decided yet. The answer is kept after the first call, so that call must not
  // happen inside a constructor, where typeid still reports the class under construction.
  if (m_OwnCodecs < 0) {
    const std::type_info& t = typeid(*this);
    // Compares the exact dynamic type, so a derived class takes the accessor route even if it
    // overrides nothing. A new class that keeps the standard field operations has to be listed
    // here to use the generated codecs.
    const bool own = t == typeid(TSerializerObj) || t == typeid(TSerializerCollection) || t == typeid(TSerializer);
    m_OwnCodecs = own ? 1 : 0;
  }
  return m_OwnCodecs != 0;
}

void TSerializer::WriteObjectDirect(const TPersistent& obj) {
  const TDirectCodec* direct = obj.Properties().Direct;
  if (!direct) {
    WriteObjectByAccessors(obj);
    return;
  }
  // Size and Write must agree to the byte. Room has already counted the bytes as used, so a
  // shorter write would leave uninitialised bytes in the record and a longer one would overrun the
  // reservation.
  const std::size_t size = direct->Size(obj);
  direct->Write(obj, Room(size));
}

void TSerializer::ReadObjectDirect(TPersistent& obj) {
  const TDirectCodec* direct = obj.Properties().Direct;
  if (!direct) {
    ReadObjectByAccessors(obj);
    return;
  }
  // The generated reader advances m_In itself, so the position afterwards is the end of this body
  // and the start of the next record.
  direct->Read(obj, m_In);
}

void TSerializer::WriteObjectByAccessors(const TPersistent& obj) {
  // Table order is wire order. Reordering, inserting or removing a property changes the format and
  // makes stored records unreadable or wrongly read.
  for (const TPropInfo& p : obj.Properties().Props) {
    switch (p.Kind) {
      case TPropKind::Integer: WriteOrd(p.Name, p.OrdType, p.GetOrd(obj)); break;
      case TPropKind::Enumeration: WriteEnum(p.Name, p.GetOrd(obj)); break;
      case TPropKind::Int64: WriteInt64(p.Name, p.GetOrd(obj)); break;
      case TPropKind::Float:
        // The date test comes first, so a date field reaches WriteDateTime whatever its FloatType.
        // The double getter is preferred where there is one; a Double field without it goes
        // through WriteFloat, which by default writes the same 8 bytes.
        if (p.IsDateTime && p.GetDouble) WriteDateTime(p.Name, p.GetDouble(obj));
        else if (p.IsDateTime) WriteDateTime(p.Name, static_cast<double>(p.GetFloat(obj)));
        else if (p.FloatType == TFloatType::Double && p.GetDouble) WriteDouble(p.Name, p.GetDouble(obj));
        else WriteFloat(p.Name, p.FloatType, p.GetFloat(obj));
        break;
      case TPropKind::AnsiString: WriteStr(p.Name, kNoMaxLength, p.GetStr(obj)); break;
      case TPropKind::WideString: WriteWideStr(p.Name, kNoMaxLength, p.GetWStr(obj)); break;
      case TPropKind::ShortString:
      case TPropKind::Other:
        break;  // left out
    }
  }
}

void TSerializer::ReadObjectByAccessors(TPersistent& obj) {
  // Must visit the same properties with the same widths as WriteObjectByAccessors, since nothing
  // in the record marks where a field begins.
  for (const TPropInfo& p : obj.Properties().Props) {
    switch (p.Kind) {
      case TPropKind::Integer: p.SetOrd(obj, ReadOrd(p.Name, p.OrdType)); break;
      case TPropKind::Enumeration: p.SetOrd(obj, ReadEnum(p.Name)); break;
      case TPropKind::Int64: p.SetOrd(obj, ReadInt64(p.Name)); break;
      case TPropKind::Float:
        if (p.IsDateTime && p.SetDouble) p.SetDouble(obj, ReadDateTime(p.Name));
        else if (p.IsDateTime) p.SetFloat(obj, ReadDateTime(p.Name));
        else if (p.FloatType == TFloatType::Double && p.SetDouble) p.SetDouble(obj, ReadDouble(p.Name));
        else p.SetFloat(obj, ReadFloat(p.Name, p.FloatType));
        break;
      case TPropKind::AnsiString: p.SetStr(obj, ReadStr(p.Name, kNoMaxLength)); break;
      case TPropKind::WideString: p.SetWStr(obj, ReadWideStr(p.Name, kNoMaxLength)); break;
      case TPropKind::ShortString:
      case TPropKind::Other:
        break;  // neither read nor changed
    }
  }
}

void TSerializer::WriteObject(const TPersistent* obj) {
  // A missing object is an empty body, not an error.
  if (!obj) return;
  if (UsesOwnFieldCodecs()) WriteObjectDirect(*obj);
  else WriteObjectByAccessors(*obj);
}

void TSerializer::ReadObject(TPersistent* obj) {
  if (!obj) return;
  if (UsesOwnFieldCodecs()) ReadObjectDirect(*obj);
  else ReadObjectByAccessors(*obj);
}

bool TSerializer::SaveObjectToBuffer(const TPersistent* obj, void* buffer, int64_t capacity, int64_t& written) {
  m_Len = 0;
  // Our own serializers write straight into the caller's buffer once the
  // body's length is known to fit; others go through the work area.
  const TDirectCodec* direct = obj && UsesOwnFieldCodecs() ? obj->Properties().Direct : nullptr;
  if (direct) {
    const int64_t size = direct->Save(*obj, static_cast<uint8_t*>(buffer), capacity);
    // A negative size reports failure; written keeps its old value.
    if (size < 0) return false;
    written = size;
    return true;
  }
  try {
    WriteObject(obj);
  } catch (const std::exception&) {
    return false;
  }
  const auto size = static_cast<int64_t>(m_Len);
  // Compared before copying, so a 12-byte body with a capacity of 10 leaves the caller's buffer
  // alone.
  if (size > capacity) return false;
  if (size > 0) {
    // A null buffer is accepted on this route only when the body is empty.
    if (!buffer) return false;
    std::memcpy(buffer, m_Work.get(), m_Len);
  }
  written = size;
  return true;
}

bool TSerializer::CopyToWorkArea(const void* data, int64_t length) {
  try {
    // Discards whatever was written before. The source must not overlap the work area, because
    // Append copies with memcpy.
    m_Len = 0;
    if (length > 0) Append(data, static_cast<std::size_t>(length));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool TSerializer::LoadFromInput(TPersistent* obj, int64_t& consumed) {
  try {
    ReadObject(obj);
  } catch (const std::exception&) {
    return false;
  }
  // Set only on success. After a failure the object may still be partly changed.
  consumed = static_cast<int64_t>(m_In.Pos);
  return true;
}

bool TSerializer::LoadObjectFromBuffer(TPersistent* obj, const void* buffer, int64_t length, int64_t& consumed) {
  if (length < 0 || (length > 0 && !buffer)) return false;
  if (!CopyToWorkArea(buffer, length)) return false;
  // Has to follow the copy, which may move the work area. The input stays attached afterwards, so
  // ReadObject can continue with a following record until the next write to this serializer.
  SetInput(m_Work.get(), m_Len);
  return LoadFromInput(obj, consumed);
}

bool TSerializer::LoadObjectInPlace(TPersistent* obj, const void* buffer, int64_t length, int64_t& consumed) {
  if (length < 0 || (length > 0 && !buffer)) return false;
  SetInput(static_cast<const uint8_t*>(buffer), static_cast<std::size_t>(length));
  const bool ok = LoadFromInput(obj, consumed);
  // LoadFromInput has already stored consumed; Position returns 0 from here on.
  SetInput(nullptr, 0);  // the caller's bytes are not kept
  return ok;
}

bool TSerializer::SaveObjectToStream(const TPersistent* obj, TMemoryStream& stream) {
  try {
    m_Len = 0;
    WriteObject(obj);
    // The body is complete before the stream is touched, so an encoding error adds nothing to the
    // stream.
    stream.Write(m_Work.get(), m_Len);
    m_Len = 0;
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// --- collections -----------------------------------------------------------

bool TSerializer::LoadCollectionFromInput(TCollectionEx& collection) {
  // There is no item count, so the end of the input ends the list. With 12-byte records in a
  // 30-byte input, two items are kept, the third starts at 24, runs out of bytes and is removed,
  // and the result is false.
  while (m_In.Pos < m_In.Len) {
    // Declared outside the try so that the handler can remove the half-read item; it is still null
    // when Add itself raised.
    std::shared_ptr<TCollectionItemEx> item;
    const std::size_t start = m_In.Pos;
    try {
      item = collection.Add();
      ReadObject(item.get());
    } catch (const std::exception&) {
      if (item) collection.RemoveItem(item.get());
      return false;
    }
    if (m_In.Pos == start) {  // a record of no bytes would never end the loop
      collection.RemoveItem(item.get());
      return false;
    }
  }
  return true;
}

bool TSerializer::LoadCollectionFromBytes(TCollectionEx& collection, const void* data, int64_t length) {
  if (length < 0 || (length > 0 && !data)) return false;
  if (!CopyToWorkArea(data, length)) return false;
  SetInput(m_Work.get(), m_Len);
  const bool ok = LoadCollectionFromInput(collection);
  // Detached because later writes may reuse or free the work area the cursor points into.
  SetInput(nullptr, 0);
  m_Len = 0;
  return ok;
}

bool TSerializer::LoadCollectionFromStream(TCollectionEx& collection, TMemoryStream& stream) {
  const std::string_view bytes = stream.View();
  const bool ok = LoadCollectionFromBytes(collection, bytes.data(), static_cast<int64_t>(bytes.size()));
  // The stream ends up fully consumed even when loading failed part way.
  stream.SetPosition(stream.Size());
  return ok;
}

bool TSerializer::LoadCollectionFromFile(TCollectionEx& collection, const std::string& fileName) {
  // A missing file returns false without a log entry, unlike one that cannot be read.
  if (!FileExists(fileName)) return false;
  std::string bytes;
  if (!ReadFileBytes(fileName, bytes)) {
    WriteLogFmt("TSerializer.LoadCollectionFromFile  cannot read %s", fileName);
    return false;
  }
  SetInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const bool ok = LoadCollectionFromInput(collection);
  // The input points into the local string, so it must be dropped before that string is destroyed.
  SetInput(nullptr, 0);
  return ok;
}

bool TSerializer::SaveCollectionToFile(TCollectionEx& collection, const std::string& fileName) {
  try {
    m_Len = 0;
    // Every item is encoded in memory first; an error here returns before the file is touched. An
    // empty collection produces an empty file.
    for (int i = 0; i < collection.Count(); ++i) WriteObject(collection.Items(i).get());
  } catch (const std::exception& e) {
    WriteLogFmt("TSerializer.SaveCollectionToFile  %s", e.what());
    return false;
  }
  const bool ok = WriteFileAtomic(fileName, WorkBytes());
  // Cleared only now, because WorkBytes is a view of the work area and not a copy.
  m_Len = 0;
  if (!ok) WriteLogFmt("TSerializer.SaveCollectionToFile  cannot write %s", fileName);
  return ok;
}

// --- ini files -------------------------------------------------------------

bool TIniSerializer::LoadObjectFromIni(const std::string& fileName, TPersistent* obj, const std::string& section) {
  // Bad arguments raise instead of returning false, and the first one found in this order decides
  // the message.
  if (fileName.empty()) throw ESerializerError("FileName is null");
  if (section.empty()) throw ESerializerError("Section is null");
  if (!obj) throw ESerializerError("obj is null");
  const TPropertyTable& table = obj->Properties();
  if (table.Props.empty()) return false;
  const TIniFile ini(fileName);
  for (const TPropInfo& p : table.Props) {
    switch (p.Kind) {
      case TPropKind::Integer: p.SetOrd(*obj, ini.ReadInteger(section, p.Name, 0)); break;
      case TPropKind::Int64: p.SetOrd(*obj, ini.ReadInt64(section, p.Name, 0)); break;
      // Enumerations are read as Booleans, so an ordinal set from an ini file is 0 or 1.
      case TPropKind::Enumeration: p.SetOrd(*obj, ini.ReadBool(section, p.Name, false) ? 1 : 0); break;
      case TPropKind::Float: p.SetFloat(*obj, ini.ReadFloat(section, p.Name, 0)); break;
      case TPropKind::AnsiString:
      // Short strings are filled here although the binary routes through the accessors skip them.
      case TPropKind::ShortString:
        p.SetStr(*obj, ini.ReadString(section, p.Name, ""));
        break;
      case TPropKind::WideString:
        // The ini text is taken as GBK bytes and converted to UTF-16 for the wide setter; narrow
        // strings keep the bytes as read.
        p.SetWStr(*obj, GbkToQString(ini.ReadString(section, p.Name, "")).toStdU16String());
        break;
      case TPropKind::Other:
        break;
    }
  }
  return true;
}
