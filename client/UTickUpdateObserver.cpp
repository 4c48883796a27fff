#include "UTickUpdateObserver.h"

#include <mutex>

TTickUpdateObserver::TTickUpdateObserver() : TKQCollection(ItemFactory::Of<TKQCollectionItem>()) {}

void TTickUpdateObserver::DoTick(const TTickRecord& Tick, bool& /*Changed*/) {
  if (!OnTick) return;
  // A copy, so that a handler may replace or clear OnTick while it runs.
  const TTickEvent handler = OnTick;
  std::lock_guard<TKQCollection> lock(*this);
  handler(*this, Tick);
}
