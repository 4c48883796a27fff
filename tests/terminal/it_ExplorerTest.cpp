// The main window against the simulator in process: the practice account
// logged in, the tick observers and quotes left to the window's start-up
// timer (shortened), recording message boxes, a dialog driver that records
// which order dialog was opened, and a recorder in place of the real ending.
#include "tests/support/LoggedInFixture.h"

#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/DialogRunner.h"
#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"
#include "foundation/IniFile.h"
#include "simulator/SimFraming.h"
#include "foundation/NumberUtils.h"
#include "client/UClientConfig.h"
#include "records/UCustBillItem.h"
#include "records/UCustFunds.h"
#include "records/USoftDistribution.h"
#include "chart/GP.h"
#include "chart/UKQChartXMng.h"
#include "chart/UStockChart.h"
#include "client/UClientTrading.h"
#include "records/UCustBills.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"
#include "records/USYSParams.h"
#include "records/USYSResources.h"
#include "client/UTickContainer.h"
#include "terminal/ExplorerTexts.h"
#include "terminal/UBroadcastDlg.h"
#include "terminal/UAccountRpt.h"
#include "terminal/UCustFundInOut.h"
#include "terminal/UExplorer.h"
#include "terminal/UKQAccountInfoGrid.h"
#include "terminal/UKQHistOrderGrid.h"
#include "terminal/UKQOrderGridS.h"
#include "terminal/UKQPendOrderGridS.h"
#include "terminal/UFormNewsDetail.h"
#include "terminal/UKQRSSNewsGrid.h"
#include "terminal/UKQRateGrid.h"
#include "terminal/UOrderNewDlg.h"
#include "terminal/UOrderPendDlg.h"
#include "terminal/UOrderSellDlg.h"

namespace {

constexpr int kShortIdleMs = 150;
// Written into a cell or label to detect a repaint: if the text is still there, the view was not
// refreshed since.
constexpr const char* kMarker = "marker";

// A test starts with the account logged in but no window. It puts its preconditions in place,
// calls Open, and then Start when it needs the timer's work done. Dialogs and the ending go to the
// recorders installed in SetUp.
class ExplorerTest : public TLoggedInFixture {
 protected:
  TLoggedInOptions Options() const override {
    TLoggedInOptions options;
    options.StartQuotes = false;  // the window's start-up timer does it
    return options;
  }

  void SetUp() override {
    TLoggedInFixture::SetUp();
    // A fatal failure in the base SetUp leaves just that function, so without this check the hooks
    // would be installed on top of an unfinished login.
    if (HasFatalFailure()) return;
    m_OldDisplayName = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Dexaro"));
    SetExplorerIdleMsForTests(kShortIdleMs);
    SetQuitFunctionForTests([this] { ++m_Quits; });
    // Stands in for running a dialog: it notes the dialog's kind, for sell and pending dialogs
    // also the bill, and returns Rejected, as if the user had cancelled. The period dialog is the
    // exception when m_AcceptPeriod is set; otherwise it is recorded by name in the last branch.
    SetDialogDriverForTests([this](QDialog& dialog) {
      if (dynamic_cast<TfrmOrderNewDlg*>(&dialog)) {
        m_Opened.push_back("new");
      } else if (auto* sell = dynamic_cast<TfrmOrderSellDlg*>(&dialog)) {
        m_Opened.push_back("sell");
        const auto bill = sell->LivePosition();
        m_Bills.push_back("sell:" + (bill ? bill->BillId : std::string()));
      } else if (auto* pend = dynamic_cast<TfrmOrderPendDlg*>(&dialog)) {
        m_Opened.push_back("pend");
        const auto bill = pend->LiveOrder();
        m_Bills.push_back("pend:" + (bill ? bill->BillId : std::string()));
      } else if (auto* fund = dynamic_cast<TfrmCustFundInOut*>(&dialog)) {
        m_Opened.push_back("fund");
        (void)fund;
      } else if (auto* period = dynamic_cast<TfrmAccountRpt*>(&dialog); period && m_AcceptPeriod) {
        m_Opened.push_back(dialog.objectName().toStdString());
        // Read while the dialog exists, for the statement test to compare with the queries sent.
        m_PeriodEnd = period->DateTimePicker2().date();
        return static_cast<int>(QDialog::Accepted);
      } else {
        m_Opened.push_back(dialog.objectName().toStdString());
      }
      return static_cast<int>(QDialog::Rejected);
    });
  }

  void TearDown() override {
    // The window goes first, while the hooks and the data module it uses still exist. The hooks
    // capture this test object and have to be cleared before it is destroyed.
    m_Window.reset();
    SetDialogDriverForTests({});
    SetQuitFunctionForTests({});
    SetExplorerIdleMsForTests(0);
    QGuiApplication::setApplicationDisplayName(m_OldDisplayName);
    TLoggedInFixture::TearDown();
  }

  // The window as the program entry makes it.
  TfrmExplorer& Open() {
    // The new window is built before the assignment destroys the old one, so a test that opens
    // several resets m_Window first to avoid two windows alive at once.
    m_Window = std::make_unique<TfrmExplorer>(DM());
    SetMainWindowTarget(m_Window.get());
    m_Window->resize(1280, 720);
    m_Window->show();
    return *m_Window;
  }

  // Waits for the start-up timer and the quote connection.
  bool Start() {
    // Started alone is not enough for a test that sends quotes: the connection is a separate
    // condition and may come up later.
    return WaitFor([&] { return m_Window->Started() && DM().TickContainer().Connection().IsConnected(); });
  }

  // Returns the label's source text with its markup, in GBK to match the _gbk literals.
  std::string Status() const { return QStringToGbk(m_Window->lblCustInfo->text()); }

  // The pointer starts out null, so a failed lookup can be told from a product found.
  std::shared_ptr<TProductItem> Product(const std::string& symbol) {
    std::shared_ptr<TProductItem> p;
    DM().Products().FindBySymbol(symbol, p);
    return p;
  }

  // Messages with an id (not keep-alives) the dealing server received.
  int DealingMessages() {
    int n = 0;
    for (const SimFrame& f : Host().Server.Received())
      if (f.Endpoint == 0 && SimParseTrade(f.Payload)) ++n;
    return n;
  }

  // Every cell of a grid, joined.
  static std::string Cells(const TKQColGrid& grid) {
    // The bar added after each cell keeps a search from matching text that runs across two cells.
    std::string all;
    for (int r = 0; r < grid.DataRowCount(); ++r)
      for (int c = 0; c < grid.DataColCount(); ++c) all += grid.GetDataCell(c, r) + "|";
    return all;
  }

  // Waits until the first quote of every traded symbol has reached the board,
  // then lets the rest of that first batch pass.
  bool Quoted() {
    const bool all = WaitFor([&] {
      for (int r = 0; r < m_Window->gridTick->DataRowCount(); ++r)
        if (m_Window->gridTick->GetDataCell(TKQRateGrid::kColBid, r).empty()) return false;
      return true;
    });
    // The pause also runs after a timeout; the result still says whether each row had its bid.
    Pump(200);
    return all;
  }

  // A tab can be visible without being the current one, and a page can be shown while its tab is
  // hidden, so this asks the tab widget rather than the grid.
  bool RefTabVisible() const { return m_Window->pgTicks->isTabVisible(m_Window->pgTicks->indexOf(m_Window->tbsTickRef)); }
  bool TickTabVisible() const { return m_Window->pgTicks->isTabVisible(m_Window->pgTicks->indexOf(m_Window->tbsTick)); }

  std::unique_ptr<TfrmExplorer> m_Window;
  std::vector<std::string> m_Opened;
  std::vector<std::string> m_Bills;  // the bill of each order dialog, "sell:id" or "pend:id"
  bool m_AcceptPeriod = false;       // the statement period dialog ends with OK
  QDate m_PeriodEnd;                 // its last day then
  int m_Quits = 0;
  QString m_OldDisplayName;
};

TEST_F(ExplorerTest, PracticeLoginShowsTheAccountAndStartsOnlyAfterTheIdleTimer) {
  // Replaces the 150 ms from SetUp, before the window is made, to leave time for the checks that
  // must run ahead of the timer.
  SetExplorerIdleMsForTests(600);
  TfrmExplorer& w = Open();
  const TCustomerItem server = Host().Dealing.Customer(kSimPracticeCustId);
  EXPECT_EQ(QStringToGbk(w.windowTitle()), "Dexaro (模拟账户) 800001("_gbk + server.FirstName + ")");
  EXPECT_EQ(w.objectName(), "frmExplorer");
  for (const char* name : {"pgTicks", "tbsTick", "tbsTickRef", "sSplitter1", "sSplitter2", "pnChart", "pnCustInfo",
                           "lblCustInfo", "pgCustInfo", "tbsTrade", "tbsPendTrade", "tbsHist", "tbsNews", "tbsAccount",
                           "dtHistStartDate", "dtHistEndDate", "dtHistStartTime", "dtHistEndTime", "AdvGlowButton1",
                           "Timer_Idle", "gridTick", "gridTickRef", "gridTrade", "gridPendTrade", "gridHist",
                           "gridAccount", "gridNews"})
    EXPECT_NE(w.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
  EXPECT_EQ(w.pgTicks->tabPosition(), QTabWidget::South);
  EXPECT_EQ(w.pgCustInfo->tabPosition(), QTabWidget::South);
  EXPECT_EQ(w.dtHistStartDate->date(), QDate::currentDate());
  EXPECT_EQ(w.dtHistEndTime->time(), QTime(23, 59, 59));
  EXPECT_TRUE(w.Timer_Idle->isSingleShot());

  // The views show the data loaded at login.
  EXPECT_EQ(w.gridTick->DataRowCount(), DM().Products().Count() - 2);
  // The two boards share the product list: two reference products here, the rest on the trading
  // board.
  EXPECT_EQ(w.gridTickRef->DataRowCount(), 2);
  EXPECT_GT(w.gridAccount->DataRowCount(), 0);
  EXPECT_NE(Status().find("余额 <B>"_gbk + FormatAmount(server.Balance, 2) + "</B>"), std::string::npos);

  // Before the timer: no observer, no quotes, no ready message.
  EXPECT_FALSE(w.Started());
  EXPECT_EQ(DM().TickContainer().ObserverCount(), 0);
  EXPECT_EQ(Received(kSimMsgClientReady), 0);

  ASSERT_TRUE(Start());
  // The data module's four lists, then the window.
  EXPECT_EQ(DM().TickContainer().ObserverCount(), 5);
  ASSERT_TRUE(Quote("EURUSD", 1.2345));
  const int row = w.gridTick->FindSymbolRow("EURUSD");
  ASSERT_GE(row, 0);
  EXPECT_TRUE(WaitFor([&] { return w.gridTick->GetDataCell(TKQRateGrid::kColBid, row) == "1.2345"; }));
  // Gives a second ready message time to arrive, so that the count of exactly one means something.
  Pump(100);
  EXPECT_EQ(Received(kSimMsgClientReady), 1);
  EXPECT_EQ(Host().Dealing.ReadyCount(), 1);
}

TEST_F(ExplorerTest, OnlyAnAccountThatMayTradeOpensOrderDialogs) {
  const auto eur = Product("EURUSD");
  ASSERT_TRUE(eur);
  ASSERT_FALSE(PlaceOrder("EURUSD", false, 1).empty());
  // A buy 0.0200 below the ask is a limit entry that stays pending, so both grids hold one row.
  ASSERT_FALSE(PlaceOrder("EURUSD", false, 1, eur->Ask - 0.0200).empty());
  struct Case {
    int CanTrade;
    std::vector<std::string> Opened;
  };
  // Just CanTrade 1 opens dialogs; 2 is refused like 0. The sell dialog shows up twice because
  // both the close and the stop cell lead to it.
  for (const Case& c : {Case{0, {}}, Case{1, {"new", "sell", "sell", "pend"}}, Case{2, {}}}) {
    SCOPED_TRACE(c.CanTrade);
    Host().Dealing.SetAccountRights(kSimPracticeCustId, c.CanTrade, 1);
    // The rights arrive by push, so the window is opened after the client has taken them over.
    ASSERT_TRUE(WaitFor([&] { return DM().Customer().bCanTrade == c.CanTrade; }));
    m_Opened.clear();
    TfrmExplorer& w = Open();
    w.gridTick->DataCellDblClick(w.gridTick->FindSymbolRow("EURUSD"), TKQRateGrid::kColBid);
    ASSERT_EQ(w.gridTrade->DataRowCount(), 1);
    w.gridTrade->DataCellDblClick(0, 0);                        // close
    w.gridTrade->DataCellDblClick(0, TKQOrderGridS::kColStop);  // stop/limit
    ASSERT_EQ(w.gridPendTrade->DataRowCount(), 1);
    w.gridPendTrade->DataCellDblClick(0, 0);
    EXPECT_EQ(m_Opened, c.Opened);
    m_Window.reset();
  }
}

TEST_F(ExplorerTest, OpenersCheckTheirRecordsFirst) {
  TfrmExplorer& w = Open();
  w.OpenNewOrder("USDX", ttBuy);  // a reference product: State is not 1
  w.OpenNewOrder("NOSUCH", ttBuy);
  w.CloseBill("DX999999");
  w.ModifyBillStopLimit("DX999999", tpStop);
  w.ViewPendBill("DX999999");
  EXPECT_TRUE(m_Opened.empty());
  // The counterpart: with a tradable product the same opener works, so the empty list above comes
  // from the checks.
  w.OpenNewOrder("EURUSD", ttAll);
  EXPECT_EQ(m_Opened, std::vector<std::string>{"new"});
}

TEST_F(ExplorerTest, OnlyATickThatRevaluesAPositionReachesTheAccountViews) {
  const auto gbp = Product("GBPUSD");
  ASSERT_TRUE(gbp);
  ASSERT_FALSE(PlaceOrder("EURUSD", false, 1).empty());
  ASSERT_FALSE(PlaceOrder("GBPUSD", false, 1, gbp->Ask - 0.0300).empty());
  TfrmExplorer& w = Open();
  ASSERT_TRUE(Start());
  // The first batch has to be through, or a late first quote for EURUSD would wipe the markers and
  // look like a refresh caused by GBPUSD.
  ASSERT_TRUE(Quoted());
  ASSERT_EQ(w.gridTrade->DataRowCount(), 1);

  const auto mark = [&] {
    w.gridTrade->SetDataCell(TKQOrderGridS::kColClosePrice, 0, kMarker);
    for (int r = 0; r < w.gridAccount->DataRowCount(); ++r) w.gridAccount->SetDataCell(1, r, kMarker);
    w.lblCustInfo->setText(kMarker);
  };
  // For the account grid one surviving marker is enough here; after the position's tick the test
  // demands that none is left.
  const auto marked = [&] {
    return w.gridTrade->GetDataCell(TKQOrderGridS::kColClosePrice, 0) == kMarker &&
           Cells(*w.gridAccount).find(kMarker) != std::string::npos && Status() == kMarker;
  };

  // A pending order's symbol: the board moves, the account views do not.
  mark();
  ASSERT_TRUE(Quote("GBPUSD", 1.3010));
  const int gbpRow = w.gridTick->FindSymbolRow("GBPUSD");
  // Waiting for the board shows that the tick has arrived, so account views that still hold their
  // markers were skipped and not just early.
  ASSERT_TRUE(WaitFor([&] { return w.gridTick->GetDataCell(TKQRateGrid::kColBid, gbpRow) == "1.3010"; }));
  EXPECT_TRUE(marked());

  // The position's symbol: all three follow, with the values the tick gave.
  ASSERT_TRUE(Quote("EURUSD", 1.1111));
  ASSERT_TRUE(WaitFor([&] { return Status() != kMarker; }));
  EXPECT_EQ(w.gridTrade->GetDataCell(TKQOrderGridS::kColClosePrice, 0), "1.1111");
  EXPECT_EQ(Cells(*w.gridAccount).find(kMarker), std::string::npos);
  EXPECT_NE(Status().find("浮动盈亏 <B>"_gbk + FormatAmount(DM().Customer().MTMpl, 2) + "</B>"),
            std::string::npos);
}

TEST_F(ExplorerTest, StatusLineTurnsRedBelowTheForceSellMarginAndEscapesTheAccount) {
  TfrmExplorer& w = Open();
  // A reference to the client's own record: the values set below reach the window through
  // UpdateCustInfo, without a message from the server.
  TCustomerItem& customer = DM().Customer();
  const std::string red = "<font color=\"#FF0000\">";
  // Without the parameter: its default, 70.
  {
    TSYSParams& params = DM().SYSParams();
    std::lock_guard lock(params);
    // Backwards, since Delete moves the later entries down and a forward loop would skip one.
    for (int i = params.Count() - 1; i >= 0; --i)
      if (params.At(i).ParamId == kParamAccountForceSell) params.Delete(i);
  }
  ASSERT_EQ(DM().SYSParams().GetParamInt(kParamAccountForceSell, -1), -1);
  struct Case {
    double Equity;
    double UsedMargin;
    bool Red;
  };
  // With a margin of 1000, equity 899.90 is 89.99 % and red, 900.00 is exactly 90 % and not, so
  // the line lies 20 points above the default of 70. A margin of 0 gives no warning.
  for (const Case& c : {Case{5000, 0, false}, Case{899.90, 1000, true}, Case{900.00, 1000, false}}) {
    SCOPED_TRACE(c.Equity);
    customer.Equity = c.Equity;
    customer.usedMrg = c.UsedMargin;
    w.UpdateCustInfo();
    // rfind from position 0 tests whether the text starts with the colour tag.
    EXPECT_EQ(Status().rfind(red, 0) == 0, c.Red) << Status();
    EXPECT_NE(Status().find("风险率 <B>"_gbk + FormatAmount(customer.RiskRate(), 2) + "%</B>"),
              std::string::npos);
  }

  // Names from the server are text, never markup.
  const std::string id = customer.CustId;
  customer.CustId = "<img src=x>";
  customer.FirstName = "<b>x";
  w.UpdateCustInfo();
  w.UpdateCaption();
  EXPECT_NE(Status().find("&lt;img src=x&gt;"), std::string::npos);
  EXPECT_EQ(Status().find("<img"), std::string::npos);
  // A window title is plain text, so the name appears there unescaped, while the label interprets
  // markup and needs escaping.
  EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral("(<b>x)")));
  customer.CustId = id;
}

TEST_F(ExplorerTest, WithoutReferenceProductsBothTabsStayHidden) {
  const int all = DM().Products().Count();
  {
    TProducts& products = DM().Products();
    std::lock_guard lock(products);
    for (int i = products.Count() - 1; i >= 0; --i)
      if (products.At(i).Seq >= kReferenceSeq) products.Delete(i);
  }
  TfrmExplorer& w = Open();
  // With a single board no tabs are offered; the trading page stays current and its grid visible
  // without its tab.
  EXPECT_FALSE(TickTabVisible());
  EXPECT_FALSE(RefTabVisible());
  EXPECT_EQ(w.pgTicks->currentWidget(), w.tbsTick);
  EXPECT_TRUE(w.gridTick->isVisible());
  ASSERT_TRUE(Start());

  // The server's list has them again: the tabs stay hidden, the reference
  // board is not reloaded and gets no tick.
  Host().Dealing.PushProducts();
  ASSERT_TRUE(WaitFor([&] { return DM().Products().Count() == all; }));
  // USDX is back in the product list, so its tick would fill a reference row if the board had been
  // reloaded.
  ASSERT_TRUE(Quote("USDX", 105.25));
  EXPECT_FALSE(TickTabVisible());
  EXPECT_FALSE(RefTabVisible());
  EXPECT_EQ(w.gridTickRef->DataRowCount(), 0);
}

TEST_F(ExplorerTest, AShownReferenceBoardIsReloadedByAProductsPushAndAnEmptyListEmptiesBoth) {
  TfrmExplorer& w = Open();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(RefTabVisible());
  ASSERT_EQ(w.pgTicks->currentWidget(), w.tbsTick);  // present, not current
  ASSERT_TRUE(Quote("USDX", 105.25));
  const int row = w.gridTickRef->FindSymbolRow("USDX");
  ASSERT_GE(row, 0);
  ASSERT_TRUE(WaitFor([&] { return !w.gridTickRef->GetDataCell(TKQRateGrid::kColBid, row).empty(); }));

  // Reloading drops the prices.
  Host().Dealing.PushProducts();
  EXPECT_TRUE(WaitFor([&] { return w.gridTickRef->GetDataCell(TKQRateGrid::kColBid, row).empty(); }));

  // Sent raw with an empty body, which the client takes as a list without products.
  Host().Dealing.PushRaw(kSimPracticeCustId, kSimMsgProducts, QByteArray());
  ASSERT_TRUE(WaitFor([&] { return DM().Products().Count() == 0; }));
  EXPECT_EQ(w.gridTick->DataRowCount(), 0);
  EXPECT_EQ(w.gridTickRef->DataRowCount(), 0);
}

TEST_F(ExplorerTest, PushesReachTheirViews) {
  ASSERT_FALSE(PlaceOrder("EURUSD", true, 1).empty());
  const auto eur = Product("EURUSD");
  ASSERT_FALSE(PlaceOrder("EURUSD", false, 1, eur->Ask - 0.0200).empty());
  TfrmExplorer& w = Open();
  ASSERT_TRUE(Start());

  // 301: caption, account grid and status line.
  const std::string name = DM().Customer().FirstName;
  // Planted in the client's record: the title must show the real name again once the pushed
  // account record has replaced this one.
  DM().Customer().FirstName = "stale";
  w.UpdateCaption();
  w.gridAccount->SetDataCell(1, 0, kMarker);
  Host().Dealing.Deposit(kSimPracticeCustId, 1234.5);
  const TCustomerItem after = Host().Dealing.Customer(kSimPracticeCustId);
  // The status line is the signal that the push was handled; title and account grid are then
  // checked without further waiting.
  ASSERT_TRUE(WaitFor([&] { return Status().find(FormatAmount(after.Balance, 2)) != std::string::npos; }));
  EXPECT_TRUE(QStringToGbk(w.windowTitle()).ends_with("(" + name + ")"));
  EXPECT_EQ(Cells(*w.gridAccount).find(kMarker), std::string::npos);

  // 6030, 6031, 6022: the grids are rebuilt from their lists.
  w.gridTrade->SetDataCell(0, 0, kMarker);
  Host().Dealing.PushBills(kSimPracticeCustId);
  EXPECT_TRUE(WaitFor([&] { return w.gridTrade->GetDataCell(0, 0) != kMarker; }));
  w.gridPendTrade->SetDataCell(0, 0, kMarker);
  Host().Dealing.PushPendBills(kSimPracticeCustId);
  EXPECT_TRUE(WaitFor([&] { return w.gridPendTrade->GetDataCell(0, 0) != kMarker; }));
  // The history grid may hold no rows yet, so one is made to carry the marker. The rebuilt grid
  // may again be empty, hence the search through its cells instead of reading cell 0, 0.
  w.gridHist->SetDataRowCount(1);
  w.gridHist->SetDataCell(0, 0, kMarker);
  Host().Dealing.PushHistory(kSimPracticeCustId);
  EXPECT_TRUE(WaitFor([&] { return Cells(*w.gridHist).find(kMarker) == std::string::npos; }));

  // 6514: the broadcast viewer shows the newest mail (the welcome mail that
  // answered the ready message may have shown it already).
  Pump(200);
  // Hidden first, so that being visible afterwards can be put down to the mail pushed next.
  w.BroadcastDlg->hide();
  Host().Dealing.PushMail(kSimPracticeCustId, "系统维护"_gbk, "周六停机"_gbk);
  ASSERT_TRUE(WaitFor([&] { return w.BroadcastDlg->isVisible(); }));
  EXPECT_EQ(w.BroadcastDlg->Edit1().text(), QString::fromUtf8("系统维护"));
  SaveShot(w, "main_window_mail");
}

TEST_F(ExplorerTest, CloseAsksAndYesEndsTheTerminalWithoutAMessage) {
  TfrmExplorer& w = Open();
  ASSERT_TRUE(Start());
  Boxes().Answer = false;
  // close returns false when the window refuses it; after No the window stays up and the quit
  // function is not called.
  EXPECT_FALSE(w.close());
  ASSERT_EQ(Boxes().Questions.size(), 1u);
  EXPECT_EQ(Boxes().Questions[0], "你确定退出 Dexaro ?"_gbk);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(m_Quits, 0);

  Host().Dealing.PushMail(kSimPracticeCustId, "s", "c");
  ASSERT_TRUE(WaitFor([&] { return w.BroadcastDlg->isVisible(); }));
  // Lets outstanding messages arrive before they are counted; an increase after this belongs to
  // the closing.
  Pump(100);
  const int before = DealingMessages();
  Boxes().Answer = true;
  EXPECT_TRUE(w.close());
  EXPECT_EQ(m_Quits, 1);
  EXPECT_FALSE(w.isVisible());
  Pump(200);
  EXPECT_EQ(DealingMessages(), before);
}

TEST_F(ExplorerTest, AWrongCloseTextStillCloses) {
  // The placeholders do not fit the question, yet a box still appears and the closing goes on.
  DM().SYSResources().SetText("", "ResSigoffSysConfirmMessage", true, "%d%s%s");
  TfrmExplorer& w = Open();
  EXPECT_TRUE(w.close());
  EXPECT_EQ(Boxes().Questions.size(), 1u);
  EXPECT_EQ(m_Quits, 1);
}

TEST_F(ExplorerTest, ForcedLogoffEndsOnceWithoutABoxAndLaterTicksFindNothingFreed) {
  TfrmExplorer& w = Open();
  ASSERT_TRUE(Start());
  Host().Dealing.ForceLogoff(kSimPracticeCustId);
  ASSERT_TRUE(WaitFor([&] { return m_Quits > 0; }));
  // Time for a second ending, which would raise the count to 2.
  Pump(100);
  EXPECT_EQ(m_Quits, 1);
  EXPECT_TRUE(Boxes().Infos.empty());
  EXPECT_TRUE(Boxes().Questions.empty());
  (void)w;

  m_Window.reset();
  // Down from five to the data module's four: the window has taken itself off the observer list,
  // so the ticks sent next do not reach a destroyed object.
  EXPECT_EQ(DM().TickContainer().ObserverCount(), 4);
  ASSERT_TRUE(Quote("EURUSD", 1.0999));
  ASSERT_TRUE(Quote("USDX", 104.75));
}

TEST_F(ExplorerTest, ARefusedReloginShowsOneBoxAfterTheHandler) {
  Open();
  TClientTrading& trading = DM().ClientTrading();
  emit trading.OnReloginFailed(&trading, "refused");
  emit trading.OnReloginFailed(&trading, "refused again");
  // Nothing is shown inside the signal handler. The box comes once the event loop runs, and two
  // failures before that give one box with the first text.
  EXPECT_TRUE(Boxes().Infos.empty());
  Pump(100);
  EXPECT_EQ(Boxes().Infos, std::vector<std::string>{"refused"});
}

TEST_F(ExplorerTest, NewsAddressFollowsTheConfigurationAndTheLanguage) {
  // Without a news server: no address, nothing fetched.
  {
    TfrmExplorer& w = Open();
    EXPECT_TRUE(w.gridNews->FeedUrl().isEmpty());
    m_Window.reset();
  }
  TIniFile ini(TClientConfig::ClientConfigFileName());
  // Written with blanks at both ends, which the loaded value no longer has.
  ini.WriteString(kClientSection, kNewsServerKey, " http://127.0.0.1:8123 ");
  ASSERT_TRUE(ini.UpdateFile());
  // The configuration is read from the file, so UpdateFile must have written it first.
  DM().LoadConfig();
  EXPECT_EQ(DM().ClientConfig().NewsServer, "http://127.0.0.1:8123");
  struct Case {
    const char* LanguageFile;
    const char* Url;
  };
  for (const Case& c : {Case{"Simplified.lng", "http://127.0.0.1:8123/CHS/news/content/xml/rss.xml"},
                        Case{"English.lng", "http://127.0.0.1:8123/EN/news/content/xml/rss.xml"},
                        Case{"Traditional.lng", "http://127.0.0.1:8123/EN/news/content/xml/rss.xml"}}) {
    // The language file has to be set before Open, because the address is expected right after it.
    // Just the simplified file leads to CHS; the traditional one goes to EN.
    DM().SYSResources().CollectionFile = File(c.LanguageFile);
    TfrmExplorer& w = Open();
    EXPECT_EQ(w.gridNews->FeedUrl().toStdString(), c.Url);
    m_Window.reset();
  }
}

// --- Commands: actions, menus, tool bars, chart actions -------------------------------------

std::vector<std::string> Names(const QList<QAction*>& actions) {
  std::vector<std::string> names;
  for (QAction* a : actions) names.push_back(a->isSeparator() ? "-" : a->objectName().toStdString());
  return names;
}

TEST_F(ExplorerTest, CommandsCarryTheirNamesTagsGroupsAndOrder) {
  TfrmExplorer& w = Open();
  EXPECT_EQ(
      Names(w.ActionList1),
      (std::vector<std::string>{"actTrade_New", "actTradePend_New", "actTrade_Close", "actTrade_StopLimitDel",
                                "actTrade_CloseALL", "actChart", "actAccountInfo", "actAccountPwd", "actAccountRefresh",
                                "actAccountRpt1", "actAccountRpt2", "actSysMessages", "actSysAbout", "actSysExit"}));
  std::vector<std::pair<std::string, int>> tags;
  // The tag is the action's argument. For a period it is the length in minutes, so D1 is 24 * 60 =
  // 1440 and W1 is 7 * 1440 = 10080; for a drawing tool it is the number that the chart reports as
  // armed.
  for (QAction* a : w.ActionList2) tags.emplace_back(a->objectName().toStdString(), a->property("tag").toInt());
  EXPECT_EQ(tags, (std::vector<std::pair<std::string, int>>{
                      {"actChart_CrossHairs", 0},    {"actChart_Remove", 0},
                      {"actChart_Zoomin", 0},        {"actChart_Zoomout", 0},
                      {"actChart_LineTrend", 2},     {"actChart_GannFan", 20},
                      {"actChart_FibonacciArcs", 7}, {"actChart_FibonacciRetracements", 11},
                      {"actChart_AddText", 24},      {"actChart_StockBar", 0},
                      {"actChart_StockBar2", 1},     {"actChart_Option", 0},
                      {"actChart_period_M1", 1},     {"actChart_period_M5", 5},
                      {"actChart_period_M15", 15},   {"actChart_period_M30", 30},
                      {"actChart_period_H1", 60},    {"actChart_period_D1", 1440},
                      {"actChart_period_W1", 10080}, {"actChart_period_MN", 43200},
                      {"actChart_Qihuan", 0}}));
  EXPECT_EQ(w.actTrade_New->text(), QString::fromUtf8("市价订单"));
  EXPECT_EQ(w.actChart_period_H1->text(), QString::fromUtf8("60分"));
  EXPECT_EQ(w.PeriodGroup->checkedAction(), w.actChart_period_M30);
  EXPECT_EQ(w.BarStyleGroup->checkedAction(), w.actChart_StockBar);
  EXPECT_EQ(w.PeriodGroup->property("groupIndex").toInt(), 80);
  EXPECT_EQ(w.BarStyleGroup->property("groupIndex").toInt(), 81);
  EXPECT_EQ(w.actChart_Zoomin->shortcut(), QKeySequence(Qt::Key_Up));
  EXPECT_EQ(w.actChart_Zoomout->shortcut(), QKeySequence(Qt::Key_Down));

  // The main menu, 关于系统 an item of the bar itself.
  EXPECT_EQ(w.menuBar(), w.MainMenu1);
  std::vector<std::string> top;
  // An entry with a submenu is listed by the menu's name. The last one has no submenu and is an
  // action of its own, so its mirrors property names the command it stands for.
  for (QAction* a : w.MainMenu1->actions())
    top.push_back(a->menu() ? a->menu()->objectName().toStdString() : a->property("mirrors").toString().toStdString());
  EXPECT_EQ(w.MainMenu1->actions().back()->text(), w.actSysAbout->text());
  EXPECT_TRUE(w.MainMenu1->actions().back()->icon().isNull());
  EXPECT_EQ(top, (std::vector<std::string>{"mmFile", "mmTrade", "mmFund", "mmReport", "mmTools", "actSysAbout"}));
  EXPECT_EQ(Names(w.mmFile->actions()), (std::vector<std::string>{"actAccountPwd", "-", "actAccountRefresh", "-",
                                                                  "actSysMessages", "-", "actSysExit"}));
  EXPECT_EQ(Names(w.mmTrade->actions()), (std::vector<std::string>{"actTrade_New", "actTradePend_New"}));
  EXPECT_EQ(Names(w.mmFund->actions()), (std::vector<std::string>{"miPay2", "miPay"}));
  EXPECT_EQ(Names(w.mmReport->actions()), (std::vector<std::string>{"actAccountRpt1", "actAccountRpt2"}));
  EXPECT_EQ(Names(w.mmTools->actions()), (std::vector<std::string>{"N17", "N18"}));
  EXPECT_EQ(Names(w.pmRate->actions()),
            (std::vector<std::string>{"actTrade_New", "actTradePend_New", "-", "actChart"}));
  EXPECT_EQ(Names(w.pmOrderGrid->actions()),
            (std::vector<std::string>{"actTrade_New", "actTrade_Close", "actTrade_CloseALL", "actTrade_StopLimitDel"}));
  EXPECT_EQ(w.gridTick->PopupMenu(), w.pmRate);
  EXPECT_EQ(w.gridTrade->PopupMenu(), w.pmOrderGrid);
  // The fixture's distribution has no fifth group: no custody item.
  EXPECT_FALSE(w.miPay2->isVisible());

  // Four tool bars at the top, left to right in this order.
  std::vector<QToolBar*> bars{w.tbAccount, w.tbChart, w.tbPeriod, w.tbSystem};
  for (std::size_t i = 0; i < bars.size(); ++i) {
    EXPECT_EQ(w.toolBarArea(bars[i]), Qt::TopToolBarArea);
    EXPECT_EQ(bars[i]->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(bars[i]->iconSize(), QSize(32, 32));
    // Bars can wrap to a second row; left to right order is checked just within one row, and a
    // later bar may not sit higher than an earlier one.
    if (i > 0 && bars[i]->y() == bars[i - 1]->y()) {
      EXPECT_GT(bars[i]->x(), bars[i - 1]->x());
    }
    if (i > 0) {
      EXPECT_GE(bars[i]->y(), bars[i - 1]->y());
    }
    for (QAction* a : bars[i]->actions()) {
      if (a->isSeparator()) continue;
      QWidget* button = bars[i]->widgetForAction(a);
      ASSERT_TRUE(button);
      EXPECT_EQ(button->height(), 52) << a->objectName().toStdString();
    }
  }
  EXPECT_EQ(Names(w.tbAccount->actions()),
            (std::vector<std::string>{"actAccountRefresh", "actAccountInfo", "-", "actTrade_New", "actAccountRpt1"}));
  EXPECT_EQ(
      Names(w.tbChart->actions()),
      (std::vector<std::string>{"actChart_Qihuan", "actChart_CrossHairs", "actChart_Remove", "-", "actChart_Zoomin",
                                "actChart_Zoomout", "-", "actChart_LineTrend", "actChart_GannFan",
                                "actChart_FibonacciArcs", "actChart_FibonacciRetracements", "actChart_AddText",
                                "actChart_StockBar", "actChart_StockBar2", "-", "actChart_Option"}));
  EXPECT_EQ(Names(w.tbPeriod->actions()),
            (std::vector<std::string>{"actChart_period_M1", "actChart_period_M5", "actChart_period_M15",
                                      "actChart_period_M30", "actChart_period_H1", "actChart_period_D1",
                                      "actChart_period_W1", "actChart_period_MN"}));
  EXPECT_EQ(Names(w.tbSystem->actions()), (std::vector<std::string>{"actSysAbout", "-", "actSysExit"}));

  // The chart manager fills the chart panel and starts with its blank tab.
  ASSERT_TRUE(w.chartMng);
  EXPECT_EQ(w.chartMng->parentWidget(), w.pnChart);
  EXPECT_EQ(w.chartMng->count(), 1);
  EXPECT_EQ(w.chartMng->TickCenterHost, DM().ClientConfig().TickCenter_Host);
  EXPECT_EQ(w.chartMng->TickCenterPort, DM().ClientConfig().TickCenter_Port);
  EXPECT_EQ(w.chartMng->TickStore, &DM().TickContainer());
  EXPECT_EQ(w.chartMng->ServerTimeZone, DM().SYSParams().GetServerTimeZone());
  // The callback is set because the practice account may trade; the rights test shows it empty for
  // other values of CanTrade.
  EXPECT_TRUE(static_cast<bool>(w.chartMng->OnSymbolTrade));
}

TEST_F(ExplorerTest, ALanguageTextReachesTheMenuItemThePopupItemAndTheToolButton) {
  DM().SYSResources().SetText("frmExplorer", "actTrade_New", true, "Buy now");
  DM().SYSResources().SetText("frmExplorer", "mmTrade", true, "Trading");
  DM().SYSResources().SetText("frmExplorer", "actSysAbout", true, "About");
  TfrmExplorer& w = Open();
  EXPECT_EQ(w.actTrade_New->text(), QStringLiteral("Buy now"));
  EXPECT_EQ(w.mmTrade->title(), QStringLiteral("Trading"));
  // Menu, popup and tool button are fed by the same QAction, so one text reaches them all. The
  // bar's About item is a separate action that has to take the text over itself.
  EXPECT_EQ(w.mmTrade->actions().at(0)->text(), QStringLiteral("Buy now"));
  EXPECT_EQ(w.pmRate->actions().at(0)->text(), QStringLiteral("Buy now"));
  EXPECT_EQ(w.MainMenu1->actions().back()->text(), QStringLiteral("About"));
  auto* button = qobject_cast<QToolButton*>(w.tbAccount->widgetForAction(w.actTrade_New));
  ASSERT_TRUE(button);
  EXPECT_EQ(button->text(), QStringLiteral("Buy now"));
}

TEST_F(ExplorerTest, CloseAndStopLimitFollowTheRememberedBill) {
  {
    // Nothing remembered and no position: nothing opens.
    TfrmExplorer& w = Open();
    w.BillSelected("");
    w.actTrade_Close->trigger();
    w.actTrade_StopLimitDel->trigger();
    EXPECT_TRUE(m_Opened.empty());
    m_Window.reset();
  }
  const auto eur = Product("EURUSD");
  ASSERT_TRUE(eur);
  const std::string first = PlaceOrder("EURUSD", false, 1);
  const std::string second = PlaceOrder("GBPUSD", true, 1);
  // This one goes to the pending list, so the trade grid below holds two rows and not three.
  const std::string pending = PlaceOrder("EURUSD", false, 1, eur->Ask - 0.0200);
  ASSERT_FALSE(first.empty() || second.empty() || pending.empty());
  TfrmExplorer& w = Open();
  ASSERT_EQ(w.gridTrade->DataRowCount(), 2);
  std::string firstRow;
  {
    std::lock_guard lock(DM().CustBills());
    // Read from the list instead of taken from the first order placed, so the test does not depend
    // on how the list is sorted.
    firstRow = DM().CustBills().At(0).BillId;
  }
  struct Case {
    std::string Remembered;
    std::vector<std::string> Close;
    std::vector<std::string> StopLimit;
  };
  // With nothing remembered the first position is used. A pending order has nothing to close, but
  // its stop and limit can be changed in the pending dialog. An id that is in neither list opens
  // nothing, with no fallback to the first row.
  for (const Case& c :
       {Case{"", {"sell:" + firstRow}, {"sell:" + firstRow}}, Case{second, {"sell:" + second}, {"sell:" + second}},
        Case{pending, {}, {"pend:" + pending}}, Case{"DX0000099", {}, {}}}) {
    SCOPED_TRACE(c.Remembered);
    w.BillSelected(c.Remembered);
    m_Bills.clear();
    w.actTrade_Close->trigger();
    EXPECT_EQ(m_Bills, c.Close);
    m_Bills.clear();
    w.actTrade_StopLimitDel->trigger();
    EXPECT_EQ(m_Bills, c.StopLimit);
  }
  // After a reload the grid remembers its first position again.
  w.BillSelected("DX0000099");
  Host().Dealing.PushBills(kSimPracticeCustId);
  // The reload comes by push; waiting for the first id shows that the unknown one was dropped.
  ASSERT_TRUE(WaitFor([&] { return w.SelectedBillId() == firstRow; }));
}

TEST_F(ExplorerTest, TradeActionsFollowTheCustomersRightsAndTheParameters) {
  struct Case {
    int CanTrade;
    bool DisablePend;
    bool Trade;
    bool Pend;
  };
  // CanTrade 2 keeps the actions enabled, unlike 0, although the dialogs open just for 1; the
  // chart's trade callback follows the stricter rule too. DisablePendBill takes away the pending
  // action alone.
  for (const Case& c : {Case{1, false, true, true}, Case{0, false, false, false}, Case{2, false, true, true},
                        Case{1, true, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.CanTrade << " " << c.DisablePend);
    Host().Dealing.SetAccountRights(kSimPracticeCustId, c.CanTrade, 1);
    ASSERT_TRUE(WaitFor([&] { return DM().Customer().bCanTrade == c.CanTrade; }));
    Host().Dealing.SetSysParam("DisablePendBill", c.DisablePend ? "1" : "0");
    // Setting the parameter on the server is not enough: it is pushed and the client's own value
    // awaited before the window is made.
    Host().Dealing.PushSysParams();
    ASSERT_TRUE(WaitFor([&] { return DM().SYSParams().GetParamBool("DisablePendBill", false) == c.DisablePend; }));
    TfrmExplorer& w = Open();
    // A hidden action reads as disabled: show it, as the start-up timer does
    // with "BatchCloseAll" set, to see the state the rights gave it.
    w.actTrade_CloseALL->setVisible(true);
    for (QAction* a : {w.actTrade_New, w.actTrade_Close, w.actTrade_StopLimitDel, w.actTrade_CloseALL})
      EXPECT_EQ(a->isEnabled(), c.Trade) << a->objectName().toStdString();
    EXPECT_EQ(w.actTradePend_New->isEnabled(), c.Pend);
    EXPECT_EQ(static_cast<bool>(w.chartMng->OnSymbolTrade), c.CanTrade == 1);
    // The received messages add up over the rows, so the difference counts. Triggering a disabled
    // action does nothing, hence 0 without the right.
    const int before = Received(kSimMsgCloseAll);
    w.actTrade_CloseALL->trigger();
    Pump(100);
    EXPECT_EQ(Received(kSimMsgCloseAll) - before, c.Trade ? 1 : 0);
    m_Window.reset();
  }
}

TEST_F(ExplorerTest, CloseAllIsHiddenUntilTheStartupTimerThenAsTheParameterSays) {
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch);
    Host().Dealing.SetSysParam("BatchCloseAll", batch ? "1" : "0");
    std::string errText;
    // BatchCloseAll is a value held by the data module, so the session data is loaded again for
    // the changed parameter to reach it.
    ASSERT_TRUE(DM().LoadSessionData(errText)) << errText;
    ASSERT_EQ(DM().BatchCloseAll(), batch);
    TfrmExplorer& w = Open();
    // Hidden in both rows: even with the parameter set, the action waits for the start-up timer.
    EXPECT_FALSE(w.actTrade_CloseALL->isVisible());
    ASSERT_TRUE(Start());
    EXPECT_EQ(w.actTrade_CloseALL->isVisible(), batch);
    m_Window.reset();
  }
}

TEST_F(ExplorerTest, CloseAllRefreshAndSearchSendTheirRequests) {
  ASSERT_FALSE(PlaceOrder("EURUSD", false, 1).empty());
  ASSERT_FALSE(PlaceOrder("GBPUSD", true, 1).empty());
  TfrmExplorer& w = Open();
  ASSERT_TRUE(Start());

  // 平仓所有: one 5307 with the account, no question; the positions go.
  Host().Server.ClearReceived();
  w.actTrade_CloseALL->trigger();
  ASSERT_TRUE(WaitFor([&] { return DM().CustBills().Count() == 0; }));
  EXPECT_EQ(Received(kSimMsgCloseAll), 1);
  EXPECT_TRUE(Boxes().Questions.empty());
  // The record holds the traffic of more than one endpoint, so the frames are filtered by endpoint
  // and message number.
  for (const SimFrame& f : Host().Server.Received()) {
    const auto m = SimParseTrade(f.Payload);
    if (f.Endpoint == 0 && m && m->MsgId == kSimMsgCloseAll) {
      EXPECT_NE(m->Body.toStdString().find(kSimPracticeCustId), std::string::npos);
    }
  }

  // 账户刷新: 323.
  w.actAccountRefresh->trigger();
  EXPECT_TRUE(WaitFor([&] { return Received(kSimMsgAccountRefresh) == 1; }));

  // 检索: 6022 for state 0 and the pickers' period; the grid shows the reply.
  ASSERT_TRUE(WaitFor([&] { return Host().Dealing.History(kSimPracticeCustId).size() >= 2; }));
  // A start that differs from the default in date and time shows that both pickers go into the
  // query; the end keeps its default of today, 23:59:59.
  w.dtHistStartDate->setDate(QDate::currentDate().addDays(-3));
  w.dtHistStartTime->setTime(QTime(1, 2, 3));
  w.gridHist->SetDataRowCount(1);
  w.gridHist->SetDataCell(0, 0, kMarker);
  Host().Server.ClearReceived();
  w.AdvGlowButton1->click();
  // Checked without waiting, because the click returns after the search has been answered.
  ASSERT_EQ(Received(kSimMsgHistory), 1);
  for (const SimFrame& f : Host().Server.Received()) {
    const auto m = SimParseTrade(f.Payload);
    if (f.Endpoint != 0 || !m || m->MsgId != kSimMsgHistory) continue;
    TCustBill_Query q;
    ASSERT_TRUE(SimReadRecord(m->Body, q));
    EXPECT_EQ(q.BillState, 0);
    EXPECT_EQ(q.CustId, kSimPracticeCustId);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", q.dtStart),
              QDate::currentDate().addDays(-3).toString("yyyy-MM-dd").toStdString() + " 01:02:03");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", q.dtEnd),
              QDate::currentDate().toString("yyyy-MM-dd").toStdString() + " 23:59:59");
  }
  EXPECT_EQ(Cells(*w.gridHist).find(kMarker), std::string::npos);
  EXPECT_GE(w.gridHist->DataRowCount(), 2);

  // A failed search says so and keeps the rows.
  SimFault fault;
  fault.ErrorCode = 60001;
  // The scripted error answers the next history request; the marker and the row count then show
  // that the old rows were not cleared by the failed search.
  Host().Dealing.ScriptReply(kSimMsgHistory, fault);
  w.gridHist->SetDataCell(0, 0, kMarker);
  const int rows = w.gridHist->DataRowCount();
  w.AdvGlowButton1->click();
  EXPECT_EQ(Boxes().Infos.size(), 1u);
  EXPECT_EQ(w.gridHist->DataRowCount(), rows);
  EXPECT_EQ(w.gridHist->GetDataCell(0, 0), kMarker);
}

TEST_F(ExplorerTest, PeriodsBarStylesAndDrawingToolsWorkOnTheActiveChart) {
  TfrmExplorer& w = Open();
  // Without any chart nothing happens and the checks stay.
  while (w.chartMng->count() > 0) {
    QWidget* page = w.chartMng->widget(0);
    // removeTab takes the page out without deleting it, so the page is deleted by hand.
    w.chartMng->removeTab(0);
    delete page;
  }
  ASSERT_EQ(w.chartMng->ActiveChart(), nullptr);
  // Triggering a checkable action in a group would move the check; with no chart to apply it to,
  // the former action has to end up checked.
  w.actChart_period_H1->trigger();
  w.actChart_StockBar2->trigger();
  w.actChart_LineTrend->trigger();
  w.actChart_Zoomin->trigger();
  w.actChart_CrossHairs->trigger();
  EXPECT_EQ(w.PeriodGroup->checkedAction(), w.actChart_period_M30);
  EXPECT_EQ(w.BarStyleGroup->checkedAction(), w.actChart_StockBar);

  // Both boards open charts by double-click; 图表 too, but not for USDX.
  w.gridTickRef->OnSymbolNewChart(*w.gridTickRef, "GBPUSD");
  ASSERT_TRUE(w.chartMng->ActiveChart());
  EXPECT_EQ(w.chartMng->ActiveChart()->SymbolCode(), "GBPUSD");
  // The command acts on the remembered symbol. For the reference product USDX it opens nothing and
  // the GBPUSD chart stays active.
  w.SymbolSelected("USDX");
  w.actChart->trigger();
  EXPECT_EQ(w.chartMng->ActiveChart()->SymbolCode(), "GBPUSD");
  w.SymbolSelected("EURUSD");
  w.actChart->trigger();
  // Fetched again because the new tab is now the active chart; this pointer is used to the end of
  // the test.
  TfrmStockChart* chart = w.chartMng->ActiveChart();
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->SymbolCode(), "EURUSD");
  EXPECT_EQ(chart->Period(), 30);
  EXPECT_EQ(chart->Digits(), Product("EURUSD")->Digit);
  EXPECT_EQ(w.chartMng->count(), 2);

  for (QAction* period : w.PeriodGroup->actions()) {
    SCOPED_TRACE(period->objectName().toStdString());
    period->trigger();
    int checked = 0;
    for (QAction* a : w.PeriodGroup->actions()) checked += a->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(period->isChecked());
    // The period in minutes equals the action's tag, and the same chart follows each trigger.
    EXPECT_EQ(chart->Period(), period->property("tag").toInt());
  }
  w.actChart_StockBar2->trigger();
  EXPECT_EQ(chart->Chart().KStyle(), ksAmericia);
  EXPECT_TRUE(w.actChart_StockBar2->isChecked());
  EXPECT_FALSE(w.actChart_StockBar->isChecked());
  w.actChart_StockBar->trigger();
  EXPECT_EQ(chart->Chart().KStyle(), ksBar);
  for (QAction* tool : {w.actChart_LineTrend, w.actChart_GannFan, w.actChart_FibonacciArcs,
                        w.actChart_FibonacciRetracements, w.actChart_AddText}) {
    tool->trigger();
    // A tool need not be used up before the next is chosen: each trigger replaces the armed one.
    EXPECT_TRUE(chart->Chart().DrawingMode());
    EXPECT_EQ(chart->Chart().ArmedTool(), tool->property("tag").toInt());
  }
  w.actChart_CrossHairs->trigger();
  EXPECT_TRUE(chart->Chart().ShowCursor());
}

TEST_F(ExplorerTest, ChartOnlyLayoutToggledTwiceRestoresVisibilityAndSizes) {
  TfrmExplorer& w = Open();
  // Lets the layout settle, so the sizes kept for the comparison are final.
  Pump(50);
  const QList<int> ticks = w.sSplitter2->sizes();
  const QList<int> cust = w.sSplitter1->sizes();
  const int chartWidth = w.pnChart->width();
  w.actChart_Qihuan->trigger();
  Pump(50);
  EXPECT_TRUE(w.pgTicks->isHidden());
  EXPECT_TRUE(w.pnCustInfo->isHidden());
  // handle(1) is the bar between the first and second widget; left visible, it would remain as a
  // strip beside the chart.
  EXPECT_TRUE(w.sSplitter2->handle(1)->isHidden());
  EXPECT_TRUE(w.sSplitter1->handle(1)->isHidden());
  EXPECT_GT(w.pnChart->width(), chartWidth);
  EXPECT_TRUE(w.chartMng->isVisible());
  SaveShot(w, "main_window_chart_only");
  w.actChart_Qihuan->trigger();
  Pump(50);
  EXPECT_FALSE(w.pgTicks->isHidden());
  EXPECT_FALSE(w.pnCustInfo->isHidden());
  EXPECT_FALSE(w.sSplitter2->handle(1)->isHidden());
  EXPECT_EQ(w.sSplitter2->sizes(), ticks);
  EXPECT_EQ(w.sSplitter1->sizes(), cust);
}

TEST_F(ExplorerTest, UpAndDownZoomTheActiveChartWhileTheGridHasTheFocus) {
  ASSERT_FALSE(PlaceOrder("EURUSD", false, 1).empty());
  ASSERT_FALSE(PlaceOrder("GBPUSD", false, 1).empty());
  TfrmExplorer& w = Open();
  w.activateWindow();
  // Key shortcuts act in the active window, so the focus alone would not do.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.ShowSymbolChart("EURUSD");
  TfrmStockChart* chart = w.chartMng->ActiveChart();
  ASSERT_TRUE(chart);
  w.pgCustInfo->setCurrentWidget(w.tbsTrade);
  w.gridTrade->setFocus();
  // The second of two rows is selected, so an Up key that reached the grid would visibly move the
  // row.
  w.gridTrade->SelectDataRow(1);
  ASSERT_TRUE(WaitFor([&] { return w.gridTrade->hasFocus(); }));
  const int row = w.gridTrade->CurrentDataRow();
  const int scale = chart->Chart().Scale();
  QTest::keyClick(w.gridTrade, Qt::Key_Up);
  // One Up doubles the scale and one Down halves it back, and the row stays, so the shortcut took
  // the key before the grid.
  EXPECT_EQ(chart->Chart().Scale(), scale * 2);
  EXPECT_EQ(w.gridTrade->CurrentDataRow(), row);
  QTest::keyClick(w.gridTrade, Qt::Key_Down);
  EXPECT_EQ(chart->Chart().Scale(), scale);
  EXPECT_EQ(w.gridTrade->CurrentDataRow(), row);
}

TEST_F(ExplorerTest, PayItemsOpenTheirWindowOrPageForALiveAccountWithFundRights) {
  TSoftDistribution& d = DM().SoftDistribution();
  // With a page address in TradeHost5B the custody item is visible; %s marks the place of the
  // account id.
  d.TradeHost5B = "https://bank.example/c?id=%s";
  TfrmExplorer& w = Open();
  EXPECT_TRUE(w.miPay2->isVisible());
  TCustomerItem& c = DM().Customer();
  const std::string id = c.CustId;

  // A practice account gets nothing.
  d.CustPayType = 1;
  d.CustPayUrl = "https://pay.example/in?id=%s";
  w.miPay->trigger();
  d.TradeHost5 = "2";
  w.miPay2->trigger();
  EXPECT_TRUE(Services().Urls.empty());
  EXPECT_TRUE(m_Opened.empty());

  c.itype = 1;
  c.bCanFund = 1;
  // The id reaches the address in upper case and percent-encoded, A%26B; a raw & would start a new
  // parameter.
  c.CustId = "a&b";
  struct Case {
    int PayType;
    const char* Url;
    std::vector<std::string> Urls;
    std::vector<std::string> Opened;
  };
  // Types 1 and 2 put the id in place of %s and leave an existing %20 alone. Type 0 does not fill
  // it in: the % itself is encoded as %25, and the fund window opens as well. The file and
  // javascript addresses open nothing.
  for (const Case& k : {Case{1, "https://pay.example/in?id=%s", {"https://pay.example/in?id=A%26B"}, {}},
                        Case{2, "https://pay.example/%20%s", {"https://pay.example/%20A%26B"}, {}},
                        Case{0, "https://pay.example/in?id=%s", {"https://pay.example/in?id=%25s"}, {"fund"}},
                        Case{1, "file:///x", {}, {}}, Case{2, "javascript:x", {}, {}}}) {
    SCOPED_TRACE(k.Url);
    Services().Urls.clear();
    // Both recorders are cleared, since a row may expect a page, a window, both or nothing at all.
    m_Opened.clear();
    d.CustPayType = k.PayType;
    d.CustPayUrl = k.Url;
    w.miPay->trigger();
    EXPECT_EQ(Services().Urls, k.Urls);
    EXPECT_EQ(m_Opened, k.Opened);
  }

  // 农行托管: "2" in TradeHost5 wins over "0" in TradeHost4B.
  Services().Urls.clear();
  m_Opened.clear();
  d.TradeHost5 = "2";
  d.TradeHost4B = "0";
  w.miPay2->trigger();
  EXPECT_TRUE(m_Opened.empty());
  ASSERT_EQ(Services().Urls.size(), 1u);
  // With TradeHost5 no longer 2, the 0 in TradeHost4B decides and the fund window opens instead of
  // the page.
  d.TradeHost5 = "x";
  w.miPay2->trigger();
  EXPECT_EQ(m_Opened, std::vector<std::string>{"fund"});
  c.CustId = id;
}

TEST_F(ExplorerTest, CalculatorAndEditorStartTheFirstProgramFoundOnPath) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString calc = QDir(dir.path()).filePath("gnome-calculator");
  {
    QFile f(calc);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    // The search on PATH accepts executable files, so the bit has to be set.
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }
  const QByteArray oldPath = qgetenv("PATH");
  // PATH then holds just this folder, so programs installed on the machine cannot influence the
  // result. It belongs to the whole process and is put back at the end.
  qputenv("PATH", dir.path().toLocal8Bit());
  {
    TfrmExplorer& w = Open();
    EXPECT_TRUE(w.N17->isVisible());
    EXPECT_FALSE(w.N18->isVisible());  // no editor in that folder
    w.N17->trigger();
    ASSERT_EQ(Services().Programs().Starts.size(), 1u);
    // The start is recorded with the full path found, not the bare program name.
    EXPECT_EQ(Services().Programs().Starts[0].Path, calc.toStdString());
    EXPECT_TRUE(Services().Programs().Starts[0].Arguments.empty());
    m_Window.reset();
  }
  qputenv("PATH", QByteArray());
  {
    TfrmExplorer& w = Open();
    EXPECT_FALSE(w.N17->isVisible());
    EXPECT_FALSE(w.N18->isVisible());
    m_Window.reset();
  }
  qputenv("PATH", oldPath);
}

TEST_F(ExplorerTest, TheStartupTimerOpensTheFirstProductsChartAndTicksReachIt) {
  TfrmExplorer& w = Open();
  ASSERT_TRUE(Start());
  std::string first;
  {
    // The lock covers just this read, in its own block, so it is released before the test waits
    // for the chart.
    std::lock_guard lock(DM().Products());
    first = DM().Products().At(0).Symbol;
  }
  TfrmStockChart* chart = w.chartMng->ActiveChart();
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->SymbolCode(), first);
  EXPECT_EQ(w.chartMng->count(), 1);  // the blank tab was taken over
  // The chart exists before its data does, so the loading is waited for separately and with its
  // own time limit.
  ASSERT_TRUE(WaitFor([&] { return chart->Loaded(); }, 10000));
  SaveShot(w, "main_window_chart");
}

TEST_F(ExplorerTest, DialogActionsRunTheirDialogsAndStatementsCoverTheLastDay) {
  TfrmExplorer& w = Open();
  w.actAccountInfo->trigger();
  w.actAccountPwd->trigger();
  w.MainMenu1->actions().back()->trigger();  // 关于系统 on the bar
  w.actAccountRpt1->trigger();               // cancelled: no statement
  EXPECT_EQ(m_Opened, (std::vector<std::string>{"frmAccountDlgX", "frmAccountPwd", "frmAbout", "frmAccountRpt"}));

  // 系统信息 shows the viewer also without any mail.
  {
    std::lock_guard lock(DM().Mails());
    DM().Mails().Clear();
  }
  w.actSysMessages->trigger();
  EXPECT_TRUE(w.BroadcastDlg->isVisible());

  // On OK the statement asks for the whole last day.
  m_AcceptPeriod = true;
  for (QAction* report : {w.actAccountRpt1, w.actAccountRpt2}) {
    SCOPED_TRACE(report->objectName().toStdString());
    Host().Server.ClearReceived();
    report->trigger();
    int queries = 0;
    for (const SimFrame& f : Host().Server.Received()) {
      const auto m = SimParseTrade(f.Payload);
      if (f.Endpoint != 0 || !m) continue;
      TCustBill_Query bills;
      TCustFund_Query funds;
      double start = 0, end = 0;
      // Each body is tried as a bill query, then as a fund query; anything else the client sent
      // meanwhile is passed over.
      if (SimReadRecord(m->Body, bills)) {
        start = bills.dtStart;
        end = bills.dtEnd;
      } else if (SimReadRecord(m->Body, funds)) {
        start = funds.dtStart;
        end = funds.dtEnd;
      } else {
        continue;
      }
      ++queries;
      EXPECT_EQ(FormatDateTime("hh:nn:ss", start), "00:00:00");
      // The picked end date alone would mean midnight at its start and leave out that day's
      // entries, so the query runs to its last second.
      EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", end),
                m_PeriodEnd.toString("yyyy-MM-dd").toStdString() + " 23:59:59");
    }
    // Without this the loop could pass without having checked a single query.
    EXPECT_GT(queries, 0);
  }
}

}  // namespace
