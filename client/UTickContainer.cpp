#include "client/UTickContainer.h"

#include "foundation/DebugLog.h"
#include "foundation/GbkText.h"
#include "foundation/NumberUtils.h"
#include "foundation/DateTimeUtils.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace {

// The local wall clock moved by the difference of the two zones, as a bar
// time (saturated to its range).
TBarTime ArrivalTime(int feedTimeZone, int stampTimeZone) {
  const std::int64_t shift = (static_cast<std::int64_t>(stampTimeZone) - feedTimeZone) * 3600;
  const std::int64_t t = UnixNow() + shift;
  if (t <= 0) return 0;
  if (t > std::numeric_limits<TBarTime>::max()) return std::numeric_limits<TBarTime>::max();
  return static_cast<TBarTime>(t);
}

// Prices the data model can compute with: a bid that is not 0, and no price
// that is infinite or not a number.
bool UsableTick(const TTickRecord& tick) {
  return tick.Bid != 0 && std::isfinite(tick.Bid) && std::isfinite(tick.Ask) && std::isfinite(tick.High) &&
         std::isfinite(tick.Low);
}

}  // namespace

// The observers of a store, shared with the subscriptions so that a
// subscription that outlives its store finds it gone.
struct TTickObserverList {
  std::recursive_mutex Lock;
  std::vector<TKQCollection*> Items;
  bool StoreGone = false;

  bool Contains(TKQCollection* observer) {
    std::lock_guard lock(Lock);
    return std::find(Items.begin(), Items.end(), observer) != Items.end();
  }
  void Remove(TKQCollection* observer) {
    std::lock_guard lock(Lock);
    std::erase(Items, observer);
  }
};

// ---------------------------------------------------------------------------
// TTickSubscription

TTickSubscription::TTickSubscription(TTickSubscription&& other) noexcept
    : m_List(std::move(other.m_List)), m_Observer(std::exchange(other.m_Observer, nullptr)) {}

TTickSubscription& TTickSubscription::operator=(TTickSubscription&& other) noexcept {
  if (this != &other) {
    Cancel();
    m_List = std::move(other.m_List);
    m_Observer = std::exchange(other.m_Observer, nullptr);
  }
  return *this;
}

TTickSubscription::~TTickSubscription() { Cancel(); }

void TTickSubscription::Cancel() {
  if (const auto list = m_List.lock()) list->Remove(m_Observer);
  m_List.reset();
  m_Observer = nullptr;
}

bool TTickSubscription::Active() const {
  const auto list = m_List.lock();
  return list && m_Observer && list->Contains(m_Observer);
}

// ---------------------------------------------------------------------------
// TSymbolTicks

void TSymbolTicks::UpdateFromTick(const TTickRecord& tick, bool& matched, bool& unchanged) {
  UpdateFromTick(tick, TickSymbol(tick), matched, unchanged);
}

void TSymbolTicks::UpdateFromTick(const TTickRecord& tick, std::string_view tickSym, bool& matched, bool& unchanged) {
  matched = false;
  unchanged = true;
  if (!GbkSameText(tickSym, Symbol)) return;
  matched = true;
  {
    std::lock_guard lock(m_Lock);
    AppendTick(tick);
  }
  unchanged = false;
}

void TSymbolTicks::AppendTick(const TTickRecord& tick) {
  std::lock_guard lock(m_Lock);
  m_Ticks.push_back(tick);
  if (MaxTicks > 0 && static_cast<int>(m_Ticks.size()) > MaxTicks) m_Ticks.pop_front();
}

bool TSymbolTicks::LastTick(TTickRecord& tick) const {
  std::lock_guard lock(m_Lock);
  if (m_Ticks.empty()) return false;
  tick = m_Ticks.back();
  return true;
}

std::vector<TTickRecord> TSymbolTicks::Ticks() const {
  std::lock_guard lock(m_Lock);
  return {m_Ticks.begin(), m_Ticks.end()};
}

int TSymbolTicks::TickCount() const {
  std::lock_guard lock(m_Lock);
  return static_cast<int>(m_Ticks.size());
}

// ---------------------------------------------------------------------------
// TTickContainer

TTickContainer::TTickContainer()
    : m_Connection(std::make_unique<TIPClientX>()), m_Observers(std::make_shared<TTickObserverList>()) {
  m_Connection->Compress = true;
  m_Connection->AutoReconnect = true;
  // A quote server that is down when the store starts is picked up later.
  m_Connection->RetryUntilConnected = true;
  m_Connection->KeepAliveIntervalMs = kTickRetryIntervalMs;
  m_Connection->OnRecvDataX = [this](TIPClientX* sender, const std::string& remoteHost, int remotePort,
                                     std::uint16_t msgId, const char* body, int bodyLength) {
    OnIPClientRecvDataX(sender, remoteHost, remotePort, msgId, body, bodyLength);
  };
}

TTickContainer::~TTickContainer() {
  SetTickActive(false);
  std::lock_guard lock(*this);
  m_Connection.reset();
  std::lock_guard observers(m_Observers->Lock);
  m_Observers->Items.clear();
  m_Observers->StoreGone = true;
}

void TTickContainer::SetTickActive(bool active) {
  if (!active) {
    m_Active = false;
    if (m_Connection) m_Connection->SetActive(false);
    return;
  }
  m_Active = true;
  if (!m_Connection || m_Connection->IsConnected()) return;
  m_Connection->RemoteHost = Host;
  m_Connection->RemotePort = Port;
  m_Connection->Proxy = Proxy;
  try {
    m_Connection->SetActive(true);
  } catch (...) {
    // Whether the connect succeeded is not reported; the connection logs its
    // own errors and keeps retrying.
  }
}

std::shared_ptr<TSymbolTicks> TTickContainer::AddSymbol(std::string_view symbol, std::string_view dSymbol, double dUnit,
                                                        int32_t pips) {
  std::lock_guard lock(*this);
  std::shared_ptr<TSymbolTicks> item;
  if (FindSymbol(symbol, item)) return item;
  item = Add();
  item->Symbol = std::string(symbol);
  item->DSymbol = std::string(dSymbol);
  item->Pips = pips;
  item->dUnit = dUnit;
  item->Digit = dUnit != 0 ? DecimalsForUnit(dUnit) : 0;
  item->MaxTicks = MaxTicks;
  return item;
}

bool TTickContainer::FindSymbol(std::string_view symbol, std::shared_ptr<TSymbolTicks>& item) {
  std::lock_guard lock(*this);
  for (int i = 0; i < Count(); ++i) {
    if (GbkSameText(At(i).Symbol, symbol)) {
      item = Items(i);
      return true;
    }
  }
  return false;
}

// Files one tick: a tick with a zero or unusable bid is ignored; its time
// becomes the arrival time; under the symbol list's lock the first symbol
// that matches keeps it; with the lock released the observers are called. A
// tick of an unknown symbol is dropped silently; while the store is inactive
// nothing is filed.
void TTickContainer::AddTick(const TTickRecord& tick) {
  if (!UsableTick(tick)) return;
  TTickRecord filed = tick;
  filed.Time = ArrivalTime(FeedTimeZone, StampTimeZone);
  const std::string sym = TickSymbol(filed);
  bool matched = false;
  bool unchanged = true;
  {
    std::lock_guard lock(*this);
    for (int i = 0; i < Count() && m_Active && !matched; ++i) At(i).UpdateFromTick(filed, sym, matched, unchanged);
  }
  if (matched && m_Active) DoUpdateTick(filed, unchanged);
}

bool TTickContainer::GetLastTick(std::string_view symbol, TTickRecord& tick) {
  std::lock_guard lock(*this);
  std::shared_ptr<TSymbolTicks> item;
  return FindSymbol(symbol, item) && item->LastTick(tick);
}

TTickSubscription TTickContainer::Subscribe(TKQCollection& observer) {
  AddObserver(&observer);
  return TTickSubscription(m_Observers, &observer);
}

void TTickContainer::AddObserver(TKQCollection* observer) {
  if (!observer) return;
  std::lock_guard lock(m_Observers->Lock);
  auto& items = m_Observers->Items;
  if (std::find(items.begin(), items.end(), observer) == items.end()) items.push_back(observer);
}

void TTickContainer::RemoveObserver(TKQCollection* observer) { m_Observers->Remove(observer); }

int TTickContainer::ObserverCount() const {
  std::lock_guard lock(m_Observers->Lock);
  return static_cast<int>(m_Observers->Items.size());
}

std::recursive_mutex& TTickContainer::ObserverLock() { return m_Observers->Lock; }

// The observers present when the walk starts are called in order, each
// after a check that it is still registered: one that an earlier observer
// removed (and may have freed) is skipped, one added meanwhile waits for the
// next tick. No lock is held while an observer runs. An exception of one
// observer is logged with its class name and the walk goes on. An observer
// that destroys the store ends the walk.
void TTickContainer::DoUpdateTick(const TTickRecord& tick, bool unchanged) {
  const std::shared_ptr<TTickObserverList> list = m_Observers;
  std::vector<TKQCollection*> snapshot;
  {
    std::lock_guard lock(list->Lock);
    snapshot = list->Items;
  }
  for (TKQCollection* observer : snapshot) {
    if (list->StoreGone || !m_Active) break;
    if (!observer || !list->Contains(observer)) continue;
    if (unchanged && !observer->ReceiveUnchangedTicks) continue;
    try {
      bool changed = false;
      observer->DoTick(tick, changed);
    } catch (...) {
      // The observer may have gone before it threw; its name only while it is registered.
      const std::string name = list->Contains(observer) ? observer->CollectionClassName() : "?";
      WriteLog("!!! Except TTickContainer.DoUpdateTick  " + name);
    }
  }
}

// Message 401 carries whole 45-byte ticks; any other message is not the
// store's. A body that is not a whole number of ticks is dropped and logged.
void TTickContainer::OnIPClientRecvDataX(TIPClientX* /*Sender*/, const std::string& /*Host*/, int /*Port*/,
                                         std::uint16_t msgId, const char* body, int bodyLength) {
  if (msgId != kTickMsgId || bodyLength <= 0 || !body) return;
  constexpr std::int64_t size = sizeof(TTickRecord);
  const std::int64_t length = bodyLength;
  if (length % size != 0) {
    WriteLog("TTickContainer.OnIPClientRecvDataX  Failed");
    return;
  }
  for (std::int64_t offset = 0; offset < length; offset += size) AddTick(TickFromBytes(body + offset));
}
