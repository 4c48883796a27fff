/*
 * Shows a price chart with stacked indicator panes and an optional quote board, and turns mouse,
 * wheel, key and menu input into view changes, indicators and drawing objects. Input series go
 * into the main engine, RunPanes computes the shown panes, and RedrawChart composes them into one
 * offscreen image that paintEvent copies to the screen. HitTest stores the area and engine under
 * the mouse, and the press, drag, tool and menu handlers act on that stored state. A library has
 * to be set before ApplyIndicators can find any indicator by name.
 */
#include "chart/GP.h"

#include "foundation/GuardedCall.h"

#include "chart/ChartMenu.h"
#include "chart/ChartObjectPainter.h"
#include "foundation/DebugLog.h"
#include "foundation/FileUtil.h"
#include "chart/formula/FormulaSyntax.h"
#include "chart/FuncStr.h"
#include "foundation/GbkText.h"
#include "chart/PaintPrimitives.h"
#include "chart/PanePainter.h"
#include "foundation/SafeFormat.h"
#include "foundation/MessageBoxService.h"
#include "foundation/TextUtils.h"
#include "foundation/NumberUtils.h"
#include "chart/UChartData.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// Draws every item of the chart's menus with DrawChartMenuItem and makes the
// measured items 20 pixels wider.
class TChartMenuStyle : public QProxyStyle {
 public:
  // The item is drawn into a canvas of its own size with the origin at 0,0 and then copied to its
  // place in the menu. Qt separates caption and shortcut by a tab in the item text, so
  // "Open\tCtrl+O" gives the caption "Open" and the shortcut "Ctrl+O". A disabled item does not
  // get the selected look, even under the mouse.
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    const QRect r = item->rect;
    if (r.width() <= 0 || r.height() <= 0) return;
    TChartCanvas canvas(r.width(), r.height());
    TMenuItemLook look;
    const QString text = item->text;
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    look.Caption = QStringToGbk(tab < 0 ? text : text.left(tab));
    if (tab >= 0) look.Shortcut = QStringToGbk(text.mid(tab + 1));
    look.Selected = (item->state & State_Selected) && (item->state & State_Enabled);
    look.Checked = item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked;
    look.Separator = item->menuItemType == QStyleOptionMenuItem::Separator;
    look.SubMenu = item->menuItemType == QStyleOptionMenuItem::SubMenu;
    DrawChartMenuItem(canvas, look);
    painter->drawImage(r.topLeft(), canvas.Image());
  }

  // The extra width depends on the "measured" property, which BuildMenu sets on every menu it
  // styles: true for the main, drawing and common menus, false for the group menus.
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_MenuItem && widget && widget->property("measured").toBool()) s.rwidth() += kMenuMargin;
    return s;
  }
};

namespace {

constexpr TColor kBoardLabel = TColor::FromRgb(192, 192, 192);
constexpr TColor kBoardRed = TColor::FromRgb(255, 60, 60);
constexpr TColor kBoardGreen = TColor::FromRgb(0, 230, 0);
constexpr TColor kBoardGrey{0x808080};
constexpr TColor kBoardYellow{0x00FFFF};
constexpr TColor kBoardAqua{0xFFFF00};
constexpr TColor kBoxPen{0xC0BDB2};
constexpr TColor kBoxHover{0x78C7FE};

// QRect built from two points includes both corners, while callers pass exclusive right and bottom
// edges; BoxRect(10, 0, 20, 5) is 10 wide and 5 high.
QRect BoxRect(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }

}  // namespace

// Engine 0 is the main engine, and the other panes are constructed with a pointer to it. The
// intraday pair sits in its own two slots, with the child built on the root. The main and root
// engines point at data members of this widget, so the engines must not be used after it is gone.
TGP::TGP(QWidget* parent) : QWidget(parent), SeriesLimit(kSeriesRefuseCount) {
  setObjectName("Chart");
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setContextMenuPolicy(Qt::PreventContextMenu);
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_View.LastChartWidth = width();
  m_InfoStr = "分笔"_gbk;
  m_BoardFont = m_Font;

  auto root = std::make_unique<TGS>();
  auto child = std::make_unique<TGS>(root.get());
  auto main = std::make_unique<TGS>();
  root->FinanceData = main->FinanceData = &m_FinanceData;
  root->DynaData = main->DynaData = &m_DynaData;
  root->IndexData = main->IndexData = &m_IndexData;
  root->SetDisplayFlags(true, false, true, true);
  root->Intraday = true;
  root->ShowCursor = false;
  root->ActivePane = true;
  root->PricePane = true;
  child->SetDisplayFlags(false, true, true, true);
  child->Intraday = true;
  child->ShowCursor = false;
  main->SetDisplayFlags(true, false, false, true);
  main->Intraday = false;
  main->ShowCursor = false;
  main->ActivePane = true;
  main->PricePane = true;
  main->ShowBar3d = true;
  main->ZhouQi = wsDay;
  main->Digits = 0;
  // The raw pointer is taken before the move. Moving the unique_ptr hands over ownership but
  // leaves the engine at the same address, so the panes below can still be built on it.
  TGS* mainEngine = main.get();
  m_Engines[0] = std::move(main);
  for (int i = 1; i < kMaxPanes; ++i) {
    auto pane = std::make_unique<TGS>(mainEngine);
    pane->SetDisplayFlags(true, false, false, true);
    pane->Intraday = false;
    pane->ShowCursor = false;
    pane->ZhouQi = wsDay;
    pane->Digits = 0;
    m_Engines[static_cast<std::size_t>(i)] = std::move(pane);
  }
  m_Engines[kIntradayRootEngine] = std::move(root);
  m_Engines[kIntradayChildEngine] = std::move(child);
  // The lambda captures the slot number, so EngineMessage can keep the texts already shown
  // separately for each engine.
  for (int i = 0; i < kChartEngineCount; ++i)
    Engine(i).OnShowMessage = [this, i](const std::string& text) { EngineMessage(i, text); };
  Engine(m_TechWindows - 1).ShowBottom = true;

  // The first entry is not used as an indicator name by FillLibraryMenus, which takes the list
  // from the second entry on. Press walks names and widths with one index, so the two vectors must
  // keep the same length.
  m_TabNames = {"指标"_gbk, "BOLL", "DMI", "KDJ", "W&R", "BIAS", "MACD", "CCI", "CR", "MA", "RSI", "ROC", "PSY"};
  m_TabWidths.assign(m_TabNames.size(), 0);

  BuildMenu();
  // This walks the whole engine array, so it has to come after the slots are filled.
  SetPrevClose(kNoPrevClose);
}

TGP::~TGP() = default;

int TGP::BarCount() const { return m_Engines[0]->InputBarCount(); }

void TGP::ForAllEngines(const std::function<void(TGS&)>& fn) {
  for (auto& e : m_Engines) fn(*e);
}

// ---------------------------------------------------------------------------
// Engine messages

void TGP::EngineMessage(int engine, const std::string& text) {
  // A text is shown once per engine until that engine's set of shown texts is cleared, which
  // ApplyIndicators does for the engines it reprograms and ClearChart does for all. Without this
  // an error raised on each repaint would bring up a box each time.
  if (text.empty()) return;
  auto& shown = m_ShownMessages[static_cast<std::size_t>(engine)];
  if (!shown.insert(text).second) return;
  WriteLog("Chart: " + GbkToUtf8(text));
  // One queued call is enough for a whole batch: it is posted when the list goes from empty to
  // filled, and later texts just join the list until that call runs.
  const bool first = m_PendingMessages.empty();
  m_PendingMessages.push_back(text);
  // Engines report from paints, ticks and network handlers: the box comes
  // later, from the event loop.
  if (first) QMetaObject::invokeMethod(this, &TGP::ShowPendingMessages, Qt::QueuedConnection);
}

void TGP::ShowPendingMessages() {
  std::vector<std::string> messages;
  // The list is emptied before the first box opens. A message that arrives while a box is up then
  // finds an empty list and posts a new call, instead of changing the vector this loop is walking.
  messages.swap(m_PendingMessages);
  for (const std::string& text : messages) ShowInfo(this, text);
}

// ---------------------------------------------------------------------------
// Feeding

void TGP::RunPanes(int from, int to) {
  // Both ends are inclusive and cut to the existing panes, so an empty range such as from 3 to 2
  // runs nothing. The intraday engines are not among these panes.
  for (int i = std::max(0, from); i <= to && i < kMaxPanes; ++i) Engine(i).RunProgram();
}

// With recalc false the values are just stored, so a caller can hand over several series and
// compute the panes once with the last of them.
void TGP::AddSeries(const std::string& name, const std::vector<double>& values, bool recalc) {
  MainEngine().SetSeriesData(name, values);
  if (!recalc) return;
  // A LeftBar of 0 is replaced by a position past the newest bar, and any other position is kept,
  // so reloading a series does not move a view that has been scrolled. Compose passes the value
  // through UpdateVisibleBars before painting.
  if (m_View.LeftBar == 0) m_View.LeftBar = BarCount() + 1;
  RunPanes(0, m_TechWindows - 1);
  if (!m_ShowFs) RedrawChart();
}

void TGP::UpdateSeriesValue(const std::string& name, bool append, double value, bool recalc) {
  // Room is made before the value goes in: with a SeriesLimit of 100, a series of 99 values is
  // trimmed first. The series pointer must not be used after TrimSeries, which clears the engine
  // it came from.
  if (append) {
    const Tbian* series = MainEngine().FindSeries(name);
    if (series && series->Length() >= SeriesLimit - 1) TrimSeries();
  }
  MainEngine().PutSeriesValue(name, append, value);
  if (!recalc) return;
  // Unlike AddSeries, a recalculating update moves the view to the newest bar whatever its
  // position was.
  m_View.LeftBar = BarCount() + 1;
  RunPanes(0, m_TechWindows - 1);
  if (!m_ShowFs) RedrawChart();
}

// Keeps the newest SeriesKeep bars of every input series, so appends never
// reach the engine's refusal: the series are copied out, the engines cleared
// and the series put back; drawing objects and the view move with the bars.
void TGP::TrimSeries() {
  // With 1000 bars and a SeriesKeep of 800, dropped is 200 and values 200 to 999 survive. The same
  // number is cut from the front of each series so that an index still means the same bar in all
  // of them; a series of just 150 values becomes empty. At least one bar is kept even when
  // SeriesKeep is 0 or negative.
  const int bars = BarCount();
  const int dropped = std::max(0, bars - std::max(1, SeriesKeep));
  if (dropped == 0) return;
  // The values are copied out here because ClearEngine below empties the engines they are read
  // from.
  std::vector<std::pair<std::string, std::vector<double>>> kept;
  for (const auto& series : MainEngine().InputSeries()) {
    const int count = series->Length();
    const int from = std::min(dropped, count);
    const auto values = series->Values();
    kept.emplace_back(series->Name, std::vector<double>(values.begin() + from, values.begin() + count));
  }
  ForAllEngines([](TGS& e) { e.ClearEngine(); });
  for (const auto& [name, values] : kept) MainEngine().SetSeriesData(name, values);
  ForAllEngines([dropped](TGS& e) {
    for (XXLine& line : e.ChartLines) {
      line.Bar1 -= dropped;
      line.Bar2 -= dropped;
      line.Bar3 -= dropped;
    }
  });
  // The view moves by the same count as the bars: with 200 dropped, a LeftBar of 500 becomes 300,
  // and one of 100 stops at 0. LastLeftBar follows so that the two stay comparable.
  m_View.LeftBar = std::max(0, m_View.LeftBar - dropped);
  m_View.LastLeftBar = std::max(0, m_View.LastLeftBar - dropped);
  RunPanes(0, m_TechWindows - 1);
}

// The indicator names and the number of panes are kept, so the chart can be fed with another
// symbol's series afterwards. The name and label cleared here reach the engines through Compose,
// which copies them before painting.
void TGP::ClearChart() {
  m_FinanceData.fill(0);
  m_DynaData.fill(0);
  m_IndexData = TIndexData{};
  m_StkName.clear();
  m_StkLabel.clear();
  m_Week.clear();
  m_View.LeftBar = 0;
  for (int i : {kIntradayRootEngine, kIntradayChildEngine}) {
    Engine(i).ClearEngine();
    Engine(i).PrevClose = kNoPrevClose;
  }
  for (int i = 0; i < kMaxPanes; ++i) {
    Engine(i).ActivePane = false;
    Engine(i).ClearEngine();
    Engine(i).PrevClose = kNoPrevClose;
  }
  // Forgetting the shown texts lets the same error be reported again for the next symbol.
  for (auto& shown : m_ShownMessages) shown.clear();
  Engine(1).ActivePane = true;
  m_CurrentPane = 1;
  m_View.LastScale = m_View.Scale;
  RedrawChart();
}

// ---------------------------------------------------------------------------
// Indicators

namespace {

// The names a compile text assigns outside its header lines (lower case).
std::vector<std::string> AssignedNames(const std::vector<std::string>& lines) {
  // Returns the assigned names without duplicates, in order of first appearance. The lines come
  // from GetCompileText, whose TECHNAME and TECHTITLE lines have the same "NAME:=value;" form as
  // an assignment and must therefore be left out.
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    const std::string upper = GbkUpperCase(Trim(line));
    if (upper.rfind("TECHNAME", 0) == 0 || upper.rfind("TECHTITLE", 0) == 0) continue;
    // Walks the statements of one line. For "A:=1;B:=2" the first ends at 4 and the next starts at
    // 5; no further ";" is found, so it ends at 9 and start becomes 10, past the line size, which
    // stops the loop.
    for (std::size_t start = 0; start <= line.size();) {
      std::size_t end = formula_syntax::FindOutside(line, ";", start);
      if (end == formula_syntax::npos) end = line.size();
      const std::string statement = line.substr(start, end - start);
      std::size_t length = 0;
      const std::size_t op = formula_syntax::FindTargetOperator(statement, false, length);
      if (op != formula_syntax::npos) {
        const std::string target = GbkLowerCase(Trim(statement.substr(0, op)));
        if (!target.empty() && std::find(names.begin(), names.end(), target) == names.end()) names.push_back(target);
      }
      start = end + 1;
    }
  }
  return names;
}

// The comparison is exact, so the name must already be in lower case, as AssignedNames delivers
// it.
bool IsInputSeriesName(const std::string& lower) {
  static const char* const kNames[] = {"date", "time", "open", "high",   "low",       "close",    "vol",
                                       "o",    "h",    "l",    "c",      "v",         "year",     "month",
                                       "day",  "week", "hour", "minute", "datetoday", "fromopen", "amount"};
  return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return lower == n; });
}

}  // namespace

void TGP::ApplyIndicators() {
  // Works in two passes. The first looks the names up and counts the panes needed, passing over
  // names the library lacks, which still stay in m_IndicatorNames. The second compiles: an
  // indicator with its own pane goes into the next pane from 1 on, while the price-pane indicators
  // are joined into one text for engine 0.
  const TIndicators* library = m_IndicatorLibrary;
  std::vector<std::shared_ptr<TIndicator>> found;
  int ownPanes = 0;
  for (const std::string& name : m_IndicatorNames) {
    const auto indicator = library ? library->FindIndicator(name) : nullptr;
    if (!indicator) continue;
    if (!indicator->MainWin) {
      // At most nine indicators get a pane of their own.
      if (ownPanes == kMaxPanes - 1) continue;
      ++ownPanes;
    }
    found.push_back(indicator);
  }
  // One price pane plus the own panes: two indicators with panes of their own make three windows,
  // with their programs in engines 1 and 2.
  SetTechWindows(1 + ownPanes);

  std::vector<std::string> mainLines;
  std::vector<std::string> assigned;  // names the joined price-pane texts assign so far
  int k = 0;
  int joined = 0;
  for (const auto& indicator : found) {
    std::vector<std::string> lines = SplitTextLines(indicator->GetCompileText());
    if (indicator->MainWin) {
      ++joined;
      // A series two joined indicators both assign would be drawn with the
      // last values for both lines: the later text gets its own name.
      for (const std::string& name : AssignedNames(lines)) {
        if (std::find(assigned.begin(), assigned.end(), name) == assigned.end()) {
          assigned.push_back(name);
          continue;
        }
        // Input series names, and names the main engine's Registry holds, keep their spelling in
        // both texts; renaming them would cut the later text off from what the name refers to.
        if (IsInputSeriesName(name) || MainEngine().Registry.IndexOf(name) >= 0) continue;
        std::string renamed;
        // The suffix starts at the position among the joined indicators. If the first and second
        // both assign "ma1", the second one's becomes "ma1_2"; if that is taken, "ma1_3" is tried,
        // and so on. The new name is recorded in assigned, so a later indicator cannot collide
        // with it.
        for (int n = joined;; ++n) {
          renamed = name + "_" + std::to_string(n);
          if (std::find(assigned.begin(), assigned.end(), renamed) == assigned.end()) break;
        }
        // The rename covers every line of this indicator except its header, so its reads of the
        // name follow its assignment, while the title text stays as written.
        for (std::string& line : lines) {
          const std::string upper = GbkUpperCase(Trim(line));
          if (upper.rfind("TECHNAME", 0) == 0 || upper.rfind("TECHTITLE", 0) == 0) continue;
          line = formula_syntax::RenameWholeName(line, name, renamed);
        }
        assigned.push_back(renamed);
      }
      mainLines.insert(mainLines.end(), lines.begin(), lines.end());
      continue;
    }
    // Counts just the indicators with their own pane, so k matches the windows opened by
    // SetTechWindows above and stays within the engine array thanks to the limit in the first
    // pass.
    ++k;
    TGS& engine = Engine(k);
    engine.ResetProgram();
    // Cleared before compiling, so an error of the new program is shown even if the old program
    // had raised the same text. An error reported both by the engine's callback and by the call
    // below still appears once.
    m_ShownMessages[static_cast<std::size_t>(k)].clear();
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    if (!engine.CompileText(text)) EngineMessage(k, engine.LastError);
  }
  // The main program is reset even when no price-pane indicator is left; otherwise the lines of a
  // removed one would stay on the chart.
  MainEngine().ResetProgram();
  m_ShownMessages[0].clear();
  if (!mainLines.empty()) {
    std::string text;
    for (const std::string& line : mainLines) text += line + "\r\n";
    if (!MainEngine().CompileText(text)) EngineMessage(0, MainEngine().LastError);
  }
  if (isVisible()) RedrawChart();
}

void TGP::AddIndicator(const std::string& name, bool apply) {
  // Names are kept in upper case and compared without regard to case, so "macd" is not added
  // beside "MACD". From four windows on nothing more is accepted, even an indicator that would
  // join the price pane, because the library is not consulted here. With apply false the name
  // waits for the next ApplyIndicators.
  const std::string upper = GbkUpperCase(name);
  if (upper.empty() || m_TechWindows >= 4) return;
  if (std::any_of(m_IndicatorNames.begin(), m_IndicatorNames.end(),
                  [&](const std::string& n) { return GbkSameText(n, upper); }))
    return;
  m_IndicatorNames.push_back(upper);
  if (apply) ApplyIndicators();
}

void TGP::RemoveIndicators() {
  // The dialog is supplied by the host. Without one nothing happens, and when it returns true the
  // panes and programs are rebuilt from m_IndicatorNames.
  if (!ObjectListDialog) return;
  if (ObjectListDialog(*this, m_IndicatorLibrary, m_IndicatorNames)) ApplyIndicators();
}

// ---------------------------------------------------------------------------
// Properties

void TGP::SetQuanStyle(TQuanStyle value) {
  // Adjusted prices change the input of every program, so hidden panes are run as well. The call
  // also leaves the intraday view; SetShowFs redraws on its own, hence the else.
  MainEngine().ApplyPriceAdjust(value);
  RunPanes(0, kMaxPanes - 1);
  if (m_ShowFs) SetShowFs(false);
  else RedrawChart();
}

void TGP::SetLeftBar(int value) {
  // Accepts 0 to BarCount() - 1, so on an empty chart any value is ignored.
  if (value < 0 || value >= BarCount()) return;
  m_View.LeftBar = value;
  RedrawChart();
}

void TGP::SetScale(int value) {
  // A scale of 1 or less is ignored, which keeps the bar step at 2 or more when set through here.
  if (value <= 1) return;
  m_View.Scale = value;
  RedrawChart();
}

void TGP::SetTechWindows(int n) {
  // The flags of the old current pane and the old last pane are taken off while m_TechWindows
  // still holds the old count; after it changes, the old last pane could no longer be found.
  if (!AcceptTechWindows(m_TechWindows, n)) return;
  Engine(m_CurrentPane).ActivePane = false;
  Engine(m_TechWindows - 1).ShowBottom = false;
  // Feeding computes just the shown panes, so those about to appear hold outdated results. Going
  // from 2 to 4 windows runs panes 2 and 3.
  if (n > m_TechWindows) RunPanes(m_TechWindows, n - 1);
  m_TechWindows = n;
  Engine(n - 1).ShowBottom = m_ShowBottom;
  // Keeps the current pane among the shown ones: with pane 3 current, a change to 2 windows makes
  // pane 1 current.
  if (m_CurrentPane >= n) m_CurrentPane = n - 1;
  Engine(m_CurrentPane).ActivePane = true;
  const int area = PaneArea();
  m_Panes.IntradayHeights = IntradayLayout(n, height(), m_Panes.IntradayHeights);
  m_Panes.PaneHeights = DefaultPaneLayout(n, area, m_Panes.PaneHeights);
  m_Panes.LastPaneArea = area;
  RedrawChart();
}

void TGP::SetPrevClose(double value) {
  ForAllEngines([value](TGS& e) { e.PrevClose = value; });
  RedrawChart();
}

void TGP::SetHigh(bool value) {
  ForAllEngines([value](TGS& e) { e.High = value; });
  RedrawChart();
}

void TGP::SetShowFs(bool value) {
  m_ShowFs = value;
  unsetCursor();
  RedrawChart();
}

void TGP::SetShowCursor(bool value) {
  ForAllEngines([value](TGS& e) { e.ShowCursor = value; });
  // -1 in both coordinates stands for no cursor position, so turning the cross-hair off also
  // forgets where it was.
  if (!value) m_CursorX = m_CursorY = -1;
  RedrawChart();
}

void TGP::SetShowTab(bool value) {
  m_ShowTab = value;
  // The tab strip takes kTabHeight off the area the panes share, so their heights have to be
  // fitted to the new area.
  RescalePanes(m_Panes, m_TechWindows, PaneArea(), height(), false);
  RedrawChart();
}

void TGP::SetShowBottom(bool value) {
  m_ShowBottom = value;
  IntradayChild().ShowBottom = value;
  // Of the stacked panes just the last shown one carries the bottom axis; SetTechWindows moves the
  // flag when that pane changes.
  Engine(m_TechWindows - 1).ShowBottom = value;
  RedrawChart();
}

void TGP::SetShowTop(bool value) {
  m_ShowTop = value;
  IntradayRoot().ShowTop = value;
  MainEngine().ShowTop = value;
  RedrawChart();
}

void TGP::SetShowLeft(bool value) {
  m_ShowLeft = value;
  IntradayRoot().ShowLeft = value;
  IntradayChild().ShowLeft = value;
  RedrawChart();
}

void TGP::SetShowRight(bool value) {
  m_ShowRight = value;
  IntradayRoot().ShowRight = value;
  IntradayChild().ShowRight = value;
  RedrawChart();
}

void TGP::SetShowBoard(bool value) {
  m_ShowBoard = value;
  RedrawChart();
}

void TGP::SetShowHighLow(bool value) {
  m_ShowHighLow = value;
  ForAllEngines([value](TGS& e) { e.ShowHighLow = value; });
  RedrawChart();
}

void TGP::SetShowBar3d(bool value) {
  m_ShowBar3d = value;
  ForAllEngines([value](TGS& e) { e.ShowBar3d = value; });
  RedrawChart();
}

void TGP::SetShowCurWindow(bool value) {
  m_ShowCurWindow = value;
  ForAllEngines([value](TGS& e) { e.ShowCurWindow = value; });
  RedrawChart();
}

void TGP::SetZiXuan(bool value) {
  m_ZiXuan = value;
  RedrawChart();
}

void TGP::SetLineColor(TColor value) {
  m_LineColor = value;
  ForAllEngines([value](TGS& e) { e.LineColor = value; });
  RedrawChart();
}

void TGP::SetFillColor(TColor value) {
  m_FillColor = value;
  RedrawChart();
}

void TGP::SetFillStyle(BackStyle value) {
  m_FillStyle = value;
  RedrawChart();
}

void TGP::SetKStyle(TKStyple value) {
  m_KStyle = value;
  ForAllEngines([value](TGS& e) { e.KStyle = value; });
  RedrawChart();
}

void TGP::SetBoradWidth(int value) {
  m_BoradWidth = value;
  RedrawChart();
}

void TGP::SetBoardFont(const TCanvasFont& value) {
  m_BoardFont = value;
  RedrawChart();
}

void TGP::SetFsAll(bool value) {
  IntradayRoot().FsAll = value;
  RedrawChart();
}

void TGP::SetFsFull(bool value) {
  IntradayRoot().FsFull = value;
  RedrawChart();
}

void TGP::SetPR10(bool value) {
  IntradayRoot().PR10 = value;
  RedrawChart();
}

void TGP::SetFsRow(int value) {
  IntradayRoot().FsRow = value;
  IntradayChild().FsRow = value;
  RedrawChart();
}

void TGP::SetFsCol(int value) {
  IntradayRoot().FsCol = value;
  IntradayChild().FsCol = value;
  RedrawChart();
}

void TGP::SetZhouQi(TWeekStyle value) {
  m_Week = PeriodCaption(value);
  ForAllEngines([value](TGS& e) { e.ZhouQi = value; });
  RedrawChart();
}

void TGP::SetColor(TColor value) {
  m_Color = value;
  RedrawChart();
}

void TGP::SetFont(const TCanvasFont& value) {
  m_Font = value;
  RedrawChart();
}

// ---------------------------------------------------------------------------
// Layout

int TGP::ChartWidth() const { return m_ShowBoard ? width() - m_BoradWidth : width(); }

int TGP::PaneArea() const { return m_ShowTab ? height() - kTabHeight : height(); }

void TGP::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  GuardedCall("TGP resize", [&] {
    RescalePanes(m_Panes, m_TechWindows, PaneArea(), height());
    m_Composed = false;
    RedrawChart();
  });
}

// ---------------------------------------------------------------------------
// Repaint

void TGP::RedrawChart() {
  // A hidden chart does no drawing, so setters and feeds stay cheap; the cleared flag makes
  // paintEvent compose once it is shown. A visible chart is composed right here, and update() then
  // merely schedules the copy to the screen.
  if (!isVisible()) {
    m_Composed = false;
    return;
  }
  Compose();
  update();
}

void TGP::Compose() {
  // Both flags are settled first, since a full compose draws the board too and leaves no partial
  // repaint outstanding.
  m_Composed = true;
  m_BoardStale = false;
  const int w = width();
  const int h = height();
  const int cw = ChartWidth();
  // A CursorY of -2 marks a cursor moved by the arrow keys, where CursorX is a bar index and not a
  // pixel. Such a value must not be compared with the chart width: bar 900 is valid on a chart 600
  // pixels wide.
  if (m_CursorX > cw && m_CursorY != -2) m_CursorX = m_CursorY = -1;
  if (cw <= 9) return;
  m_Offscreen.SetSize(w, h);
  m_Offscreen.TextLog = m_TextLog;
  // A height of 0 means that no layout has been made yet, so the default one is built at the first
  // compose, when the widget's size is known.
  if (m_Panes.IntradayHeights[0] == 0) {
    m_Panes.IntradayHeights = IntradayLayout(m_TechWindows, h, m_Panes.IntradayHeights);
    m_Panes.PaneHeights = DefaultPaneLayout(m_TechWindows, PaneArea(), m_Panes.PaneHeights);
    m_Panes.LastPaneArea = PaneArea();
  }
  TGS& main = MainEngine();
  main.StkName = m_StkName;
  main.StkLabel = m_StkLabel;
  main.Week = m_Week;
  // Every pane formats its values with the symbol's decimals.
  for (int i = 0; i < kMaxPanes; ++i) Engine(i).Digits = m_Digits;
  IntradayRoot().StkName = m_StkName;
  IntradayRoot().StkLabel = m_StkLabel;
  const int left = main.ShowLeft ? kChartAxisWidth : 0;
  const int right = main.ShowRight ? kChartAxisWidth : 0;
  if (CursorOutsideChart(m_CursorX, m_CursorY, cw, left, right)) m_CursorX = m_CursorY = -1;

  // Has to run before the panes are painted, because PaintPane reads the LeftBar and Scale held in
  // m_View.
  UpdateVisibleBars(m_View, cw, left, right, BarCount());
  main.ChartFocused = hasFocus();

  int top = 0;
  // The panes are stacked from the top: heights of 300 and 100 put them at 0 and 300. Each is
  // painted in one reused image and then copied to its offset, so PlotRect.Top is set beforehand
  // to tell the engine where it sits in the widget.
  for (int i = 0; i < m_TechWindows; ++i) {
    const int h = m_Panes.PaneHeights[static_cast<std::size_t>(i)];
    TGS& e = Engine(i);
    m_PaneImage.SetSize(cw, std::max(0, h));
    m_PaneImage.TextLog = m_TextLog;
    m_PaneImage.Font = m_Font;
    m_PaneImage.Pen = TCanvasPen{m_Color, 1, TPenStyle::Solid};
    m_PaneImage.Brush = TCanvasBrush{m_Color, TBrushStyle::Solid};
    e.PlotRect.Left = 0;
    e.PlotRect.Top = top;
    if (m_FillStyle != wNone) FillBackGradient(m_PaneImage, m_FillColor, m_Color, m_FillStyle);
    else m_PaneImage.FillRect(0, 0, cw, h);
    if (h > 0) {
      PaintPane(e, m_PaneImage, m_View.LeftBar, m_View.Scale, m_CursorX, PaneCursorMode(m_CursorY, top));
      m_Offscreen.StretchDraw(0, top, cw, top + h, m_PaneImage.Image());
    }
    top += h;
  }
  m_View.LastLeftBar = m_View.LeftBar;
  if (m_ShowBoard) DrawBoard(cw);
  RaiseShowKLine();
  // Drawn last so that the figure being dragged lies over the finished panes.
  DrawPreview();
}

void TGP::RaiseShowKLine() {
  // Reports the bar under the cursor to the host after a compose. Nothing is raised when the
  // cursor is on no bar or when the date or time series is missing.
  if (!OnShowKLineEvent) return;
  TGS& main = MainEngine();
  const int i = main.CursorBar;
  if (i < 0 || i >= BarCount()) return;
  const Tbian* date = main.GetSeries("date");
  const Tbian* time = main.GetSeries("time");
  if (!date || !time) return;
  const int d = SaturateToInt32(date->At(i));
  const int t = SaturateToInt32(time->At(i));
  // The date is packed as year, month, day in decimal digits and the time as hour, minute: 1430
  // splits into 1430 / 100 = 14 and 1430 % 100 = 30. If the parts form no valid time, the event
  // carries 0.0.
  TBarDateTime parts{d / 10000, (d % 10000) / 100, d % 100, t / 100, t % 100, 0};
  TBarTime barTime = 0;
  const double dt = EncodeBarTime(parts, barTime) ? BarTimeToDateTime(barTime) : 0.0;
  auto value = [&](const char* name) {
    const Tbian* s = main.FindSeries(name);
    return s ? s->At(i) : 0.0;
  };
  OnShowKLineEvent(this, value("open"), value("high"), value("low"), value("close"), dt);
}

void TGP::DrawBoard(int cw) {
  const int w = width();
  const int h = height();
  const int bw = m_BoradWidth;
  // This rectangle and the two price boxes are kept in widget coordinates for the mouse handlers,
  // whereas the drawing below uses coordinates of the board image, whose left edge is 0.
  m_BoardRect = BoxRect(w - bw, 0, w, h);
  m_BoardPainted = true;
  TChartCanvas& cv = m_BoardImage;
  cv.SetSize(bw, h);
  cv.TextLog = m_TextLog;
  cv.Font = m_BoardFont;
  cv.Pen = TCanvasPen{m_LineColor, 1, TPenStyle::Solid};
  cv.Brush = TCanvasBrush{m_Color, TBrushStyle::Solid};
  if (m_FillStyle != wNone) FillBackGradient(cv, m_FillColor, m_Color, m_FillStyle);
  else cv.FillRect(0, 0, bw, h);
  // The texts go on the background.
  cv.Brush.Style = TBrushStyle::Clear;
  // Moves the mouse into board coordinates: with a chart width of 600, a mouse at x 650 is at 50
  // on the board.
  const QPoint mouse = m_MousePos - QPoint(cw, 0);

  cv.Font.Size = 12;
  cv.Font.Color = m_ZiXuan ? kBoardAqua : kBoardYellow;
  cv.TextOut((bw - cv.TextWidth(m_StkName)) / 2, 6, m_StkName);
  int y = cv.TextHeight("88") + 12;
  cv.Font.Size = m_BoardFont.Size;
  // Measured after the size is set back from the 12 used for the symbol name, since the rows below
  // are written in the board's own font size.
  const int rowH = cv.TextHeight("88") + 2;
  auto doubleLine = [&](int row) {
    cv.Pen = TCanvasPen{m_LineColor, 1, TPenStyle::Solid};
    for (int r : {row, row + 2}) {
      cv.MoveTo(0, r);
      cv.LineTo(bw, r);
    }
  };
  doubleLine(y);
  y += 12;

  const TTickRecord tick = BoardTick;
  const TColor priceColor = tick.Direction == 1 ? kBoardRed : kBoardGreen;
  // Draws one labelled price at the current y, moves y past it and returns the box shifted by cw,
  // so that clicks can be tested against it. The box returned reaches to the widget's right edge,
  // slightly beyond the drawn frame.
  auto priceBox = [&](const std::string& label, double price) {
    cv.Font.Color = kBoardLabel;
    cv.TextOut(1, y + 1, label);
    const int l = cv.TextWidth(label) + 3, t = y - 2, r = bw - 3, b = y + rowH + 2;
    cv.Pen = TCanvasPen{kBoxPen, 1, TPenStyle::Solid};
    cv.Brush = TCanvasBrush{kBoardGrey, TBrushStyle::Solid};
    cv.RoundRect(l, t, r, b, 5, 5);
    if (mouse.x() >= l && mouse.x() < r && mouse.y() >= t && mouse.y() < b) {
      cv.Pen.Color = kBoxHover;
      cv.RoundRect(l + 1, t + 1, r - 1, b - 1, 5, 5);
    }
    cv.Brush.Style = TBrushStyle::Clear;
    const std::string text = SafeFormat(m_FormatStr, {price});
    cv.Font.Color = priceColor;
    // Centres the text between margins of 2 pixels. With l 40, r 157 and a text 53 wide, 113
    // pixels are available, 60 are left over and the text starts at 40 + 2 + 30 = 72.
    cv.TextOut(l + 2 + (r - l - 4 - cv.TextWidth(text)) / 2, t + 2, text);
    y += rowH + 10;
    return BoxRect(cw + l, t, w, b);
  };
  m_SellBox = priceBox("卖出:"_gbk, tick.Bid);
  m_BuyBox = priceBox("买入:"_gbk, tick.Ask);

  auto line = [&](const std::string& label, const std::string& value) {
    cv.Font.Color = kBoardLabel;
    cv.TextOut(1, y + 1, label);
    if (!value.empty()) cv.TextOut(cv.TextWidth(label) + 5, y + 1, value);
  };
  line("最高:"_gbk, SafeFormat(m_FormatStr, {tick.High}));
  y += rowH + 10;
  line("最低:"_gbk, SafeFormat(m_FormatStr, {tick.Low}));
  y += rowH + 10;
  const TBarDateTime t = DecodeBarTime(tick.Time);
  line("时间:"_gbk, SafeFormat("%.2d:%.2d:%.2d", {t.Hour, t.Minute, t.Second}));
  y += rowH + 10;
  doubleLine(y);
  y += 4;

  TGS& e = m_ShowFs ? IntradayRoot() : MainEngine();
  const int i = e.CursorBar;
  // The bar section is left out when the cursor is on no bar, and the board then ends after the
  // quote rows.
  if (i >= 0 && i < e.InputBarCount()) {
    y += 2;
    auto price = [&](const char* name) {
      const Tbian* s = e.FindSeries(name);
      // A missing series gives an empty text, for which line() writes the label alone rather than
      // a misleading zero.
      return s ? SafeFormat(m_FormatStr, {s->At(i)}) : std::string();
    };
    for (const auto& [label, name] :
         {std::pair{"开盘:"_gbk, "open"}, std::pair{"最高:"_gbk, "high"}, std::pair{"最低:"_gbk, "low"},
          std::pair{"收盘:"_gbk, "close"}}) {
      line(label, price(name));
      y += rowH + 4;
    }
    const Tbian* date = e.GetSeries("date");
    line("日期:"_gbk, date ? SafeFormat("%08d", {SaturateToInt32(std::trunc(date->At(i)))}) : std::string());
    y += rowH + 4;
    const Tbian* time = e.GetSeries("time");
    std::string timeText;
    if (time) {
      const int hhnn = SaturateToInt32(std::trunc(time->At(i)));
      // The series holds hour and minute in one number, so 935 is written as 09:35:00; the seconds
      // are fixed text.
      timeText = SafeFormat("%.02d:%.02d:00", {hhnn / 100, hhnn % 100});
    }
    line("时间:"_gbk, timeText);
    y += rowH + 4;
    y += 2;
    doubleLine(y);
  }
  cv.Pen = TCanvasPen{m_LineColor, 1, TPenStyle::Solid};
  cv.MoveTo(0, 0);
  cv.LineTo(0, h);
  m_Offscreen.StretchDraw(cw, 0, w, h, cv.Image());
}

void TGP::DrawPreview() {
  // There is nothing to preview until ToolPress has stored the first point.
  if (!m_DrawingMode || m_PaneUnderMouse < 0 || m_PaneUnderMouse >= kMaxPanes || m_ToolPointCount < 1) return;
  TGS& e = Engine(m_PaneUnderMouse);
  const TPlotRect r = e.PlotRect;
  if (!e.HasRange || r.Bottom - r.Top < 1) return;
  TChartCanvas& cv = m_Offscreen;
  cv.Pen = TCanvasPen{m_ToolColor, m_ToolPenWidth, TPenStyle::Solid};
  cv.Brush.Style = TBrushStyle::Clear;
  cv.Font = m_Font;
  cv.Font.Color = m_ToolColor;
  TObjectScene scene;
  scene.Layout.BarStep = m_View.Scale;
  scene.Layout.LeftW = r.Left;
  scene.Frame.CL = r.Left;
  scene.Frame.CT = r.Top;
  scene.Frame.CR = r.Right;
  scene.Frame.CB = r.Bottom;
  scene.Frame.RangeTop = e.RangeTop;
  // Value units per pixel: a range from 20 down to 10 over a plot 200 pixels high gives 0.05. The
  // check above guarantees a height of at least 1, so the division is defined.
  scene.Frame.Z = (e.RangeTop - e.RangeBottom) / static_cast<float>(r.Bottom - r.Top);
  scene.TextH = cv.TextHeight("H");
  const int x0 = m_ToolPoints[0].X, y0 = SaturateToInt32(m_ToolPoints[0].Y);
  const int x1 = m_ToolPoints[1].X, y1 = SaturateToInt32(m_ToolPoints[1].Y);
  // Keeps a figure that extends past its points from running over the neighbouring panes. The clip
  // must be reset at the end, because the same offscreen canvas is used for later drawing.
  cv.SetClipRect(r.Left, r.Top, r.Right + 1, r.Bottom + 1);
  if (m_ArmedTool == kToolArc) {
    cv.MoveTo(x0, y0);
    cv.LineTo(x1, y1);
  }
  // The arc tool gets a straight line between its two points as well as the figure, and the text
  // tool shows no preview, as its text is asked for after the release.
  if (m_ArmedTool != kToolText) DrawObjectFigure(cv, scene, m_ArmedTool, x0, y0, x1, y1, std::string());
  cv.ResetClip();
}

bool TGP::event(QEvent* event) {
  // While focused every key reaches keyPressEvent: no shortcut of the host
  // window fires first.
  if (event->type() == QEvent::ShortcutOverride && hasFocus()) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

// Refusing the focus change makes Qt deliver Tab and Shift+Tab to keyPressEvent like other keys.
bool TGP::focusNextPrevChild(bool) { return false; }

void TGP::paintEvent(QPaintEvent*) {
  GuardedCall("TGP paint", [&] {
    // A stale or wrongly sized image is composed anew, a stale board alone is redrawn into the
    // existing image, and otherwise the image is simply copied, as when another window uncovers
    // the chart.
    const bool sized = m_Offscreen.Width() == width() && m_Offscreen.Height() == height();
    if (!m_Composed || !sized) {
      Compose();
    } else if (m_BoardStale) {
      // Only the board follows the mouse (price-box highlight).
      m_BoardStale = false;
      if (m_ShowBoard && ChartWidth() > 9) DrawBoard(ChartWidth());
    }
    QPainter painter(this);
    painter.drawImage(0, 0, m_Offscreen.Image());
  });
}

// ---------------------------------------------------------------------------
// Mouse and keys

THitTestInput TGP::HitInput() const {
  THitTestInput in;
  in.Width = width();
  in.Height = height();
  in.ShowBoard = m_ShowBoard;
  in.BoardWidth = m_BoradWidth;
  in.BoardPainted = m_BoardPainted;
  in.ShowFs = m_ShowFs;
  in.LeftAxis = m_ShowLeft ? kChartAxisWidth : 0;
  in.TechWindows = m_TechWindows;
  in.PaneHeights = m_Panes.PaneHeights;
  for (int i = 0; i < kMaxPanes; ++i)
    in.PaneRightAxis[static_cast<std::size_t>(i)] =
        m_Engines[static_cast<std::size_t>(i)]->ShowRight ? kChartAxisWidth : 0;
  in.IntradayTop = m_Panes.IntradayHeights[0];
  in.IntradayRightAxis = m_Engines[kIntradayRootEngine]->ShowRight ? kChartAxisWidth : 0;
  return in;
}

TWeiStyle TGP::HitTest(int x, int y) {
  // The result is remembered as well as returned. Drags do not call this again, so the action
  // chosen at the press stays in force even when the mouse leaves the area where it began.
  const THitTestResult r = HitTestArea(HitInput(), x, y);
  m_WeiStyle = r.Style;
  m_PaneUnderMouse = r.Engine;
  if (r.ClearCursor) m_CursorX = m_CursorY = -1;
  switch (r.Style) {
    case TWeiStyle::wsFSize:
    case TWeiStyle::wsKSize: setCursor(Qt::SplitVCursor); break;
    case TWeiStyle::wsBSize: setCursor(Qt::SplitHCursor); break;
    default: unsetCursor(); break;
  }
  return r.Style;
}

bool TGP::PriceRangeReady() {
  const TGS& e = MainEngine();
  return e.HasRange && e.PlotRect.Bottom - e.PlotRect.Top >= 1;
}

TToolPoint TGP::ClampToPlot(int x, int y) {
  // The upper bounds are raised to the lower ones because std::clamp requires an ordered pair.
  // With Left and Right both 50, the upper bound would be 49, and max makes it 50. The last column
  // excludes Right, while Bottom itself is allowed.
  const TPlotRect& r = MainEngine().PlotRect;
  return TToolPoint{std::clamp(x, r.Left, std::max(r.Left, r.Right - 1)),
                    static_cast<float>(std::clamp(y, r.Top, std::max(r.Top, r.Bottom)))};
}

void TGP::Press(QMouseEvent* event) {
  const int x = static_cast<int>(event->position().x());
  const int y = static_cast<int>(event->position().y());
  // Mouse moves are ignored without focus, so a press has to take it before any drag or cross-hair
  // can work.
  if (!hasFocus() && isVisible()) setFocus(Qt::MouseFocusReason);
  m_DragAnchor = QPoint(x, y);
  HitTest(x, y);
  // While a tool is armed, a press on the price pane belongs to the tool and changes neither the
  // active pane nor anything on the board.
  if (m_DrawingMode && m_WeiStyle == TWeiStyle::wsGS1) {
    ToolPress(x, y);
    return;
  }
  if (m_WeiStyle == TWeiStyle::wsBTab) return;
  if (m_WeiStyle == TWeiStyle::wsTab) {
    int right = 0;
    for (std::size_t i = 0; i < m_TabNames.size(); ++i) {
      // Accumulates the right edge of each tab: with widths 40 and 50, a click at x 60 passes the
      // first edge at 40 and stops at the second, 90, so the second tab is taken.
      right += m_TabWidths[i];
      if (right > x) {
        if (m_TabWidths[i] > 0) AddIndicator(m_TabNames[i], true);
        break;
      }
    }
    return;
  }
  if (m_WeiStyle == TWeiStyle::wsFS || m_WeiStyle == TWeiStyle::wsVol) {
    IntradayRoot().ActivePane = m_WeiStyle == TWeiStyle::wsFS;
    IntradayChild().ActivePane = m_WeiStyle == TWeiStyle::wsVol;
    RedrawChart();
  } else if (m_WeiStyle >= TWeiStyle::wsGS1 && m_WeiStyle <= TWeiStyle::wsGS10) {
    // The pane number is the distance from wsGS1, so wsGS3 gives 2. This relies on the enumerators
    // wsGS1 to wsGS10 being consecutive and in order.
    const int pane = static_cast<int>(m_WeiStyle) - static_cast<int>(TWeiStyle::wsGS1);
    for (int i = 0; i < kMaxPanes; ++i) Engine(i).ActivePane = i == pane;
    m_CurrentPane = pane;
    RedrawChart();
  }
  // The boxes are those of the last board paint. The flag handed to the event is true for the sell
  // box and false for the buy box.
  if (m_ShowBoard) {
    if (m_SellBox.contains(x, y)) {
      if (OnTradeEvent) OnTradeEvent(this, m_StkLabel, true);
    } else if (m_BuyBox.contains(x, y)) {
      if (OnTradeEvent) OnTradeEvent(this, m_StkLabel, false);
    }
  }
}

void TGP::ToolPress(int x, int y) {
  // A drawing can be started just in the price pane, and a second press does not replace a point
  // already set.
  if (m_PaneUnderMouse != 0 || m_ToolPointCount != 0) return;
  // An empty chart has no value range to turn the point into: the tool
  // stays armed.
  if (!PriceRangeReady()) return;
  m_ToolPoints[0] = ClampToPlot(x, y);
  // The second point starts on the first, so the preview has defined ends before the mouse moves.
  m_ToolPoints[1] = m_ToolPoints[0];
  m_ToolPointCount = 1;
}

void TGP::ToolRelease(int x, int y) {
  m_CursorX = x;
  m_CursorY = y;
  if (m_PaneUnderMouse < 0) return;  // no area with an engine: stays armed
  if (m_ToolPointCount == 0) {
    // The press gave no point: over the price pane because the chart is
    // empty (the tool stays armed), anywhere else nothing is stored.
    if (m_PaneUnderMouse != 0) m_DrawingMode = false;
    return;
  }
  // After a normal press the count is 1, so the release fixes point 1 and raises the count to 2.
  // The index is capped at 2, the last place in the array.
  m_ToolPoints[static_cast<std::size_t>(std::min(m_ToolPointCount, 2))] = ClampToPlot(x, y);
  ++m_ToolPointCount;
  RedrawChart();
  FinishTool();
}

void TGP::FinishTool() {
  // Disarmed before the text dialog opens, so mouse events that arrive meanwhile are not taken as
  // tool input, and whatever the answer, the next drawing needs a new StartDrawing.
  m_DrawingMode = false;
  if (m_ArmedTool == kToolText) {
    TTextToolValues values = m_TextValues;
    values.Color = m_ToolColor;
    const TTextToolAnswer answer = TextDialog ? TextDialog(*this, values) : TTextToolAnswer::Cancel;
    // Refused is the one answer that stores no object. After Cancel, or without a dialog, the
    // object is stored with the values already held, and Ok first takes over the new values for
    // this and later texts.
    if (answer == TTextToolAnswer::Refused) return;
    if (answer == TTextToolAnswer::Ok) {
      m_ToolColor = values.Color;
      m_TextValues = values;
    }
  }
  TGS& e = Engine(m_PaneUnderMouse < 0 || m_PaneUnderMouse >= kChartEngineCount ? 0 : m_PaneUnderMouse);
  std::array<TToolPoint, 3> points = m_ToolPoints;
  // The third slot is reset when it was not set, so the stored object does not depend on
  // leftovers.
  if (m_ToolPointCount < 3) points[2] = TToolPoint{};
  e.ChartLines.push_back(MakeToolLine(m_ArmedTool, m_ToolColor, m_ToolPenWidth, m_TextValues.FontSize,
                                      m_TextValues.Text, points, e.PlotRect, e.RangeTop, e.RangeBottom, m_View.Scale,
                                      m_View.LeftBar, m_ShowFs));
}

void TGP::mousePressEvent(QMouseEvent* event) {
  GuardedCall("TGP mouse press", [&] {
    // Runs first for the right button as well, because the menu commands act on the pane that
    // HitTest records here.
    Press(event);
    if (event->button() == Qt::RightButton && m_ShowMenu && m_Menu) {
      MenuPopup();
      // The open menu takes over the mouse, so the release may not arrive here. Without the reset,
      // later moves would count as a drag.
      m_DragAnchor = QPoint(-1, -1);
      m_Menu->popup(event->globalPosition().toPoint());
    }
  });
  event->accept();
}

void TGP::mouseMoveEvent(QMouseEvent* event) {
  const int x = static_cast<int>(event->position().x());
  const int y = static_cast<int>(event->position().y());
  // Recorded even without focus, since the board uses it to highlight a price box.
  m_MousePos = QPoint(x, y);
  if (!hasFocus()) return;
  GuardedCall("TGP mouse move", [&] {
    m_CursorX = x;
    m_CursorY = y;
    if (m_DrawingMode && m_ToolPointCount >= 1) {
      if (m_PaneUnderMouse >= 0) {
        m_ToolPoints[static_cast<std::size_t>(std::min(m_ToolPointCount, 2))] = ClampToPlot(x, y);
        RedrawChart();
      }
      return;
    }
    // An anchor of -1,-1 means that no button is held, so this branch is plain hovering. Over a
    // price box it stops after requesting a board repaint, elsewhere it updates the hit area and,
    // if shown, the cross-hair.
    if (m_DragAnchor == QPoint(-1, -1)) {
      if (m_SellBox.contains(x, y) || m_BuyBox.contains(x, y) || m_BoardRect.contains(x, y)) {
        m_BoardStale = true;
        update(m_BoardRect);
        if (m_SellBox.contains(x, y) || m_BuyBox.contains(x, y)) return;
      }
      HitTest(x, y);
      if (ShowCursor()) RedrawChart();
      else if (m_ShowBoard) {
        m_BoardStale = true;
        update(m_BoardRect);
      }
      return;
    }
    const int w = width();
    const int h = height();
    switch (m_WeiStyle) {
      case TWeiStyle::wsBSize:
        if (const auto b = DragBoardWidth(w, x)) m_BoradWidth = *b;
        RedrawChart();
        break;
      case TWeiStyle::wsFSize:
        if (const auto newTop = DragIntradayTop(m_Panes.IntradayHeights[0], y - m_DragAnchor.y(), h)) {
          // The two intraday heights must add up to the widget's height: at 500, a new top height
          // of 300 leaves 200 for the lower part.
          m_Panes.IntradayHeights = {*newTop, h - *newTop};
          m_DragAnchor.setY(y);
          RedrawChart();
        }
        break;
      case TWeiStyle::wsKSize: {
        // The divider is looked up again from the anchor at each move. The anchor follows the
        // mouse after an accepted step, so it stays on the divider; after a refused step it is
        // left alone, and the distance keeps adding up.
        const int divider = DividerAt(HitInput(), m_DragAnchor.x(), m_DragAnchor.y());
        if (divider > 0 && DragPaneDivider(m_Panes.PaneHeights, divider, y - m_DragAnchor.y())) {
          m_DragAnchor.setY(y);
          RedrawChart();
        }
        break;
      }
      default:
        // Scrolls one bar per pixel whatever the scale: an anchor at 200 and the mouse at 230
        // lower LeftBar by 30, showing older bars. Moving the anchor along makes each event count
        // just the new distance.
        m_View.LeftBar = std::max(0, m_View.LeftBar + m_DragAnchor.x() - x);
        m_DragAnchor.setX(x);
        RedrawChart();
        break;
    }
  });
}

void TGP::mouseReleaseEvent(QMouseEvent* event) {
  GuardedCall("TGP mouse release", [&] {
    // The drag ends before the tool is finished, so it is over even if FinishTool opens a dialog.
    m_DragAnchor = QPoint(-1, -1);
    if (m_DrawingMode) ToolRelease(static_cast<int>(event->position().x()), static_cast<int>(event->position().y()));
  });
  event->accept();
}

void TGP::mouseDoubleClickEvent(QMouseEvent* event) {
  GuardedCall("TGP double click", [&] {
    Press(event);
    if (m_ShowHint && (m_WeiStyle == TWeiStyle::wsGS1 || m_WeiStyle == TWeiStyle::wsFS)) SetShowCursor(!ShowCursor());
    if (ONGPDBClick) ONGPDBClick(this, m_WeiStyle);
  });
  event->accept();
}

void TGP::wheelEvent(QWheelEvent* event) {
  GuardedCall("TGP wheel", [&] {
    // The wheel does not scroll or zoom by itself; the sign of the step picks which host callback
    // is called, and a step of 0 calls none.
    const int step = WheelStep(event->angleDelta().y());
    if (step > 0 && ONMouseWheelUp) ONMouseWheelUp(this);
    if (step < 0 && ONMouseWheelDown) ONMouseWheelDown(this);
  });
  event->accept();
}

void TGP::ZoomIn() {
  if (!CanZoomIn(m_View.Scale, ChartWidth(), m_ShowFs)) return;
  // Zooming in doubles the bar step, so a scale of 4 becomes 8, provided CanZoomIn allows it for
  // the present width and mode.
  m_View.Scale *= 2;
  RedrawChart();
}

void TGP::ZoomOut() {
  const auto scale = ZoomOutScale(m_View.Scale, m_ShowFs);
  if (!scale) return;
  m_View.Scale = *scale;
  RedrawChart();
}

void TGP::keyPressEvent(QKeyEvent* event) {
  // Stays true for keys the chart uses. When it is false the event is ignored, and Qt offers the
  // key to the parent widget.
  bool handled = true;
  GuardedCall("TGP key", [&] {
    const int key = event->key();
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (const auto panes = AltDigitPanes(key, alt)) {
      SetTechWindows(*panes);
      return;
    }
    const bool crossHair = ShowCursor();
    switch (key) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (crossHair && !m_ShowFs && OnGPDate) {
          TGS& main = MainEngine();
          if (const auto d = EnterDate(main.CursorBar, BarCount(), main.GetSeries("date"), main.GetSeries("Close")))
            OnGPDate(this, d->Date, d->Price);
        }
        return;
      case Qt::Key_F5: SetShowFs(!m_ShowFs); return;
      case Qt::Key_Up:
        // ZoomIn makes the same test, but it is needed here to learn whether the key had an effect
        // and should be kept from the parent.
        if (CanZoomIn(m_View.Scale, ChartWidth(), m_ShowFs)) ZoomIn();
        else handled = false;
        return;
      case Qt::Key_Down:
        if (ZoomOutScale(m_View.Scale, m_ShowFs)) ZoomOut();
        else handled = false;
        return;
      case Qt::Key_Left:
      case Qt::Key_Right: break;
      default: handled = false; return;
    }
    if (!m_ShowHint) {
      handled = false;
      return;
    }
    if (key == Qt::Key_Left) {
      if (!m_ShowFs) {
        const TKeyCursor c = KeyCursorLeft(MainEngine().CursorBar, crossHair, BarCount(), m_View.LeftBar);
        m_View.LeftBar = c.LeftBar;
        m_CursorX = c.Bar;
        m_PaneUnderMouse = 0;
      } else {
        TGS& root = IntradayRoot();
        int i = root.CursorBar;
        // Steps back within bars 0 to 239: from 100 to 99, and from 300 first to 239 and then to
        // 238. If the cross-hair is hidden, it appears on the newest bar instead.
        if (i > 240) i = 239;
        if (i > 0) --i;
        if (!crossHair) i = root.InputBarCount() - 1;
        m_CursorX = i;
        m_PaneUnderMouse = kIntradayRootEngine;
      }
    } else {
      if (!m_ShowFs) {
        TGS& main = MainEngine();
        const TKeyCursor c = KeyCursorRight(main.CursorBar, crossHair, BarCount(), m_View.LeftBar, main.BarStep,
                                            m_ShowLeft ? kChartAxisWidth : 0, ChartWidth());
        m_View.LeftBar = c.LeftBar;
        m_CursorX = c.Bar;
      } else {
        TGS& root = IntradayRoot();
        // Steps forward but stops at the last bar, or at 239 if there are more: with 100 bars, 98
        // moves to 99 and 99 stays. With the cross-hair hidden, counting starts at 0, so it
        // appears on bar 1.
        int i = crossHair ? root.CursorBar : 0;
        if (i < std::min(root.InputBarCount(), 240) - 1) m_CursorX = i + 1;
      }
    }
    // Marks CursorX as a bar index, which makes Compose leave it out of its pixel check.
    // SetShowCursor then shows the cross-hair and redraws, so no further redraw is needed.
    m_CursorY = -2;
    SetShowCursor(true);
  });
  if (handled) event->accept();
  else event->ignore();
}

void TGP::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // A menu taking the keyboard ends nothing: its command still needs the
  // state of the click that opened it.
  if (event->reason() == Qt::PopupFocusReason) return;
  m_CursorX = m_CursorY = -1;
  m_DragAnchor = QPoint(-1, -1);
  RedrawChart();
}

void TGP::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  m_MousePos = QPoint(-1, -1);
}

// ---------------------------------------------------------------------------
// Drawing tools

void TGP::StartDrawing(int toolCode, TColor color) {
  m_DrawingMode = true;
  m_ArmedTool = toolCode;
  // A colour value of 0 stands for the chart's line colour, so plain black cannot be asked for.
  // Starting a tool also discards the points of one left unfinished.
  m_ToolColor = color == TColor(0) ? m_LineColor : color;
  m_ToolPenWidth = 1;
  m_ToolPointCount = 0;
  m_ToolPoints = {};
}

void TGP::ClearDrawings() {
  ForAllEngines([](TGS& e) { e.ClearChartLines(); });
  RedrawChart();
}

// ---------------------------------------------------------------------------
// Menu

void TGP::BuildMenu() {
  m_MenuStyle = std::make_unique<TChartMenuStyle>();
  m_Menu = std::make_unique<QMenu>();
  m_Menu->setObjectName("ChartMenu");
  m_Menu->setSeparatorsCollapsible(true);
  QPalette palette = m_Menu->palette();
  palette.setColor(QPalette::Window, QColor(240, 240, 240));
  palette.setColor(QPalette::Base, Qt::white);
  auto style = [&](QMenu* menu, bool measured) {
    // QWidget::setStyle does not take ownership, so m_MenuStyle has to keep the style alive for as
    // long as the menus use it.
    menu->setStyle(m_MenuStyle.get());
    menu->setPalette(palette);
    menu->setProperty("measured", measured);
  };
  style(m_Menu.get(), true);
  auto addItem = [this](QMenu* menu, const std::string& captionGbk, int tag) {
    QAction* action = menu->addAction(GbkToQString(captionGbk));
    action->setProperty("tag", tag);
    connect(action, &QAction::triggered, this, [this, action] { MenuItemClick(action); });
    return action;
  };
  for (const TChartMenuEntry& entry : kChartMenuItems) {
    if (std::string_view(entry.Caption) == "-") {
      m_Menu->addSeparator()->setProperty("tag", entry.Tag);
      continue;
    }
    const std::string caption = Utf8ToGbk(entry.Caption);
    // The drawing entry, the common indicators entry and the group entries become submenus; the
    // group tags run from kFirstGroupTag to kFirstGroupTag + kGroupCount - 1.
    const bool hasSubMenu =
        entry.Tag == kDrawingMenuTag || (entry.Tag >= kCommonIndicatorsTag && entry.Tag < kFirstGroupTag + kGroupCount);
    if (!hasSubMenu) {
      QAction* action = addItem(m_Menu.get(), caption, entry.Tag);
      if (entry.Tag == 9 || entry.Tag == 10) action->setCheckable(true);
      continue;
    }
    QMenu* sub = m_Menu->addMenu(GbkToQString(caption));
    sub->menuAction()->setProperty("tag", entry.Tag);
    // The drawing and common items are measured, the group items are not.
    style(sub, entry.Tag == kDrawingMenuTag || entry.Tag == kCommonIndicatorsTag);
    if (entry.Tag == kDrawingMenuTag) {
      // The tools share tag 0, so MenuItemClick tells them apart by caption.
      for (const TDrawingMenuEntry& tool : kDrawingMenuItems) addItem(sub, Utf8ToGbk(tool.Caption), 0);
    } else {
      // The order matters: FillLibraryMenus expects the common menu at index 0 and group g at g +
      // 1, which follows from the order of kChartMenuItems.
      m_GroupMenus.push_back(sub);
    }
  }
}

void TGP::FillLibraryMenus() {
  // Deleting a QAction also removes it from its menu. The list is cleared afterwards so that a
  // second rebuild does not delete the same pointers again.
  for (QAction* item : m_LibraryItems) delete item;
  m_LibraryItems.clear();
  if (!m_IndicatorLibrary) return;
  std::vector<std::string> common(m_TabNames.begin() + 1, m_TabNames.end());
  const TLibraryPlacement placement = PlaceLibraryItems(*m_IndicatorLibrary, common);
  auto add = [this](QMenu* menu, int index) {
    QAction* action = menu->addAction(GbkToQString(LibraryItemCaption(*m_IndicatorLibrary, index)));
    // The tag carries the index and not the indicator, so the menus have to be rebuilt after the
    // library changes for captions and indexes to agree.
    action->setProperty("tag", kLibraryTagBase + index);
    connect(action, &QAction::triggered, this, [this, action] { MenuItemClick(action); });
    m_LibraryItems.push_back(action);
  };
  for (int index : placement.Common) add(m_GroupMenus[0], index);
  for (int g = 0; g < kGroupCount; ++g)
    for (int index : placement.Groups[static_cast<std::size_t>(g)])
      add(m_GroupMenus[static_cast<std::size_t>(g + 1)], index);
}

void TGP::SetIndicatorLibrary(TIndicators* library) {
  // The first library given stays; later calls are ignored. The pointer is not owned and is used
  // whenever indicators are applied or menus filled, so the library must outlive the chart's use
  // of it.
  if (m_IndicatorLibrary || !library) return;
  m_IndicatorLibrary = library;
  FillLibraryMenus();
}

void TGP::RebuildIndicatorMenus() { FillLibraryMenus(); }

QAction* TGP::MenuItemByTag(int tag) const {
  if (!m_Menu) return nullptr;
  // Searches breadth first, so an item of the main menu is found before one with the same tag in a
  // submenu. The list grows during the walk, which is why it is indexed and not iterated.
  std::vector<QMenu*> menus{m_Menu.get()};
  for (std::size_t i = 0; i < menus.size(); ++i)
    for (QAction* action : menus[i]->actions()) {
      if (action->property("tag").toInt() == tag && !action->isSeparator()) return action;
      if (action->menu()) menus.push_back(action->menu());
    }
  return nullptr;
}

QAction* TGP::MenuItemByCaption(const std::string& captionUtf8) const {
  if (!m_Menu) return nullptr;
  const QString caption = QString::fromUtf8(captionUtf8.c_str());
  std::vector<QMenu*> menus{m_Menu.get()};
  for (std::size_t i = 0; i < menus.size(); ++i)
    for (QAction* action : menus[i]->actions()) {
      if (action->text() == caption) return action;
      if (action->menu()) menus.push_back(action->menu());
    }
  return nullptr;
}

void TGP::MenuPopup() {
  if (m_PaneUnderMouse < 0) return;
  const TKStyple style = MainEngine().KStyle;
  // The marks are read from the main engine each time the menu opens, so they also follow a style
  // set through SetKStyle.
  if (QAction* candles = MenuItemByTag(9)) candles->setChecked(style == ksBar);
  if (QAction* bars = MenuItemByTag(10)) bars->setChecked(style == ksAmericia);
}

void TGP::MenuItemClick(QAction* item) {
  if (!item) return;
  GuardedCall("TGP menu", [&] {
    const int tag = item->property("tag").toInt();
    const std::string caption = QStringToGbk(item->text());
    const bool overPane = m_PaneUnderMouse >= 0;
    // Library items are handled by tag before any caption is compared, so an indicator whose
    // caption equals a command's cannot trigger that command.
    if (tag >= kLibraryTagBase) {
      if (!overPane || !m_IndicatorLibrary) return;
      // A library that changed since the menu was filled may no longer
      // hold the index.
      if (const auto indicator = m_IndicatorLibrary->IndicatorAt(tag - kLibraryTagBase))
        AddIndicator(indicator->SName, true);
      return;
    }
    // Commands are recognised by caption in GBK, so a caption changed in the menu table has to be
    // changed here too. Zoom and bar style work wherever the menu was opened, whereas the commands
    // after the overPane test need an engine under the mouse.
    if (caption == "放大"_gbk) ZoomIn();
    else if (caption == "缩小"_gbk) ZoomOut();
    else if (caption == "蜡烛图"_gbk) {
      MainEngine().KStyle = ksBar;
      RedrawChart();
    } else if (caption == "美国线"_gbk) {
      MainEngine().KStyle = ksAmericia;
      RedrawChart();
    } else if (!overPane) {
      return;
    } else if (caption == "删除指标"_gbk) {
      RemoveIndicators();
    } else if (caption == "删除画线"_gbk) {
      ClearDrawings();
    } else if (caption == "保存模板"_gbk) {
      SaveTemplate();
    } else {
      for (const TDrawingMenuEntry& tool : kDrawingMenuItems)
        if (caption == Utf8ToGbk(tool.Caption)) StartDrawing(tool.ToolCode, clSilver);
    }
  });
}

void TGP::SaveTemplate() {
  // Only the indicator names go into the template. A failed write is logged in UTF-8 and shown in
  // GBK, the encoding the message box texts use here.
  const std::string path = GetAppDir() + "/chartind.dat";
  if (WriteFileAtomic(path, ChartTemplateBytes(m_IndicatorNames))) return;
  WriteLog("Chart: cannot write " + path);
  ShowInfo(this, "无法保存图表模板: "_gbk + Utf8ToGbk(path));
}
