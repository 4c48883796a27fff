// A test with the simulator's tick centre on one endpoint of 127.0.0.1,
// serving ten days of history from its own market.
#pragma once

#include "tests/support/SimSupport.h"

#include "simulator/SimMarket.h"
#include "simulator/SimTickCentre.h"

#include <memory>

class TickCentreTest : public SimTest {
 protected:
  void SetUp() override {
    SimTickCentreOptions options;
    options.HistoryDays = 10;
    m_Centre = std::make_unique<SimTickCentre>(m_Sim, m_Market, 0, options);
    m_Sim.SetHandler([this](SimServer&, const SimFrame& f) { m_Centre->HandleFrame(f); });
    ASSERT_TRUE(m_Sim.Start({SimEndpoint{"127.0.0.1", 0, true}}));
  }
  void TearDown() override { m_Sim.Stop(); }

  SimMarket m_Market;
  std::unique_ptr<SimTickCentre> m_Centre;
};
