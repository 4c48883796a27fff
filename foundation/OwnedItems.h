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
// has a member `Owner* m_Collection` that TOwnedItems (its friend) sets, and
// reads it through `Collection()`.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/Event.h"
#include "foundation/RecordBase.h"

template <class Item, class Owner>
class TOwnedItems {
 public:
  explicit TOwnedItems(TItemClass<Item> itemClass) : m_ItemClass(std::move(itemClass)) {}
  TOwnedItems(const TOwnedItems&) = delete;
  TOwnedItems& operator=(const TOwnedItems&) = delete;
  virtual ~TOwnedItems() {
    // No notification while the collection goes; items still held elsewhere
    // live on without a collection.
    m_UpdateCount = 1;
    for (const auto& item : m_Items) item->m_Collection = nullptr;
  }

  const TItemClass<Item>& ItemClass() const { return m_ItemClass; }
  int Count() const { return static_cast<int>(m_Items.size()); }
  // The item at index; a bad index raises EListError "List index out of bounds (%d)".
  const std::shared_ptr<Item>& Items(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return m_Items[static_cast<std::size_t>(index)];
  }
  int IndexOf(const Item* item) const {
    for (std::size_t i = 0; i < m_Items.size(); ++i)
      if (m_Items[i].get() == item) return static_cast<int>(i);
    return -1;
  }

  // A new item of the item class, appended.
  std::shared_ptr<Item> Add() {
    std::shared_ptr<Item> item = m_ItemClass.Create();
    if (!item) throw EListError("Invalid property value");
    Attach(item);  // made by the item class: no class test needed
    return item;
  }
  // The same, for loops that fill the collection: the new item, held only by
  // the collection (valid while it is a member).
  Item* AppendNew() {
    std::shared_ptr<Item> item = m_ItemClass.Create();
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
    if (m_Items.empty()) return;
    BeginUpdate();
    try {
      while (!m_Items.empty()) RemoveItem(m_Items.back().get());
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  }

  // Attaches an item: one of a wrong class raises EListError "Invalid property
  // value" and is not inserted.
  void InsertItem(const std::shared_ptr<Item>& item) {
    if (!item || !m_ItemClass.IsInstance || !m_ItemClass.IsInstance(*item)) throw EListError("Invalid property value");
    Attach(item);
  }
  // Detaches an item: the last entry when it is that one, else its first occurrence.
  void RemoveItem(Item* item) {
    std::shared_ptr<Item> keep;  // the item outlives its removal until the notification is done
    if (!m_Items.empty() && m_Items.back().get() == item) {
      keep = std::move(m_Items.back());
      m_Items.pop_back();
    } else {
      const int index = IndexOf(item);
      if (index < 0) return;
      keep = std::move(m_Items[static_cast<std::size_t>(index)]);
      m_Items.erase(m_Items.begin() + index);
    }
    keep->m_Collection = nullptr;
    Changed();
  }
  void MoveItem(int from, int to) {
    if (from < 0 || from >= Count()) RaiseListIndexError(from);
    if (to < 0 || to >= Count()) RaiseListIndexError(to);
    if (from < to) std::rotate(m_Items.begin() + from, m_Items.begin() + from + 1, m_Items.begin() + to + 1);
    else if (from > to) std::rotate(m_Items.begin() + to, m_Items.begin() + from, m_Items.begin() + from + 1);
  }

  virtual void BeginUpdate() { ++m_UpdateCount; }
  virtual void EndUpdate() {
    --m_UpdateCount;
    Changed();
  }
  int UpdateCount() const { return m_UpdateCount; }
  // Update(nullptr) when no update is in progress.
  void Changed() {
    if (m_UpdateCount == 0) NotifyUpdate(nullptr);
  }
  // Update(item) when no update is in progress: an item tells of its change.
  void ItemChanged(Item* item) {
    if (m_UpdateCount == 0) NotifyUpdate(item);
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
  std::vector<std::shared_ptr<Item>> m_Items;

 private:
  // Takes its own reference, so that an item leaving another collection (the
  // caller's reference may be that collection's entry) stays alive.
  void Attach(std::shared_ptr<Item> item) {
    auto* self = static_cast<Owner*>(this);
    if (item->m_Collection == self) return;
    if (item->m_Collection) item->m_Collection->RemoveItem(item.get());
    Item* added = item.get();
    m_Items.push_back(std::move(item));
    added->m_Collection = self;
    ItemAttached(added);
    Changed();
  }

  TItemClass<Item> m_ItemClass;
  int m_UpdateCount = 0;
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
void UpdateUnlocked(List& list, F&& change) {
  list.BeginUpdate();
  try {
    const std::lock_guard<List> guard(list);
    std::forward<F>(change)();
  } catch (...) {
    list.EndUpdate();
    throw;
  }
  list.EndUpdate();
}
