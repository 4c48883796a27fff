// The ordered, owned items of a collection, shared by both collection
// families: items of one item class in order, each knowing its collection
// (a plain back pointer, valid while it is a member) and its index; an
// update counter and the change notification.
//
// UpdateUnlocked changes a lockable collection under its lock as one update
// whose notification runs after the lock is released, so that no subscriber
// ever runs while the list is locked.
//
// Owner is the collection class deriving from TOwnedItems<Item, Owner>; Item
// has a member `Owner* FCollection` that TOwnedItems (its friend) sets, and
// reads it through `Collection()`.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Event.h"
#include "RecordBase.h"

template <class Item, class Owner>
class TOwnedItems {
 public:
  explicit TOwnedItems(TItemClass<Item> itemClass) : FItemClass(std::move(itemClass)) {}
  TOwnedItems(const TOwnedItems&) = delete;
  TOwnedItems& operator=(const TOwnedItems&) = delete;
  virtual ~TOwnedItems() {
    // No notification while the collection goes; items still held elsewhere
    // live on without a collection.
    FUpdateCount = 1;
    for (const auto& item : FItems) item->FCollection = nullptr;
  }

  const TItemClass<Item>& ItemClass() const { return FItemClass; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // The item at index; a bad index raises EListError "List index out of bounds (%d)".
  const std::shared_ptr<Item>& Items(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<std::size_t>(index)];
  }
  int IndexOf(const Item* item) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i].get() == item) return static_cast<int>(i);
    return -1;
  }

  // A new item of the item class, appended.
  std::shared_ptr<Item> Add() {
    std::shared_ptr<Item> item = FItemClass.Create();
    if (!item) throw EListError("Invalid property value");
    Attach(item);  // made by the item class: no class test needed
    return item;
  }
  // The same, for loops that fill the collection: the new item, held only by
  // the collection (valid while it is a member).
  Item* AppendNew() {
    std::shared_ptr<Item> item = FItemClass.Create();
    if (!item) throw EListError("Invalid property value");
    Item* added = item.get();
    Attach(std::move(item));
    return added;
  }
  // A new item of the item class, moved to index.
  std::shared_ptr<Item> Insert(int index) {
    std::shared_ptr<Item> item = Add();
    item->SetIndex(index);
    return item;
  }
  // Takes the item at index out of the collection.
  void Delete(int index) { RemoveItem(Items(index).get()); }
  // Takes every item out, the last first; one update follows unless an update
  // is in progress.
  void Clear() {
    if (FItems.empty()) return;
    BeginUpdate();
    try {
      while (!FItems.empty()) RemoveItem(FItems.back().get());
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  }

  // Attaches an item: one of a wrong class raises EListError "Invalid property
  // value" and is not inserted.
  void InsertItem(const std::shared_ptr<Item>& item) {
    if (!item || !FItemClass.IsInstance || !FItemClass.IsInstance(*item)) throw EListError("Invalid property value");
    Attach(item);
  }
  // Detaches an item: the last entry when it is that one, else its first occurrence.
  void RemoveItem(Item* item) {
    std::shared_ptr<Item> keep;  // the item outlives its removal until the notification is done
    if (!FItems.empty() && FItems.back().get() == item) {
      keep = std::move(FItems.back());
      FItems.pop_back();
    } else {
      const int index = IndexOf(item);
      if (index < 0) return;
      keep = std::move(FItems[static_cast<std::size_t>(index)]);
      FItems.erase(FItems.begin() + index);
    }
    keep->FCollection = nullptr;
    Changed();
  }
  void MoveItem(int from, int to) {
    if (from < 0 || from >= Count()) RaiseListIndexError(from);
    if (to < 0 || to >= Count()) RaiseListIndexError(to);
    if (from < to) std::rotate(FItems.begin() + from, FItems.begin() + from + 1, FItems.begin() + to + 1);
    else if (from > to) std::rotate(FItems.begin() + to, FItems.begin() + from, FItems.begin() + from + 1);
  }

  virtual void BeginUpdate() { ++FUpdateCount; }
  virtual void EndUpdate() {
    --FUpdateCount;
    Changed();
  }
  int UpdateCount() const { return FUpdateCount; }
  // Update(nullptr) when no update is in progress.
  void Changed() {
    if (FUpdateCount == 0) NotifyUpdate(nullptr);
  }
  // Update(item) when no update is in progress: an item tells of its change.
  void ItemChanged(Item* item) {
    if (FUpdateCount == 0) NotifyUpdate(item);
  }
  // The change hook (item: the changed item, or nullptr for the whole collection).
  virtual void Update(Item*) {}
  // Raised with every Update, for listeners that are not subclasses; any
  // number of subscribers (see Event.h).
  TEvent<Owner&, Item*> OnUpdate;

 protected:
  // Called when an item has joined, before the update notification.
  virtual void ItemAttached(Item*) {}
  void NotifyUpdate(Item* item) {
    Update(item);
    OnUpdate.Notify(static_cast<Owner&>(*this), item);
  }
  std::vector<std::shared_ptr<Item>> FItems;

 private:
  // Takes its own reference, so that an item leaving another collection (the
  // caller's reference may be that collection's entry) stays alive.
  void Attach(std::shared_ptr<Item> item) {
    auto* self = static_cast<Owner*>(this);
    if (item->FCollection == self) return;
    if (item->FCollection) item->FCollection->RemoveItem(item.get());
    Item* added = item.get();
    FItems.push_back(std::move(item));
    added->FCollection = self;
    ItemAttached(added);
    Changed();
  }

  TItemClass<Item> FItemClass;
  int FUpdateCount = 0;
};

// The item side: position, joining and leaving, moving and change notice.
namespace owned_items {

template <class Item>
int IndexIn(const Item& item) {
  return item.Collection() ? item.Collection()->IndexOf(&item) : -1;
}

// Leaves the old collection and joins the new one; the item must be owned by
// a std::shared_ptr.
template <class Item, class Owner>
void SetCollection(Item& item, Owner* collection) {
  if (collection == item.Collection()) return;
  const auto self = item.shared_from_this();  // keeps the item alive while it moves
  if (item.Collection()) item.Collection()->RemoveItem(&item);
  if (collection) collection->InsertItem(self);
}

// Moves the item; the collection's Update(nullptr) follows when no update is in progress.
template <class Item>
void SetIndex(Item& item, int index) {
  auto* collection = item.Collection();
  if (!collection) return;
  const int current = item.Index();
  if (current >= 0 && current != index) {
    collection->MoveItem(current, index);
    collection->Changed();
  }
}

// The collection's Update(item) when no update is in progress.
template <class Item>
void Changed(Item& item) {
  if (item.Collection()) item.Collection()->ItemChanged(&item);
}

}  // namespace owned_items

// Runs Change on a lockable collection under its lock, as one update; the
// update's notification follows once the lock is released (unless the caller
// holds the lock itself or an outer update is in progress).
template <class List, class F>
void UpdateUnlocked(List& list, F&& Change) {
  list.BeginUpdate();
  try {
    const std::lock_guard<List> guard(list);
    std::forward<F>(Change)();
  } catch (...) {
    list.EndUpdate();
    throw;
  }
  list.EndUpdate();
}
