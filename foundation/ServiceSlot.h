// The one way the foundation's services are put in place: each service is an
// interface with a Get…Service that never returns null and a Set…Service
// that installs another implementation (null puts the default back). The
// slot of a service keeps the one in force behind a lock and makes the
// default on first use.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

template <typename Service, typename Default>
class TServiceSlot {
 public:
  static std::shared_ptr<Service> Get() {
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.Mutex);
    if (!state.Service) state.Service = std::make_shared<Default>();
    return state.Service;
  }

  static void Set(std::shared_ptr<Service> service) {
    TState& state = State();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.Service = std::move(service);
  }

 private:
  struct TState {
    std::mutex Mutex;
    std::shared_ptr<Service> Service;
  };
  static TState& State() {
    static TState state;
    return state;
  }
};
