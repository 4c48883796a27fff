// Locked, file-backed, serializable collections of records.
//
// A collection owns its items through std::shared_ptr; each item knows its
// collection (a plain back pointer, valid while the item is a member) and its
// index. The item class of a collection is a factory; a concrete collection
// names its item type with TCollectionExT:
//
//   class TUpdateItems : public TCollectionExT<TUpdateItem> {};
//   auto item = list.Add();            // std::shared_ptr<TUpdateItem>
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/PropertyTable.h"
#include "foundation/OwnedItems.h"
#include "foundation/RecordBase.h"
#include "foundation/Serializer.h"

class TMemoryStream;
class IDataSet;
class TCollectionEx;

class TCollectionItemEx : public TPersistent, public std::enable_shared_from_this<TCollectionItemEx> {
 public:
  TCollectionItemEx() = default;
  // A copy carries the fields, never the membership of the original.
  TCollectionItemEx(const TCollectionItemEx& other)
      : TPersistent(other), std::enable_shared_from_this<TCollectionItemEx>(other) {}
  // Assigns no member at all, so assigning an item to itself is harmless.
  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
  TCollectionItemEx& operator=(const TCollectionItemEx&) { return *this; }
  ~TCollectionItemEx() override = default;

  TCollectionEx* Collection() const { return m_Collection; }
  // The position in the collection, -1 without one.
  int Index() const;
  // Leaves the old collection and joins the new one (nullptr: none). The item
  // must be owned by a std::shared_ptr.
  void SetCollection(TCollectionEx* collection);
  // Moves the item to another position of its collection.
  void SetIndex(int index);
  // Tells the collection that this item changed.
  void Changed();

  // Copies every published property of kind integer, 64-bit integer,
  // enumeration, float or string to dest's property of the same name; a name
  // that dest lacks raises EPropertyError.
  virtual void AssignTo(TPersistent& dest) const;
  // Takes every published property from source (through source's AssignTo
  // when it is an item of this family).
  void Assign(const TPersistent& source);
  // Copies source's published properties into this item, except the names listed.
  virtual void AssignFromExcept(const TPersistent* source, const TNameList& names);
  // Reads one record from buffer, bounded by length; consumed is its length.
  // False for a length of 0 and for a record that does not parse.
  virtual bool ReadObjectFromBuf(const void* buffer, int64_t length, int64_t& consumed);
  // Writes the record; false when it is longer than capacity (buffer untouched).
  // Not virtual: the one virtual call is into the class's generated writer
  // (SaveRecordBody), so that writing a record costs one call.
  bool WriteObjectToBuf(void* buffer, int64_t capacity, int64_t& written) const {
    return SaveRecordToBuffer(*this, buffer, capacity, written);
  }
  // Appends the record at the stream's current position.
  virtual bool WriteToStream(TMemoryStream& stream) const;

  DX_PROPERTIES(TCollectionItemEx)

 private:
  template <class, class>
  friend class TOwnedItems;
  TCollectionEx* m_Collection = nullptr;
};
DX_DEFINE_NO_PROPERTIES(TCollectionItemEx, TPersistent)

// The item base of the dataset-capable collections.
class TCollectionDBItem : public TCollectionItemEx {
  DX_PROPERTIES(TCollectionDBItem)
};
DX_DEFINE_NO_PROPERTIES(TCollectionDBItem, TCollectionItemEx)

class TCollectionEx : public TPersistent, public TOwnedItems<TCollectionItemEx, TCollectionEx> {
 public:
  // Count, Items, Add, Insert, Delete, Clear, IndexOf, InsertItem, RemoveItem,
  // MoveItem, BeginUpdate, EndUpdate, Update and OnUpdate: see TOwnedItems.
  explicit TCollectionEx(TItemClassEx itemClass);
  ~TCollectionEx() override;

  // The file that LoadFromFile and SaveToFile use (UTF-8 path).
  std::string CollectionFile;

  // The recursive lock; lock()/unlock() let std::lock_guard take it.
  void Lock() { m_Lock.lock(); }
  void Unlock() { m_Lock.unlock(); }
  void lock() { m_Lock.lock(); }
  void unlock() { m_Lock.unlock(); }
  bool try_lock() { return m_Lock.try_lock(); }

  // Appends the records of CollectionFile when it exists; false when it is
  // missing or a record fails (the failed record is removed).
  virtual bool LoadFromFile();
  // Appends the records of the whole stream (from its first byte); a record
  // that fails is removed and ends the loading with false.
  virtual bool LoadFromStream(TMemoryStream& stream);
  // Writes all records to CollectionFile, replacing it only when the whole
  // content was written; false on failure.
  virtual bool SaveToFile();
  // Fills the collection, under the lock, from records back to back: each is
  // appended, or inserted at index 0 with insertAtFront (so they end up in
  // reverse order before the items held); clearFirst empties it first. A
  // record that does not parse is removed and ends the reading with false;
  // the records before it stay.
  virtual bool ReadFromBuf(const void* buffer, int64_t length, bool clearFirst, bool insertAtFront);
  // Writes all items back to back; false with the length of the items that
  // fitted when capacity runs out.
  virtual bool WriteToBuf(void* buffer, int64_t capacity, int64_t& length);

  // The class name used in log lines and name paths ("TSYSResources").
  std::string CollectionClassName() const { return DemangledClassName(typeid(*this)); }

  // A program may refuse to write collections of more items than this (0: no limit).
  static void SetWriteItemLimit(int limit) { sWriteItemLimit = limit; }

  DX_PROPERTIES(TCollectionEx)

 private:
  std::recursive_mutex m_Lock;
  static inline std::atomic<int> sWriteItemLimit{0};
};
DX_DEFINE_NO_PROPERTIES(TCollectionEx, TPersistent)

class TCollectionDBEx : public TCollectionEx {
 public:
  using TCollectionEx::TCollectionEx;
  // One new record per item, in order, under the lock; false when an item
  // cannot be written (its appended record is cancelled).
  virtual bool SaveToDataSet(IDataSet* dataSet);
  // Writes one item into the dataset's current record: false when the
  // dataset is missing, not open, not editing or inserting, or the item's
  // class publishes nothing; else every property whose name is a writable
  // field of the dataset; true.
  static bool SaveItemToDataSet(const TCollectionItemEx& item, IDataSet* dataSet);
};

// Typed access for a concrete collection of items of type T.
template <class T, class Base = TCollectionEx>
class TCollectionExT : public Base {
 public:
  TCollectionExT() : Base(ItemFactory::Of<T>()) {}
  // Items of a class derived from T.
  explicit TCollectionExT(TItemClassEx itemClass) : Base(std::move(itemClass)) {}
  std::shared_ptr<T> Items(int index) const { return std::static_pointer_cast<T>(Base::Items(index)); }
  // The item at index by reference, for use within one call.
  T& At(int index) const { return static_cast<T&>(*Base::Items(index)); }
  std::shared_ptr<T> Add() { return std::static_pointer_cast<T>(Base::Add()); }
  std::shared_ptr<T> Insert(int index) { return std::static_pointer_cast<T>(Base::Insert(index)); }
};

template <class T>
using TCollectionDBExT = TCollectionExT<T, TCollectionDBEx>;
