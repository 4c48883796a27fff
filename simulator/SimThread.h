// A thread of the simulator's own, running one QObject (the "core") and its
// event loop, so that the simulator never depends on the event pumping of
// the program it serves.
#pragma once

#include <QString>

#include <functional>

class QObject;
class QThread;

class SimThread {
 public:
  SimThread() = default;
  ~SimThread();
  SimThread(const SimThread&) = delete;
  SimThread& operator=(const SimThread&) = delete;

  // Moves Core into a new thread, then runs Setup there and waits for its
  // result. The core is owned from here on and deleted by Stop; a false
  // Setup leaves the thread running until Stop.
  bool Start(QObject* core, const QString& name, const std::function<bool()>& setup);
  // Runs Teardown on the thread (it must close what the core opened), ends
  // the thread and deletes the core. Not from the thread itself.
  void Stop(const std::function<void()>& teardown);
  bool Running() const { return m_Thread != nullptr; }

  // Runs Fn on the thread, later and in order with every other call.
  void Post(std::function<void()> fn);
  // Runs Fn on the thread and waits for it (at once when called there).
  void Run(const std::function<void()>& fn);

 private:
  QThread* m_Thread = nullptr;
  QObject* m_Core = nullptr;
};
