// TGP: the chart control of one chart tab. It shows the bars of one symbol
// and period in up to ten stacked panes (pane 0 the price pane, panes 1 to 9
// indicators), an info board at its right edge and, on request, a cross-hair
// with the values of the bar under it. It owns twelve formula engines: the
// main engine, which holds the bars as input series and paints pane 0, nine
// pane engines sharing the main engine's series, and the two engines of an
// intraday view that nothing feeds.
//
// The rules the control follows (layout, visible bars, hit test, drags,
// keys, tool points) live in ChartLayout; the menu's structure and item
// drawing in ChartMenu; this class keeps the state and wires Qt to them.
//
// Every repaint composes the whole control into an off-screen image at once
// (RedrawChart) and then asks Qt to show it, so a setter's side effects
// (LeftBar clamped, Scale halved) hold as soon as it returns.
#pragma once

#include "chart/ChartCanvas.h"
#include "chart/ChartLayout.h"
#include "foundation/TickRecord.h"
#include "chart/formula/gongsi.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QAction;
class QMenu;
class TIndicators;
class TChartMenuStyle;

// Engine indexes: panes 0 to 9, then the intraday root and its child.
inline constexpr int kChartEngineCount = 12;

// What the text dialog of the text tool edits: the colour, the text and the
// font size. The control passes the values of the previous text object.
struct TTextToolValues {
  TColor Color;
  std::string Text;  // GBK
  int FontSize = 8;
};
enum class TTextToolAnswer {
  Ok,       // the values were changed by the user
  Cancel,   // the previous values stay; the object is still stored
  Refused,  // the size was no whole number (the dialog said so): no object
};

class TGP : public QWidget {
  Q_OBJECT
 public:
  explicit TGP(QWidget* parent = nullptr);
  ~TGP() override;

  // ---- events
  std::function<void(TGP* sender, int fDate, float fPrice)> OnGPDate;
  std::function<void(TGP* sender, TWeiStyle weiStyle)> ONGPDBClick;
  std::function<void(TGP* sender)> ONMouseWheelUp;
  std::function<void(TGP* sender)> ONMouseWheelDown;
  std::function<void(TGP* sender, const std::string& symbol, bool bSell)> OnTradeEvent;
  // dt: days since 1899-12-30 with the time of day as fraction; 0 for a bar
  // without a valid date and time.
  std::function<void(TGP* sender, double iOpen, double iHigh, double iLow, double iClose, double dt)> OnShowKLineEvent;

  // ---- the two dialogs the control opens (set by the chart frame)
  // The text tool's dialog, shown when a text object is finished. Unset:
  // treated as Cancel.
  std::function<TTextToolAnswer(TGP& chart, TTextToolValues& values)> TextDialog;
  // The object list: shows the chart's indicator names with the library's
  // titles and deletes the names the user unchecks; true when it deleted at
  // least one. Unset: nothing is removed.
  std::function<bool(TGP& chart, const TIndicators* library, std::vector<std::string>& names)> ObjectListDialog;

  // ---- engines
  TGS& Engine(int index) { return *m_Engines[static_cast<std::size_t>(index)]; }
  TGS& MainEngine() { return Engine(0); }
  TGS& IntradayRoot() { return Engine(kIntradayRootEngine); }
  TGS& IntradayChild() { return Engine(kIntradayChildEngine); }
  // The chart's bar count: the count of the first input series.
  int BarCount() const;

  // ---- feeding
  void AddSeries(const std::string& name, const std::vector<double>& values, bool recalc);
  void UpdateSeriesValue(const std::string& name, bool append, double value, bool recalc);
  TTickRecord BoardTick{};
  void ClearChart();

  // ---- indicators
  std::vector<std::string>& IndicatorNames() { return m_IndicatorNames; }
  const std::vector<std::string>& IndicatorNames() const { return m_IndicatorNames; }
  void ApplyIndicators();
  void AddIndicator(const std::string& name, bool apply);
  void RemoveIndicators();
  void SetIndicatorLibrary(TIndicators* library);
  TIndicators* IndicatorLibrary() const { return m_IndicatorLibrary; }
  // Fills the library submenus again from the attached library (after the
  // library dialog changed it).
  void RebuildIndicatorMenus();

  // ---- zoom and drawing
  void ZoomIn();
  void ZoomOut();
  void StartDrawing(int toolCode, TColor color);
  void ClearDrawings();

  // ---- repaint
  void RedrawChart();
  // The picture of the last composition.
  const QImage& OffscreenImage() { return m_Offscreen.Image(); }

  // ---- properties
  TQuanStyle QuanStyle() { return MainEngine().QuanStyle; }
  void SetQuanStyle(TQuanStyle value);
  int LeftBar() const { return m_View.LeftBar; }
  void SetLeftBar(int value);
  int Scale() const { return m_View.Scale; }
  void SetScale(int value);
  int TechWindows() const { return m_TechWindows; }
  void SetTechWindows(int value);
  double PrevClose() { return MainEngine().PrevClose; }
  void SetPrevClose(double value);
  bool High() { return Engine(m_CurrentPane).High; }
  void SetHigh(bool value);
  const std::string& FormatStr() const { return m_FormatStr; }
  void SetFormatStr(const std::string& value) { m_FormatStr = value; }
  const std::string& StkName() const { return m_StkName; }
  void SetStkName(const std::string& value) { m_StkName = value; }
  const std::string& StkLabel() const { return m_StkLabel; }
  void SetStkLabel(const std::string& value) { m_StkLabel = value; }
  const std::string& Week() const { return m_Week; }
  void SetWeek(const std::string& value) { m_Week = value; }
  int Digits() const { return m_Digits; }
  void SetDigits(int value) { m_Digits = value; }
  bool ShowFs() const { return m_ShowFs; }
  void SetShowFs(bool value);
  bool ShowCursor() { return IntradayRoot().ShowCursor; }
  void SetShowCursor(bool value);
  bool ShowTab() const { return m_ShowTab; }
  void SetShowTab(bool value);
  bool ShowBottom() const { return m_ShowBottom; }
  void SetShowBottom(bool value);
  bool ShowTop() const { return m_ShowTop; }
  void SetShowTop(bool value);
  bool ShowLeft() const { return m_ShowLeft; }
  void SetShowLeft(bool value);
  bool ShowRight() const { return m_ShowRight; }
  void SetShowRight(bool value);
  bool ShowBoard() const { return m_ShowBoard; }
  void SetShowBoard(bool value);
  bool ShowHighLow() const { return m_ShowHighLow; }
  void SetShowHighLow(bool value);
  bool ShowMenu() const { return m_ShowMenu; }
  void SetShowMenu(bool value) { m_ShowMenu = value; }
  bool ShowBar3d() const { return m_ShowBar3d; }
  void SetShowBar3d(bool value);
  bool ShowCurWindow() const { return m_ShowCurWindow; }
  void SetShowCurWindow(bool value);
  bool ZiXuan() const { return m_ZiXuan; }
  void SetZiXuan(bool value);
  TColor LineColor() const { return m_LineColor; }
  void SetLineColor(TColor value);
  TColor FillColor() const { return m_FillColor; }
  void SetFillColor(TColor value);
  BackStyle FillStyle() const { return m_FillStyle; }
  void SetFillStyle(BackStyle value);
  TKStyple KStyle() const { return m_KStyle; }
  void SetKStyle(TKStyple value);
  int BoradWidth() const { return m_BoradWidth; }
  void SetBoradWidth(int value);
  const TCanvasFont& BoardFont() const { return m_BoardFont; }
  void SetBoardFont(const TCanvasFont& value);
  bool FsAll() { return IntradayRoot().FsAll; }
  void SetFsAll(bool value);
  bool FsFull() { return IntradayRoot().FsFull; }
  void SetFsFull(bool value);
  bool PR10() { return IntradayRoot().PR10; }
  void SetPR10(bool value);
  int FsRow() { return IntradayRoot().FsRow; }
  void SetFsRow(int value);
  int FsCol() { return IntradayRoot().FsCol; }
  void SetFsCol(int value);
  const std::string& InfoStr() const { return m_InfoStr; }
  TWeiStyle WeiStyle() const { return m_WeiStyle; }
  TWeekStyle ZhouQi() { return MainEngine().ZhouQi; }
  void SetZhouQi(TWeekStyle value);
  // The class library's Color, Font and ShowHint (ShowHint enables the Left
  // and Right keys and the double-click cross-hair toggle).
  TColor Color() const { return m_Color; }
  void SetColor(TColor value);
  const TCanvasFont& Font() const { return m_Font; }
  void SetFont(const TCanvasFont& value);
  bool ShowHint() const { return m_ShowHint; }
  void SetShowHint(bool value) { m_ShowHint = value; }

  // ---- state the tests and the frame read
  int CurrentPane() const { return m_CurrentPane; }
  int PaneUnderMouse() const { return m_PaneUnderMouse; }  // engine index, -1 none
  int CursorX() const { return m_CursorX; }
  int CursorY() const { return m_CursorY; }
  QPoint DragAnchor() const { return m_DragAnchor; }
  const TPaneHeights& PaneHeights() const { return m_Panes.PaneHeights; }
  const std::array<int, 2>& IntradayHeights() const { return m_Panes.IntradayHeights; }
  int LastPaneArea() const { return m_Panes.LastPaneArea; }
  QRect SellBox() const { return m_SellBox; }
  QRect BuyBox() const { return m_BuyBox; }
  QRect BoardRect() const { return m_BoardRect; }
  bool DrawingMode() const { return m_DrawingMode; }
  int ArmedTool() const { return m_ArmedTool; }
  int ToolPointCount() const { return m_ToolPointCount; }
  const TTextToolValues& ToolTextValues() const { return m_TextValues; }
  QMenu* PopupMenu() const { return m_Menu.get(); }
  // The menu item with that tag (top level, drawing or library items), or
  // null; library items have tag 8000 + index.
  QAction* MenuItemByTag(int tag) const;
  QAction* MenuItemByCaption(const std::string& captionUtf8) const;
  // The menu's click handler (tests trigger items through it or QAction).
  void MenuItemClick(QAction* item);
  void MenuPopup();

  // Series limit: an append that finds a series one short of SeriesLimit
  // first keeps the newest SeriesKeep bars (tests lower both).
  int SeriesLimit;
  int SeriesKeep = 1501;

  // Every text the repaint draws is appended here while set.
  void SetTextLogForTests(std::vector<TCanvasTextRecord>* log) { m_TextLog = log; }

 protected:
  bool event(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void Compose();
  void DrawBoard(int chartWidth);
  void DrawPreview();
  void RaiseShowKLine();
  int ChartWidth() const;
  int PaneArea() const;
  THitTestInput HitInput() const;
  TWeiStyle HitTest(int x, int y);
  void Press(QMouseEvent* event);
  void ToolPress(int x, int y);
  void ToolRelease(int x, int y);
  void FinishTool();
  TToolPoint ClampToPlot(int x, int y);
  bool PriceRangeReady();
  void RunPanes(int from, int to);
  void TrimSeries();
  void ForAllEngines(const std::function<void(TGS&)>& fn);
  void EngineMessage(int engine, const std::string& text);
  void ShowPendingMessages();
  void BuildMenu();
  void FillLibraryMenus();
  void SaveTemplate();

  std::array<std::unique_ptr<TGS>, kChartEngineCount> m_Engines;
  TChartValueArray m_FinanceData{};
  TChartValueArray m_DynaData{};
  TIndexData m_IndexData{};

  TChartPaneState m_Panes;
  TChartViewState m_View;
  int m_TechWindows = 3;
  static constexpr int kTabHeight = 18;
  std::vector<std::string> m_TabNames;
  std::vector<int> m_TabWidths;
  std::vector<std::string> m_IndicatorNames;
  TIndicators* m_IndicatorLibrary = nullptr;
  int m_CurrentPane = 0;
  int m_PaneUnderMouse = -1;
  TWeiStyle m_WeiStyle = TWeiStyle::wsNone;
  int m_CursorX = -1;
  int m_CursorY = -1;
  QPoint m_DragAnchor{-1, -1};
  QPoint m_MousePos{-1, -1};
  QRect m_SellBox;
  QRect m_BuyBox;
  QRect m_BoardRect;
  bool m_BoardPainted = false;

  // properties
  std::string m_FormatStr = "%7.2f";
  std::string m_StkName;
  std::string m_StkLabel = "000001";
  std::string m_Week;
  int m_Digits = 0;
  bool m_ShowFs = false;
  bool m_ShowTab = false;
  bool m_ShowBottom = true;
  bool m_ShowTop = true;
  bool m_ShowLeft = true;
  bool m_ShowRight = true;
  bool m_ShowBoard = false;
  bool m_ShowHighLow = true;
  bool m_ShowMenu = true;
  bool m_ShowBar3d = true;
  bool m_ShowCurWindow = true;
  bool m_ZiXuan = false;
  TColor m_LineColor{128};
  TColor m_FillColor{0xFF0000};
  BackStyle m_FillStyle = wNone;
  TKStyple m_KStyle = ksBar;
  int m_BoradWidth = 200;
  TCanvasFont m_Font;
  TCanvasFont m_BoardFont;
  std::string m_InfoStr;
  TColor m_Color = clBlack;
  bool m_ShowHint = false;

  // drawing tools
  bool m_DrawingMode = false;
  int m_ArmedTool = 0;
  TColor m_ToolColor;
  int m_ToolPenWidth = 1;
  std::array<TToolPoint, 3> m_ToolPoints{};
  int m_ToolPointCount = 0;
  TTextToolValues m_TextValues;

  // repaint
  TChartCanvas m_Offscreen;
  TChartCanvas m_PaneImage;
  TChartCanvas m_BoardImage;
  bool m_Composed = false;  // the image shows the current state
  bool m_BoardStale = false;
  std::vector<TCanvasTextRecord>* m_TextLog = nullptr;

  // engine messages: shown once per engine until its next compile or clear
  std::array<std::set<std::string>, kChartEngineCount> m_ShownMessages;
  std::vector<std::string> m_PendingMessages;

  // menu (the style outlives the menus)
  std::unique_ptr<TChartMenuStyle> m_MenuStyle;
  std::unique_ptr<QMenu> m_Menu;
  std::vector<QMenu*> m_GroupMenus;  // 常用指标, then the five groups
  std::vector<QAction*> m_LibraryItems;
};
