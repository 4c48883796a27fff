// The one fixture every window test starts from: the simulator's dealing,
// quote and tick-centre servers on 127.0.0.2, a program folder with a written
// distribution file, a data module logged in to the practice account with
// its data loaded, short time-outs, recording message boxes, sound player
// and address opener, and the terminal's look applied.
//
// By default the tick observers are registered and quotes are running (what
// dialog and grid tests need); a test that leaves both to the window under
// test (the main window) overrides Options().
#pragma once

#include <memory>
#include <string>

#include "tests/support/AppDMSimSupport.h"
#include "tests/support/RecordingServices.h"
#include "tests/support/SaveShot.h"
#include "tests/support/SimSupport.h"

#include "simulator/SimAccounts.h"
#include "client/UAppDM.h"

// The address the fixture's servers listen on.
inline constexpr const char* kLoggedInHost = "127.0.0.2";
// Request time-out of the fixture's data module: long enough for a loaded
// machine, short enough for tests of a silent server.
inline constexpr int kLoggedInRequestTimeoutMs = 3000;

// Opens a position (or, with an entry price, a pending order) of the symbol
// through the data module's trading client and returns its bill id once the
// data module's list holds it; empty when the order was refused or did not
// arrive.
std::string PlaceTestOrder(TAppDM& dm, const std::string& symbol, bool sell, int lots, double entry = 0);

struct TLoggedInOptions {
  bool StartQuotes = true;  // RegisterTickObservers and SetQuotesActive(true)
  bool ApplyLook = true;    // the terminal's style, palette and fonts
};

class TLoggedInFixture : public appdmtest::AppDMSim {
 protected:
  void SetUp() override;
  void TearDown() override;

  virtual TLoggedInOptions Options() const { return {}; }

  TAppDM& DM() { return *m_DM; }
  appdmtest::SimHost& Host() { return m_Hosts[kLoggedInHost]; }
  TRecordingServices& Services() { return *m_Services; }
  TRecordingMessageBoxes& Boxes() { return m_Services->Boxes(); }

  // Sets a quote in the market and waits until the data module's product shows
  // it as its bid. False when it does not arrive.
  bool Quote(const std::string& symbol, double bid);

  // PlaceTestOrder on the fixture's data module.
  std::string PlaceOrder(const std::string& symbol, bool sell, int lots, double entry = 0);
  // Frames of a message id the dealing server received.
  int Received(std::int16_t msgId) { return Host().Count(msgId); }

 private:
  std::unique_ptr<TRecordingServices> m_Services;
  std::unique_ptr<TAppDM> m_DM;
};
