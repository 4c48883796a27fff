// A test with the simulator's tick centre on one endpoint of 127.0.0.1,
// serving ten days of history from its own market.
#pragma once

#include "SimSupport.h"

#include "SimMarket.h"
#include "SimTickCentre.h"

#include <memory>

class TickCentreTest : public SimTest {
 protected:
  void SetUp() override {
    SimTickCentreOptions options;
    options.HistoryDays = 10;
    Centre = std::make_unique<SimTickCentre>(Sim, Market, 0, options);
    Sim.SetHandler([this](SimServer&, const SimFrame& f) { Centre->HandleFrame(f); });
    ASSERT_TRUE(Sim.Start({SimEndpoint{"127.0.0.1", 0, true}}));
  }
  void TearDown() override { Sim.Stop(); }

  SimMarket Market;
  std::unique_ptr<SimTickCentre> Centre;
};
