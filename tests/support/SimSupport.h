// Shared pieces of the client's network tests: the simulator on 127.0.0.1
// port 0, waits that pump the event loop, and a look at the debug log.
#pragma once

#include "foundation/DebugLog.h"
#include "simulator/SimServer.h"
#include "client/WaitLoop.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <string>

// Long enough never to matter unless something is broken.
inline constexpr int kTestPatienceMs = 10000;

inline bool WaitFor(const std::function<bool()>& cond, int ms = kTestPatienceMs) {
  return WaitUntil(cond, ms) == TWaitResult::Done;
}

// Runs the event loop for a while (to see that something does NOT happen).
inline void Pump(int ms) {
  (void)WaitUntil([] { return false; }, ms);
}

// The debug log's content from a byte offset on.
inline std::string LogSince(qint64 offset) {
  QFile f(QString::fromStdString(GetLogFileName()));
  if (!f.open(QIODevice::ReadOnly)) return {};
  if (offset > f.size()) offset = 0;
  f.seek(offset);
  return f.readAll().toStdString();
}

inline qint64 LogSize() {
  QFile f(QString::fromStdString(GetLogFileName()));
  return f.exists() ? f.size() : 0;
}

// The simulator with one endpoint (compressed unless told otherwise).
class SimTest : public ::testing::Test {
 protected:
  void StartSim(bool compress = true) { ASSERT_TRUE(m_Sim.Start({SimEndpoint{"127.0.0.1", 0, compress}})); }

  template <typename Client>
  void Point(Client& c, bool compress = true) {
    c.RemoteHost = "127.0.0.1";
    c.RemotePort = m_Sim.Port();
    c.Compress = compress;
  }

  // The connection the simulator accepted last.
  int LastConnection() {
    int id = 0;
    WaitFor([&] {
      const auto ids = m_Sim.Connections();
      if (ids.empty()) return false;
      id = ids.back();
      return true;
    });
    return id;
  }

  SimServer m_Sim;
};
