// The one way the foundation's services are put in place: each service is an
// interface with a Get…Service that never returns null and a Set…Service
// that installs another implementation (null puts the default back). The
// slot of a service keeps the one in force behind a lock and makes the
// default on first use.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

template <typename TInterface, typename TDefault>
class TServiceSlot {
 public:
  static std::shared_ptr<TInterface> Get() {
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.Mutex);
    if (!state.InForce) state.InForce = std::make_shared<TDefault>();
    return state.InForce;
  }

  static void Set(std::shared_ptr<TInterface> service) {
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.InForce = std::move(service);
  }

 private:
  struct TState {
    std::mutex Mutex;
    std::shared_ptr<TInterface> InForce;
  };
  static TState& State() {
    static TState state;
    return state;
  }
};
