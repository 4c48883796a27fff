// A tick observer for windows and dialogs: a record list without records of
// interest whose tick hook raises an event. The tick store calls it after the
// data model's lists, so the handler sees prices, positions and summaries that
// already reflect the tick.
#pragma once

#include <functional>

#include "KQCollection.h"
#include "TickRecord.h"

class TTickUpdateObserver : public TKQCollection {
 public:
  using TTickEvent = std::function<void(TTickUpdateObserver& Sender, const TTickRecord& Tick)>;

  TTickUpdateObserver();

  // Raised for every tick the store hands on.
  TTickEvent OnTick;

  // Under the list's own lock (released also when the handler throws), raises
  // OnTick when assigned. Never sets Changed.
  void DoTick(const TTickRecord& Tick, bool& Changed) override;
};
