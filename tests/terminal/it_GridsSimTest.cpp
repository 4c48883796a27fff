// The grids against the simulator in process: after the practice login the
// quote board, fed by a tick observer registered after the data module's,
// shows a bid for every traded product; a market order appears in the
// positions grid and its profit follows the ticks. The shots of the board
// and the grids are written when $DEXARO_SCREENSHOT_DIR is set.
#include "tests/support/LoggedInFixture.h"

#include <QApplication>

#include <string>

#include "client/UClientTrading.h"
#include "records/UCustBills.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"
#include "client/UTickContainer.h"
#include "client/UTickUpdateObserver.h"
#include "terminal/UKQAccountInfoGrid.h"
#include "terminal/UKQHistOrderGrid.h"
#include "terminal/UKQOrderGridS.h"
#include "terminal/UKQPendOrderGridS.h"
#include "terminal/UKQRateGrid.h"

namespace {

// The main window's quote-board size.
constexpr int kBoardWidth = 394;
constexpr int kBoardHeight = 420;

class GridsSimTest : public TLoggedInFixture {
 protected:
  void TearDown() override {
    if (m_Observer) DM().TickContainer().RemoveObserver(m_Observer.get());
    m_Observer.reset();
    TLoggedInFixture::TearDown();
  }

  // A window observer registered after the data module's four.
  void Observe(TTickUpdateObserver::TTickEvent onTick) {
    m_Observer = std::make_unique<TTickUpdateObserver>();
    m_Observer->OnTick = std::move(onTick);
    DM().TickContainer().AddObserver(m_Observer.get());
  }

  // Steps the market until Cond holds.
  bool StepUntil(const std::function<bool()>& cond) {
    for (int i = 0; i < 40; ++i) {
      m_Hosts.Market.Step();
      if (WaitFor(cond, 250)) return true;
    }
    return false;
  }

  std::unique_ptr<TTickUpdateObserver> m_Observer;
};

TEST_F(GridsSimTest, BoardShowsABidForEveryTradedProduct) {
  TKQRateGrid traded;
  TKQRateGrid reference;
  reference.SetGroup(1);
  for (TKQRateGrid* board : {&traded, &reference}) {
    board->ApplyTerminalScheme();
    board->SetSYSResources(&DM().SYSResources());
    board->SetProducts(&DM().Products());
    board->SetTitles();
    board->resize(kBoardWidth, kBoardHeight);
    board->show();
  }
  ASSERT_GT(traded.DataRowCount(), 0);
  ASSERT_GT(reference.DataRowCount(), 0);
  Observe([&](TTickUpdateObserver&, const TTickRecord& tick) {
    traded.UpdateTick(tick);
    reference.UpdateTick(tick);
  });

  const auto allQuoted = [&] {
    for (TKQRateGrid* board : {&traded, &reference}) {
      for (int r = 0; r < board->DataRowCount(); ++r) {
        if (board->GetDataCell(TKQRateGrid::kColBid, r).empty()) return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(StepUntil(allQuoted));
  // The board shows the products' own prices, at their decimals.
  for (int r = 0; r < traded.DataRowCount(); ++r) {
    const std::shared_ptr<TProductItem> p = DM().Products().GetBySymbol(traded.Rows()[r].Symbol);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Seq / 1000, 0);
    double shown = 0;
    EXPECT_TRUE(TryStrToFloat(traded.GetDataCell(TKQRateGrid::kColBid, r), shown));
    EXPECT_GT(shown, 0) << p->Symbol;
  }
  QApplication::processEvents();
  SaveShot(traded, "grid_quoteboard");
  SaveShot(reference, "grid_quoteboard_reference");
}

TEST_F(GridsSimTest, MarketOrderAppearsInThePositionsGridAndItsProfitFollowsTheTicks) {
  ASSERT_TRUE(Quote("EURUSD", 1.1000));
  std::shared_ptr<TProductItem> product;
  ASSERT_TRUE(DM().Products().FindBySymbol("EURUSD", product));

  TKQOrderGridS positions;
  positions.ApplyTerminalScheme();
  positions.SetSYSResources(&DM().SYSResources());
  positions.SetProducts(&DM().Products());
  positions.SetTitles();
  positions.SetBills(&DM().CustBills());
  positions.resize(900, 200);
  positions.show();
  TKQAccountInfoGrid account;
  account.ApplyTerminalScheme();
  account.SetAccount(DM().CustomerPtr());
  account.SetSYSResources(&DM().SYSResources());
  account.SetTitles();
  account.resize(TKQAccountInfoGrid::kGridWidth, 200);
  account.show();
  QObject::connect(&DM().ClientTrading(), &TClientTrading::OnBillsChange, &positions,
                   [&](TClientTrading*) { positions.ReloadBills(); });
  Observe([&](TTickUpdateObserver&, const TTickRecord& tick) {
    if (!DM().CustBills().TickChanged) return;
    positions.BillsTick(tick);
    account.RefreshAccountValues();
  });

  std::string err;
  for (int side : {1, 0}) {
    TCustBillItem order;
    order.CustId = DM().Customer().CustId;
    order.Symbol = "EURUSD";
    order.itype = side;
    order.stype = "MO";
    order.dUnit = product->dUnit;
    order.UnitSize = product->DAmount;
    order.Qty = 1;
    order.Amount = product->DAmount;
    order.Leverage = DM().Customer().Leverage;
    order.State = 1;
    ASSERT_TRUE(DM().ClientTrading().NewOrder(order, err)) << err;
  }
  ASSERT_TRUE(WaitFor([&] { return positions.DataRowCount() == 2; }));
  EXPECT_EQ(positions.GetDataCell(1, 0), product->sName);
  EXPECT_EQ(positions.GetDataCell(3, 0), "1.0");

  // The price moves: the profit cells follow the bills' revalued profit.
  ASSERT_TRUE(Quote("EURUSD", 1.1050));
  const auto shownProfit = [&](int row) {
    std::lock_guard lock(DM().CustBills());
    return positions.GetDataCell(TKQOrderGridS::kColProfit, row) == FormatAmount(DM().CustBills().At(row).MTMpl, 2);
  };
  ASSERT_TRUE(WaitFor([&] { return shownProfit(0) && shownProfit(1); }));
  EXPECT_NE(positions.GetDataCell(TKQOrderGridS::kColProfit, 0), "0.00");
  EXPECT_EQ(positions.GetDataCell(TKQOrderGridS::kColClosePrice, 0).substr(0, 4), "1.10");
  QApplication::processEvents();
  SaveShot(positions, "grid_positions");
  SaveShot(account, "grid_account");
}

}  // namespace
