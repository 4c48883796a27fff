// TfrmStockChart: the content of one chart tab. It holds the chart control
// Chart and the chart's data container: it opens a symbol and period (the
// history request), loads the history bars into the chart's input series when
// they arrive, passes live ticks to the container and writes the bar changes
// into the series, and turns the chart's trade clicks and bar-under-cursor
// reports into the manager's events.
//
// The history request goes out from the event loop, after the call that
// opened the symbol has returned: the container's connect waits (running the
// event loop) and the manager must have finished its own bookkeeping first.
#pragma once

#include "chart/UChartData.h"
#include "chart/formula/Comm.h"

#include <QWidget>

#include <functional>
#include <string>

#include "client/UTypes.h"

class TGP;
class TIndicators;
class TTickContainer;

class TfrmStockChart : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 743;
  static constexpr int kHeight = 406;

  using TOnSymbolTradeEvent =
      std::function<void(TfrmStockChart* sender, const std::string& symbol, TTradeType tradeType)>;
  // dt: days since 1899-12-30, the time of day as fraction.
  using TOnSymbolShowKLineEvent = std::function<void(TfrmStockChart* sender, const std::string& symbol, double iOpen,
                                                     double iHigh, double iLow, double iClose, double dt)>;

  explicit TfrmStockChart(QWidget* parent = nullptr);
  ~TfrmStockChart() override;

  TGP& Chart() { return *m_Chart; }
  TChartDataContainer& DataContainer() { return *m_Container; }

  // Set by the manager.
  int ServerTimeZone = 0;
  TTickContainer* TickStore = nullptr;
  TOnSymbolTradeEvent OnSymbolTrade;
  TOnSymbolShowKLineEvent OnSymbolShowKLineEvent;

  // Stores the symbol and period, fills the history request and posts the
  // request to the event loop. The bars shown stay until the reply is loaded;
  // trade clicks wait for it.
  void OpenSymbol(const std::string& name, const std::string& symbol, int period, int digits,
                  const std::string& historySymbol);
  // Opens the stored symbol in another period; nothing for the same period or
  // while no symbol is open (the blank tab).
  void ChangePeriod(int period);
  // Hands the tick to the container (which raises BarChanged when it applies).
  void ApplyTick(const TTickRecord& tick);
  // "name,label"; a period without label gives "name,".
  std::string GetChartCaption() const;

  bool Loaded() const { return m_Loaded; }
  const std::string& DisplayName() const { return m_Name; }
  const std::string& SymbolCode() const { return m_Symbol; }
  const std::string& HistorySymbol() const { return m_HistorySymbol; }
  int Digits() const { return m_Digits; }
  int Period() const { return m_Period; }
  const THistoryRequest& HistoryRequest() const { return m_Request; }

  // Forwarders to the chart control.
  void ZoomIn();
  void ZoomOut();
  void AddIndicator(const std::string& name, bool apply);
  void SetIndicatorLibrary(TIndicators* library);
  void ApplyIndicators();
  void RemoveIndicators();
  void StartDrawing(int toolCode);
  void SetShowCursor(bool value);
  void SetKStyle(TKStyple value);

  // The container's and the chart's events.
  void HistoryLoaded();
  void BarChanged(const TTickRecord& tick, bool isNew, const TChartData& bar);
  void HandleChartTrade(const std::string& symbol, bool bSell);
  void HandleChartKLine(double iOpen, double iHigh, double iLow, double iClose, double dt);

 private:
  void ApplyFormValues();
  void PostRequest();

  TGP* m_Chart = nullptr;
  TChartDataContainer* m_Container = nullptr;
  bool m_Loaded = false;
  bool m_RequestPosted = false;
  std::string m_Name;
  std::string m_Symbol;
  std::string m_HistorySymbol;
  int m_Digits = 0;
  int m_Period = 0;
  THistoryRequest m_Request;
};
