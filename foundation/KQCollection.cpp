#include "foundation/KQCollection.h"

#include <algorithm>
#include <cmath>

#include "foundation/DebugLog.h"
#include "foundation/GbkText.h"
#include "foundation/MemTable.h"
#include "foundation/SafeFormat.h"
#include "foundation/Serializer.h"

namespace {

// The text of an item's property for searching: byte and short strings as
// they are, wide strings in GBK, any other kind the empty text. A property the
// item's class lacks raises EPropertyError.
std::string KeyText(const TKQCollectionItem& item, std::string_view propName) {
  const TPropInfo* p = item.Properties().Find(propName);
  if (!p) throw EPropertyError(SafeFormat("Property %s does not exist", {TFormatArg(propName)}));
  switch (p->Kind) {
    case TPropKind::AnsiString:
    case TPropKind::ShortString:
      return p->GetStr(item);
    case TPropKind::WideString:
      return QStringToGbk(QString::fromStdU16String(p->GetWStr(item)));
    default:
      return {};
  }
}

void SetKeyText(TKQCollectionItem& item, std::string_view propName, std::string_view value) {
  const TPropInfo* p = item.Properties().Find(propName);
  if (!p) throw EPropertyError(SafeFormat("Property %s does not exist", {TFormatArg(propName)}));
  switch (p->Kind) {
    case TPropKind::AnsiString:
    case TPropKind::ShortString:
      p->SetStr(item, std::string(value));
      break;
    case TPropKind::WideString:
      p->SetWStr(item, GbkToQString(value).toStdU16String());
      break;
    default:
      break;
  }
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

// --- TKQCollectionItem -----------------------------------------------------------

int TKQCollectionItem::Index() const { return owned_items::IndexIn(*this); }

std::string TKQCollectionItem::GetDisplayName() const { return std::string(ClassName()); }

std::string TKQCollectionItem::GetNamePath() const {
  if (!m_Collection) return std::string(ClassName());
  return SafeFormat("%s[%d]", {TFormatArg(m_Collection->CollectionClassName()), TFormatArg(Index())});
}

void TKQCollectionItem::SetCollection(TKQCollection* collection) { owned_items::SetCollection(*this, collection); }

void TKQCollectionItem::SetIndex(int index) { owned_items::SetIndex(*this, index); }

void TKQCollectionItem::Changed() { owned_items::Changed(*this); }

void TKQCollectionItem::AssignTo(TPersistent& dest) const { AssignPublished(*this, dest); }

void TKQCollectionItem::Assign(const TPersistent& source) {
  if (const auto* item = dynamic_cast<const TKQCollectionItem*>(&source)) item->AssignTo(*this);
  else AssignPublished(source, *this);
}

void TKQCollectionItem::AssignToExcept(TPersistent& dest, const TNameList& names) const {
  AssignPublished(*this, dest, &names);
}

void TKQCollectionItem::AssignFromExcept(const TKQCollectionItem* source, const TNameList& names) {
  if (source) source->AssignToExcept(*this, names);
}

bool TKQCollectionItem::ReadObjectFromBuf(const void* buffer, int64_t length, int64_t& consumed) {
  return LoadRecordInPlace(*this, buffer, length, consumed);
}

bool TKQCollectionItem::LoadFromDataSet(IDataSet* dataSet) { return LoadPublishedFromDataSet(*this, dataSet); }

bool TKQCollectionItem::SaveToDataSet(IDataSet* dataSet) const { return SavePublishedToDataSet(*this, dataSet); }

bool TKQCollectionItem::SaveToDataSetExcept(IDataSet* dataSet, const TNameList& names) const {
  return SavePublishedToDataSet(*this, dataSet, &names);
}

// --- TKQCollection ---------------------------------------------------------------

TKQCollection::TKQCollection(TKQItemClass itemClass) : TOwnedItems(std::move(itemClass)) {}

TKQCollection::~TKQCollection() = default;

void TKQCollection::Lock() {
  if (ThreadSafe) m_Lock.lock();
}

void TKQCollection::Unlock() {
  if (ThreadSafe) m_Lock.unlock();
}

void TKQCollection::ItemAttached(TKQCollectionItem* item) {
  item->m_ItemId = m_NextItemId++;
  Added(item);
}

void TKQCollection::Added(TKQCollectionItem*) {}
void TKQCollection::ItemNameHook(TKQCollectionItem*) {}
void TKQCollection::DoTick(const TTickRecord&, bool&) {}

// Unsorted: every item is compared in order and the last match wins; the
// index stays 0 without a match. Sorted: the list is first sorted again when
// it was sorted by another property, then a binary search gives the found
// position or the insertion point that keeps the order.
bool TKQCollection::Find(std::string_view propName, std::string_view value, std::shared_ptr<TKQCollectionItem>& item,
                         int& index) {
  if (!m_Sorted) {
    index = 0;
    bool found = false;
    for (std::size_t i = 0; i < m_Items.size(); ++i) {
      if (GbkCompareText(KeyText(*m_Items[i], propName), value) == 0) {
        item = m_Items[i];
        index = static_cast<int>(i);
        found = true;
      }
    }
    return found;
  }
  if (!GbkSameText(m_SortProperty, propName)) Sort(propName);
  int low = 0;
  int high = Count() - 1;
  bool found = false;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const int c = GbkCompareText(KeyText(*m_Items[static_cast<std::size_t>(middle)], propName), value);
    if (c < 0) {
      low = middle + 1;
    } else if (c > 0) {
      high = middle - 1;
    } else {
      item = m_Items[static_cast<std::size_t>(middle)];
      low = middle;
      found = true;
      break;
    }
  }
  index = low;
  return found;
}

std::shared_ptr<TKQCollectionItem> TKQCollection::AddKey(std::string_view propName, std::string_view value) {
  std::shared_ptr<TKQCollectionItem> existing;
  int index = 0;
  if (Find(propName, value, existing, index) && !AcceptDuplicates) return nullptr;
  std::shared_ptr<TKQCollectionItem> item = Insert(index);
  SetKeyText(*item, propName, value);
  return item;
}

void TKQCollection::Assign(const TPersistent& source) {
  const auto* list = dynamic_cast<const TKQCollection*>(&source);
  if (!list) {
    throw EConvertError(SafeFormat("Cannot assign a %s to a %s", {TFormatArg(DemangledClassName(typeid(source))),
                                                                  TFormatArg(CollectionClassName())}));
  }
  if (list == this) return;  // clearing first would lose the very items to copy
  BeginUpdate();
  try {
    Clear();
    for (const auto& from : list->m_Items) {
      std::shared_ptr<TKQCollectionItem> to = Add();
      from->AssignTo(*to);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int TKQCollection::CompareItems(const TKQCollectionItem* a, const TKQCollectionItem* b, bool ascending,
                                std::string_view propName) {
  if (!a || !b) return 0;
  const TPropInfo* pa = a->Properties().Find(propName);
  if (!pa) return 0;
  const TPropInfo* pb = b->Properties().Find(propName);  // b may be of another class of the list
  if (!pb) return 0;
  if (!ascending) {
    std::swap(a, b);
    std::swap(pa, pb);
  }
  switch (pa->Kind) {
    case TPropKind::Integer: {
      if (pb->Kind != TPropKind::Integer) return 0;
      const int64_t x = pa->GetOrd(*a);
      const int64_t y = pb->GetOrd(*b);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TPropKind::Float: {
      if (pb->Kind != TPropKind::Float) return 0;
      const long double x = pa->GetFloat(*a);
      const long double y = pb->GetFloat(*b);
      const long double tolerance = std::max(std::min(std::fabs(x), std::fabs(y)) * 1e-12L, 1e-12L);
      if (std::fabs(x - y) <= tolerance) return 0;
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TPropKind::AnsiString:
    case TPropKind::ShortString: {
      if (pb->Kind != TPropKind::AnsiString && pb->Kind != TPropKind::ShortString) return 0;
      return Sign(GbkCompareText(pa->GetStr(*a), pb->GetStr(*b)));
    }
    default:
      return 0;
  }
}

// The classic partition sort, with a depth limit: a range still unsorted
// after 2 log2(n) partitions (an order made to defeat the pivot choice) is
// finished by a merge sort, so the whole sort is O(n log n) in the worst case
// whatever order a server sends. CompareItems counts floats within a
// tolerance as equal and items of classes without the property as equal to
// all, which is no strict weak ordering, so std::sort must not be given it
// (it may step outside the range); the partition scans here and the merge
// sort only ever compare items inside the range. The bounds tests never
// change the result: the pivot stays inside [left, right] and stops both scans.
void TKQCollection::QuickSort(int left, int right, bool ascending, std::string_view propName) {
  if (left < 0 || right >= Count() || left >= right) return;
  int depth = 2;
  for (int n = right - left + 1; n > 1; n >>= 1) depth += 2;
  SortRange(left, right, ascending, propName, depth);
}

void TKQCollection::SortRange(int left, int right, bool ascending, std::string_view propName, int depth) {
  int i = 0;
  do {
    if (--depth < 0) {
      std::stable_sort(m_Items.begin() + left, m_Items.begin() + right + 1, [&](const auto& a, const auto& b) {
        return CompareItems(a.get(), b.get(), ascending, propName) < 0;
      });
      return;
    }
    i = left;
    int j = right;
    const TKQCollectionItem* pivot = m_Items[static_cast<std::size_t>(left + (right - left) / 2)].get();
    do {
      while (i < right && CompareItems(m_Items[static_cast<std::size_t>(i)].get(), pivot, ascending, propName) < 0) ++i;
      while (j > left && CompareItems(m_Items[static_cast<std::size_t>(j)].get(), pivot, ascending, propName) > 0) --j;
      if (i <= j) {
        std::swap(m_Items[static_cast<std::size_t>(i)], m_Items[static_cast<std::size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (left < j) SortRange(left, j, ascending, propName, depth);
    left = i;
  } while (i < right);
}

void TKQCollection::Sort(std::string_view propName) {
  const std::string name(propName);  // propName may view SortProperty itself
  m_SortProperty = name;
  {
    const std::lock_guard<TKQCollection> guard(*this);
    if (!m_Items.empty()) QuickSort(0, Count() - 1, true, name);
  }
  m_Sorted = true;
}

bool TKQCollection::ReadFromBuf(const void* buffer, int64_t length, bool clearFirst) {
  const std::lock_guard<TKQCollection> guard(*this);
  bool result = true;
  if (clearFirst) Clear();
  if (length > 0 && !buffer) {
    result = false;
  } else {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    int64_t offset = 0;
    while (offset < length) {
      TKQCollectionItem* item = nullptr;
      bool ok = false;
      try {
        item = AppendNew();
        int64_t consumed = 0;
        ok = item->ReadObjectFromBuf(bytes + offset, length - offset, consumed) && consumed > 0 &&
             consumed <= length - offset;
        if (ok) offset += consumed;
      } catch (const std::exception& e) {
        WriteLogFmt("%s.ReadFromBuf  %s", CollectionClassName(), e.what());
      }
      if (!ok) {
        // A record that does not parse is taken out again: never left half-filled.
        if (item) RemoveItem(item);
        result = false;
        break;
      }
    }
  }
  if (m_Sorted && !m_SortProperty.empty()) Sort(m_SortProperty);
  return result;
}

bool TKQCollection::WriteToBuf(void* buffer, int64_t capacity, int64_t& length) {
  const std::lock_guard<TKQCollection> guard(*this);
  return WriteRecordsToBuf(m_Items, buffer, capacity, length);
}

bool TKQCollection::LoadFromDataSet(IDataSet* dataSet) {
  Clear();
  const std::lock_guard<TKQCollection> guard(*this);
  bool result = true;
  if (!dataSet) {
    result = false;
  } else {
    std::shared_ptr<TKQCollectionItem> item;
    try {
      dataSet->First();
      while (!dataSet->Eof()) {
        item = Add();
        if (!item->LoadFromDataSet(dataSet)) break;
        item.reset();
        dataSet->Next();
      }
    } catch (const std::exception& e) {
      WriteLogFmt("%s.LoadFromDataSet  %s", CollectionClassName(), e.what());
      result = false;
    }
    if (item) {
      // The record that could not be read is taken out again.
      RemoveItem(item.get());
      result = false;
    }
  }
  if (m_Sorted && !m_SortProperty.empty()) Sort(m_SortProperty);
  return result;
}

bool TKQCollection::SaveItemsToDataSet(IDataSet* dataSet, const TNameList* except) {
  const std::lock_guard<TKQCollection> guard(*this);
  return AppendRecordsToDataSet(dataSet, Count(), [&](int i) {
    const TKQCollectionItem& item = *m_Items[static_cast<std::size_t>(i)];
    return except ? item.SaveToDataSetExcept(dataSet, *except) : item.SaveToDataSet(dataSet);
  });
}

bool TKQCollection::SaveToDataSet(IDataSet* dataSet) { return SaveItemsToDataSet(dataSet, nullptr); }

bool TKQCollection::SaveToDataSetExcept(IDataSet* dataSet, const TNameList& names) {
  return SaveItemsToDataSet(dataSet, &names);
}
