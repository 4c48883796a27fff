// The binary record format: the published properties of an object, in wire
// order, written back to back with no header, count, name or type tag,
// little-endian. A collection is the bodies of its items back to back.
//
// The reader reads from one input: either the serializer's own work area
// (filled by copying the caller's bytes) or the caller's bytes in place. Both
// ways go through the same bounded reader; every length is checked in 64 bits
// against the input before a byte is touched.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/PropertyTable.h"

class TMemoryStream;
class TCollectionEx;

// A read that runs past the end of the input ("Stream read error") or a string
// count larger than the whole input ("Stream read error: Invalid string length \"%d").
class EReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value that cannot be written (a string longer than a 32-bit count holds).
class EWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The argument errors of the ini loader ("FileName is null", "Section is null",
// "obj is null").
class ESerializerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// No maximum length for the string readers and writers.
inline constexpr int32_t kNoMaxLength = -1;

class TSerializer {
 public:
  TSerializer() = default;
  TSerializer(const TSerializer&) = delete;
  TSerializer& operator=(const TSerializer&) = delete;
  virtual ~TSerializer() = default;

  // Appends obj's body to the work area. Nothing for a missing object.
  void WriteObject(const TPersistent* obj);
  // Reads obj's body from the input at its position and sets the properties.
  // Raises EReadError when the input ends early; the properties set before
  // the failure keep their new values.
  void ReadObject(TPersistent* obj);

  // Clears the work area and writes obj; false when writing failed or the
  // body is longer than capacity (then buffer and written are not touched).
  bool SaveObjectToBuffer(const TPersistent* obj, void* buffer, int64_t capacity, int64_t& written);
  // Copies length bytes into the work area and reads obj from its first
  // byte; consumed is the length of obj's body. False on any read failure.
  bool LoadObjectFromBuffer(TPersistent* obj, const void* buffer, int64_t length, int64_t& consumed);
  // The same, reading the caller's bytes in place without copying them.
  bool LoadObjectInPlace(TPersistent* obj, const void* buffer, int64_t length, int64_t& consumed);
  // Writes obj and appends its body to the stream at its current position.
  bool SaveObjectToStream(const TPersistent* obj, TMemoryStream& stream);

  // Reads the whole stream, from its first byte whatever its position, and
  // appends one item per record. A record that fails is removed again and
  // ends the loading with false (the items before it stay); true when every
  // byte was used. The collection is not cleared first.
  bool LoadCollectionFromStream(TCollectionEx& collection, TMemoryStream& stream);
  // The same from bytes in memory.
  bool LoadCollectionFromBytes(TCollectionEx& collection, const void* data, int64_t length);
  // LoadCollectionFromStream on the file's content: the result of reading.
  // False for a missing file and for one that cannot be opened or read (logged).
  bool LoadCollectionFromFile(TCollectionEx& collection, const std::string& fileName);
  // Writes every item in order and replaces the file through a temporary file
  // and a rename, so that a failure keeps the old file; false on failure.
  bool SaveCollectionToFile(TCollectionEx& collection, const std::string& fileName);

  // The typed field operations. Writers append to the work area; readers read
  // from the input at its position.
  virtual void WriteOrd(std::string_view name, TOrdType type, int64_t value);
  virtual void WriteInt64(std::string_view name, int64_t value);
  virtual void WriteEnum(std::string_view name, int64_t ordinal);
  virtual void WriteWideStr(std::string_view name, int32_t maxLength, const std::u16string& value);
  virtual void WriteStr(std::string_view name, int32_t maxLength, const std::string& value);
  virtual void WriteDateTime(std::string_view name, double value);
  virtual void WriteFloat(std::string_view name, TFloatType type, long double value);
  // A Double field, as its 8 bytes.
  virtual void WriteDouble(std::string_view name, double value);
  virtual int64_t ReadOrd(std::string_view name, TOrdType type);
  virtual int64_t ReadInt64(std::string_view name);
  virtual int64_t ReadEnum(std::string_view name);  // 4 bytes; the low byte
  virtual std::u16string ReadWideStr(std::string_view name, int32_t maxLength);
  virtual std::string ReadStr(std::string_view name, int32_t maxLength);
  virtual double ReadDateTime(std::string_view name);
  virtual long double ReadFloat(std::string_view name, TFloatType type);
  virtual double ReadDouble(std::string_view name);

  // The bytes written so far.
  std::vector<uint8_t> WorkArea() const { return std::vector<uint8_t>(m_Work.get(), m_Work.get() + m_Len); }
  std::string_view WorkBytes() const { return {reinterpret_cast<const char*>(m_Work.get()), m_Len}; }
  void ClearWorkArea() { m_Len = 0; }
  // Reading position in the current input.
  int64_t Position() const { return static_cast<int64_t>(m_In.Pos); }

  // Comp and currency to their 64-bit integer form: rounded to nearest, ties
  // to even; out-of-range values saturate, NaN gives 0.
  static int64_t CompToInt64(long double value);
  static int64_t CurrencyToInt64(long double value);

 protected:
  void SetInput(const uint8_t* data, std::size_t length);
  // Room for n more bytes at the end of the work area.
  uint8_t* Room(std::size_t n) {
    if (m_Cap - m_Len < n) Grow(n);
    uint8_t* p = m_Work.get() + m_Len;
    m_Len += n;
    return p;
  }
  void Append(const void* data, std::size_t n) {
    if (n) std::memcpy(Room(n), data, n);
  }
  // n bytes at the position, advanced past; raises EReadError when fewer remain.
  const uint8_t* Take(std::size_t n) { return m_In.Take(n); }
  template <class T>
  T TakeValue() {
    return m_In.TakeValue<T>();
  }
  template <class T>
  void AppendValue(T v) {
    std::memcpy(Room(sizeof(T)), &v, sizeof(T));
  }

 private:
  void Grow(std::size_t n);
  // The codecs behind the typed field operations.
  void PutOrd(TOrdType type, int64_t value);
  void PutStr(const std::string& value);
  void PutWideStr(const std::u16string& value);
  void PutFloat(TFloatType type, long double value);
  int64_t GetOrd(TOrdType type);
  std::string GetStr(int32_t maxLength);
  std::u16string GetWideStr(int32_t maxLength);
  long double GetFloat(TFloatType type);
  bool UsesOwnFieldCodecs() const;
  void WriteObjectDirect(const TPersistent& obj);
  void ReadObjectDirect(TPersistent& obj);
  void WriteObjectByAccessors(const TPersistent& obj);
  void ReadObjectByAccessors(TPersistent& obj);
  bool CopyToWorkArea(const void* data, int64_t length);
  bool LoadFromInput(TPersistent* obj, int64_t& consumed);
  bool LoadCollectionFromInput(TCollectionEx& collection);

  std::unique_ptr<uint8_t[]> m_Work;  // the work area: m_Len bytes used of m_Cap
  std::size_t m_Len = 0;
  std::size_t m_Cap = 0;
  dxprops::TReadCursor m_In;        // the input being read
  mutable int8_t m_OwnCodecs = -1;  // whether the field operations are this module's own
};

// Used for one item.
class TSerializerObj : public TSerializer {};

// Used for a whole collection.
class TSerializerCollection : public TSerializer {};

// A serializer kept per thread for writing single records, so that its work
// area is reused instead of allocated per record. Every operation clears it
// first; it is never used re-entrantly (property getters do not serialize).
TSerializerObj& ThreadWriteSerializer();

// One record straight between an object and the caller's bytes, with the
// results of SaveObjectToBuffer and LoadObjectInPlace of a TSerializerObj
// (false when the body is longer than capacity, or does not parse; the
// fields read before a failure keep their new values), through the class's
// generated reader and writer, without a serializer object in between. The
// write is one virtual call into the class's generated writer.
inline bool SaveRecordToBuffer(const TPersistent& obj, void* buffer, int64_t capacity, int64_t& written) {
  const int64_t size = obj.SaveRecordBody(static_cast<uint8_t*>(buffer), capacity);
  if (size == TPersistent::kNoRecordWriter)
    return ThreadWriteSerializer().SaveObjectToBuffer(&obj, buffer, capacity, written);
  if (size < 0) return false;
  written = size;
  return true;
}

// The items' records back to back into the caller's bytes (null: sizes
// only); false at the first record that does not fit, with length the bytes
// of the records before it. Items is a list of pointers to items whose
// WriteObjectToBuf writes one record.
template <class Items>
bool WriteRecordsToBuf(const Items& items, void* buffer, int64_t capacity, int64_t& length) {
  if (capacity < 0) capacity = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  int64_t offset = 0;
  bool result = true;
  for (const auto& item : items) {
    int64_t written = 0;
    if (!item->WriteObjectToBuf(bytes ? bytes + offset : nullptr, capacity - offset, written)) {
      result = false;
      break;
    }
    offset += written;
  }
  length = offset;
  return result;
}

inline bool LoadRecordInPlace(TPersistent& obj, const void* buffer, int64_t length, int64_t& consumed) {
  const TDirectCodec* direct = obj.Properties().Direct;
  if (!direct) {
    TSerializerObj serializer;
    return serializer.LoadObjectInPlace(&obj, buffer, length, consumed);
  }
  if (length < 0 || (length > 0 && !buffer)) return false;
  dxprops::TReadCursor cursor{static_cast<const uint8_t*>(buffer), static_cast<std::size_t>(length), 0};
  try {
    direct->Read(obj, cursor);
  } catch (const std::exception&) {
    return false;
  }
  consumed = static_cast<int64_t>(cursor.Pos);
  return true;
}

// Fills the published properties of an object from one section of an ini file.
class TIniSerializer {
 public:
  // Every property from the key of the same name: integers default 0,
  // Booleans default false, floats default 0, strings default empty; a missing
  // key or a value that does not parse gives the default. False without
  // opening the file when the class publishes nothing. Raises ESerializerError
  // "FileName is null", "Section is null" or "obj is null".
  bool LoadObjectFromIni(const std::string& fileName, TPersistent* obj, const std::string& section);
};
