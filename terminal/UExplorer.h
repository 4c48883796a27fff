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
// Ending: a forced log-off from the server, and Yes to the close question,
// both call QuitTerminal. Closing sends nothing to the server.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "UTickContainer.h"
#include "UTypes.h"

class QDateEdit;
class QLabel;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimeEdit;
class TAppDM;
class TClientTrading;
class TKQAccountInfoGrid;
class TKQColGrid;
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
void SetExplorerIdleMsForTests(int Ms);

// Layout sizes of the window.
inline constexpr int kExplorerWidth = 1248;
inline constexpr int kExplorerHeight = 593;
inline constexpr int kTicksWidth = 394;
inline constexpr int kCustInfoHeight = 201;
// The window's background, $00BBGGRR (RGB 47, 47, 47).
inline constexpr unsigned kExplorerColor = 0x002F2F2F;

// Ends the terminal: every wait gives up (the shutting-down flag), then the
// event loop and any modal loop inside it end with code 0. Not quit(), which
// would ask every window whether it may close.
void QuitTerminal();
// Tests put a recorder in place of the real ending; empty restores it.
void SetQuitFunctionForTests(std::function<void()> Quit);

class TfrmExplorer : public QMainWindow {
  Q_OBJECT
 public:
  // Builds the window over the logged-in data module (FormCreate).
  explicit TfrmExplorer(TAppDM& AppDM, QWidget* Parent = nullptr);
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

  // The views made by FormCreate.
  TKQRateGrid* gridTick = nullptr;
  TKQRateGrid* gridTickRef = nullptr;
  TKQOrderGridS* gridTrade = nullptr;
  TKQPendOrderGridS* gridPendTrade = nullptr;
  TKQHistOrderGrid* gridHist = nullptr;
  TKQAccountInfoGrid* gridAccount = nullptr;
  TKQRSSNewsGrid* gridNews = nullptr;
  TfrmBroadcastDlg* BroadcastDlg = nullptr;

  // --- What the window remembers --------------------------------------------------
  const std::string& SelectedSymbol() const { return m_SelectedSymbol; }
  const std::string& SelectedBillId() const { return m_SelectedBillId; }
  // True once Timer_Idle has run (observers registered, quotes started).
  bool Started() const { return m_Started; }

  // --- Handlers ------------------------------------------------------------------
  void ObserverTick(const TTickRecord& Tick);
  void SymbolSelected(const std::string& Symbol);
  void BillSelected(const std::string& BillId);
  void TradingProductsChanged();
  void TradingCustomerChanged();
  void TradingBillsChanged();
  void TradingPendBillsChanged();
  void TradingHistorysChanged();
  void TradingMailsChanged();
  // A refused automatic re-login: an information box, queued, one at a time.
  void TradingReloginFailed(const std::string& ErrText);
  void Timer_IdleTimer();

  // --- Dialog openers ------------------------------------------------------------
  // The new-order dialog for a product whose State is 1; nothing otherwise.
  void OpenNewOrder(const std::string& Symbol, TTradeType Side);
  // The close (stop/limit) dialog for a position that is still open.
  void CloseBill(const std::string& BillId);
  void ModifyBillStopLimit(const std::string& BillId, TTradePendType Kind);
  // The pending-order dialog; nothing when the order is gone.
  void ViewPendBill(const std::string& BillId);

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
  bool event(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildLayout();
  void FormCreate();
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
  bool m_Started = false;
  bool m_ReloginBoxPending = false;
};
