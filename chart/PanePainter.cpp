/*
 * PaintPane lays the pane out, finds the value range from the visible bars of the series in use,
 * then draws from back to front, ending with the drawing objects. The helpers take that layout and
 * draw one element each; those that turn a value into a row need the range set first. Brush, pen
 * and font are shared state that one step can leave changed for the next, so a new step has to set
 * what it uses. The engine is input and output: an early return leaves HasRange false, with
 * PlotRect and BarStep already updated.
 */
#include "chart/PanePainter.h"

#include "chart/ChartObjectPainter.h"
#include "chart/DrawListPainter.h"
#include "foundation/GbkText.h"
#include "chart/PaintPrimitives.h"
#include "chart/PaneGeometry.h"
#include "foundation/SafeFormat.h"
#include "foundation/NumberUtils.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr TColor kFocusedTitleBox = TColor::FromRgb(64, 0, 128);
constexpr TColor kHighLabel{0x0080FF};
constexpr TColor kLowLabel{0x008000};

// Flips the 24 colour bits, so text and lines stand out from the background: 0x000000 gives
// 0xFFFFFF. The mask keeps the bits above them zero.
TColor Inverse(TColor c) { return TColor(~c.Value & 0xFFFFFFu); }

// DrawBars 1 forces the candles and -1 leaves the choice to the pane, which has them if it is the
// price pane; other values turn them off.
bool DefaultBars(const TGS& e) { return e.DrawBars == 1 || (e.DrawBars == -1 && e.PricePane); }

int Trunc(double v) { return SaturateToInt32(v); }

// The title: symbol, period and price adjustment, technical name.
std::string TitleText(const TGS& e) {
  static const std::string kBack = ".后复权"_gbk;
  static const std::string kBefore = ".前复权"_gbk;
  std::string title = e.StkName.empty() ? e.StkLabel : e.StkName;
  if (!e.Intraday) {
    // The price adjustment is written inside the brackets of the period, so without a period it
    // does not appear either.
    if (!e.Week.empty()) {
      title += "(" + e.Week;
      if (e.QuanStyle == qsBack) title += kBack;
      if (e.QuanStyle == qsBefore) title += kBefore;
      title += ")";
    }
    if (!e.TechName.empty()) title += " " + GbkUpperCase(e.TechName) + " ";
  }
  return title;
}

// The bar the title values and the cross-hair read: the bar under the cursor
// column, or the last visible bar.
int TitleBar(const TGS& e, const TPaneLayout& l, int cursorX) {
  // With LeftW 55, a bar step of 8 and the cursor at column 100, 45 / 8 = 5.625 gives the sixth
  // bar from FirstBar. CrossHair uses the same formula, so title and cross-hair agree on the bar.
  const int bar = Trunc((cursorX - l.LeftW) / l.BarStep) + l.FirstBar;
  if (!e.ShowCursor || cursorX == -1 || bar < 0 || bar >= l.Last) return l.Last - 1;
  return bar;
}

// Row of the value box beside the right axis for a row y.
int AxisBoxRow(int y, int h, int th) {
  int ly = y;
  // Keeps the box inside the image: with h 200 and th 12, row 195 moves up to 189. The lower limit
  // of 7 comes last and wins in a very low pane; ValueBox draws 4 rows higher, so the text starts
  // at row 3 or below.
  if (h < y + th - 2) ly = h - th + 1;
  if (ly < 7) ly = 7;
  return ly;
}

void ValueBox(TChartCanvas& cv, const TPaneLayout& l, int row, const std::string& text) {
  cv.Brush = TCanvasBrush{clBlue, TBrushStyle::Solid};
  cv.Font.Color = clSilver;
  DrawLabelText(cv, l.Right + 6, row - 4, text);
}

void ValueAxis(TChartCanvas& cv, const TGS& e, const TPaneLayout& l, const TValueFormat& fmt, int th) {
  cv.Font.Name = "Tahoma";
  cv.Font.Size = 8;
  cv.Brush.Style = TBrushStyle::Clear;
  cv.Pen = TCanvasPen{e.LineColor, 1, TPenStyle::Solid};
  const TGridRows grid = GridRows(l.PlotH, th);
  for (int k = 0; k <= grid.N; ++k) {
    const int y = l.TitleH + Trunc(k * grid.Step);
    cv.Pen.Style = TPenStyle::Solid;
    cv.MoveTo(l.Right, y);
    cv.LineTo(l.Right + 8, y);
    cv.Pen.Style = TPenStyle::Dot;
    cv.MoveTo(0, y);
    cv.LineTo(l.Right, y);
  }
  cv.Pen.Style = TPenStyle::Solid;
  cv.Font.Color = e.LineColor;
  for (int k = 0; k <= grid.N; ++k) {
    // K is rows per value unit, so Step / K is the value between two grid rows: for a range of 20
    // to 10 over 100 rows K is 10, and a step of 25 puts 17.5 at row 1. The two ends take Top and
    // Bottom directly, so rounding in the division cannot show there.
    double value = l.Top - k * grid.Step / l.K;
    if (k == 0) value = l.Top;
    if (k == grid.N) value = l.Bottom;
    DrawLabelText(cv, l.Right + 6, std::max(0, l.TitleH + Trunc(k * grid.Step) - 6), FormatValueText(fmt, value));
  }
  if (fmt.Divisor > 1) {
    cv.Pen.Color = clRed;
    cv.Rectangle(1, l.H - th - 4, l.LeftW, l.H - 1);
    cv.Font.Color = clRed;
    DrawLabelText(cv, l.Right + 1, l.H - th - 2, MultiplierText(fmt.Divisor));
  }
}

void HighLowLabels(TChartCanvas& cv, TGS& e, const TPaneLayout& l) {
  TPeaksTroughs pt;
  if (!FindPeaksTroughs(e, l.FirstBar, l.Last, pt)) return;
  // The size is put back at the end because later text on this canvas would otherwise inherit it.
  const int savedSize = cv.Font.Size;
  cv.Font.Size = 12;
  cv.Brush = TCanvasBrush{clWhite, TBrushStyle::Solid};
  cv.Pen = TCanvasPen{clYellow, 1, TPenStyle::Solid};
  const int th2 = cv.TextHeight("H");
  auto label = [&](int p, bool high) {
    const int bar = l.Last - 1 - p;
    const float value = high ? pt.Highs[static_cast<std::size_t>(p)] : pt.Lows[static_cast<std::size_t>(p)];
    const std::string text = SafeFormat("%.2f", {value});
    const int tw = cv.TextWidth(text);
    const int x0 = l.LeftW + Trunc(l.BarStep * (bar - l.FirstBar + 0.5)) - tw / 2;
    // The right limit is applied last, so a text wider than the plot overhangs on the left.
    int x = std::min(l.Right - tw - 2, std::max(l.LeftW + 2, x0));
    const int row = l.Y(value);
    int ty;
    bool pushed;
    if (high) {
      ty = std::max(l.TitleH, row - th2 - 2);
      // A label held at the plot's edge may cover its own bar, so it counts as pushed and moves
      // aside. With a text 40 wide and a bar step of 8 it shifts by 20 + 4 + 2 = 26 columns, which
      // starts it 6 right of the bar's centre.
      pushed = ty == l.TitleH;
    } else {
      ty = std::min(l.H - l.BottomH - th2 - 2, row + 2);
      pushed = ty == l.H - l.BottomH - th2 - 2;
    }
    if (pushed) x = std::min(l.Right - tw - 2, std::max(x + tw / 2 + Trunc(l.BarStep / 2) + 2, l.LeftW + 2));
    cv.Font.Color = high ? kHighLabel : kLowLabel;
    cv.TextOut(x, ty, text);
    if (pushed) {
      // x0 is still the position before any limit, so x0 + tw / 2 is the bar's centre, and the
      // line ties the moved label to its value.
      cv.MoveTo(x0 + tw / 2, row);
      cv.LineTo(x, ty + th2 / 2);
    }
  };
  for (const int p : pt.Peaks) label(p, true);
  for (const int p : pt.Troughs) label(p, false);
  cv.Font.Size = savedSize;
}

void TimeAxis(TChartCanvas& cv, TGS& e, const TPaneLayout& l) {
  const Tbian* date = e.FindSeries("date");
  const Tbian* time = e.FindSeries("time");
  if (!date || !time) return;
  cv.Pen = TCanvasPen{e.LineColor, 1, TPenStyle::Solid};
  cv.Font.Size = 7;
  cv.Font.Color = clSilver;
  cv.Brush.Style = TBrushStyle::Clear;
  const int base = l.H - l.BottomH;
  cv.MoveTo(l.LeftW, base);
  cv.LineTo(l.Right, base);
  for (int i = std::max(l.FirstBar, 0); i < l.Last; ++i) {
    // Counting from bar 0 and not from the first visible bar keeps ticks and labels on the same
    // bars while the pane scrolls. Every fourth bar has a tick, and every eighth a longer one with
    // a label.
    if (i % 4 != 0) continue;
    const int x = l.Cx(i);
    cv.MoveTo(x, base);
    cv.LineTo(x, base + (i % 8 == 0 ? 5 : 3));
    if (i % 8 != 0) continue;
    // Dates are packed as year, month, day and times as hour, minute: 20240315 splits into
    // 2024.03.15, and 930 into 09:30.
    const std::int64_t d = SaturateToInt64(date->At(i));
    const std::int64_t t = SaturateToInt64(time->At(i));
    std::string text;
    if (e.ZhouQi == wsDay || e.ZhouQi == wsWeek)
      text = SafeFormat("%d.%.2d.%.2d", {d / 10000, d % 10000 / 100, d % 100});
    else if (e.ZhouQi == wsMonth) text = SafeFormat("%d.%.2d", {d / 10000, d % 10000 / 100});
    else text = SafeFormat("%.2d:%.2d", {t / 100, t % 100});
    cv.TextOut(x - 2, base + 6, text);
  }
}

void CrossHair(TChartCanvas& cv, TGS& e, const TPaneLayout& l, const TValueFormat& fmt, int th, int cursorX,
               int cursorMode, TColor background) {
  cv.Pen.Style = TPenStyle::Solid;
  cv.Pen.Width = 1;
  // The mode doubles as the mouse row. The values for no cursor and for the keyboard are negative
  // and so fail the plot test below, unless the close of the keyboard's bar supplies a row.
  int y = cursorMode;
  if (cursorMode == kKeyboardCursor && e.PricePane) {
    const int bar = Trunc((cursorX - l.LeftW) / l.BarStep) + l.FirstBar;
    const Tbian* close = e.FindSeries("close");
    if (close && bar >= 0 && bar < close->Length()) y = l.Y(close->At(bar));
  }
  if (l.TitleH < y && y < l.H - l.BottomH) {
    cv.Pen.Color = clSilver;
    cv.MoveTo(l.LeftW, y);
    cv.LineTo(l.Right, y);
    const double v = l.ValueAtRow(y);
    if (l.LeftW > 0 || l.RightW > 0) {
      // Written only if an axis strip is shown; otherwise the engine keeps the kNoCursorValue that
      // PaintPane stored at the start.
      e.CursorValue = static_cast<float>(v);
      ValueBox(cv, l, AxisBoxRow(y, l.H, th), FormatValueText(fmt, v));
    }
  }
  if (cursorX >= l.LeftW) {
    cv.Pen.Color = Inverse(background);
    cv.MoveTo(cursorX, l.TitleH);
    cv.LineTo(cursorX, l.H);
    const int bar = Trunc((cursorX - l.LeftW) / l.BarStep) + l.FirstBar;
    if (bar < l.BarCount) {
      std::string label;
      if (const Tbian* date = e.FindSeries("date")) label = SafeFormat("%08d", {SaturateToInt64(date->At(bar))});
      if (const Tbian* time = e.FindSeries("time")) {
        const std::int64_t t = SaturateToInt64(time->At(bar));
        label += " " + SafeFormat("%.02d:%.02d", {t / 100, t % 100});
      }
      if (!label.empty()) {
        const int tw = cv.TextWidth(label);
        const int half = tw / 2 + 3;
        int x = cursorX;
        // Moves the label's centre so that the box stays in the plot: with Right 500, a text 80
        // wide and the cursor at 490, x becomes 455 and the text runs from 415 to 495. The right
        // edge is tested first and takes precedence.
        if (l.Right < cursorX + tw / 2 + 6) x = l.Right - tw / 2 - 5;
        else if (cursorX - half < l.LeftW) x = l.LeftW + half + 1;
        if (l.BottomH >= th + 2 && bar < l.Last) {
          cv.Brush = TCanvasBrush{clWhite, TBrushStyle::Solid};
          cv.Font.Color = clBlack;
          DrawLabelText(cv, x - half + 3, l.H - l.BottomH + 8, label);
        }
      }
    }
  }
}

}  // namespace

bool PaintPane(TGS& engine, TChartCanvas& canvas, int firstBar, double barStep, int cursorPos, int cursorMode) {
  TGS& e = engine;
  TChartCanvas& cv = canvas;
  const TColor background = cv.Brush.Color;
  cv.ResetClip();

  // 1. Layout.
  const int th = cv.TextHeight("H");
  const int barCount = e.InputBarCount();
  TPaneLayout l = MakePaneLayout(cv.Width(), cv.Height(), th, e.ShowTop, e.ShowBottom, e.ShowLeft, e.ShowRight,
                                 firstBar, barStep, barCount);
  // On entry Left and Top are the pane's origin in the caller's coordinates. They are read before
  // the rectangle is replaced by the plot area, so the caller has to supply the origin again
  // before the next paint.
  const int originX = e.PlotRect.Left;
  const int originY = e.PlotRect.Top;
  e.PlotRect =
      TPlotRect{originX + l.LeftW, originY + l.TitleH, originX + l.W - l.RightW + 1, originY + l.H - l.BottomH - 1};
  int cursorX = cursorPos;
  int keyboardBar = 0;
  const bool keyboard = cursorMode == kKeyboardCursor;
  if (keyboard) {
    // The outer max makes FirstBar win if no bar is visible, when Last - 1 could lie below it.
    keyboardBar = std::max(l.FirstBar, std::min(cursorPos, l.Last - 1));
    cursorX = l.BarStep > 8 ? l.Cx(keyboardBar) - 1 : l.Cx(keyboardBar);
  }
  e.BarStep = static_cast<float>(l.BarStep);
  e.FirstBar = l.FirstBar;
  e.CursorBar = 0;
  e.CursorValue = kNoCursorValue;
  // Stays false on each return before the range is set, which tells readers of the engine that
  // RangeTop and RangeBottom are not from this paint.
  e.HasRange = false;

  // 2. Title.
  const std::string title = TitleText(e);
  int titleWidth = cv.TextWidth(title);
  if (e.ShowTop) {
    cv.Font.Color = Inverse(background);
    if (e.ChartFocused) cv.Brush = TCanvasBrush{kFocusedTitleBox, TBrushStyle::Solid};
    cv.TextOut(l.LeftW + 2, 2, title);
    cv.Brush.Style = TBrushStyle::Clear;
  }

  // 3. Axis strips.
  if (l.LeftW > 0 || l.RightW > 0) {
    cv.Pen = TCanvasPen{e.LineColor, 1, TPenStyle::Solid};
    cv.Brush = TCanvasBrush{clBlack, TBrushStyle::Solid};
    const int a = (e.Intraday && !e.PricePane && e.ShowBottom) ? l.BottomH : 0;
    if (l.LeftW > 0) cv.Rectangle(0, 0, l.LeftW + 1, l.H - a);
    else cv.Rectangle(l.Right, 0, l.Right + l.RightW, l.H - a);
    cv.Brush.Color = background;
  }

  // 4. A pane too small or without bars keeps its title and strips.
  if (l.H < l.TitleH + l.BottomH + 5 || barCount <= 0) return false;

  // 5. Value range.
  std::vector<const Tbian*> rangeSeries;
  bool stickPane = false;
  CollectRangeSeries(e, ParsedDrawList(e), rangeSeries, stickPane);
  if (DefaultBars(e))
    for (const char* name : {"open", "close", "high", "low"})
      if (const Tbian* s = e.FindSeries(name)) rangeSeries.push_back(s);
  if (rangeSeries.empty()) return false;
  double top = -10000000000.0;
  double bottom = 10000000000.0;
  for (const Tbian* s : rangeSeries) {
    // A series may be shorter than the bar count, so its own length limits the loop as well.
    const int end = std::min(l.Last, s->Length());
    for (int i = l.FirstBar; i < end; ++i) {
      const double v = s->At(i);
      // One kNoValue taken as a real value would stretch the range down to -10000000 and flatten
      // the plot.
      if (v == kNoValue || !std::isfinite(v)) continue;
      top = std::max(top, v);
      bottom = std::min(bottom, v);
    }
  }
  const auto range = FinishValueRange(top, bottom, stickPane);
  if (!range) return false;
  SetPaneRange(l, range->first, range->second);
  e.RangeTop = static_cast<float>(l.Top);
  e.RangeBottom = static_cast<float>(l.Bottom);
  e.HasRange = true;
  // One format, chosen from the top value, serves the whole pane, so axis, price line and
  // cross-hair labels share a divisor.
  const TValueFormat fmt = FormatValueLabel(e.Digits, 7, l.Top);

  // 6. Value axis.
  if (!e.Intraday) ValueAxis(cv, e, l, fmt, th);

  // 7. Candles under every other entry.
  if (DefaultBars(e) && e.FindSeries("high") && e.FindSeries("low") && e.FindSeries("open") && e.FindSeries("close"))
    InsertDefaultBars(e);

  // 8. Last price line, with its value beside the right axis.
  if (e.PricePane) {
    // This is the last visible bar, so the line follows scrolling. A close outside the range, or
    // one that is not a number, fails the comparisons and gets no line.
    if (const Tbian* close = e.FindSeries("close"); close && l.Last >= 1) {
      const double v = close->At(l.Last - 1);
      if (v >= l.Bottom && v <= l.Top) {
        const int y = l.Y(v);
        cv.Pen = TCanvasPen{clSilver, 1, TPenStyle::Solid};
        cv.MoveTo(l.LeftW, y);
        cv.LineTo(l.Right, y);
        if (l.LeftW > 0 || l.RightW > 0) ValueBox(cv, l, AxisBoxRow(y, l.H, th), FormatValueText(fmt, v));
        cv.Brush.Style = TBrushStyle::Clear;
      }
    }
  }

  // 9. Draw list, with the title values.
  TPaneContext context{e, cv, l, fmt, background, cursorX};
  // Fetched again here because InsertDefaultBars may have changed the list since the range step.
  const std::vector<TDrawItem>& items = ParsedDrawList(e);
  for (const TDrawItem& item : items) {
    // PaintDrawItem has to stay the first operand: the entry must be painted even if the title
    // line is hidden and its value is then skipped.
    if (!PaintDrawItem(context, item) || item.Kind == TDrawKind::DrawKLine || !e.ShowTop) continue;
    const Tbian* s = e.GetSeries(item.Field(1));
    if (!s) continue;
    const std::string text =
        GbkUpperCase(item.Field(1)) + ":" + SafeFormat(fmt.Format, {s->At(TitleBar(e, l, cursorX))});
    cv.Brush.Style = TBrushStyle::Clear;
    // The pen still has the colour PaintDrawItem left in it, which matches the title value to its
    // line. Nothing may change the pen in between.
    cv.Font.Color = cv.Pen.Color;
    DrawLabelText(cv, l.LeftW + titleWidth + 2, 2, text);
    titleWidth += cv.TextWidth(text) + 3;
  }

  // 10. Labels of local highs and lows.
  if (e.ShowHighLow && !e.Intraday && DefaultBars(e)) HighLowLabels(cv, e, l);

  // 11. Cursor bar.
  if (keyboard) {
    e.CursorBar = keyboardBar;
  } else {
    int bar = Trunc((cursorPos - l.LeftW) / l.BarStep) + l.FirstBar;
    if (bar < 0) bar = l.FirstBar;
    // The mouse can be right of the last bar, where the index would run past the data; it then
    // stays on the newest bar.
    if (bar >= barCount) bar = barCount - 1;
    e.CursorBar = bar;
  }
  e.BarStep = static_cast<float>(l.BarStep);
  e.FirstBar = l.FirstBar;

  // 12. Time axis.
  if (e.ShowBottom && !e.Intraday) TimeAxis(cv, e, l);

  // 13. Cross-hair.
  if (e.ShowCursor || keyboard) CrossHair(cv, e, l, fmt, th, cursorX, cursorMode, background);

  // 14. Drawing objects, inside the plot.
  if (!e.ChartLines.empty()) {
    TObjectScene scene{l, MakeObjectFrame(l, e.RangeTop, e.RangeBottom), cv.TextHeight("H")};
    // Limits the objects to the frame's clip rectangle, as their lines can run past the plot; the
    // clip is lifted again afterwards.
    cv.SetClipRect(scene.Frame.CL, scene.Frame.CT, scene.Frame.CR, scene.Frame.CB);
    for (const XXLine& line : e.ChartLines) DrawChartObject(cv, scene, line);
    cv.ResetClip();
  }
  return false;
}
