// The one way the foundation's services are put in place: each service is an
// interface with a Get…Service that never returns null and a Set…Service
// that installs another implementation (null puts the default back). A slot
// keeps the service in force behind a lock and makes the default on first
// use.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

template <typename Service>
class TServiceSlot {
 public:
  using TMakeDefault = std::shared_ptr<Service> (*)();
  explicit TServiceSlot(TMakeDefault makeDefault) : m_MakeDefault(makeDefault) {}

  std::shared_ptr<Service> Get() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Service) m_Service = m_MakeDefault();
    return m_Service;
  }

  void Set(std::shared_ptr<Service> service) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Service = std::move(service);
  }

 private:
  TMakeDefault m_MakeDefault;
  std::mutex m_Mutex;
  std::shared_ptr<Service> m_Service;
};
