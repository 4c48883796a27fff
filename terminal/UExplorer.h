// The terminal's main window: the two quote boards on the left, the chart
// area beside them, and below them the status line over the pages of open
// positions, pending orders, closed trades, news and account figures.
//
// The window has no data of its own. It builds its views over the data
// module's records, follows the trading client's change events and, from
// its start-up timer on, every tick; it opens the order dialogs from the
// boards and grids. It is created after a successful login and lives until
// the application ends.
//
// Start-up: the data module's records are shown at once; 2000 ms later
// (Timer_Idle) the data module's tick observers and the window's own are
// registered, the quote connection starts, the ready message goes to the
// dealing server and the news thread starts.
//
// Commands: the trade and account actions (ActionList1) and the chart
// actions (ActionList2) are made first, with the main menu, the two pop-up
// menus and the four tool bars over them, so the translation reaches every
// caption. The chart actions work on the chart manager's active chart.
//
// Ending: a forced log-off from the server, and Yes to the close question,
// both call QuitTerminal. Closing sends nothing to the server.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/UTickContainer.h"
#include "client/UTypes.h"

class QAction;
class QActionGroup;
class QDateEdit;
class QLabel;
class QMenu;
class QMenuBar;
class QToolBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimeEdit;
class TAppDM;
class TClientTrading;
class TKQAccountInfoGrid;
class TKQColGrid;
class TKQChartXMng;
class TKQHistOrderGrid;
class TKQOrderGridS;
class TKQPendOrderGridS;
class TKQRSSNewsGrid;
class TKQRateGrid;
class TTickUpdateObserver;
class TfrmBroadcastDlg;
struct TTickRecord;

// The start-up timer's delay after creation.
inline constexpr int kExplorerIdleMs = 2000;
// The delay in force (tests shorten it); 0 or below restores the default.
int ExplorerIdleMs();
void SetExplorerIdleMsForTests(int ms);

// Layout sizes of the window.
inline constexpr int kExplorerWidth = 1248;
inline constexpr int kExplorerHeight = 593;
inline constexpr int kTicksWidth = 394;
inline constexpr int kCustInfoHeight = 201;
// The window's background, $00BBGGRR (RGB 47, 47, 47).
inline constexpr unsigned kExplorerColor = 0x002F2F2F;
// Tool-bar buttons: the caption under a picture of this size, this high.
inline constexpr int kToolPictureSize = 32;
inline constexpr int kToolButtonHeight = 52;
// The two radio groups of the chart actions: periods and bar styles.
inline constexpr int kPeriodGroupIndex = 80;
inline constexpr int kBarStyleGroupIndex = 81;

// Ends the terminal: every wait gives up (the shutting-down flag), then the
// event loop and any modal loop inside it end with code 0. Not quit(), which
// would ask every window whether it may close.
void QuitTerminal();
// Tests put a recorder in place of the real ending; empty restores it.
void SetQuitFunctionForTests(std::function<void()> quit);

class TfrmExplorer : public QMainWindow {
  Q_OBJECT
 public:
  // Builds the window over the logged-in data module (FormCreate).
  explicit TfrmExplorer(TAppDM& appDM, QWidget* parent = nullptr);
  // The tick subscription and every change-event connection end first,
  // then the views.
  ~TfrmExplorer() override;
  TfrmExplorer(const TfrmExplorer&) = delete;
  TfrmExplorer& operator=(const TfrmExplorer&) = delete;

  TAppDM& AppDM() { return m_AppDM; }

  // --- Components, in the order they are made -----------------------------------
  QSplitter* sSplitter1 = nullptr;  // the upper area over pnCustInfo
  QSplitter* sSplitter2 = nullptr;  // pgTicks beside pnChart
  QTabWidget* pgTicks = nullptr;
  QWidget* tbsTick = nullptr;
  QWidget* tbsTickRef = nullptr;
  QWidget* pnChart = nullptr;
  QWidget* pnCustInfo = nullptr;
  QLabel* lblCustInfo = nullptr;
  QTabWidget* pgCustInfo = nullptr;
  QWidget* tbsTrade = nullptr;
  QWidget* tbsPendTrade = nullptr;
  QWidget* tbsHist = nullptr;
  QWidget* tbsNews = nullptr;
  QWidget* tbsAccount = nullptr;
  QLabel* lblHistFrom = nullptr;
  QDateEdit* dtHistStartDate = nullptr;
  QTimeEdit* dtHistStartTime = nullptr;
  QLabel* lblHistTo = nullptr;
  QDateEdit* dtHistEndDate = nullptr;
  QTimeEdit* dtHistEndTime = nullptr;
  QPushButton* AdvGlowButton1 = nullptr;
  QTimer* Timer_Idle = nullptr;

  // --- Commands, made before the translation ----------------------------------------
  // Trade and account actions, in table order.
  QList<QAction*> ActionList1;
  QAction* actTrade_New = nullptr;
  QAction* actTradePend_New = nullptr;
  QAction* actTrade_Close = nullptr;
  QAction* actTrade_StopLimitDel = nullptr;
  QAction* actTrade_CloseALL = nullptr;
  QAction* actChart = nullptr;
  QAction* actAccountInfo = nullptr;
  QAction* actAccountPwd = nullptr;
  QAction* actAccountRefresh = nullptr;
  QAction* actAccountRpt1 = nullptr;
  QAction* actAccountRpt2 = nullptr;
  QAction* actSysMessages = nullptr;
  QAction* actSysAbout = nullptr;
  QAction* actSysExit = nullptr;
  // Chart actions, in table order; the Tag is the property "tag".
  QList<QAction*> ActionList2;
  QAction* actChart_CrossHairs = nullptr;
  QAction* actChart_Remove = nullptr;
  QAction* actChart_Zoomin = nullptr;
  QAction* actChart_Zoomout = nullptr;
  QAction* actChart_LineTrend = nullptr;
  QAction* actChart_GannFan = nullptr;
  QAction* actChart_FibonacciArcs = nullptr;
  QAction* actChart_FibonacciRetracements = nullptr;
  QAction* actChart_AddText = nullptr;
  QAction* actChart_StockBar = nullptr;
  QAction* actChart_StockBar2 = nullptr;
  QAction* actChart_Option = nullptr;
  QAction* actChart_period_M1 = nullptr;
  QAction* actChart_period_M5 = nullptr;
  QAction* actChart_period_M15 = nullptr;
  QAction* actChart_period_M30 = nullptr;
  QAction* actChart_period_H1 = nullptr;
  QAction* actChart_period_D1 = nullptr;
  QAction* actChart_period_W1 = nullptr;
  QAction* actChart_period_MN = nullptr;
  QAction* actChart_Qihuan = nullptr;
  // Radio groups 80 (periods, 30分 at start) and 81 (bar styles, 蜡烛图).
  QActionGroup* PeriodGroup = nullptr;
  QActionGroup* BarStyleGroup = nullptr;

  QMenuBar* MainMenu1 = nullptr;
  QMenu* mmFile = nullptr;
  QMenu* mmTrade = nullptr;
  QMenu* mmFund = nullptr;
  QMenu* mmReport = nullptr;
  QMenu* mmTools = nullptr;
  QAction* miPay2 = nullptr;
  QAction* miPay = nullptr;
  QAction* N17 = nullptr;
  QAction* N18 = nullptr;
  QMenu* pmRate = nullptr;       // on the traded board
  QMenu* pmOrderGrid = nullptr;  // on the positions grid
  QToolBar* tbAccount = nullptr;
  QToolBar* tbChart = nullptr;
  QToolBar* tbPeriod = nullptr;
  QToolBar* tbSystem = nullptr;

  // The views made by FormCreate.
  TKQRateGrid* gridTick = nullptr;
  TKQRateGrid* gridTickRef = nullptr;
  TKQOrderGridS* gridTrade = nullptr;
  TKQPendOrderGridS* gridPendTrade = nullptr;
  TKQHistOrderGrid* gridHist = nullptr;
  TKQAccountInfoGrid* gridAccount = nullptr;
  TKQRSSNewsGrid* gridNews = nullptr;
  TKQChartXMng* chartMng = nullptr;  // on pnChart
  TfrmBroadcastDlg* BroadcastDlg = nullptr;

  // --- What the window remembers --------------------------------------------------
  const std::string& SelectedSymbol() const { return m_SelectedSymbol; }
  const std::string& SelectedBillId() const { return m_SelectedBillId; }
  // True once Timer_Idle has run (observers registered, quotes started).
  bool Started() const { return m_Started; }

  // --- Handlers ------------------------------------------------------------------
  void ObserverTick(const TTickRecord& tick);
  void SymbolSelected(const std::string& symbol);
  void BillSelected(const std::string& billId);
  void TradingProductsChanged();
  void TradingCustomerChanged();
  void TradingBillsChanged();
  void TradingPendBillsChanged();
  void TradingHistorysChanged();
  void TradingMailsChanged();
  // A refused automatic re-login: an information box, queued, one at a time.
  void TradingReloginFailed(const std::string& errText);
  void Timer_IdleTimer();

  // --- Dialog openers ------------------------------------------------------------
  // The new-order dialog for a product whose State is 1; nothing otherwise.
  void OpenNewOrder(const std::string& symbol, TTradeType side);
  // The close (stop/limit) dialog for a position that is still open.
  void CloseBill(const std::string& billId);
  void ModifyBillStopLimit(const std::string& billId, TTradePendType kind);
  // The pending-order dialog; nothing when the order is gone.
  void ViewPendBill(const std::string& billId);
  // The symbol's chart (period 30) in the chart manager; nothing for a
  // symbol without product.
  void ShowSymbolChart(const std::string& symbol);

  // --- Action handlers -------------------------------------------------------------
  void actTrade_NewExecute();
  void actTradePend_NewExecute();
  // 平仓: the remembered position while it is open; with none remembered,
  // the first position; nothing for a remembered one that is gone.
  void actTrade_CloseExecute();
  // 修改或删除订单: the remembered position, else the remembered pending
  // order; with none remembered the first position.
  void actTrade_StopLimitDelExecute();
  void actTrade_CloseALLExecute();
  void actChartExecute();
  void actAccountInfoExecute();
  void actAccountPwdExecute();
  void actAccountRefreshExecute();
  void actAccountRpt1Execute();
  void actAccountRpt2Execute();
  void actSysMessagesExecute();
  void actSysAboutExecute();
  void actSysExitExecute();
  // The chart actions: each does nothing without an active chart. The shared
  // handlers read the Tag of the action that fired.
  void actChart_CrossHairsExecute();
  void actChart_RemoveExecute();
  void actChart_ZoominExecute();
  void actChart_ZoomoutExecute();
  void actChart_LineTrendExecute(QAction& sender);
  void actChart_StockBarExecute(QAction& sender);
  void actChart_OptionExecute();
  void actChart_period_M1Execute(QAction& sender);
  // The chart-only layout: hides the quote boards and the account pages
  // (their splitter handles go with them), or shows them again with the
  // sizes they had.
  void actChart_QihuanExecute();
  // The menu items.
  void N17Click();
  void N18Click();
  void miPayClick();
  void miPay2Click();
  // 检索: the closed trades of the pickers' period.
  void AdvGlowButton1Click();

  // --- Texts ---------------------------------------------------------------------
  // The caption: name, account kind, account id and name.
  void UpdateCaption();
  // The status line over the account pages.
  void UpdateCustInfo();
  // Hides both quote-board tabs when no product belongs on the reference
  // board; never shows them again.
  void UpdateTickTabs();
  // The close question's text (GBK).
  std::string CloseQuestion();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildLayout();
  void BuildActions();
  void BuildMenus();
  void BuildToolBars();
  // The tool bars take one row when the window is wide enough for all four,
  // else the period and system bars go to a second row.
  void ArrangeToolBars();
  void FormCreate();
  void CreateChartManager();
  void ApplyActionStates();
  // Runs a statement's period dialog; true with the period on OK.
  bool AskReportPeriod(double& start, double& end);
  // The pay step's window or page.
  void RunPayStep(int action, const std::string& address);
  // Starts the first program of the list found on PATH.
  void StartDesktopProgram(const std::vector<std::string>& names);
  void CreateBoards();
  void CreateAccountViews();
  void ConnectTrading();
  // The end of every connection to the data module, before any child goes.
  void Disconnect();

  TAppDM& m_AppDM;
  std::unique_ptr<TTickUpdateObserver> m_Observer;
  // The observer's registration; after the observer, so it ends first.
  TTickSubscription m_Ticks;
  std::string m_SelectedSymbol;
  std::string m_SelectedBillId;
  // The checked period and bar style, put back when an action finds no chart.
  QAction* m_CheckedPeriod = nullptr;
  QAction* m_CheckedBarStyle = nullptr;
  // The splitters' sizes before the chart-only layout.
  QList<int> m_TicksSizes;
  QList<int> m_CustInfoSizes;
  bool m_ToolBarsWrapped = false;
  bool m_Started = false;
  bool m_ReloginBoxPending = false;
};
