// The change events of senders that are not QObjects: the collections'
// OnUpdate of both families and the bare template, checked by one table of
// rules (several subscribers, a subscriber that goes first, one that
// unsubscribes during the event, a sender that goes during the event).
#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "foundation/CollectionEx.h"
#include "foundation/Event.h"
#include "foundation/KQCollection.h"

namespace {

// Each family: how to make a sender, reach its event and fire it once.
struct KQFamily {
  using Sender = TKQCollection;
  static std::unique_ptr<Sender> Make() {
    return std::make_unique<TKQCollection>(ItemFactory::Of<TKQCollectionItem>());
  }
  static auto& Event(Sender& s) { return s.OnUpdate; }
  static void Fire(Sender& s) { s.Changed(); }
};
struct ExFamily {
  using Sender = TCollectionEx;
  static std::unique_ptr<Sender> Make() {
    return std::make_unique<TCollectionEx>(ItemFactory::Of<TCollectionItemEx>());
  }
  static auto& Event(Sender& s) { return s.OnUpdate; }
  static void Fire(Sender& s) { s.Changed(); }
};
struct BareFamily {
  using Sender = TEvent<const std::string&>;
  static std::unique_ptr<Sender> Make() { return std::make_unique<Sender>(); }
  static auto& Event(Sender& s) { return s; }
  static void Fire(Sender& s) { s.Notify("changed"); }
};

template <class F>
class EventFamily : public ::testing::Test {
 protected:
  std::unique_ptr<typename F::Sender> m_S = F::Make();
  std::vector<std::string> m_Calls;
  auto& Ev() { return F::Event(*m_S); }
  void Fire() { F::Fire(*m_S); }
  // A handler that records its name, for any signature of the family.
  auto Record(std::string name) {
    return [this, name = std::move(name)](auto&&...) { m_Calls.push_back(name); };
  }
};

using Families = ::testing::Types<KQFamily, ExFamily, BareFamily>;
TYPED_TEST_SUITE(EventFamily, Families);

TYPED_TEST(EventFamily, EverySubscriberIsCalledInOrder) {
  const TConnection a = this->Ev().Connect(this->Record("a"));
  const TConnection b = this->Ev().Connect(this->Record("b"));
  QObject window;
  this->Ev().Connect(&window, this->Record("c"));
  EXPECT_EQ(this->Ev().SubscriberCount(), 3);
  this->Fire();
  EXPECT_EQ(this->m_Calls, (std::vector<std::string>{"a", "b", "c"}));
}

TYPED_TEST(EventFamily, ASubscriberThatWentFirstIsNeverCalled) {
  const TConnection kept = this->Ev().Connect(this->Record("kept"));
  { const TConnection gone = this->Ev().Connect(this->Record("gone")); }
  auto window = std::make_unique<QObject>();
  this->Ev().Connect(window.get(), this->Record("window"));
  window.reset();
  TConnection moved = this->Ev().Connect(this->Record("moved"));
  TConnection target = std::move(moved);
  target = TConnection();  // assigning over a connection ends it
  this->Fire();
  EXPECT_EQ(this->m_Calls, (std::vector<std::string>{"kept"}));
  EXPECT_EQ(this->Ev().SubscriberCount(), 1);

  // A window destroyed by an earlier subscriber of the same event.
  auto victim = std::make_unique<QObject>();
  TConnection killer = this->Ev().Connect([&](auto&&...) { victim.reset(); });
  this->Ev().Connect(victim.get(), this->Record("victim"));
  this->m_Calls.clear();
  this->Fire();
  EXPECT_EQ(this->m_Calls, (std::vector<std::string>{"kept"}));
}

TYPED_TEST(EventFamily, ASubscriberThatUnsubscribesDuringTheEventIsNotCalledAgain) {
  TConnection self;
  TConnection later;
  int selfCalls = 0;
  self = this->Ev().Connect([&](auto&&...) {
    ++selfCalls;
    self.Disconnect();
    later.Disconnect();  // one whose turn has not come yet
  });
  later = this->Ev().Connect(this->Record("later"));
  TConnection added;
  const TConnection adder = this->Ev().Connect([&](auto&&...) {
    if (!added.Connected()) added = this->Ev().Connect(this->Record("added"));
  });
  this->Fire();
  EXPECT_EQ(selfCalls, 1);
  EXPECT_TRUE(this->m_Calls.empty()) << "one connected during the event waits for the next";
  this->Fire();
  EXPECT_EQ(selfCalls, 1);
  EXPECT_EQ(this->m_Calls, (std::vector<std::string>{"added"}));
  EXPECT_FALSE(self.Connected());
}

TYPED_TEST(EventFamily, ASenderDestroyedDuringTheEventCallsNobodyFurther) {
  TConnection first = this->Ev().Connect([&](auto&&...) { this->m_S.reset(); });
  TConnection second = this->Ev().Connect(this->Record("second"));
  this->Fire();
  EXPECT_TRUE(this->m_Calls.empty());
  EXPECT_FALSE(second.Connected());
  second.Disconnect();  // the event is gone: nothing to do, nothing touched
}

}  // namespace
