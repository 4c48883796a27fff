// Shared pieces of the client's network tests: the simulator on 127.0.0.1
// port 0, waits that pump the event loop, and a look at the debug log.
#pragma once

#include "DebugLog.h"
#include "SimServer.h"
#include "WaitLoop.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <string>

// Long enough never to matter unless something is broken.
inline constexpr int kTestPatienceMs = 10000;

inline bool WaitFor(const std::function<bool()>& Cond, int Ms = kTestPatienceMs) {
  return WaitUntil(Cond, Ms) == TWaitResult::Done;
}

// Runs the event loop for a while (to see that something does NOT happen).
inline void Pump(int Ms) {
  (void)WaitUntil([] { return false; }, Ms);
}

// The debug log's content from a byte offset on.
inline std::string LogSince(qint64 Offset) {
  QFile f(QString::fromStdString(GetLogFileName()));
  if (!f.open(QIODevice::ReadOnly)) return {};
  if (Offset > f.size()) Offset = 0;
  f.seek(Offset);
  return f.readAll().toStdString();
}

inline qint64 LogSize() {
  QFile f(QString::fromStdString(GetLogFileName()));
  return f.exists() ? f.size() : 0;
}

// The simulator with one endpoint (compressed unless told otherwise).
class SimTest : public ::testing::Test {
 protected:
  void StartSim(bool Compress = true) { ASSERT_TRUE(m_Sim.Start({SimEndpoint{"127.0.0.1", 0, Compress}})); }

  template <typename Client>
  void Point(Client& C, bool Compress = true) {
    C.RemoteHost = "127.0.0.1";
    C.RemotePort = m_Sim.Port();
    C.Compress = Compress;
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
