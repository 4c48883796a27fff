// The tick store's quote frame: a restored payload of the quote connection
// (5-byte head with the message id, then 45-byte ticks), filed into the store
// and fanned out to a products list observing it. The store lives across
// inputs, as it does across a session's frames.
#include "tests/fuzz/FuzzSupport.h"

#include "client/UIPServer.h"
#include "records/UProducts.h"
#include "client/UTickContainer.h"
#include "simulator/SimQuoteFeed.h"

namespace {

// Reaches the connection's frame handler, which is protected.
struct TFrameEntry : TIPClientX {
  using TIPClientX::DoClientRevData;
};

struct TState {
  TTickContainer store;
  TProducts products;
  TState() {
    for (const char* symbol : {"EURUSD", "GBPUSD", "XAUUSD"}) {
      auto p = products.Add();
      p->Symbol = symbol;
      p->DSymbol = symbol;
      p->Digit = 4;
      p->dUnit = 0.0001;
    }
    store.AddObserver(&products);
  }
  ~TState() { store.RemoveObserver(&products); }
};

std::string Head(std::uint16_t id) {
  return std::string{static_cast<char>(id & 0xFF), static_cast<char>(id >> 8), 0, 0, 0};
}

}  // namespace

void FuzzOne(std::string_view data) {
  static TState state;
  static int inputs = 0;
  if (++inputs % 50000 == 0) state.store.Clear();  // keeps a long run's memory flat
  void (TIPClientX::*entry)(const char*, int) = &TFrameEntry::DoClientRevData;
  const std::string payload(data);
  (state.store.Connection().*entry)(payload.data(), static_cast<int>(payload.size()));
  TTickRecord last;
  state.store.GetLastTick("EURUSD", last);
}

void WriteSeeds(TSeedWriter& seeds) {
  std::vector<SimQuote> quotes;
  quotes.push_back({"EURUSD", 1.1012, 1.1014, 1.1030, 1.0990, 1710504000u, 1});
  quotes.push_back({"GBPUSD", 1.2701, 1.2704, 1.2750, 1.2650, 1710504001u, -1});
  quotes.push_back({"XAUUSD", 2150.5, 2151.0, 2160.0, 2140.0, 1710504002u, 0});
  seeds.Add("three-ticks", Head(kTickMsgId) + SimTickBody(quotes).toStdString());
  seeds.Add("one-tick", Head(kTickMsgId) + SimEncodeTick(quotes[0]).toStdString());
  seeds.Add("other-id", Head(402) + SimEncodeTick(quotes[1]).toStdString());
}
