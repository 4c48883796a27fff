// A tick observer for windows and dialogs: a record list without records of
// interest whose tick hook raises an event. The tick store calls it after the
// data model's lists, so the handler sees prices, positions and summaries that
// already reflect the tick. A window registers it with
// TTickContainer::Subscribe and keeps the subscription beside it.
#pragma once

#include <functional>

#include "foundation/KQCollection.h"
#include "foundation/TickRecord.h"

class TTickUpdateObserver : public TKQCollection {
 public:
  using TTickEvent = std::function<void(TTickUpdateObserver& sender, const TTickRecord& tick)>;

  TTickUpdateObserver();

  // Raised for every tick the store hands on.
  TTickEvent OnTick;

  // Raises OnTick when assigned, holding no lock: the handler may close the
  // window that owns this observer (and so destroy it). Never sets Changed.
  void DoTick(const TTickRecord& tick, bool& changed) override;
};
