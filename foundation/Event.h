// Change events for senders that are not QObjects: any number of
// subscribers, each held by a connection that ends the subscription when it
// goes.
//
//   TConnection m_ListChanged = list.OnUpdate.Connect([this](auto&, auto*) { Refresh(); });
//   list.OnUpdate.Connect(this, [this](auto&, auto*) { Refresh(); });  // ends with `this`
//
// Rules every sender and subscriber can rely on:
// - subscribers are called in the order they connected;
// - a subscriber whose connection (or context object) is gone is never
//   called, also when it goes while the event is being delivered;
// - one connected while the event is delivered is called from the next
//   event on;
// - an event destroyed while it is delivered calls nobody further;
// - an exception a subscriber throws passes to the sender, as from a plain
//   function call.
// Events and connections belong to one thread (the user-interface thread).
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace event_detail {
struct TSlotState {
  bool Connected = true;
};
}  // namespace event_detail

// One subscription: disconnects when destroyed or assigned over. Move-only;
// a default-constructed connection holds nothing.
class TConnection {
 public:
  TConnection() = default;
  explicit TConnection(std::weak_ptr<event_detail::TSlotState> slot) : m_Slot(std::move(slot)) {}
  TConnection(TConnection&& other) noexcept = default;
  TConnection& operator=(TConnection&& other) noexcept {
    if (this != &other) {
      Disconnect();
      m_Slot = std::move(other.m_Slot);
    }
    return *this;
  }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;
  ~TConnection() { Disconnect(); }

  // Ends the subscription now; safe when the event is already gone.
  void Disconnect() {
    if (const auto slot = m_Slot.lock()) slot->Connected = false;
    m_Slot.reset();
  }
  bool Connected() const {
    const auto slot = m_Slot.lock();
    return slot && slot->Connected;
  }

 private:
  std::weak_ptr<event_detail::TSlotState> m_Slot;
};

template <class... Args>
class TEvent {
 public:
  using THandler = std::function<void(Args...)>;

  TEvent() = default;
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;
  ~TEvent() { DisconnectAll(); }

  // Subscribes for as long as the returned connection lives.
  [[nodiscard]] TConnection Connect(THandler handler) { return TConnection(Add(std::move(handler), nullptr)); }
  // Subscribes for as long as Context lives (and the event).
  void Connect(const QObject* context, THandler handler) { Add(std::move(handler), context); }

  // Calls every subscriber connected when the call starts that is still
  // connected when its turn comes.
  void Notify(Args... args) const {
    if (m_Slots.empty()) return;
    const std::vector<std::shared_ptr<TSlot>> snapshot = m_Slots;
    for (const auto& slot : snapshot) {
      if (!slot->Connected) continue;
      if (slot->Bounded && !slot->Context) continue;
      slot->Handler(args...);
    }
  }
  void operator()(Args... args) const { Notify(args...); }

  // The subscriptions in force.
  int SubscriberCount() const {
    int n = 0;
    for (const auto& slot : m_Slots) n += Live(*slot) ? 1 : 0;
    return n;
  }
  bool Empty() const { return SubscriberCount() == 0; }

  void DisconnectAll() {
    for (const auto& slot : m_Slots) slot->Connected = false;
    m_Slots.clear();
  }

 private:
  struct TSlot : event_detail::TSlotState {
    THandler Handler;
    QPointer<QObject> Context;
    bool Bounded = false;
  };

  static bool Live(const TSlot& slot) { return slot.Connected && (!slot.Bounded || slot.Context); }

  std::shared_ptr<TSlot> Add(THandler handler, const QObject* context) {
    // Subscriptions that ended are dropped here, never during a delivery.
    std::erase_if(m_Slots, [](const std::shared_ptr<TSlot>& slot) { return !Live(*slot); });
    auto slot = std::make_shared<TSlot>();
    slot->Handler = std::move(handler);
    slot->Bounded = context != nullptr;
    slot->Context = const_cast<QObject*>(context);
    if (!slot->Handler) slot->Connected = false;
    else m_Slots.push_back(slot);
    return slot;
  }

  std::vector<std::shared_ptr<TSlot>> m_Slots;
};
