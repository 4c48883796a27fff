// Lockable, sortable record lists: the products, positions, history, account
// and company lists of the trading data model, and every tick observer.
//
// A list owns its items through std::shared_ptr; each item knows its list (a
// plain back pointer, valid while it is a member), its index and its ItemId.
// A concrete list names its item type with TKQCollectionT:
//
//   class TProducts : public TKQCollectionT<TProductItem> { ... };
//   auto p = products.Add();            // std::shared_ptr<TProductItem>
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/PropertyTable.h"
#include "foundation/OwnedItems.h"
#include "foundation/RecordBase.h"
#include "foundation/Serializer.h"
#include "foundation/TickRecord.h"

class IDataSet;
class TKQCollection;

class TKQCollectionItem : public TPersistent, public std::enable_shared_from_this<TKQCollectionItem> {
 public:
  TKQCollectionItem() = default;
  // A copy carries the fields, never the membership or ItemId of the original.
  TKQCollectionItem(const TKQCollectionItem& other)
      : TPersistent(other), std::enable_shared_from_this<TKQCollectionItem>(other) {}
  // Assigns no member at all, so assigning an item to itself is harmless.
  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
  TKQCollectionItem& operator=(const TKQCollectionItem&) { return *this; }
  ~TKQCollectionItem() override = default;

  TKQCollection* Collection() const { return m_Collection; }
  TKQCollection* Owner() const { return m_Collection; }
  int32_t ItemId() const { return m_ItemId; }
  // The position in the list, -1 without one.
  int Index() const;

  // The item's class name.
  virtual std::string GetDisplayName() const;
  // The list's name path followed by "[index]"; the class name alone without a list.
  std::string GetNamePath() const;
  // Leaves the old list and joins the new one (nullptr: none). The item must
  // be owned by a std::shared_ptr.
  virtual void SetCollection(TKQCollection* collection);
  // Moves the item; the list's Update(nullptr) follows when no update is in progress.
  virtual void SetIndex(int index);
  // The list's Update(this) when no update is in progress.
  virtual void Changed();

  // Copies every published property of kind integer, 64-bit integer,
  // enumeration, float or string to dest's property of the same name; a name
  // that dest lacks raises EPropertyError.
  virtual void AssignTo(TPersistent& dest) const;
  // Takes every published property from source (through source's AssignTo
  // when it is an item of this family).
  void Assign(const TPersistent& source);
  virtual void AssignToExcept(TPersistent& dest, const TNameList& names) const;
  virtual void AssignFromExcept(const TKQCollectionItem* source, const TNameList& names);

  // Reads one record in place from buffer, bounded by length; consumed is its
  // length. False when it does not parse (a length of 0 fails at the first field).
  virtual bool ReadObjectFromBuf(const void* buffer, int64_t length, int64_t& consumed);
  // Writes the record; false when it is longer than capacity (buffer untouched).
  // Not virtual: the one virtual call is into the class's generated writer
  // (SaveRecordBody), so that writing a record costs one call.
  bool WriteObjectToBuf(void* buffer, int64_t capacity, int64_t& written) const {
    return SaveRecordToBuffer(*this, buffer, capacity, written);
  }

  // Fills the properties from the dataset's current record (fields of the
  // same name): false when the dataset is missing, not open or empty, or the
  // class publishes nothing.
  virtual bool LoadFromDataSet(IDataSet* dataSet);
  // Writes the properties into the dataset's current record (writable fields
  // of the same name): false when the dataset is missing, not open, not
  // editing or inserting, or the class publishes nothing.
  virtual bool SaveToDataSet(IDataSet* dataSet) const;
  virtual bool SaveToDataSetExcept(IDataSet* dataSet, const TNameList& names) const;

  DX_PROPERTIES(TKQCollectionItem)

 private:
  template <class, class>
  friend class TOwnedItems;
  friend class TKQCollection;
  TKQCollection* m_Collection = nullptr;
  int32_t m_ItemId = 0;
};
DX_DEFINE_NO_PROPERTIES(TKQCollectionItem, TPersistent)

class TKQCollection : public TPersistent, public TOwnedItems<TKQCollectionItem, TKQCollection> {
 public:
  // Count, Items, Add, Insert, Delete, Clear, IndexOf, InsertItem, RemoveItem,
  // MoveItem, Changed, BeginUpdate, EndUpdate, Update and OnUpdate: see
  // TOwnedItems. An inserted item takes the next ItemId, then Added is called.
  explicit TKQCollection(TKQItemClass itemClass);
  ~TKQCollection() override;

  bool AcceptDuplicates = false;      // read by AddKey
  bool ThreadSafe = true;             // the lock is only used while set
  bool ReceiveUnchangedTicks = false; // the tick store passes unchanged ticks too

  int32_t NextItemId() const { return m_NextItemId; }
  bool Sorted() const { return m_Sorted; }
  const std::string& SortProperty() const { return m_SortProperty; }

  // Enter and leave the recursive lock, only while ThreadSafe is set (so do
  // not change ThreadSafe while the lock is held); lock()/unlock() let
  // std::lock_guard take it.
  void Lock();
  void Unlock();
  void lock() { Lock(); }
  void unlock() { Unlock(); }
  bool try_lock() { return !ThreadSafe || m_Lock.try_lock(); }

  virtual void Added(TKQCollectionItem* item);
  virtual void ItemNameHook(TKQCollectionItem* item);

  // Search by a text property, compared with GbkCompareText. Unsorted: the
  // last match wins and index stays 0 without one. Sorted: the list is first
  // sorted by propName when sorted by another property, then a binary search
  // gives the position found or the insertion point that keeps the order.
  // Takes no lock; callers hold it.
  bool Find(std::string_view propName, std::string_view value, std::shared_ptr<TKQCollectionItem>& item,
            int& index);
  // A new item with the key set, at the place Find gives; nullptr when the key
  // exists and duplicates are not accepted.
  std::shared_ptr<TKQCollectionItem> AddKey(std::string_view propName, std::string_view value);

  // Copies a source list (BeginUpdate, Clear, one copy per source item,
  // EndUpdate); any other source raises EConvertError.
  virtual void Assign(const TPersistent& source);

  // Orders two items by a published property: integers and floats by value
  // (floats equal within max(min(|a|,|b|) x 1e-12, 1e-12)), byte strings by
  // GbkCompareText (ASCII case folded, then unsigned bytes: the one text order
  // of Sort and Find too), other kinds 0; descending swaps a and b.
  virtual int CompareItems(const TKQCollectionItem* a, const TKQCollectionItem* b, bool ascending,
                           std::string_view propName);
  // Sorts ascending by the property (not stable; worst-case O(n log n)); sets
  // Sorted and SortProperty.
  virtual void Sort(std::string_view propName);

  // Records back to back from buffer; a record that fails is removed and the
  // result is false, the records read before it stay.
  virtual bool ReadFromBuf(const void* buffer, int64_t length, bool clearFirst);
  virtual bool WriteToBuf(void* buffer, int64_t capacity, int64_t& length);
  // Clears, then one item per dataset record; an item that fails is removed.
  virtual bool LoadFromDataSet(IDataSet* dataSet);
  // One appended and posted record per item; an item that fails has its
  // record cancelled and ends with false.
  virtual bool SaveToDataSet(IDataSet* dataSet);
  virtual bool SaveToDataSetExcept(IDataSet* dataSet, const TNameList& names);

  // The tick hook: the tick store calls it with every tick; an override sets
  // Changed when the tick changed what the list holds. The base does nothing.
  virtual void DoTick(const TTickRecord& tick, bool& changed);

  // The class name used in logs and name paths ("TProducts").
  std::string CollectionClassName() const { return DemangledClassName(typeid(*this)); }

  DX_PROPERTIES(TKQCollection)

 protected:
  // Sorts the items left to right (inclusive) with CompareItems.
  void QuickSort(int left, int right, bool ascending, std::string_view propName);
  // QuickSort's partitions, at most depth deep before a merge sort takes over.
  void SortRange(int left, int right, bool ascending, std::string_view propName, int depth);
  void ItemAttached(TKQCollectionItem* item) override;

 private:
  bool SaveItemsToDataSet(IDataSet* dataSet, const TNameList* except);

  int32_t m_NextItemId = 0;
  bool m_Sorted = false;
  std::string m_SortProperty;
  std::recursive_mutex m_Lock;
};
DX_DEFINE_NO_PROPERTIES(TKQCollection, TPersistent)

// Typed access for a concrete list of items of type T.
template <class T>
class TKQCollectionT : public TKQCollection {
 public:
  TKQCollectionT() : TKQCollection(ItemFactory::Of<T>()) {}
  // Items of a class derived from T.
  explicit TKQCollectionT(TKQItemClass itemClass) : TKQCollection(std::move(itemClass)) {}
  std::shared_ptr<T> Items(int index) const {
    return std::static_pointer_cast<T>(TKQCollection::Items(index));
  }
  // The item at index by reference, for use within one call.
  T& At(int index) const { return static_cast<T&>(*TKQCollection::Items(index)); }
  std::shared_ptr<T> Add() { return std::static_pointer_cast<T>(TKQCollection::Add()); }
  std::shared_ptr<T> Insert(int index) { return std::static_pointer_cast<T>(TKQCollection::Insert(index)); }
  std::shared_ptr<T> AddKey(std::string_view propName, std::string_view value) {
    return std::static_pointer_cast<T>(TKQCollection::AddKey(propName, value));
  }
  bool Find(std::string_view propName, std::string_view value, std::shared_ptr<T>& item, int& index) {
    std::shared_ptr<TKQCollectionItem> found;
    const bool ok = TKQCollection::Find(propName, value, found, index);
    if (ok) item = std::static_pointer_cast<T>(found);
    return ok;
  }
};
