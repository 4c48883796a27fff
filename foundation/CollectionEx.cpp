/*
 * Connects records and their collections to the shared membership, property-copy and serializer
 * helpers, adding input checks, logging and locking. Items hand membership changes to owned_items,
 * while collections are filled from and written to files, streams, datasets and flat buffers. When
 * a buffer is read, each new item parses itself and the reader advances by the length it reports.
 * The buffer and dataset paths hold the collection's recursive lock for their whole run; the file
 * and stream paths take no lock here.
 */
#include "foundation/CollectionEx.h"

#include <algorithm>

#include "foundation/DebugLog.h"
#include "foundation/MemTable.h"
#include "foundation/MemoryStream.h"
#include "foundation/Serializer.h"

// --- TCollectionItemEx -------------------------------------------------------

int TCollectionItemEx::Index() const { return owned_items::IndexIn(*this); }

void TCollectionItemEx::SetCollection(TCollectionEx* collection) { owned_items::SetCollection(*this, collection); }

void TCollectionItemEx::SetIndex(int index) { owned_items::SetIndex(*this, index); }

void TCollectionItemEx::Changed() { owned_items::Changed(*this); }

void TCollectionItemEx::AssignTo(TPersistent& dest) const { AssignPublished(*this, dest); }

void TCollectionItemEx::Assign(const TPersistent& source) {
  // AssignTo is virtual, so a source class that overrides it decides what is copied.
  if (const auto* item = dynamic_cast<const TCollectionItemEx*>(&source)) item->AssignTo(*this);
  else AssignPublished(source, *this);
}

void TCollectionItemEx::AssignFromExcept(const TPersistent* source, const TNameList& names) {
  // A null source leaves the item unchanged.
  if (source) AssignPublished(*source, *this, &names);
}

bool TCollectionItemEx::ReadObjectFromBuf(const void* buffer, int64_t length, int64_t& consumed) {
  // Both early exits leave consumed unset, so the caller must initialise it, as ReadFromBuf does.
  if (length <= 0) return false;
  if (!buffer) {
    WriteLog("TCollectionItemEx.ReadObjectFromBuf Failed");
    return false;
  }
  return LoadRecordInPlace(*this, buffer, length, consumed);
}

bool TCollectionItemEx::WriteToStream(TMemoryStream& stream) const {
  return ThreadWriteSerializer().SaveObjectToStream(this, stream);
}

// --- TCollectionEx -------------------------------------------------------------

TCollectionEx::TCollectionEx(TItemClassEx itemClass) : TOwnedItems(std::move(itemClass)) {}

TCollectionEx::~TCollectionEx() = default;

bool TCollectionEx::LoadFromFile() {
  if (CollectionFile.empty()) return false;
  TSerializerCollection serializer;
  return serializer.LoadCollectionFromFile(*this, CollectionFile);
}

bool TCollectionEx::LoadFromStream(TMemoryStream& stream) {
  TSerializerCollection serializer;
  return serializer.LoadCollectionFromStream(*this, stream);
}

bool TCollectionEx::SaveToFile() {
  if (CollectionFile.empty()) return false;
  TSerializerCollection serializer;
  return serializer.SaveCollectionToFile(*this, CollectionFile);
}

bool TCollectionEx::ReadFromBuf(const void* buffer, int64_t length, bool clearFirst, bool insertAtFront) {
  const std::lock_guard<std::recursive_mutex> guard(m_Lock);
  // Clearing comes before the input checks: with clearFirst, a length of 0 empties the collection
  // and succeeds, and a null buffer fails with the old items already gone.
  if (clearFirst) Clear();
  if (length <= 0) return true;
  if (!buffer) return false;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  int64_t offset = 0;
  while (offset < length) {
    TCollectionItemEx* item = nullptr;
    try {
      // The raw pointer stays valid because the collection shares ownership until RemoveItem.
      item = insertAtFront ? Insert(0).get() : AppendNew();
      int64_t consumed = 0;
      // A consumed length of 0 would loop forever, and one beyond the rest would step past the
      // buffer. Records of 60 and 40 bytes in a buffer of 100 move offset to 60, then 100, which
      // ends the loop.
      if (item->ReadObjectFromBuf(bytes + offset, length - offset, consumed) && consumed > 0 &&
          consumed <= length - offset) {
        offset += consumed;
        continue;
      }
    } catch (const std::exception& e) {
      WriteLogFmt("%s.ReadFromBuf  %s", CollectionClassName(), e.what());
    }
    // A record that does not parse is taken out again: never left half-filled.
    if (item) RemoveItem(item);
    return false;
  }
  return true;
}

bool TCollectionEx::WriteToBuf(void* buffer, int64_t capacity, int64_t& length) {
  const int limit = sWriteItemLimit.load();
  if (limit > 0 && Count() > limit) return false;
  const std::lock_guard<std::recursive_mutex> guard(m_Lock);
  if (WriteRecordsToBuf(m_Items, buffer, capacity, length)) return true;
  WriteLogFmt("%s  %s  Not enough buf  Count: %d  maxlen: %d)", CollectionClassName(), "WriteToBuf", Count(),
              capacity < 0 ? 0 : capacity);
  return false;
}

// --- TCollectionDBEx -------------------------------------------------------------

bool TCollectionDBEx::SaveToDataSet(IDataSet* dataSet) {
  const std::lock_guard<TCollectionEx> guard(*this);
  return AppendRecordsToDataSet(dataSet, Count(),
                                [&](int i) { return SaveItemToDataSet(*Items(i), dataSet); });
}

bool TCollectionDBEx::SaveItemToDataSet(const TCollectionItemEx& item, IDataSet* dataSet) {
  return SavePublishedToDataSet(item, dataSet);
}
