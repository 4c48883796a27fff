// The development server as a program: `dexaro-sim` started as its own
// process writes the files of a demo run, and the data module logs in to it,
// loads the account, receives its quotes and trades, as a terminal would.
#include "tests/support/AppDMTestSupport.h"
#include "tests/support/RecordingServices.h"
#include "tests/support/SimSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include "simulator/SimAccounts.h"
#include "client/UClientTrading.h"
#include "records/UCustBills.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"
#include "client/UTickContainer.h"

using namespace appdmtest;

namespace {

// Takes the order results meant for the dialog that placed the order.
using ResultProbe = TReplyProbe;

class SimProgram : public AppDMFolder {
 protected:
  void TearDown() override {
    if (m_Sim.state() != QProcess::NotRunning) {
      m_Sim.terminate();
      if (!m_Sim.waitForFinished(5000)) m_Sim.kill();
      m_Sim.waitForFinished(5000);
    }
    AppDMFolder::TearDown();
  }

  static QString Program() { return QCoreApplication::applicationDirPath() + "/dexaro-sim"; }

  // Starts the server on free ports and reads them from its first line.
  void Start() {
    m_Sim.setProgram(Program());
    m_Sim.setArguments({"--trade-port", "0", "--quote-port", "0", "--history-port", "0"});
    m_Sim.start();
    ASSERT_TRUE(m_Sim.waitForStarted(10000)) << Program().toStdString();
    QByteArray out;
    while (!out.contains('\n') && m_Sim.waitForReadyRead(10000)) out += m_Sim.readAllStandardOutput();
    const QRegularExpression re(R"(dealing [\d.]+:(\d+), quotes [\d.]+:(\d+), tick centre [\d.]+:(\d+))");
    const auto m = re.match(QString::fromUtf8(out));
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    m_TradePort = m.captured(1);
    m_QuotePort = m.captured(2);
    m_HistoryPort = m.captured(3);
  }

  QProcess m_Sim;
  QString m_TradePort, m_QuotePort, m_HistoryPort;
};

TEST_F(SimProgram, ATerminalLogsInLoadsTheAccountReceivesQuotesAndTrades) {
  Start();
  // The server writes the distribution file and debug configuration of a
  // demo run into the program folder.
  ASSERT_EQ(QProcess::execute(Program(), {"--write-distribution", QString::fromStdString(Path()), "--trade-port",
                                          m_TradePort, "--quote-port", m_QuotePort, "--history-port", m_HistoryPort}),
            0);

  TAppDM dm;
  int line = kLineAuto;
  int group = 0;
  std::string err;
  ASSERT_TRUE(dm.Login(kSimPracticeCustId, kSimPracticePassword, kAccountPractice, line, group, err)) << err;
  ASSERT_TRUE(dm.LoadSessionData(err)) << err;
  EXPECT_EQ(dm.Customer().CustId, kSimPracticeCustId);
  std::shared_ptr<TProductItem> eurusd;
  ASSERT_TRUE(dm.Products().FindBySymbol("EURUSD", eurusd));

  // Live quotes from the server's market move the product's price.
  dm.RegisterTickObservers();
  dm.SetQuotesActive(true);
  std::shared_ptr<TSymbolTicks> ticks;
  ASSERT_TRUE(dm.TickContainer().FindSymbol("EURUSD", ticks));
  EXPECT_TRUE(WaitFor([&] { return ticks->TickCount() > 0; }, 15000));
  std::shared_ptr<TProductItem> live;
  ASSERT_TRUE(dm.Products().FindBySymbol("EURUSD", live));
  EXPECT_GT(live->Bid, 0.5);

  // A market order: one result for the dialog, the position in the open list.
  ResultProbe dialog;
  dm.ClientTrading().SetReplyDialog(&dialog);
  TCustBillItem order;
  order.CustId = dm.Customer().CustId;
  order.Symbol = "EURUSD";
  order.itype = 1;
  order.stype = "MO";
  order.dUnit = live->dUnit;
  order.UnitSize = live->DAmount;
  order.Qty = 1;
  order.Amount = live->DAmount;
  order.Leverage = dm.Customer().Leverage;
  order.State = 1;
  ASSERT_TRUE(dm.ClientTrading().NewOrder(order, err)) << err;
  ASSERT_TRUE(WaitFor([&] { return !dialog.Results.empty() && dm.CustBills().Count() == 1; }, 15000));
  EXPECT_EQ(dialog.Results.front().Status, kTradeStatusDone);
  EXPECT_EQ(dm.CustBills().At(0).Symbol, "EURUSD");
  dm.ClientTrading().ClearReplyDialog(&dialog);
  dm.SetQuotesActive(false);
}

}  // namespace
