// The main window against the simulator in process: the practice account
// logged in, the tick observers and quotes left to the window's start-up
// timer (shortened), recording message boxes, a dialog driver that records
// which order dialog was opened, and a recorder in place of the real ending.
#include "LoggedInFixture.h"

#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimeEdit>

#include <memory>
#include <string>
#include <vector>

#include "DialogRunner.h"
#include "FileUtil.h"
#include "GbkText.h"
#include "IniFile.h"
#include "SimFraming.h"
#include "foundation/NumberUtils.h"
#include "UClientConfig.h"
#include "UClientTrading.h"
#include "UCustBills.h"
#include "UCustomers.h"
#include "UProducts.h"
#include "USYSParams.h"
#include "USYSResources.h"
#include "UTickContainer.h"
#include "terminal/ExplorerTexts.h"
#include "terminal/UBroadcastDlg.h"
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
constexpr const char* kMarker = "marker";

class ExplorerTest : public TLoggedInFixture {
 protected:
  TLoggedInOptions Options() const override {
    TLoggedInOptions options;
    options.StartQuotes = false;  // the window's start-up timer does it
    return options;
  }

  void SetUp() override {
    TLoggedInFixture::SetUp();
    if (HasFatalFailure()) return;
    m_OldDisplayName = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Dexaro"));
    SetExplorerIdleMsForTests(kShortIdleMs);
    SetQuitFunctionForTests([this] { ++m_Quits; });
    SetDialogDriverForTests([this](QDialog& dialog) {
      if (dynamic_cast<TfrmOrderNewDlg*>(&dialog)) m_Opened.push_back("new");
      else if (dynamic_cast<TfrmOrderSellDlg*>(&dialog)) m_Opened.push_back("sell");
      else if (dynamic_cast<TfrmOrderPendDlg*>(&dialog)) m_Opened.push_back("pend");
      else m_Opened.push_back("other");
      return static_cast<int>(QDialog::Rejected);
    });
  }

  void TearDown() override {
    m_Window.reset();
    SetDialogDriverForTests({});
    SetQuitFunctionForTests({});
    SetExplorerIdleMsForTests(0);
    QGuiApplication::setApplicationDisplayName(m_OldDisplayName);
    TLoggedInFixture::TearDown();
  }

  // The window as the program entry makes it.
  TfrmExplorer& Open() {
    m_Window = std::make_unique<TfrmExplorer>(DM());
    SetMainWindowTarget(m_Window.get());
    m_Window->resize(1280, 720);
    m_Window->show();
    return *m_Window;
  }

  // Waits for the start-up timer and the quote connection.
  bool Start() {
    return WaitFor([&] { return m_Window->Started() && DM().TickContainer().Connection().IsConnected(); });
  }

  std::string Status() const { return QStringToGbk(m_Window->lblCustInfo->text()); }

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
    Pump(200);
    return all;
  }

  bool RefTabVisible() const { return m_Window->pgTicks->isTabVisible(m_Window->pgTicks->indexOf(m_Window->tbsTickRef)); }
  bool TickTabVisible() const { return m_Window->pgTicks->isTabVisible(m_Window->pgTicks->indexOf(m_Window->tbsTick)); }

  std::unique_ptr<TfrmExplorer> m_Window;
  std::vector<std::string> m_Opened;
  int m_Quits = 0;
  QString m_OldDisplayName;
};

TEST_F(ExplorerTest, PracticeLoginShowsTheAccountAndStartsOnlyAfterTheIdleTimer) {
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
  Pump(100);
  EXPECT_EQ(Received(kSimMsgClientReady), 1);
  EXPECT_EQ(Host().Dealing.ReadyCount(), 1);
}

TEST_F(ExplorerTest, OnlyAnAccountThatMayTradeOpensOrderDialogs) {
  const auto eur = Product("EURUSD");
  ASSERT_TRUE(eur);
  ASSERT_FALSE(PlaceOrder("EURUSD", false, 1).empty());
  ASSERT_FALSE(PlaceOrder("EURUSD", false, 1, eur->Ask - 0.0200).empty());
  struct Case {
    int CanTrade;
    std::vector<std::string> Opened;
  };
  for (const Case& c : {Case{0, {}}, Case{1, {"new", "sell", "sell", "pend"}}, Case{2, {}}}) {
    SCOPED_TRACE(c.CanTrade);
    Host().Dealing.SetAccountRights(kSimPracticeCustId, c.CanTrade, 1);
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
  ASSERT_TRUE(Quoted());
  ASSERT_EQ(w.gridTrade->DataRowCount(), 1);

  const auto mark = [&] {
    w.gridTrade->SetDataCell(TKQOrderGridS::kColClosePrice, 0, kMarker);
    for (int r = 0; r < w.gridAccount->DataRowCount(); ++r) w.gridAccount->SetDataCell(1, r, kMarker);
    w.lblCustInfo->setText(kMarker);
  };
  const auto marked = [&] {
    return w.gridTrade->GetDataCell(TKQOrderGridS::kColClosePrice, 0) == kMarker &&
           Cells(*w.gridAccount).find(kMarker) != std::string::npos && Status() == kMarker;
  };

  // A pending order's symbol: the board moves, the account views do not.
  mark();
  ASSERT_TRUE(Quote("GBPUSD", 1.3010));
  const int gbpRow = w.gridTick->FindSymbolRow("GBPUSD");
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
  TCustomerItem& customer = DM().Customer();
  const std::string red = "<font color=\"#FF0000\">";
  // Without the parameter: its default, 70.
  {
    TSYSParams& params = DM().SYSParams();
    std::lock_guard lock(params);
    for (int i = params.Count() - 1; i >= 0; --i)
      if (params.At(i).ParamId == kParamAccountForceSell) params.Delete(i);
  }
  ASSERT_EQ(DM().SYSParams().GetParamInt(kParamAccountForceSell, -1), -1);
  struct Case {
    double Equity;
    double UsedMargin;
    bool Red;
  };
  for (const Case& c : {Case{5000, 0, false}, Case{899.90, 1000, true}, Case{900.00, 1000, false}}) {
    SCOPED_TRACE(c.Equity);
    customer.Equity = c.Equity;
    customer.usedMrg = c.UsedMargin;
    w.UpdateCustInfo();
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
  EXPECT_FALSE(TickTabVisible());
  EXPECT_FALSE(RefTabVisible());
  EXPECT_EQ(w.pgTicks->currentWidget(), w.tbsTick);
  EXPECT_TRUE(w.gridTick->isVisible());
  ASSERT_TRUE(Start());

  // The server's list has them again: the tabs stay hidden, the reference
  // board is not reloaded and gets no tick.
  Host().Dealing.PushProducts();
  ASSERT_TRUE(WaitFor([&] { return DM().Products().Count() == all; }));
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
  DM().Customer().FirstName = "stale";
  w.UpdateCaption();
  w.gridAccount->SetDataCell(1, 0, kMarker);
  Host().Dealing.Deposit(kSimPracticeCustId, 1234.5);
  const TCustomerItem after = Host().Dealing.Customer(kSimPracticeCustId);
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
  w.gridHist->SetDataRowCount(1);
  w.gridHist->SetDataCell(0, 0, kMarker);
  Host().Dealing.PushHistory(kSimPracticeCustId);
  EXPECT_TRUE(WaitFor([&] { return Cells(*w.gridHist).find(kMarker) == std::string::npos; }));

  // 6514: the broadcast viewer shows the newest mail (the welcome mail that
  // answered the ready message may have shown it already).
  Pump(200);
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
  EXPECT_FALSE(w.close());
  ASSERT_EQ(Boxes().Questions.size(), 1u);
  EXPECT_EQ(Boxes().Questions[0], "你确定退出 Dexaro ?"_gbk);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(m_Quits, 0);

  Host().Dealing.PushMail(kSimPracticeCustId, "s", "c");
  ASSERT_TRUE(WaitFor([&] { return w.BroadcastDlg->isVisible(); }));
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
  Pump(100);
  EXPECT_EQ(m_Quits, 1);
  EXPECT_TRUE(Boxes().Infos.empty());
  EXPECT_TRUE(Boxes().Questions.empty());
  (void)w;

  m_Window.reset();
  EXPECT_EQ(DM().TickContainer().ObserverCount(), 4);
  ASSERT_TRUE(Quote("EURUSD", 1.0999));
  ASSERT_TRUE(Quote("USDX", 104.75));
}

TEST_F(ExplorerTest, ARefusedReloginShowsOneBoxAfterTheHandler) {
  Open();
  TClientTrading& trading = DM().ClientTrading();
  emit trading.OnReloginFailed(&trading, "refused");
  emit trading.OnReloginFailed(&trading, "refused again");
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
  ini.WriteString(kClientSection, kNewsServerKey, " http://127.0.0.1:8123 ");
  ASSERT_TRUE(ini.UpdateFile());
  DM().LoadConfig();
  EXPECT_EQ(DM().ClientConfig().NewsServer, "http://127.0.0.1:8123");
  struct Case {
    const char* LanguageFile;
    const char* Url;
  };
  for (const Case& c : {Case{"Simplified.lng", "http://127.0.0.1:8123/CHS/news/content/xml/rss.xml"},
                        Case{"English.lng", "http://127.0.0.1:8123/EN/news/content/xml/rss.xml"},
                        Case{"Traditional.lng", "http://127.0.0.1:8123/EN/news/content/xml/rss.xml"}}) {
    DM().SYSResources().CollectionFile = File(c.LanguageFile);
    TfrmExplorer& w = Open();
    EXPECT_EQ(w.gridNews->FeedUrl().toStdString(), c.Url);
    m_Window.reset();
  }
}

}  // namespace
