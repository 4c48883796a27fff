/*
 * Builds the main window in two phases and then keeps it current. The constructor makes the widget
 * frame and the commands; FormCreate then fills the frame with boards and grids that read the data
 * module's records directly. After that, two flows drive the views: change signals of the trading
 * client reload the view concerned, and ticks pass from the observer through ObserverTick to the
 * boards, the chart and the account views. Ticks start with the idle timer, when all these views
 * exist. Grid callbacks remember a selection or open an order dialog by id or symbol. Both ways of
 * ending meet in QuitTerminal.
 */
#include "terminal/UExplorer.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "foundation/DebugLog.h"
#include "foundation/GbkText.h"
#include "foundation/GuardedCall.h"
#include "client/UAppDM.h"
#include "client/UClientConfig.h"
#include "client/UClientTrading.h"
#include "records/UCustBillItem.h"
#include "records/UCustBills.h"
#include "records/UCustomers.h"
#include "records/UMails.h"
#include "records/UProducts.h"
#include "records/USYSParams.h"
#include "records/USYSResources.h"
#include "records/USoftDistribution.h"
#include "client/UTickUpdateObserver.h"
#include "client/WaitLoop.h"
#include "foundation/ui/ColorConvert.h"
#include "terminal/ExplorerTexts.h"
#include "terminal/FormTranslation.h"
#include "terminal/UBroadcastDlg.h"
#include "chart/UKQChartXMng.h"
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
#include "foundation/MessageBoxService.h"

namespace {

int g_IdleMs = kExplorerIdleMs;
// While this is set, QuitTerminal calls it and touches neither the shutting-down flag nor the
// event loop.
std::function<void()> g_QuitForTests;

// The close question's key and its local default.
constexpr const char* kCloseQuestionKey = "ResSigoffSysConfirmMessage";
constexpr const char* kCloseQuestionDefault = "Are you sure exit the %s ?";

// A page of a tab widget: a plain widget whose one child fills it.
QWidget* AddPage(QTabWidget& pages, const char* name, const char* textUtf8) {
  // The page belongs to the tab widget, so Qt deletes it. The layout set here is required later:
  // PlaceGrid and the search bar add to page->layout() without checking for null.
  auto* page = new QWidget(&pages);
  page->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  pages.addTab(page, QString::fromUtf8(textUtf8));
  return page;
}

// Puts a grid on its page, filling it.
template <class TGrid>
TGrid* PlaceGrid(QWidget& page, const char* name) {
  // The page becomes the grid's owner, so callers keep a plain pointer and must not delete it. The
  // page must come from AddPage or have a layout of its own.
  auto* grid = new TGrid(&page);
  grid->setObjectName(QString::fromLatin1(name));
  page.layout()->addWidget(grid);
  return grid;
}

// Turns a $00BBGGRR value into the #rrggbb text a style sheet needs; 0x002F2F2F gives #2f2f2f.
QString ColorName(unsigned color) { return TColorToQColor(color).name(); }

}  // namespace

int ExplorerIdleMs() { return g_IdleMs; }

// FormCreate reads the delay once, so a change has no effect on a window that is already built.
// SetExplorerIdleMsForTests(0) puts 2000 back.
void SetExplorerIdleMsForTests(int ms) { g_IdleMs = ms > 0 ? ms : kExplorerIdleMs; }

void QuitTerminal() {
  if (g_QuitForTests) {
    g_QuitForTests();
    return;
  }
  // The flag must be set before the loop is told to end: closeEvent reads it and then accepts
  // without asking.
  SetShuttingDown(true);
  // exit() returns to its caller, so the code after a QuitTerminal call still runs; the loop ends
  // once control is back in it.
  QCoreApplication::exit(0);
}

void SetQuitFunctionForTests(std::function<void()> quit) { g_QuitForTests = std::move(quit); }

// --- Creation ------------------------------------------------------------------------------

TfrmExplorer::TfrmExplorer(TAppDM& appDM, QWidget* parent) : QMainWindow(parent), m_AppDM(appDM) {
  // The order is fixed. FormCreate adds grids to the pages made here, and hands pmRate and
  // pmOrderGrid to the grids by value, so those pointers must be set before it runs.
  BuildLayout();
  // The commands exist before the translation, so it reaches every caption.
  BuildActions();
  BuildMenus();
  BuildToolBars();
  FormCreate();
}

// Runs while the members and child widgets still exist. The children are deleted later, by the
// QWidget base, when m_Observer and the other members are already gone, so no callback may arrive
// by then.
TfrmExplorer::~TfrmExplorer() { Disconnect(); }

void TfrmExplorer::Disconnect() {
  // The timer stops first, as a late Timer_IdleTimer would subscribe to the ticks again.
  if (Timer_Idle) Timer_Idle->stop();
  m_Ticks.Cancel();
  // The callback captured this window, so it is cleared as well as unsubscribed.
  if (m_Observer) m_Observer->OnTick = nullptr;
  // With no signal and no slot named, this cuts each connection from the trading client to this
  // window, so a signal added in ConnectTrading needs no matching line here.
  QObject::disconnect(&m_AppDM.ClientTrading(), nullptr, this, nullptr);
  if (gridNews) gridNews->StartNews(false);
}

// Makes the empty frame: quotes and chart above, account pages below, and the search bar of the
// closed trades. Each widget gets a parent as it is made, so the member pointers own nothing.
void TfrmExplorer::BuildLayout() {
  setObjectName(QStringLiteral("frmExplorer"));
  resize(kExplorerWidth, kExplorerHeight);
  const QString window = ColorName(kExplorerColor);
  // The # selectors match object names, so renaming a widget silently loses its rule. Selectors
  // with a bare class name, such as QMenu or QToolButton, reach all descendants of the window. The
  // %1 stands for the window colour; the other colours are written out.
  setStyleSheet(QStringLiteral("QMainWindow#frmExplorer { background: %1; }"
                               "QSplitter::handle { background: #3c3c3c; }"
                               "QTabWidget::pane { border: 1px solid #3c3c3c; top: -1px; }"
                               "QTabBar::tab { background: #262626; color: #a8a8a8; padding: 4px 14px;"
                               " border: 1px solid #3c3c3c; border-top: none; min-width: 60px; }"
                               "QTabBar::tab:selected { background: #1a1a1a; color: #ffa313;"
                               " border-bottom: 2px solid #ffa313; }"
                               "QTabBar::tab:hover:!selected { color: #e0e0e0; }"
                               "QWidget#pnChart { background: #141414; border: 1px solid #3c3c3c; }"
                               "QWidget#pnCustInfoStrip { background: #1f1f1f; border-top: 1px solid #ffa313; }"
                               "QLabel#lblCustInfo { color: #d9d9d9; padding: 3px 8px; }"
                               "QWidget#pnHistSearch { background: #262626; }"
                               "QMenuBar { background: #1f1f1f; color: #d9d9d9; border-bottom: 1px solid #3c3c3c; }"
                               "QMenuBar::item { padding: 4px 12px; background: transparent; }"
                               "QMenuBar::item:selected { background: #3a3a3a; color: #ffa313; }"
                               "QMenu { background: #262626; color: #d9d9d9; border: 1px solid #4a4a4a; padding: 3px; }"
                               "QMenu::item { padding: 5px 28px 5px 22px; }"
                               "QMenu::item:selected { background: #ffa313; color: #101010; }"
                               "QMenu::item:disabled { color: #6a6a6a; }"
                               "QMenu::separator { height: 1px; background: #3c3c3c; margin: 3px 6px; }"
                               "QToolBar { background: #242424; border: none; border-bottom: 1px solid #3c3c3c;"
                               " spacing: 1px; padding: 1px 4px; }"
                               "QToolBar::separator { width: 1px; background: #3c3c3c; margin: 6px 5px; }"
                               "QToolButton { color: #d0d0d0; background: transparent; border: 1px solid transparent;"
                               " border-radius: 3px; padding: 1px 5px; }"
                               "QToolButton:hover { background: #363636; border-color: #4a4a4a; }"
                               "QToolButton:pressed { background: #1a1a1a; }"
                               "QToolButton:checked { background: #3d3220; border-color: #ffa313; color: #ffa313; }"
                               "QToolButton:disabled { color: #666666; }")
                    .arg(window));

  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("pnMain"));
  auto* mainLayout = new QVBoxLayout(central);
  mainLayout->setContentsMargins(2, 2, 2, 2);
  mainLayout->setSpacing(0);
  setCentralWidget(central);

  sSplitter1 = new QSplitter(Qt::Vertical, central);
  sSplitter1->setObjectName(QStringLiteral("sSplitter1"));
  // Keeps a drag of the handle from shrinking a pane to nothing.
  sSplitter1->setChildrenCollapsible(false);
  sSplitter1->setHandleWidth(4);
  mainLayout->addWidget(sSplitter1);

  sSplitter2 = new QSplitter(Qt::Horizontal, sSplitter1);
  sSplitter2->setObjectName(QStringLiteral("sSplitter2"));
  sSplitter2->setChildrenCollapsible(false);
  sSplitter2->setHandleWidth(4);

  pgTicks = new QTabWidget(sSplitter2);
  pgTicks->setObjectName(QStringLiteral("pgTicks"));
  pgTicks->setTabPosition(QTabWidget::South);
  pgTicks->setDocumentMode(true);
  tbsTick = AddPage(*pgTicks, "tbsTick", "交易品种");
  tbsTickRef = AddPage(*pgTicks, "tbsTickRef", "参考品种");

  pnChart = new QWidget(sSplitter2);
  pnChart->setObjectName(QStringLiteral("pnChart"));
  // Lets a plain widget paint the background and border that the style sheet gives it.
  pnChart->setAttribute(Qt::WA_StyledBackground);
  auto* chartLayout = new QVBoxLayout(pnChart);
  chartLayout->setContentsMargins(0, 0, 0, 0);
  chartLayout->setSpacing(0);
  sSplitter2->addWidget(pgTicks);
  sSplitter2->addWidget(pnChart);
  // Extra width goes to the chart while the quote boards keep theirs. The starting widths are 394
  // for the boards and 1248 - 394 = 854 for the chart.
  sSplitter2->setStretchFactor(0, 0);
  sSplitter2->setStretchFactor(1, 1);
  sSplitter2->setSizes({kTicksWidth, kExplorerWidth - kTicksWidth});

  pnCustInfo = new QWidget(sSplitter1);
  pnCustInfo->setObjectName(QStringLiteral("pnCustInfo"));
  auto* custLayout = new QVBoxLayout(pnCustInfo);
  custLayout->setContentsMargins(0, 0, 0, 0);
  custLayout->setSpacing(0);
  auto* strip = new QWidget(pnCustInfo);
  strip->setObjectName(QStringLiteral("pnCustInfoStrip"));
  strip->setAttribute(Qt::WA_StyledBackground);
  auto* stripLayout = new QHBoxLayout(strip);
  stripLayout->setContentsMargins(0, 0, 0, 0);
  lblCustInfo = new QLabel(strip);
  lblCustInfo->setObjectName(QStringLiteral("lblCustInfo"));
  SetObjectTag(*lblCustInfo, 99);  // its text is made by UpdateCustInfo, never translated
  // Rich text that can neither open a link nor load a picture: every value in
  // it is escaped, and the label takes no interaction.
  lblCustInfo->setTextFormat(Qt::RichText);
  lblCustInfo->setOpenExternalLinks(false);
  lblCustInfo->setTextInteractionFlags(Qt::NoTextInteraction);
  stripLayout->addWidget(lblCustInfo);
  custLayout->addWidget(strip);

  pgCustInfo = new QTabWidget(pnCustInfo);
  pgCustInfo->setObjectName(QStringLiteral("pgCustInfo"));
  pgCustInfo->setTabPosition(QTabWidget::South);
  pgCustInfo->setDocumentMode(true);
  tbsTrade = AddPage(*pgCustInfo, "tbsTrade", "持仓订单");
  tbsPendTrade = AddPage(*pgCustInfo, "tbsPendTrade", "委托订单");
  tbsHist = AddPage(*pgCustInfo, "tbsHist", "交易记录");
  tbsNews = AddPage(*pgCustInfo, "tbsNews", "市场新闻");
  tbsAccount = AddPage(*pgCustInfo, "tbsAccount", "账户信息");
  custLayout->addWidget(pgCustInfo, 1);

  // The search bar of the closed trades.
  auto* search = new QWidget(tbsHist);
  search->setObjectName(QStringLiteral("pnHistSearch"));
  search->setAttribute(Qt::WA_StyledBackground);
  auto* searchLayout = new QHBoxLayout(search);
  searchLayout->setContentsMargins(6, 3, 6, 3);
  searchLayout->setSpacing(6);
  lblHistFrom = new QLabel(QString::fromUtf8("开始时间 从:"), search);
  lblHistFrom->setObjectName(QStringLiteral("lblHistFrom"));
  dtHistStartDate = new QDateEdit(search);
  dtHistStartDate->setObjectName(QStringLiteral("dtHistStartDate"));
  // Together with the end time 23:59:59 and the dates FormCreate sets, the first search period is
  // the whole of today.
  dtHistStartTime = new QTimeEdit(QTime(0, 0, 0), search);
  dtHistStartTime->setObjectName(QStringLiteral("dtHistStartTime"));
  lblHistTo = new QLabel(QString::fromUtf8("到"), search);
  lblHistTo->setObjectName(QStringLiteral("lblHistTo"));
  dtHistEndDate = new QDateEdit(search);
  dtHistEndDate->setObjectName(QStringLiteral("dtHistEndDate"));
  dtHistEndTime = new QTimeEdit(QTime(23, 59, 59), search);
  dtHistEndTime->setObjectName(QStringLiteral("dtHistEndTime"));
  for (QDateEdit* date : {dtHistStartDate, dtHistEndDate}) {
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  }
  for (QTimeEdit* time : {dtHistStartTime, dtHistEndTime}) time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  AdvGlowButton1 = new QPushButton(QString::fromUtf8("检索"), search);
  AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
  searchLayout->addWidget(lblHistFrom);
  searchLayout->addWidget(dtHistStartDate);
  searchLayout->addWidget(dtHistStartTime);
  searchLayout->addWidget(lblHistTo);
  searchLayout->addWidget(dtHistEndDate);
  searchLayout->addWidget(dtHistEndTime);
  searchLayout->addWidget(AdvGlowButton1);
  connect(AdvGlowButton1, &QPushButton::clicked, this,
          [this] { GuardedCall("AdvGlowButton1Click", [&] { AdvGlowButton1Click(); }); });
  searchLayout->addStretch(1);
  // The layout stacks in the order of insertion, so the bar must go in before CreateAccountViews
  // appends gridHist; otherwise it would end up below the grid.
  tbsHist->layout()->addWidget(search);

  // Adding the upper area first makes it index 0, the index that the stretch factors and sizes
  // below rely on. It starts at 593 - 201 = 392 high and takes all extra height; the account area
  // starts at 201.
  sSplitter1->addWidget(sSplitter2);
  sSplitter1->addWidget(pnCustInfo);
  sSplitter1->setStretchFactor(0, 1);
  sSplitter1->setStretchFactor(1, 0);
  sSplitter1->setSizes({kExplorerHeight - kCustInfoHeight, kCustInfoHeight});

  Timer_Idle = new QTimer(this);
  Timer_Idle->setObjectName(QStringLiteral("Timer_Idle"));
  // Fires once per start. The interval and the start itself are left to FormCreate, after the
  // views exist.
  Timer_Idle->setSingleShot(true);
  connect(Timer_Idle, &QTimer::timeout, this, [this] { GuardedCall("Timer_IdleTimer", [&] { Timer_IdleTimer(); }); });
}

// The second phase of construction. Later steps use what earlier ones made, and the timer is
// started last.
void TfrmExplorer::FormCreate() {
  const QDate today = QDate::currentDate();
  dtHistStartDate->setDate(today);
  dtHistEndDate->setDate(today);
  miPay2->setVisible(!m_AppDM.SoftDistribution().TradeHost5B.empty());

  // No grid exists yet, so this pass cannot reach their titles; each grid is given the resources
  // itself and then told to set its titles.
  TranslateForm(m_AppDM.SYSResources(), *this);
  UpdateCaption();

  // The observer is made here but subscribed in Timer_IdleTimer. Until then no tick can reach
  // ObserverTick, which uses the grids and the chart manager without null checks.
  m_Observer = std::make_unique<TTickUpdateObserver>();
  m_Observer->OnTick = [this](TTickUpdateObserver&, const TTickRecord& tick) {
    GuardedCall("ObserverTick", [&] { ObserverTick(tick); });
  };

  CreateBoards();
  UpdateTickTabs();
  CreateAccountViews();
  // Comes after the grids are made, because the change handlers use them unchecked.
  ConnectTrading();
  CreateChartManager();

  BroadcastDlg = new TfrmBroadcastDlg(m_AppDM, this);
  BroadcastDlg->SetMails(&m_AppDM.Mails());
  ApplyActionStates();

  Timer_Idle->setInterval(ExplorerIdleMs());
  Timer_Idle->start();
}

void TfrmExplorer::CreateBoards() {
  // Trading needs the exact value 1. It is read once here: without it the trade callback stays
  // unset, and a later change of the customer record does not add it. Charts and selection work
  // either way.
  const bool canTrade = m_AppDM.Customer().bCanTrade == 1;
  gridTick = PlaceGrid<TKQRateGrid>(*tbsTick, "gridTick");
  gridTick->ApplyTerminalScheme();
  gridTick->SetSYSResources(&m_AppDM.SYSResources());
  gridTick->SetGroup(0);
  gridTick->SetProducts(&m_AppDM.Products());
  gridTick->SetTitles();
  gridTick->SetPopupMenu(pmRate);
  gridTick->OnSymbolSelected = [this](TKQRateGrid&, const std::string& symbol) { SymbolSelected(symbol); };
  // The board selected its first row while loading, before the window
  // followed it: the window starts from that row, so the order and chart
  // commands act on the row the trader sees selected even before clicking.
  SymbolSelected(gridTick->SelectedSymbol());
  if (canTrade) {
    gridTick->OnSymbolTrade = [this](TKQRateGrid&, const std::string& symbol, TTradeType side) {
      OpenNewOrder(symbol, side);
    };
  }
  gridTick->OnSymbolNewChart = [this](TKQRateGrid&, const std::string& symbol) { ShowSymbolChart(symbol); };

  // The reference board gets no selection or trade callback and no pop-up menu, so picking a row
  // here leaves the remembered symbol as it was.
  gridTickRef = PlaceGrid<TKQRateGrid>(*tbsTickRef, "gridTickRef");
  gridTickRef->SetGroup(1);
  gridTickRef->ApplyTerminalScheme();
  gridTickRef->SetSYSResources(&m_AppDM.SYSResources());
  gridTickRef->SetProducts(&m_AppDM.Products());
  gridTickRef->SetTitles();
  gridTickRef->OnSymbolNewChart = [this](TKQRateGrid&, const std::string& symbol) { ShowSymbolChart(symbol); };
}

// The grids are handed addresses of the data module's own lists, not copies made here, so the data
// module must outlive the window. As on the traded board, the callbacks that close, modify or view
// an order are set just for a customer who may trade, while selecting a position always works.
void TfrmExplorer::CreateAccountViews() {
  const bool canTrade = m_AppDM.Customer().bCanTrade == 1;
  TSYSResources* resources = &m_AppDM.SYSResources();
  TProducts* products = &m_AppDM.Products();

  gridTrade = PlaceGrid<TKQOrderGridS>(*tbsTrade, "gridTrade");
  gridTrade->ApplyTerminalScheme();
  gridTrade->SetSYSResources(resources);
  gridTrade->SetProducts(products);
  gridTrade->SetTitles();
  gridTrade->SetBills(&m_AppDM.CustBills());
  if (canTrade) {
    gridTrade->OnBillCloseTradeEvent = [this](TKQColGrid&, const std::string& billId) { CloseBill(billId); };
  }
  gridTrade->OnBillSelected = [this](TKQColGrid&, const std::string& billId, const std::string&) {
    BillSelected(billId);
  };
  gridTrade->SetPopupMenu(pmOrderGrid);
  if (canTrade) {
    gridTrade->OnBillStopLimit = [this](TKQColGrid&, const std::string& billId, TTradePendType kind) {
      ModifyBillStopLimit(billId, kind);
    };
  }

  gridPendTrade = PlaceGrid<TKQPendOrderGridS>(*tbsPendTrade, "gridPendTrade");
  gridPendTrade->ApplyTerminalScheme();
  gridPendTrade->SetSYSResources(resources);
  gridPendTrade->SetProducts(products);
  gridPendTrade->SetTitles();
  gridPendTrade->SetPendBills(&m_AppDM.PendBills());
  if (canTrade) {
    gridPendTrade->OnBillPendViewEvent = [this](TKQColGrid&, const std::string& billId) { ViewPendBill(billId); };
  }

  // The closed trades sit under their search bar.
  gridHist = new TKQHistOrderGrid(tbsHist);
  gridHist->setObjectName(QStringLiteral("gridHist"));
  tbsHist->layout()->addWidget(gridHist);
  gridHist->ApplyTerminalScheme();
  gridHist->SetSYSResources(resources);
  gridHist->SetProducts(products);
  gridHist->SetHistorys(&m_AppDM.Historys());
  gridHist->SetTitles();

  gridAccount = PlaceGrid<TKQAccountInfoGrid>(*tbsAccount, "gridAccount");
  gridAccount->ApplyTerminalScheme();
  gridAccount->SetAccount(m_AppDM.CustomerPtr());
  gridAccount->SetSYSResources(resources);
  gridAccount->SetTitles();

  gridNews = PlaceGrid<TKQRSSNewsGrid>(*tbsNews, "gridNews");
  gridNews->ApplyTerminalScheme();
  gridNews->SetSYSResources(resources);
  // The address depends on the configured news server and the language in use. Reading starts
  // later, with StartNews(true) in Timer_IdleTimer.
  const std::string feed = NewsFeedUrl(m_AppDM.ClientConfig().NewsServer, m_AppDM.SYSResources().LanguageCode());
  gridNews->SetFeedUrl(QString::fromStdString(feed));
}

void TfrmExplorer::ConnectTrading() {
  TClientTrading& trading = m_AppDM.ClientTrading();
  // Passing this as the context object is what lets Disconnect find these lambdas by their
  // receiver.
  connect(&trading, &TClientTrading::OnProductsChange, this, [this] { TradingProductsChanged(); });
  connect(&trading, &TClientTrading::OnCustomerChange, this, [this] { TradingCustomerChanged(); });
  connect(&trading, &TClientTrading::OnBillsChange, this, [this] { TradingBillsChanged(); });
  connect(&trading, &TClientTrading::OnPendBillsChange, this, [this] { TradingPendBillsChanged(); });
  connect(&trading, &TClientTrading::OnHistorysChange, this, [this] { TradingHistorysChanged(); });
  connect(&trading, &TClientTrading::OnMailsChange, this, [this] { TradingMailsChanged(); });
  connect(&trading, &TClientTrading::OnReloginFailed, this,
          [this](TClientTrading*, const std::string& errText) { TradingReloginFailed(errText); });
}

// --- Start-up timer ------------------------------------------------------------------------

void TfrmExplorer::Timer_IdleTimer() {
  Timer_Idle->stop();
  // The method is public and must do its work once. The flag is set before the first step, so even
  // a call made from inside one of the steps returns here.
  if (m_Started) return;
  m_Started = true;
  // The data module's observers come before the window's own, since ObserverTick reads TickChanged
  // flags that must already stand for the same tick.
  m_AppDM.RegisterTickObservers();
  m_Ticks = m_AppDM.TickContainer().Subscribe(*m_Observer);
  // Quotes are switched on after both registrations, so the first tick finds its observers in
  // place.
  m_AppDM.SetQuotesActive(true);
  std::string errText;
  // A failure is logged and no more; the first chart and the news still start.
  if (!m_AppDM.ClientTrading().NotifyClientReady(errText)) {
    WriteLogFmt("TfrmExplorer: the ready message was not sent: %s", errText);
  }
  // A chart the trader opened during the delay is left alone; otherwise the first product's chart
  // is opened.
  if (m_AppDM.Products().Count() > 0 && !chartMng->HasOpenCharts()) {
    std::string first;
    {
      // The count is tested again under the lock because the list may have changed since the
      // unlocked test above. The symbol is copied out, so the chart is opened with the lock
      // released.
      std::lock_guard<TProducts> lock(m_AppDM.Products());
      if (m_AppDM.Products().Count() > 0) first = m_AppDM.Products().At(0).Symbol;
    }
    if (!first.empty()) ShowSymbolChart(first);
  }
  gridNews->StartNews(true);
  actTrade_CloseALL->setVisible(m_AppDM.BatchCloseAll());
}

// --- Ticks ---------------------------------------------------------------------------------

void TfrmExplorer::ObserverTick(const TTickRecord& tick) {
  gridTick->UpdateTick(tick);
  // A hidden reference board is skipped.
  if (pgTicks->isTabVisible(pgTicks->indexOf(tbsTickRef))) gridTickRef->UpdateTick(tick);
  chartMng->DispatchTick(tick);
  // The account views follow only a tick that revalued an open position.
  if (!m_AppDM.CustBills().TickChanged && !m_AppDM.PendBills().TickChanged) return;
  gridTrade->BillsTick(tick);
  gridAccount->RefreshAccountValues();
  UpdateCustInfo();
}

// --- Selections and dialogs ----------------------------------------------------------------

void TfrmExplorer::SymbolSelected(const std::string& symbol) { m_SelectedSymbol = symbol; }

// Keeps the id, not the record. The position may close while it is remembered, so CloseBill looks
// it up again.
void TfrmExplorer::BillSelected(const std::string& billId) { m_SelectedBillId = billId; }

void TfrmExplorer::OpenNewOrder(const std::string& symbol, TTradeType side) {
  GuardedCall("TfrmExplorer.OpenNewOrder", [&] {
    std::shared_ptr<TProductItem> product;
    // The lookup stands first, so product is read just when one was found.
    if (!m_AppDM.Products().FindBySymbol(symbol, product) || product->State != 1) return;
    // The dialog lives on the stack and is gone when this call ends, so nothing may keep a pointer
    // to it.
    TfrmOrderNewDlg dialog(m_AppDM, this);
    dialog.ExecuteMarketOrder(symbol, side);
  });
}

// The lookup is purely a test that the position is still open; the dialog gets the id and not the
// record found here. ModifyBillStopLimit works the same way with the same dialog class.
void TfrmExplorer::CloseBill(const std::string& billId) {
  GuardedCall("TfrmExplorer.CloseBill", [&] {
    std::shared_ptr<TCustBillItem> bill;
    if (!m_AppDM.CustBills().FindBill(billId, bill)) return;
    TfrmOrderSellDlg dialog(m_AppDM, this);
    dialog.ExecuteClose(billId);
  });
}

// The kind is ignored: a click on the stop and a click on the limit open the same dialog, which is
// given just the bill id.
void TfrmExplorer::ModifyBillStopLimit(const std::string& billId, TTradePendType /*Kind*/) {
  GuardedCall("TfrmExplorer.ModifyBillStopLimit", [&] {
    std::shared_ptr<TCustBillItem> bill;
    if (!m_AppDM.CustBills().FindBill(billId, bill)) return;
    TfrmOrderSellDlg dialog(m_AppDM, this);
    dialog.ExecuteModify(billId);
  });
}

// Unlike CloseBill, this makes no lookup of its own; the id goes to the dialog as it is.
void TfrmExplorer::ViewPendBill(const std::string& billId) {
  GuardedCall("TfrmExplorer.ViewPendBill", [&] {
    TfrmOrderPendDlg dialog(m_AppDM, this);
    dialog.ExecutePendView(billId);
  });
}

// --- Change events -------------------------------------------------------------------------

void TfrmExplorer::TradingProductsChanged() {
  // A reference board that was shown is reloaded even when this list hides
  // its tab, so it never keeps the rows of a list that is gone.
  const bool refShown = pgTicks->isTabVisible(pgTicks->indexOf(tbsTickRef));
  gridTick->LoadProducts();
  // May hide the reference tab, which is why refShown is read before it; asked afterwards, the
  // answer would be false and the old rows would stay.
  UpdateTickTabs();
  if (refShown) gridTickRef->LoadProducts();
}

// The customer record feeds three places, the caption, the account grid and the status line, and
// they are renewed together.
void TfrmExplorer::TradingCustomerChanged() {
  UpdateCaption();
  gridAccount->ReloadAccount();
  UpdateCustInfo();
}

// A changed list reloads the whole grid, while price moves take the lighter way through BillsTick
// in ObserverTick.
void TfrmExplorer::TradingBillsChanged() { gridTrade->ReloadBills(); }

void TfrmExplorer::TradingPendBillsChanged() { gridPendTrade->ReloadPendBills(); }

void TfrmExplorer::TradingHistorysChanged() { gridHist->ReloadHistory(); }

void TfrmExplorer::TradingMailsChanged() {
  // The change may also leave the list empty, and then there is no mail to show.
  if (m_AppDM.Mails().Count() >= 1) BroadcastDlg->ShowLatestMail();
}

void TfrmExplorer::TradingReloginFailed(const std::string& errText) {
  // Shown after the network handler has returned, and only one at a time.
  if (m_ReloginBoxPending) return;
  // Set before queueing and cleared after the box has closed, so a failure that arrives in between
  // is dropped, not shown later.
  m_ReloginBoxPending = true;
  // The text is captured by value because the reference is no longer valid when the queued call
  // runs. With this window as context, Qt discards the call if the window is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this, errText] {
        ShowInfo(this, errText);
        m_ReloginBoxPending = false;
      },
      Qt::QueuedConnection);
}

// --- Texts ---------------------------------------------------------------------------------

void TfrmExplorer::UpdateCaption() {
  // The local shared pointer keeps the record alive while the text is made. Without a customer the
  // old caption stays.
  const std::shared_ptr<TCustomerItem> customer = m_AppDM.CustomerPtr();
  if (!customer) return;
  setWindowTitle(GbkToQString(
      ExplorerCaption(m_AppDM.SYSResources(), m_AppDM.SoftDistribution().SoftName, *customer)));
}

void TfrmExplorer::UpdateCustInfo() {
  const std::shared_ptr<TCustomerItem> customer = m_AppDM.CustomerPtr();
  if (!customer) return;
  // A missing parameter falls back to kDefaultAccountForceSell, so CustInfoHtml always gets a
  // number.
  const int forceSell = m_AppDM.SYSParams().GetParamInt(kParamAccountForceSell, kDefaultAccountForceSell);
  lblCustInfo->setText(GbkToQString(CustInfoHtml(*customer, forceSell)));
}

void TfrmExplorer::UpdateTickTabs() {
  // With at least one reference product both tabs stay as they are. Without one, both are hidden
  // and the traded board fills the area; the hidden tbsTick tab then also marks the work as done
  // for later calls.
  if (HasReferenceProducts(m_AppDM.Products())) return;
  if (!pgTicks->isTabVisible(pgTicks->indexOf(tbsTick))) return;  // hidden for good already
  pgTicks->setTabVisible(pgTicks->indexOf(tbsTickRef), false);
  pgTicks->setTabVisible(pgTicks->indexOf(tbsTick), false);
  // Hiding a tab hides its page too; the traded board stays on show
  // without any tab.
  if (auto* pages = pgTicks->findChild<QStackedWidget*>()) pages->setCurrentWidget(tbsTick);
  tbsTick->setVisible(true);
}

std::string TfrmExplorer::CloseQuestion() {
  // The resource texts are GBK, so the name is converted before it is filled in for %s. With the
  // display name Demo, the default text becomes: Are you sure exit the Demo ?
  const std::string title = QStringToGbk(QGuiApplication::applicationDisplayName());
  return m_AppDM.SYSResources().FormatText("", kCloseQuestionKey, kCloseQuestionDefault, {title});
}

// --- Window events -------------------------------------------------------------------------

bool TfrmExplorer::event(QEvent* event) {
  if (event->type() == WM_FORCED_LOGOFF) {
    // The server ordered the terminal off: no question, no message.
    QuitTerminal();
    // QuitTerminal has merely asked the loop to end, so this line is reached; true marks the event
    // as handled and keeps it from the base class.
    return true;
  }
  return QMainWindow::event(event);
}

// Runs at each showing, so a window that was hidden comes back with its bars arranged for the
// current width and a fresh status line.
void TfrmExplorer::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  ArrangeToolBars();
  UpdateCustInfo();
}

void TfrmExplorer::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The width decides between one and two rows of tool bars, so the choice is made again after
  // each resize.
  ArrangeToolBars();
}

void TfrmExplorer::closeEvent(QCloseEvent* event) {
  // The ending has already been decided, so a second question here could only hold it up.
  if (IsShuttingDown()) {
    event->accept();
    return;
  }
  // On No the event is ignored, which keeps the window open and the terminal running.
  if (!AskYesNo(this, CloseQuestion())) {
    event->ignore();
    return;
  }
  event->accept();
  // Accepting closes just this window; the call ends the event loop itself. With a test function
  // set, the shutting-down flag is not raised here, so another close would ask again.
  QuitTerminal();
}
