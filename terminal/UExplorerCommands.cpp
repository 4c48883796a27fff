// The main window's commands: its two action lists, the main menu, the
// pop-up menus of the traded board and the positions grid, the four tool
// bars, the chart manager on the chart panel, and the handlers behind them.
#include <QAction>
#include <QActionGroup>
#include <QDate>
#include <QDateEdit>
#include <QIcon>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTime>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>

#include "chart/UKQChartXMng.h"
#include "chart/UStockChart.h"
#include "client/UAppDM.h"
#include "client/UClientConfig.h"
#include "client/UClientTrading.h"
#include "records/UCustBillItem.h"
#include "records/UCustBills.h"
#include "records/UCustHistorys.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"
#include "records/USYSParams.h"
#include "records/USoftDistribution.h"
#include "foundation/DebugLog.h"
#include "foundation/GuardedCall.h"
#include "foundation/MessageBoxService.h"
#include "foundation/ProgramStarter.h"
#include "foundation/WebAddress.h"
#include "foundation/ui/DialogRunner.h"
#include "terminal/ExplorerActions.h"
#include "terminal/FormTranslation.h"
#include "terminal/UAbout.h"
#include "terminal/UAccountDlgX.h"
#include "terminal/UAccountPwd.h"
#include "terminal/UAccountRpt.h"
#include "terminal/UBroadcastDlg.h"
#include "terminal/UCustFundInOut.h"
#include "terminal/UExplorer.h"
#include "terminal/UKQHistOrderGrid.h"
#include "terminal/UOrderNewDlg.h"
#include "terminal/UTerminalLook.h"

namespace {

// The parameter that takes the pending-order action away, and its default.
constexpr const char* kParamDisablePendBill = "DisablePendBill";

// The reference symbols, which have no chart of their own here.
constexpr const char* kRefSymbolIndex = "USDX";
constexpr const char* kRefSymbolYuan = "USDCNY";

// The tool-bar picture of an action: "tb_<name>.png" of the terminal's
// pictures; without one the button shows its caption only.
void SetToolPicture(QAction& action) {
  // The file name comes from the object name, so make must have named the action first:
  // actTrade_New looks for tb_actTrade_New.png.
  const QPixmap picture = AppPicture(QStringLiteral("tb_") + action.objectName() + QStringLiteral(".png"));
  if (!picture.isNull()) action.setIcon(QIcon(picture));
}

// Joins the two pickers of one end of the history search into a single value, exact to the second.
// A date that EncodeDate refuses gives 0, with the time of day dropped as well.
TDateTime PickerDateTime(const QDateEdit& date, const QTimeEdit& time) {
  const QDate d = date.date();
  const QTime t = time.time();
  TDateTime day = 0;
  if (!EncodeDate(d.year(), d.month(), d.day(), day)) return 0;
  return CombineDateTime(day, t.hour(), t.minute(), t.second());
}

}  // namespace

// --- Actions, menus and tool bars ------------------------------------------------------------

void TfrmExplorer::BuildActions() {
  // One action of a list: its name, its caption and, for the chart actions
  // that share a handler, its Tag.
  auto make = [this](QList<QAction*>& list, const char* name, const char* captionUtf8, int tag = 0) {
    // The window is the parent and deletes the action, so the lists and the members hold plain
    // pointers that are not theirs to free.
    auto* action = new QAction(QString::fromUtf8(captionUtf8), this);
    action->setObjectName(QString::fromLatin1(name));
    // The list is recognised by its address. Only chart actions carry a Tag, so a tag passed along
    // with ActionList1 would be dropped without a word.
    if (&list == &ActionList2) SetObjectTag(*action, tag);
    list.append(action);
    return action;
  };
  // Ties an action to a handler without arguments. The lambda keeps what as a bare pointer, so it
  // has to be a string literal or something else that outlives the action.
  auto on = [this](QAction* action, const char* what, auto handler) {
    connect(action, &QAction::triggered, this,
            [this, what, handler] { GuardedCall(what, [&] { (this->*handler)(); }); });
  };
  // As on, but the handler also gets the action that fired. That is how one handler serves several
  // actions: it reads the Tag and, for the checkable ones, remembers which was chosen.
  auto onTag = [this](QAction* action, const char* what, void (TfrmExplorer::*handler)(QAction&)) {
    connect(action, &QAction::triggered, this,
            [this, action, what, handler] { GuardedCall(what, [&] { (this->*handler)(*action); }); });
  };

  // Trade and account actions.
  actTrade_New = make(ActionList1, "actTrade_New", "市价订单");
  actTradePend_New = make(ActionList1, "actTradePend_New", "委托订单");
  actTrade_Close = make(ActionList1, "actTrade_Close", "平仓");
  actTrade_StopLimitDel = make(ActionList1, "actTrade_StopLimitDel", "修改或删除订单");
  actTrade_CloseALL = make(ActionList1, "actTrade_CloseALL", "平仓所有");
  actChart = make(ActionList1, "actChart", "图表");
  actAccountInfo = make(ActionList1, "actAccountInfo", "账户信息");
  actAccountPwd = make(ActionList1, "actAccountPwd", "设置密码");
  actAccountRefresh = make(ActionList1, "actAccountRefresh", "账户刷新");
  actAccountRpt1 = make(ActionList1, "actAccountRpt1", "客户报表");
  actAccountRpt2 = make(ActionList1, "actAccountRpt2", "活动报表");
  actSysMessages = make(ActionList1, "actSysMessages", "系统信息");
  actSysAbout = make(ActionList1, "actSysAbout", "关于系统");
  actSysExit = make(ActionList1, "actSysExit", "退出系统");
  on(actTrade_New, "actTrade_NewExecute", &TfrmExplorer::actTrade_NewExecute);
  on(actTradePend_New, "actTradePend_NewExecute", &TfrmExplorer::actTradePend_NewExecute);
  on(actTrade_Close, "actTrade_CloseExecute", &TfrmExplorer::actTrade_CloseExecute);
  on(actTrade_StopLimitDel, "actTrade_StopLimitDelExecute", &TfrmExplorer::actTrade_StopLimitDelExecute);
  on(actTrade_CloseALL, "actTrade_CloseALLExecute", &TfrmExplorer::actTrade_CloseALLExecute);
  on(actChart, "actChartExecute", &TfrmExplorer::actChartExecute);
  on(actAccountInfo, "actAccountInfoExecute", &TfrmExplorer::actAccountInfoExecute);
  on(actAccountPwd, "actAccountPwdExecute", &TfrmExplorer::actAccountPwdExecute);
  on(actAccountRefresh, "actAccountRefreshExecute", &TfrmExplorer::actAccountRefreshExecute);
  on(actAccountRpt1, "actAccountRpt1Execute", &TfrmExplorer::actAccountRpt1Execute);
  on(actAccountRpt2, "actAccountRpt2Execute", &TfrmExplorer::actAccountRpt2Execute);
  on(actSysMessages, "actSysMessagesExecute", &TfrmExplorer::actSysMessagesExecute);
  on(actSysAbout, "actSysAboutExecute", &TfrmExplorer::actSysAboutExecute);
  on(actSysExit, "actSysExitExecute", &TfrmExplorer::actSysExitExecute);
  // 平仓所有 shows only once the start-up timer has read its parameter.
  actTrade_CloseALL->setVisible(false);

  // Chart actions.
  actChart_CrossHairs = make(ActionList2, "actChart_CrossHairs", "十字线");
  actChart_Remove = make(ActionList2, "actChart_Remove", "删除");
  actChart_Zoomin = make(ActionList2, "actChart_Zoomin", "放大");
  actChart_Zoomout = make(ActionList2, "actChart_Zoomout", "缩小");
  // For the drawing tools the Tag is the number that actChart_LineTrendExecute hands to
  // StartDrawing, so it must match what the chart expects there.
  actChart_LineTrend = make(ActionList2, "actChart_LineTrend", "趋势线", 2);
  actChart_GannFan = make(ActionList2, "actChart_GannFan", "江恩线", 20);
  actChart_FibonacciArcs = make(ActionList2, "actChart_FibonacciArcs", "圆弧", 7);
  actChart_FibonacciRetracements = make(ActionList2, "actChart_FibonacciRetracements", "百分比", 11);
  actChart_AddText = make(ActionList2, "actChart_AddText", "文字", 24);
  // For the two bar styles the Tag is cast to TKStyple, so 0 and 1 have to stay in step with that
  // enumeration.
  actChart_StockBar = make(ActionList2, "actChart_StockBar", "蜡烛图", 0);
  actChart_StockBar2 = make(ActionList2, "actChart_StockBar2", "竹节图", 1);
  actChart_Option = make(ActionList2, "actChart_Option", "属性");
  // For the periods the Tag is the length in minutes: a day is 24 * 60 = 1440, a week 7 * 1440 =
  // 10080, and a month is taken as 30 days, 30 * 1440 = 43200.
  actChart_period_M1 = make(ActionList2, "actChart_period_M1", "1分", 1);
  actChart_period_M5 = make(ActionList2, "actChart_period_M5", "5分", 5);
  actChart_period_M15 = make(ActionList2, "actChart_period_M15", "15分", 15);
  actChart_period_M30 = make(ActionList2, "actChart_period_M30", "30分", 30);
  actChart_period_H1 = make(ActionList2, "actChart_period_H1", "60分", 60);
  actChart_period_D1 = make(ActionList2, "actChart_period_D1", "1天", 1440);
  actChart_period_W1 = make(ActionList2, "actChart_period_W1", "1周", 10080);
  actChart_period_MN = make(ActionList2, "actChart_period_MN", "1月", 43200);
  actChart_Qihuan = make(ActionList2, "actChart_Qihuan", "图表");
  on(actChart_CrossHairs, "actChart_CrossHairsExecute", &TfrmExplorer::actChart_CrossHairsExecute);
  on(actChart_Remove, "actChart_RemoveExecute", &TfrmExplorer::actChart_RemoveExecute);
  on(actChart_Zoomin, "actChart_ZoominExecute", &TfrmExplorer::actChart_ZoominExecute);
  on(actChart_Zoomout, "actChart_ZoomoutExecute", &TfrmExplorer::actChart_ZoomoutExecute);
  // The five tools differ in their Tag alone, so a further tool needs a Tag and a place in this
  // list, not a handler of its own.
  for (QAction* tool :
       {actChart_LineTrend, actChart_GannFan, actChart_FibonacciArcs, actChart_FibonacciRetracements, actChart_AddText})
    onTag(tool, "actChart_LineTrendExecute", &TfrmExplorer::actChart_LineTrendExecute);
  on(actChart_Option, "actChart_OptionExecute", &TfrmExplorer::actChart_OptionExecute);
  on(actChart_Qihuan, "actChart_QihuanExecute", &TfrmExplorer::actChart_QihuanExecute);

  // The arrow keys zoom wherever the focus is in this window, except in a
  // chart, which takes every key itself.
  actChart_Zoomin->setShortcut(QKeySequence(Qt::Key_Up));
  actChart_Zoomout->setShortcut(QKeySequence(Qt::Key_Down));
  for (QAction* zoom : {actChart_Zoomin, actChart_Zoomout}) {
    zoom->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only through a widget that holds the action. Holding it in the window
    // itself keeps the keys working without relying on the chart tool bar being shown.
    addAction(zoom);
  }

  // An action group is exclusive by default: checking one style unchecks the other, so the
  // handlers never clear a mark themselves.
  BarStyleGroup = new QActionGroup(this);
  BarStyleGroup->setObjectName(QStringLiteral("GroupIndex81"));
  BarStyleGroup->setProperty("groupIndex", kBarStyleGroupIndex);
  for (QAction* style : {actChart_StockBar, actChart_StockBar2}) {
    style->setCheckable(true);
    BarStyleGroup->addAction(style);
    onTag(style, "actChart_StockBarExecute", &TfrmExplorer::actChart_StockBarExecute);
  }
  // setChecked emits toggled but not triggered, so this sets the first mark without running the
  // handler, which would need chartMng.
  actChart_StockBar->setChecked(true);
  // Holds the last style that a chart really took. actChart_StockBarExecute goes back to it when a
  // click finds no chart, so it has to agree with the mark set above.
  m_CheckedBarStyle = actChart_StockBar;

  PeriodGroup = new QActionGroup(this);
  PeriodGroup->setObjectName(QStringLiteral("GroupIndex80"));
  PeriodGroup->setProperty("groupIndex", kPeriodGroupIndex);
  for (QAction* period : {actChart_period_M1, actChart_period_M5, actChart_period_M15, actChart_period_M30,
                          actChart_period_H1, actChart_period_D1, actChart_period_W1, actChart_period_MN}) {
    period->setCheckable(true);
    PeriodGroup->addAction(period);
    onTag(period, "actChart_period_M1Execute", &TfrmExplorer::actChart_period_M1Execute);
  }
  // The period group starts in the same way as the bar styles: the mark and m_CheckedPeriod are
  // set together, and no chart is touched.
  actChart_period_M30->setChecked(true);
  m_CheckedPeriod = actChart_period_M30;
}

// Run this after BuildActions, because the menus take the action pointers as they are at this
// moment. The menus only refer to those actions; the window goes on owning them.
void TfrmExplorer::BuildMenus() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  setMenuBar(MainMenu1);
  auto top = [this](const char* name, const char* captionUtf8) {
    auto* menu = new QMenu(QString::fromUtf8(captionUtf8), MainMenu1);
    menu->setObjectName(QString::fromLatin1(name));
    MainMenu1->addMenu(menu);
    return menu;
  };
  // Makes an entry that exists in this menu alone. It belongs to the menu and joins neither action
  // list, so code that walks the lists will not meet it.
  auto item = [](QMenu* menu, const char* name, const char* captionUtf8) {
    auto* action = new QAction(QString::fromUtf8(captionUtf8), menu);
    action->setObjectName(QString::fromLatin1(name));
    menu->addAction(action);
    return action;
  };

  mmFile = top("mmFile", "文件");
  mmFile->addAction(actAccountPwd);
  mmFile->addSeparator();
  mmFile->addAction(actAccountRefresh);
  mmFile->addSeparator();
  mmFile->addAction(actSysMessages);
  mmFile->addSeparator();
  mmFile->addAction(actSysExit);

  mmTrade = top("mmTrade", "在线交易");
  mmTrade->addAction(actTrade_New);
  mmTrade->addAction(actTradePend_New);

  mmFund = top("mmFund", "资金管理");
  miPay2 = item(mmFund, "miPay2", "农行托管");
  miPay = item(mmFund, "miPay", "银商转账");

  mmReport = top("mmReport", "账户报表");
  mmReport->addAction(actAccountRpt1);
  mmReport->addAction(actAccountRpt2);

  mmTools = top("mmTools", "交易工具");
  N17 = item(mmTools, "N17", "计算器");
  N18 = item(mmTools, "N18", "记事本");

  // 关于系统 is an item of the bar itself. A menu bar shows an action's
  // picture instead of its caption, so the bar holds a caption-only item that
  // follows actSysAbout (caption, state) and fires it.
  auto* about = new QAction(actSysAbout->text(), MainMenu1);
  // Records the name of the action being followed, so that the copy can be told from an
  // independent item and traced back to its source.
  about->setProperty("mirrors", actSysAbout->objectName());
  // The copy is the context object of the connection, so the lambda is dropped together with the
  // copy and cannot write to a deleted item.
  connect(actSysAbout, &QAction::changed, about, [this, about] {
    about->setText(actSysAbout->text());
    about->setEnabled(actSysAbout->isEnabled());
    about->setVisible(actSysAbout->isVisible());
  });
  // The click is passed on to actSysAbout instead of calling the handler, so the menu bar and the
  // tool bar share one guarded path.
  connect(about, &QAction::triggered, actSysAbout, &QAction::trigger);
  MainMenu1->addAction(about);

  // These four items are not made by make and on, so each gets its guard here, under the name of
  // its click handler.
  connect(miPay2, &QAction::triggered, this, [this] { GuardedCall("miPay2Click", [&] { miPay2Click(); }); });
  connect(miPay, &QAction::triggered, this, [this] { GuardedCall("miPayClick", [&] { miPayClick(); }); });
  connect(N17, &QAction::triggered, this, [this] { GuardedCall("N17Click", [&] { N17Click(); }); });
  connect(N18, &QAction::triggered, this, [this] { GuardedCall("N18Click", [&] { N18Click(); }); });
  // A desktop without the program gets no item for it.
  N17->setVisible(!FindFirstProgram(CalculatorPrograms()).empty());
  // The search is made once, while the menu is built. StartDesktopProgram searches again at the
  // click, so a program removed in between ends in a log line.
  N18->setVisible(!FindFirstProgram(EditorPrograms()).empty());

  // The pop-up menus hold the same action objects as the main menu and the tool bars. Disabling or
  // hiding an action once, as ApplyActionStates does, therefore shows in every place that holds
  // it.
  pmRate = new QMenu(this);
  pmRate->setObjectName(QStringLiteral("pmRate"));
  pmRate->addAction(actTrade_New);
  pmRate->addAction(actTradePend_New);
  pmRate->addSeparator();
  pmRate->addAction(actChart);

  pmOrderGrid = new QMenu(this);
  pmOrderGrid->setObjectName(QStringLiteral("pmOrderGrid"));
  pmOrderGrid->addAction(actTrade_New);
  pmOrderGrid->addAction(actTrade_Close);
  pmOrderGrid->addAction(actTrade_CloseALL);
  pmOrderGrid->addAction(actTrade_StopLimitDel);
}

void TfrmExplorer::BuildToolBars() {
  // Builds one fixed bar from a list in which nullptr stands for a separator: the system bar's
  // list of actSysAbout, nullptr, actSysExit gives two buttons with a line between them.
  auto bar = [this](const char* name, const char* titleUtf8, std::initializer_list<QAction*> actions) {
    auto* toolBar = new QToolBar(QString::fromUtf8(titleUtf8), this);
    toolBar->setObjectName(QString::fromLatin1(name));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setIconSize(QSize(kToolPictureSize, kToolPictureSize));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (QAction* action : actions) {
      if (!action) {
        toolBar->addSeparator();
        continue;
      }
      // The icon is set on the shared action, not on the button, so menus that hold the same
      // action can show it too.
      SetToolPicture(*action);
      toolBar->addAction(action);
      // The button exists only once the action has been added. One fixed height keeps buttons with
      // and without a picture level in the row.
      if (QWidget* button = toolBar->widgetForAction(action)) button->setFixedHeight(kToolButtonHeight);
    }
    // Bars line up in the order they are added, and ArrangeToolBars counts on it: a break before
    // tbPeriod takes tbSystem to the second row as well.
    addToolBar(Qt::TopToolBarArea, toolBar);
    return toolBar;
  };
  tbAccount = bar("tbAccount", "账户", {actAccountRefresh, actAccountInfo, nullptr, actTrade_New, actAccountRpt1});
  tbChart = bar("tbChart", "图表",
                {actChart_Qihuan, actChart_CrossHairs, actChart_Remove, nullptr, actChart_Zoomin, actChart_Zoomout,
                 nullptr, actChart_LineTrend, actChart_GannFan, actChart_FibonacciArcs, actChart_FibonacciRetracements,
                 actChart_AddText, actChart_StockBar, actChart_StockBar2, nullptr, actChart_Option});
  tbPeriod = bar("tbPeriod", "周期",
                 {actChart_period_M1, actChart_period_M5, actChart_period_M15, actChart_period_M30, actChart_period_H1,
                  actChart_period_D1, actChart_period_W1, actChart_period_MN});
  tbSystem = bar("tbSystem", "系统", {actSysAbout, nullptr, actSysExit});
}

// Chooses between one row and two by comparing the widths the bars ask for with the window's
// width. With hints of 300, 700, 350 and 120 the sum is 1470: a window 1280 wide wraps, one
// exactly 1470 wide does not.
void TfrmExplorer::ArrangeToolBars() {
  if (!tbPeriod) return;
  int needed = 0;
  // The size hint is used because the actual width of a bar depends on the present arrangement,
  // which is the very thing being decided.
  for (QToolBar* bar : {tbAccount, tbChart, tbPeriod, tbSystem}) needed += bar->sizeHint().width();
  const bool wrap = needed > width();
  // Leaves the layout alone while the answer stays the same, so repeated calls neither insert a
  // second break nor lay the window out again for nothing.
  if (wrap == m_ToolBarsWrapped) return;
  if (wrap) insertToolBarBreak(tbPeriod);
  else removeToolBarBreak(tbPeriod);
  m_ToolBarsWrapped = wrap;
}

// --- The chart manager ---------------------------------------------------------------------

void TfrmExplorer::CreateChartManager() {
  // The manager becomes a child of pnChart, whose layout must already exist because the next line
  // uses it unchecked.
  chartMng = new TKQChartXMng(pnChart);
  pnChart->layout()->addWidget(chartMng);
  const TClientConfig& config = m_AppDM.ClientConfig();
  chartMng->TickCenterHost = config.TickCenter_Host;
  chartMng->TickCenterPort = config.TickCenter_Port;
  chartMng->Proxy = config.ProxySettings();
  chartMng->ServerTimeZone = m_AppDM.SYSParams().GetServerTimeZone();
  // Language and TickStore are pointers into m_AppDM, not copies, so the data module has to
  // outlive the chart manager.
  chartMng->Language = &m_AppDM.SYSResources();
  chartMng->TickStore = &m_AppDM.TickContainer();
  // The permission is read once, here. If bCanTrade changes later, the callback is neither added
  // nor taken away.
  if (m_AppDM.Customer().bCanTrade == 1) {
    chartMng->OnSymbolTrade = [this](TfrmStockChart*, const std::string& symbol, TTradeType side) {
      OpenNewOrder(symbol, side);
    };
  }
  // Comes last, so that the first chart is made by a manager that already has its host, time zone,
  // texts and trade callback.
  chartMng->AddBlankChart();
}

// Opens a chart at kBlankChartPeriod, whatever period is checked in the tool bar. A symbol without
// a product is ignored silently.
void TfrmExplorer::ShowSymbolChart(const std::string& symbol) {
  const std::shared_ptr<TProductItem> product = m_AppDM.Products().GetBySymbol(symbol);
  if (!product) return;
  chartMng->OpenChart(product->sName, product->Symbol, kBlankChartPeriod, product->Digit, product->DSymbol);
}

// Works one way only: it disables actions and never enables them, so calling it again after a
// permission was granted does not bring them back.
void TfrmExplorer::ApplyActionStates() {
  if (m_AppDM.Customer().bCanTrade == 0) {
    // 平仓所有 is a trade too: a customer who may not trade cannot close
    // everything either.
    for (QAction* trade : {actTrade_New, actTradePend_New, actTrade_Close, actTrade_StopLimitDel, actTrade_CloseALL})
      trade->setEnabled(false);
  }
  // Tested apart from the trade permission, so either one is enough to take the pending order
  // away. A missing parameter counts as false and leaves the action as it was.
  if (m_AppDM.SYSParams().GetParamBool(kParamDisablePendBill, false)) actTradePend_New->setEnabled(false);
}

// --- Trade and account actions ---------------------------------------------------------------

void TfrmExplorer::actTrade_NewExecute() { OpenNewOrder(m_SelectedSymbol, ttAll); }

void TfrmExplorer::actTradePend_NewExecute() {
  std::shared_ptr<TProductItem> product;
  // The order of the tests matters: product is set only if the symbol was found, and State is read
  // after that. Any state but 1 opens no dialog and gives no message.
  if (!m_AppDM.Products().FindBySymbol(m_SelectedSymbol, product) || product->State != 1) return;
  TfrmOrderNewDlg dialog(m_AppDM, this);
  dialog.ExecutePendingOrder(m_SelectedSymbol, ttAll);
}

// Closes the selected position or, with nothing selected, the first one in the list. A selected id
// that is no open position, such as a pending order, ends the command, so no other position is
// closed in its place.
void TfrmExplorer::actTrade_CloseExecute() {
  TCustBills& bills = m_AppDM.CustBills();
  std::shared_ptr<TCustBillItem> bill;
  if (!m_SelectedBillId.empty()) {
    if (bills.FindBill(m_SelectedBillId, bill)) CloseBill(m_SelectedBillId);
    return;
  }
  std::string first;
  {
    // The lock covers the count and the read together, so the list cannot shrink in between. Only
    // the id is copied out, and CloseBill runs after the lock is released, so the list is not held
    // meanwhile.
    std::lock_guard<TCustBills> lock(bills);
    if (bills.Count() > 0) first = bills.At(0).BillId;
  }
  if (!first.empty()) CloseBill(first);
}

// The selected id decides the dialog: an open position gets its stop edited, a pending order is
// shown, and an id found in neither list does nothing. With no selection the first open position
// is taken; a pending order is never picked by default.
void TfrmExplorer::actTrade_StopLimitDelExecute() {
  std::shared_ptr<TCustBillItem> bill;
  if (!m_SelectedBillId.empty()) {
    if (m_AppDM.CustBills().FindBill(m_SelectedBillId, bill)) {
      ModifyBillStopLimit(m_SelectedBillId, tpStop);
    } else if (m_AppDM.PendBills().FindBill(m_SelectedBillId, bill)) {
      ViewPendBill(m_SelectedBillId);
    }
    return;
  }
  TCustBills& bills = m_AppDM.CustBills();
  std::string first;
  {
    // As in actTrade_CloseExecute, the id is taken under the lock and the dialog opens without it.
    std::lock_guard<TCustBills> lock(bills);
    if (bills.Count() > 0) first = bills.At(0).BillId;
  }
  if (!first.empty()) ModifyBillStopLimit(first, tpStop);
}

void TfrmExplorer::actTrade_CloseALLExecute() {
  // No question asked: the results arrive as pushes.
  std::string errText;
  // Works on the whole account by customer id, so the selected row plays no part. A request that
  // could not be sent is noted in the log only.
  if (!m_AppDM.ClientTrading().CloseAll(m_AppDM.Customer().CustId, errText))
    WriteLogFmt("TfrmExplorer: closing all positions was not sent: %s", errText);
}

void TfrmExplorer::actChartExecute() {
  // Stops the two reference symbols before the product lookup, so they open no chart even if the
  // product list holds them.
  if (m_SelectedSymbol == kRefSymbolIndex || m_SelectedSymbol == kRefSymbolYuan) return;
  ShowSymbolChart(m_SelectedSymbol);
}

void TfrmExplorer::actAccountInfoExecute() {
  TfrmAccountDlgX dialog(m_AppDM, this);
  dialog.ShowAccountInfo();
  RunDialog(dialog);
}

void TfrmExplorer::actAccountPwdExecute() {
  TfrmAccountPwd dialog(m_AppDM, this);
  dialog.Execute();
}

void TfrmExplorer::actAccountRefreshExecute() {
  std::string errText;
  // A true result ends the command here without a word to the user; a refresh that was not sent
  // leaves its reason in the log.
  if (!m_AppDM.RefreshAccount(errText)) WriteLogFmt("TfrmExplorer: the account refresh was not sent: %s", errText);
}

// Asks for the days of both reports and turns them into the bounds of the period. It returns false
// when the dialog gives no period, and start and end then keep the caller's values.
bool TfrmExplorer::AskReportPeriod(double& start, double& end) {
  TDateTime firstDay = 0, lastDay = 0;
  {
    // The inner block destroys the dialog before the period is worked out, so it is gone by the
    // time a caller shows its report.
    TfrmAccountRpt dialog(m_AppDM, this);
    if (!dialog.ExecuteReportPeriod(firstDay, lastDay)) return false;
  }
  StatementPeriod(firstDay, lastDay, start, end);
  return true;
}

void TfrmExplorer::actAccountRpt1Execute() {
  double start = 0, end = 0;
  // Backing out of the period dialog is a normal end: no report and no message.
  // actAccountRpt2Execute behaves the same.
  if (AskReportPeriod(start, end)) m_AppDM.ShowStatement(start, end);
}

void TfrmExplorer::actAccountRpt2Execute() {
  double start = 0, end = 0;
  if (AskReportPeriod(start, end)) m_AppDM.ShowTradeReport(start, end);
}

void TfrmExplorer::actSysMessagesExecute() { BroadcastDlg->ShowLatestMail(); }

void TfrmExplorer::actSysAboutExecute() {
  TfrmAbout dialog(this);
  dialog.ShowAbout(m_AppDM.SoftDistribution());
}

// Goes through close, so the window's close event runs here just as it does for the title bar
// button.
void TfrmExplorer::actSysExitExecute() { close(); }

// --- Chart actions ---------------------------------------------------------------------------

void TfrmExplorer::actChart_CrossHairsExecute() {
  // Only switches the cursor on; a second click does not switch it off. With no active chart this
  // command does nothing, like the removal, zoom and drawing commands below.
  if (TfrmStockChart* chart = chartMng->ActiveChart()) chart->SetShowCursor(true);
}

void TfrmExplorer::actChart_RemoveExecute() {
  if (TfrmStockChart* chart = chartMng->ActiveChart()) chart->RemoveIndicators();
}

void TfrmExplorer::actChart_ZoominExecute() {
  if (TfrmStockChart* chart = chartMng->ActiveChart()) chart->ZoomIn();
}

void TfrmExplorer::actChart_ZoomoutExecute() {
  if (TfrmStockChart* chart = chartMng->ActiveChart()) chart->ZoomOut();
}

void TfrmExplorer::actChart_LineTrendExecute(QAction& sender) {
  // The Tag is passed on unchanged: 江恩线 calls StartDrawing(20).
  if (TfrmStockChart* chart = chartMng->ActiveChart()) chart->StartDrawing(ObjectTag(sender));
}

void TfrmExplorer::actChart_StockBarExecute(QAction& sender) {
  TfrmStockChart* chart = chartMng->ActiveChart();
  if (!chart) {
    // Qt has already moved the mark by the time the handler runs. Without a chart the mark is put
    // back: with 蜡烛图 in force, a click on 竹节图 ends with 蜡烛图 checked again.
    if (m_CheckedBarStyle) m_CheckedBarStyle->setChecked(true);
    return;
  }
  chart->SetKStyle(static_cast<TKStyple>(ObjectTag(sender)));
  sender.setChecked(true);
  // Set only after the chart was given the style, so that a later click without a chart has the
  // right style to return to.
  m_CheckedBarStyle = &sender;
}

void TfrmExplorer::actChart_OptionExecute() { chartMng->ConfigureIndicators(); }

// Serves all eight periods despite its name; the Tag tells them apart, so 60分 asks for 60. Without
// an active chart the mark goes back to m_CheckedPeriod, as with the bar styles.
void TfrmExplorer::actChart_period_M1Execute(QAction& sender) {
  if (!chartMng->ActiveChart()) {
    if (m_CheckedPeriod) m_CheckedPeriod->setChecked(true);
    return;
  }
  chartMng->ChangeActivePeriod(ObjectTag(sender));
  sender.setChecked(true);
  m_CheckedPeriod = &sender;
}

// Hides or shows the tick pages and the customer panel together, with the state of pgTicks
// deciding for both.
void TfrmExplorer::actChart_QihuanExecute() {
  // isHidden tells whether the pane itself was hidden. isVisible would also be false while the
  // window is not shown, and the toggle would then go the wrong way.
  if (!pgTicks->isHidden()) {
    // Both sizes are read before anything is hidden, because a splitter reports 0 for a hidden
    // child and the old widths would be lost.
    m_TicksSizes = sSplitter2->sizes();
    m_CustInfoSizes = sSplitter1->sizes();
    // A hidden splitter child takes its handle with it.
    pgTicks->hide();
    pnCustInfo->hide();
    return;
  }
  pgTicks->show();
  pnCustInfo->show();
  // The panes are shown first, so that the saved widths are given to visible children. An empty
  // list means nothing was saved yet, and the splitter keeps its own division.
  if (!m_TicksSizes.isEmpty()) sSplitter2->setSizes(m_TicksSizes);
  if (!m_CustInfoSizes.isEmpty()) sSplitter1->setSizes(m_CustInfoSizes);
}

// --- Menu items ------------------------------------------------------------------------------

void TfrmExplorer::StartDesktopProgram(const std::vector<std::string>& names) {
  const std::string path = FindFirstProgram(names);
  if (path.empty()) {
    // names.front() needs at least one name, so callers must not pass an empty list. The log names
    // the first candidate only.
    WriteLog("TfrmExplorer: none of the programs is installed: " + names.front());
    return;
  }
  StartProgram(path, {});  // a failed start is logged by the starter
}

void TfrmExplorer::N17Click() { StartDesktopProgram(CalculatorPrograms()); }

void TfrmExplorer::N18Click() { StartDesktopProgram(EditorPrograms()); }

// Carries out a step that PayStep or CustodyPayStep has chosen. The action arrives as the int
// value of a TPayAction, and address is read according to it: the page for the fund window, or the
// address for OpenUrl.
void TfrmExplorer::RunPayStep(int action, const std::string& address) {
  switch (static_cast<TPayAction>(action)) {
    case TPayAction::None: return;
    case TPayAction::FundWindow: {
      TfrmCustFundInOut dialog(m_AppDM, this);
      dialog.ShowFundPage(address);
      return;
    }
    case TPayAction::OpenPage:
      // Stands directly before OpenUrl, so both payment items pass the same test. A refused
      // address is logged and nothing opens.
      if (!PayAddressAllowed(address)) {
        WriteLogFmt("TfrmExplorer: refused to open \"%s\" (only http and https pages are opened)", address);
        return;
      }
      OpenUrl(address);
      return;
  }
}

void TfrmExplorer::miPayClick() {
  const TPayStep step = PayStep(m_AppDM.Customer(), m_AppDM.SoftDistribution());
  RunPayStep(static_cast<int>(step.Action), step.Address);
}

// Differs from miPayClick only in the function that picks the step; carrying it out is shared.
void TfrmExplorer::miPay2Click() {
  const TPayStep step = CustodyPayStep(m_AppDM.Customer(), m_AppDM.SoftDistribution());
  RunPayStep(static_cast<int>(step.Action), step.Address);
}

// --- History search --------------------------------------------------------------------------

void TfrmExplorer::AdvGlowButton1Click() {
  const TDateTime start = PickerDateTime(*dtHistStartDate, *dtHistStartTime);
  const TDateTime end = PickerDateTime(*dtHistEndDate, *dtHistEndTime);
  std::string errText;
  if (!m_AppDM.ClientTrading().QueryHistoryRange(m_AppDM.Customer().CustId, 0, m_AppDM.Historys(), start, end,
                                                 errText)) {
    // Said aloud: the rows still shown are the previous search's.
    ShowInfo(this, errText);
    return;
  }
  // Reached only after a successful query, so a failed one leaves the grid as it was.
  gridHist->ReloadHistory();
}
