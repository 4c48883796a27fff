// TKQChartXMng: the chart area of the main window. A tab widget with its tabs
// at the bottom, at most kChartMaxTabs tabs, one chart per symbol and period.
// It owns the indicator library all charts share (loaded from "Chart.ind"),
// gives every chart its connection settings, time zone, tick store and
// library, applies the chart template "chartind.dat" to every chart it opens,
// passes every tick to every chart and reports trade requests, tab changes
// and the bar under the cursor through its events.
#pragma once

#include "chart/FuncStr.h"
#include "chart/UStockChart.h"

#include <QPointer>
#include <QTabWidget>

#include <functional>
#include <string>
#include <vector>

#include "client/ProxySettings.h"

class TSYSResources;
class TTickContainer;

// The most chart tabs; a further chart is refused silently.
inline constexpr int kChartMaxTabs = 5;
// The period of the blank tab.
inline constexpr int kBlankChartPeriod = 30;

// One tab: its chart frame and the key the manager finds it by. The key keeps
// the symbol and period the tab was opened with.
class TKQChartTabSheet : public QWidget {
  Q_OBJECT

 public:
  explicit TKQChartTabSheet(QWidget* parent = nullptr);

  TfrmStockChart& Frame() { return *m_Frame; }

  std::string Symbol;  // empty for the blank tab
  int Period = 0;

 private:
  TfrmStockChart* m_Frame = nullptr;
};

class TKQChartXMng : public QTabWidget {
  Q_OBJECT

 public:
  using TOnSymbolTradeEvent = TfrmStockChart::TOnSymbolTradeEvent;
  using TOnChartActiveEvent = std::function<void(const std::string& symbol, int perion)>;
  using TOnSymbolShowKLineEvent = TfrmStockChart::TOnSymbolShowKLineEvent;

  // Tabs at the bottom; loads the library from "Chart.ind" in the program
  // folder. A library file that cannot be read leaves the library empty; the
  // reason is logged and shown once, from the event loop.
  explicit TKQChartXMng(QWidget* parent = nullptr);
  ~TKQChartXMng() override;

  // Events.
  TOnSymbolTradeEvent OnSymbolTrade;
  TOnChartActiveEvent OnChartActiveEvent;
  TOnSymbolShowKLineEvent OnSymbolShowKLineEvent;

  // Settings, given to every chart opened after they are set.
  std::string TickCenterHost;
  int TickCenterPort = 0;
  TProxySettings Proxy;
  int ServerTimeZone = 8;
  TTickContainer* TickStore = nullptr;
  TSYSResources* Language = nullptr;

  TIndicators& Library() { return m_Library; }

  // A tab without symbol (period 30, empty caption, nothing requested); made
  // active. Nothing when the manager already holds more than four tabs.
  void AddBlankChart();
  // Activates the tab of this symbol (letter case ignored) and period, or
  // opens the chart in a new tab (the blank tab when it is the only one), with
  // the indicators of the chart template; nothing at all with five tabs.
  void OpenChart(const std::string& name, const std::string& symbol, int period, int digits,
                 const std::string& historySymbol);
  // The frame of the active tab, or null without tabs.
  TfrmStockChart* ActiveChart() const;
  // The active chart in another period; its caption follows, its key stays.
  // Nothing for the blank tab.
  void ChangeActivePeriod(int period);
  // Every tab's chart gets the tick, in tab order.
  void DispatchTick(const TTickRecord& tick);
  // The library dialog over the shared library, editable in debug
  // configuration; on OK the library is saved and every chart applies its
  // indicators again.
  void ConfigureIndicators();
  // Always false: the main window opens the first product's chart at start.
  bool HasOpenCharts() const { return false; }
  // The tab-change handler.
  void ActivePageChanged();

  TKQChartTabSheet* Sheet(int index) const;
  // Whether the tab at index shows its close button.
  bool TabShowsCloseButton(int index) const;

 private:
  void GiveSettings(TKQChartTabSheet& sheet);
  void UpdateCloseButtons();
  void SetCloseButton(int index, bool visible);
  void CloseTab(int index);

  TIndicators m_Library;
  // Closed tabs waiting for their deferred deletion.
  std::vector<QPointer<QWidget>> m_Closing;
};
