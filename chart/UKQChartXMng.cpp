/*
 * Keeps a few chart tabs, each found by the symbol and period it was opened with, and routes
 * settings, ticks and events between them and the owner. OpenChart activates a matching tab or
 * prepares one in a fixed order: settings, symbol, template indicators, then the tab change that
 * reports the chart. The frames hold a pointer to m_Library, so pages have to be deleted before
 * it. A closed page leaves the tab widget at once and waits in m_Closing for its deferred
 * deletion.
 */
#include "chart/UKQChartXMng.h"

#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "chart/ChartPeriods.h"
#include "chart/GP.h"
#include "chart/UIndicatorsCfg.h"
#include "client/UAppDM.h"
#include "client/UClientConfig.h"
#include "foundation/DebugLog.h"
#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"
#include "foundation/ProgramNames.h"
#include "foundation/MessageBoxService.h"

#include <fstream>
#include <iterator>

namespace {

// The text of the chart template in the program folder; empty when missing.
std::string ReadTemplateText() {
  std::ifstream in(GetAppDir() + "/" + kChartTemplateFile, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TKQChartTabSheet::TKQChartTabSheet(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_Frame = new TfrmStockChart(this);
  layout->addWidget(m_Frame);
}

TKQChartXMng::TKQChartXMng(QWidget* parent) : QTabWidget(parent) {
  setObjectName(QStringLiteral("KQChartXMng"));
  setTabPosition(QTabWidget::South);
  setDocumentMode(true);
  setMovable(false);
  tabBar()->setExpanding(false);
  tabBar()->setElideMode(Qt::ElideNone);
  connect(this, &QTabWidget::currentChanged, this, [this](int) { ActivePageChanged(); });
  connect(this, &QTabWidget::tabCloseRequested, this, &TKQChartXMng::CloseTab);

  std::string error;
  if (!m_Library.LoadLibraryFile(DefaultIndicatorLibraryFile(), &error)) {
    // Drops whatever a failed load may have read already, so charts see an empty library and not
    // part of one.
    m_Library.Clear();
    WriteLog("Chart.ind: " + error);
    const std::string text = "指标库文件读取失败: "_gbk + Utf8ToGbk(error);
    // The zero timer waits for the event loop, so no message box runs inside the constructor; with
    // this as context the call is dropped if the manager dies first.
    QTimer::singleShot(0, this, [this, text] { ShowInfo(this, text); });
  }
}

TKQChartXMng::~TKQChartXMng() {
  // Taking the tabs out raises no tab-change events.
  blockSignals(true);
  // The tabs (with their frames) go before the library they point to.
  while (count() > 0) {
    QWidget* page = widget(0);
    removeTab(0);
    delete page;
  }
  // Pages still waiting for deleteLater would otherwise outlive m_Library, because members go
  // before the base class deletes child widgets. Pages already freed read as null, and deleting
  // null does nothing.
  for (const QPointer<QWidget>& page : m_Closing) delete page.data();
}

TKQChartTabSheet* TKQChartXMng::Sheet(int index) const { return qobject_cast<TKQChartTabSheet*>(widget(index)); }

TfrmStockChart* TKQChartXMng::ActiveChart() const {
  TKQChartTabSheet* sheet = Sheet(currentIndex());
  return sheet ? &sheet->Frame() : nullptr;
}

// Runs before OpenSymbol, which copies ServerTimeZone into its request. Values are taken as they
// stand now, but the trade lambda looks up OnSymbolTrade when called, so that handler may be set
// later.
void TKQChartXMng::GiveSettings(TKQChartTabSheet& sheet) {
  TfrmStockChart& frame = sheet.Frame();
  TChartDataContainer& data = frame.DataContainer();
  data.Host = TickCenterHost;
  data.Port = TickCenterPort;
  data.Proxy = Proxy;
  data.DayBarOffset = kTradingDayStart;
  frame.ServerTimeZone = ServerTimeZone;
  frame.OnSymbolTrade = [this](TfrmStockChart* sender, const std::string& symbol, TTradeType type) {
    if (OnSymbolTrade) OnSymbolTrade(sender, symbol, type);
  };
  frame.TickStore = TickStore;
  frame.SetIndicatorLibrary(&m_Library);
}

void TKQChartXMng::AddBlankChart() {
  if (count() > kChartMaxTabs - 1) return;
  auto* sheet = new TKQChartTabSheet();
  sheet->Symbol.clear();
  sheet->Period = kBlankChartPeriod;
  GiveSettings(*sheet);
  setCurrentIndex(addTab(sheet, QString()));
}

void TKQChartXMng::OpenChart(const std::string& name, const std::string& symbol, int period, int digits,
                             const std::string& historySymbol) {
  if (count() >= kChartMaxTabs) return;
  for (int i = 0; i < count(); ++i) {
    TKQChartTabSheet* sheet = Sheet(i);
    // The key is not changed by ChangeActivePeriod: a tab opened with period 30 and switched to 60
    // is still found under 30.
    if (sheet && sheet->Period == period && GbkSameText(sheet->Symbol, symbol)) {
      setCurrentIndex(i);
      UpdateCloseButtons();
      return;
    }
  }
  TKQChartTabSheet* sheet = nullptr;
  if (count() == 1 && Sheet(0) && Sheet(0)->Symbol.empty()) sheet = Sheet(0);
  const bool reused = sheet != nullptr;
  if (!sheet) sheet = new TKQChartTabSheet();
  setTabsClosable(true);
  sheet->Symbol = symbol;
  sheet->Period = period;
  GiveSettings(*sheet);
  TfrmStockChart& frame = sheet->Frame();
  frame.OnSymbolShowKLineEvent = [this](TfrmStockChart* sender, const std::string& symbol, double o, double h, double l,
                                        double c, double dt) {
    if (OnSymbolShowKLineEvent) OnSymbolShowKLineEvent(sender, symbol, o, h, l, c, dt);
  };
  frame.OpenSymbol(name, symbol, period, digits, historySymbol);

  // Added with false because no bars are there yet: OpenSymbol only posts its request, and
  // HistoryLoaded applies the indicators once the series are filled.
  for (const std::string& name : ChartTemplateIndicators(ReadTemplateText())) frame.AddIndicator(name, false);
  const QString caption = GbkToQString(frame.GetChartCaption());
  if (reused) {
    setTabText(indexOf(sheet), caption);
    setCurrentWidget(sheet);
  } else {
    // The tab change comes after OpenSymbol, since ActivePageChanged reads the name and period
    // from the frame.
    setCurrentIndex(addTab(sheet, caption));
  }
  UpdateCloseButtons();
}

void TKQChartXMng::ChangeActivePeriod(int period) {
  TfrmStockChart* frame = ActiveChart();
  if (!frame || frame->SymbolCode().empty()) return;
  frame->ChangePeriod(period);
  setTabText(currentIndex(), GbkToQString(frame->GetChartCaption()));
}

void TKQChartXMng::DispatchTick(const TTickRecord& tick) {
  for (int i = 0; i < count(); ++i)
    if (TKQChartTabSheet* sheet = Sheet(i)) sheet->Frame().ApplyTick(tick);
}

void TKQChartXMng::ConfigureIndicators() {
  const bool editable = TClientConfig::ReadDebugConfiguration();
  TfrmIndicatorsCfg dialog(this);
  if (!dialog.EditLibrary(m_Library, editable)) return;
  m_Library.SaveLibraryFile();
  for (int i = 0; i < count(); ++i) {
    if (TKQChartTabSheet* sheet = Sheet(i)) {
      sheet->Frame().Chart().RebuildIndicatorMenus();
      sheet->Frame().ApplyIndicators();
    }
  }
}

void TKQChartXMng::ActivePageChanged() {
  if (count() == 1) SetCloseButton(currentIndex(), false);
  TfrmStockChart* frame = ActiveChart();
  if (OnChartActiveEvent && frame) OnChartActiveEvent(frame->DisplayName(), frame->Period());
}

void TKQChartXMng::UpdateCloseButtons() {
  // A single tab hides its button, so the last chart cannot be closed with it; with two tabs both
  // show theirs.
  const bool show = count() != 1;
  for (int i = 0; i < count(); ++i) SetCloseButton(i, show);
}

void TKQChartXMng::SetCloseButton(int index, bool visible) {
  if (index < 0 || !tabsClosable()) return;
  // The style decides the button's side, so both are asked; a side without a button gives null.
  for (QTabBar::ButtonPosition side : {QTabBar::LeftSide, QTabBar::RightSide})
    if (QWidget* button = tabBar()->tabButton(index, side)) button->setVisible(visible);
}

bool TKQChartXMng::TabShowsCloseButton(int index) const {
  if (!tabsClosable() || index < 0 || index >= count()) return false;
  // isHidden, unlike isVisible, gives the right answer even before the main window is shown.
  for (QTabBar::ButtonPosition side : {QTabBar::LeftSide, QTabBar::RightSide})
    if (QWidget* button = tabBar()->tabButton(index, side)) return !button->isHidden();
  return false;
}

void TKQChartXMng::CloseTab(int index) {
  QWidget* page = widget(index);
  if (!page) return;
  // Out of the manager at once; freed when the event loop comes back, so a
  // call running inside the chart finishes first.
  removeTab(index);
  page->hide();
  // Forgets pages freed since the last close, so the list does not keep growing.
  std::erase_if(m_Closing, [](const QPointer<QWidget>& p) { return p.isNull(); });
  m_Closing.emplace_back(page);
  page->deleteLater();
}
