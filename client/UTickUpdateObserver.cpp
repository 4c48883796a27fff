#include "client/UTickUpdateObserver.h"

TTickUpdateObserver::TTickUpdateObserver() : TKQCollection(ItemFactory::Of<TKQCollectionItem>()) {}

void TTickUpdateObserver::DoTick(const TTickRecord& tick, bool& /*Changed*/) {
  if (!OnTick) return;
  // A copy, so that a handler may replace or clear OnTick, or destroy this
  // observer, while it runs; nothing of this object is touched afterwards.
  const TTickEvent handler = OnTick;
  handler(*this, tick);
}
