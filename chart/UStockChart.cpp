/*
 * Joins a data container, which keeps the bars, to a chart that draws them. OpenSymbol stores the
 * symbol and posts one history request; when the container reports the bars, HistoryLoaded
 * rebuilds the chart's series from them. Later ticks go through ApplyTick to the container, whose
 * bar changes come back to BarChanged and update the newest values. Trade and cursor events from
 * the chart are passed on with the frame's own symbol, and m_Loaded holds trades back until the
 * history is in.
 */
#include "chart/UStockChart.h"

#include <QPointer>
#include <QVBoxLayout>

#include <vector>

#include "chart/AddString.h"
#include "chart/ChartPeriods.h"
#include "chart/GP.h"
#include "chart/UChartObjs.h"
#include "client/UTickContainer.h"
#include "foundation/GbkText.h"

namespace {

// The chart's text tool asks through the text dialog.
TTextToolAnswer RunTextDialog(TGP& chart, TTextToolValues& values) {
  TAddStr dialog(&chart);
  return dialog.ExecuteText(values.Text, values.Color, values.FontSize) ? TTextToolAnswer::Ok : TTextToolAnswer::Cancel;
}

bool RunObjectList(TGP& chart, const TIndicators* library, std::vector<std::string>& names) {
  return ShowObjectList(&chart, library, names);
}

}  // namespace

TfrmStockChart::TfrmStockChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmStockChart"));
  resize(kWidth, kHeight);
  setAutoFillBackground(true);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);

  m_Container = new TChartDataContainer(this);
  m_Chart = new TGP(this);
  m_Chart->setObjectName(QStringLiteral("Chart"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_Chart);
  m_Chart->setGeometry(0, 0, kWidth, kHeight);
  // Done before the chart's event handlers are set, so these setters cannot call into the frame.
  ApplyFormValues();

  m_Chart->TextDialog = RunTextDialog;
  m_Chart->ObjectListDialog = RunObjectList;

  connect(m_Container, &TChartDataContainer::OnLoaded, this, [this](TChartDataContainer*) { HistoryLoaded(); });
  connect(m_Container, &TChartDataContainer::OnBarChanged, this,
          [this](TChartDataContainer*, const TTickRecord& tick, bool isNew, const TChartData& bar) {
            BarChanged(tick, isNew, bar);
          });
  m_Chart->OnTradeEvent = [this](TGP*, const std::string& symbol, bool bSell) { HandleChartTrade(symbol, bSell); };
  m_Chart->OnShowKLineEvent = [this](TGP*, double o, double h, double l, double c, double dt) {
    HandleChartKLine(o, h, l, c, dt);
  };
}

TfrmStockChart::~TfrmStockChart() {
  // The chart's handlers point back here; the chart goes with its parent.
  m_Chart->OnTradeEvent = nullptr;
  // Child widgets are deleted in the QWidget destructor, when this class's members are already
  // gone, so a handler left in place could reach destroyed members.
  m_Chart->OnShowKLineEvent = nullptr;
}

// The stored values of the frame's chart, applied in this order through the
// setters, the period style last.
void TfrmStockChart::ApplyFormValues() {
  TGP& c = *m_Chart;
  c.SetQuanStyle(qsNone);
  c.SetScale(7);
  c.SetTechWindows(1);
  c.SetPrevClose(kNoPrevClose);
  c.SetHigh(false);
  // Format, name, label and period style are only starting values; HistoryLoaded replaces them for
  // the opened symbol.
  c.SetFormatStr("%7.2f");
  c.SetStkName("AGK");
  c.SetStkLabel("AGK");
  c.SetWeek("日线"_gbk);
  c.SetShowFs(false);
  c.SetShowCursor(false);
  c.SetShowTab(false);
  c.SetShowBottom(true);
  c.SetShowTop(true);
  c.SetShowLeft(true);
  c.SetShowRight(true);
  c.SetShowBoard(true);
  c.SetShowHighLow(false);
  c.SetShowMenu(true);
  c.SetShowBar3d(false);
  c.SetShowCurWindow(true);
  c.SetZiXuan(false);
  c.SetLineColor(TColor(181));
  c.SetFillColor(clBlue);
  c.SetFillStyle(wNone);
  c.SetKStyle(ksBar);
  c.SetBoradWidth(120);
  c.SetBoardFont(TCanvasFont{"MS Sans Serif", 8, clBlack});
  c.SetFsAll(true);
  c.SetFsFull(false);
  c.SetPR10(false);
  c.SetFsRow(8);
  c.SetFsCol(14);
  c.SetColor(clBlack);
  c.SetShowHint(true);
  c.SetZhouQi(wsDay);
}

void TfrmStockChart::OpenSymbol(const std::string& name, const std::string& symbol, int period, int digits,
                                const std::string& historySymbol) {
  // The chart keeps its old bars until HistoryLoaded clears them; meanwhile a trade click must not
  // be sent for the new symbol, and HandleChartTrade checks this flag.
  m_Loaded = false;
  m_Name = name;
  m_Symbol = symbol;
  m_HistorySymbol = historySymbol;
  m_Period = period;
  m_Digits = digits;
  // The whole symbol field is zero-filled first, so a shorter symbol never
  // keeps bytes of an earlier one.
  m_Request.SetSymbol(historySymbol);
  m_Request.Period = period;
  m_Request.Digits = digits;
  m_Request.TimeZone = ServerTimeZone;
  m_Container->SetHistoryRequest(m_Request);
  m_Container->Symbol = symbol;
  PostRequest();
}

// Joins several calls into one request: two OpenSymbol calls before the event loop runs post once,
// and RequestHistory then runs with the second call's settings.
void TfrmStockChart::PostRequest() {
  if (m_RequestPosted) return;  // the posted call sends the newest request
  m_RequestPosted = true;
  QPointer<TfrmStockChart> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        // Cleared before the request, so an OpenSymbol called while it runs can post again.
        self->m_RequestPosted = false;
        self->m_Container->RequestHistory();
      },
      Qt::QueuedConnection);
}

void TfrmStockChart::ChangePeriod(int period) {
  if (m_Symbol.empty() || period == m_Period) return;
  OpenSymbol(m_Name, m_Symbol, period, m_Digits, m_HistorySymbol);
}

void TfrmStockChart::ApplyTick(const TTickRecord& tick) {
  const TTickRecord copy = tick;
  m_Container->ApplyTick(copy);
}

std::string TfrmStockChart::GetChartCaption() const { return ChartCaption(m_Name, m_Period); }

void TfrmStockChart::ZoomIn() { m_Chart->ZoomIn(); }
void TfrmStockChart::ZoomOut() { m_Chart->ZoomOut(); }
void TfrmStockChart::AddIndicator(const std::string& name, bool apply) { m_Chart->AddIndicator(name, apply); }
void TfrmStockChart::SetIndicatorLibrary(TIndicators* library) { m_Chart->SetIndicatorLibrary(library); }
void TfrmStockChart::ApplyIndicators() { m_Chart->ApplyIndicators(); }
void TfrmStockChart::RemoveIndicators() { m_Chart->RemoveIndicators(); }
void TfrmStockChart::StartDrawing(int toolCode) { m_Chart->StartDrawing(toolCode, clSilver); }
void TfrmStockChart::SetShowCursor(bool value) { m_Chart->SetShowCursor(value); }
void TfrmStockChart::SetKStyle(TKStyple value) { m_Chart->SetKStyle(value); }

void TfrmStockChart::HistoryLoaded() {
  TGP& c = *m_Chart;
  c.ClearChart();
  c.ClearDrawings();
  const std::string format = PriceFormatStr(m_Digits);
  c.SetFormatStr(format);
  c.SetZhouQi(PeriodToWeekStyle(m_Period));
  c.SetDigits(m_Digits);

  const std::vector<TChartData>& bars = m_Container->Bars();
  const std::size_t first = FirstLoadedBar(bars.size());
  // FirstLoadedBar must not exceed the size, or this unsigned subtraction wraps. With 1000 bars
  // and first at 200, n is 800 and bars[200] lands at index 0; with no bars the series are empty.
  const std::size_t n = bars.size() - first;
  std::vector<double> date(n), time(n), open(n), high(n), low(n), close(n);
  for (std::size_t i = 0; i < n; ++i) {
    const TChartData& bar = bars[first + i];
    date[i] = BarDateNumber(bar.Time);
    time[i] = BarTimeNumber(bar.Time);
    open[i] = bar.Open;
    high[i] = bar.High;
    low[i] = bar.Low;
    close[i] = bar.Close;
  }
  c.AddSeries("date", date, false);
  c.AddSeries("time", time, false);
  c.AddSeries("open", open, false);
  c.AddSeries("high", high, false);
  c.AddSeries("low", low, false);
  // Only the last series passes true, when all six have the same n values.
  c.AddSeries("close", close, true);

  c.SetStkName(m_Name);
  c.SetStkLabel(m_Symbol);
  c.SetFormatStr(format);
  m_Loaded = true;

  TTickRecord last{};
  // Brings the newest bar up to the last stored tick, rather than waiting for the next live one.
  if (TickStore && TickStore->GetLastTick(m_Symbol, last)) ApplyTick(last);
  // Comes last so that indicators work on the full series, the stored tick included; indicators
  // added earlier without applying are applied here.
  c.ApplyIndicators();
}

void TfrmStockChart::BarChanged(const TTickRecord& tick, bool isNew, const TChartData& bar) {
  TGP& c = *m_Chart;
  c.BoardTick = tick;
  // Date, time and open are fixed when a bar starts. A running bar with open 10, high 12, low 9
  // and close 11 writes only 12, 9 and 11; a new bar writes all six, so the series stay equally
  // long.
  if (isNew) {
    c.UpdateSeriesValue("date", true, BarDateNumber(bar.Time), false);
    c.UpdateSeriesValue("time", true, BarTimeNumber(bar.Time), false);
    c.UpdateSeriesValue("open", true, bar.Open, false);
  }
  c.UpdateSeriesValue("high", isNew, bar.High, false);
  c.UpdateSeriesValue("low", isNew, bar.Low, false);
  c.UpdateSeriesValue("close", isNew, bar.Close, true);
}

void TfrmStockChart::HandleChartTrade(const std::string&, bool bSell) {
  if (!m_Loaded || !OnSymbolTrade) return;
  // The symbol sent is the frame's, not the one the chart passes; the chart's label is replaced
  // only when history arrives.
  OnSymbolTrade(this, m_Symbol, bSell ? ttSell : ttBuy);
}

void TfrmStockChart::HandleChartKLine(double iOpen, double iHigh, double iLow, double iClose, double dt) {
  if (OnSymbolShowKLineEvent) OnSymbolShowKLineEvent(this, m_Symbol, iOpen, iHigh, iLow, iClose, dt);
}
