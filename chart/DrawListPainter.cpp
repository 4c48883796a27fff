/*
 * Parses the text entries of an engine's draw list into items and paints them bar by bar into a
 * pane. ParsedDrawList keeps the items on the engine and parses again when the list or the
 * constants change, while InsertDefaultBars edits list and cache together. CollectRangeSeries
 * names the series that the pane's value range has to cover, and PaintDrawItem then draws each
 * item through TPainter. Every row and column comes from the context's layout, so that must be
 * complete before painting.
 */
#include "chart/DrawListPainter.h"

#include "foundation/GbkText.h"
#include "foundation/SafeFormat.h"
#include "foundation/NumberUtils.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <memory>

// Stands outside the namespace because Q_INIT_RESOURCE declares an external function and does not
// work inside one.
static void InitChartResources() { Q_INIT_RESOURCE(chart); }

namespace {

constexpr TColor kUpBarPen{0x5050FF};
constexpr TColor kDownBar{0xFFFF00};
constexpr const char* kDefaultBars = "drawkline=high,low,open,close";

// Source and Constants are copies of the input that Items was parsed from; Items is valid only
// while both still equal the engine's.
struct TDrawListCache {
  std::vector<std::string> Source;
  std::vector<std::string> Constants;
  std::vector<TDrawItem> Items;
};

// The cast is unchecked, so nothing else may keep an object of another type in PaintState. The
// engine's own pointer keeps the cache alive after the temporary one here is gone.
TDrawListCache& CacheOf(TGS& engine) {
  if (!engine.PaintState) engine.PaintState = std::make_shared<TDrawListCache>();
  return *std::static_pointer_cast<TDrawListCache>(engine.PaintState);
}

// The match is exact, including case. An unknown kind becomes Other, which paints nothing, yet
// CollectRangeSeries still looks up its first field.
TDrawKind KindOf(const std::string& kind) {
  static const std::array<std::pair<const char*, TDrawKind>, 11> kKinds{{
      {"syline", TDrawKind::SyLine},
      {"ployline", TDrawKind::PloyLine},
      {"stickline", TDrawKind::StickLine},
      {"drawkline", TDrawKind::DrawKLine},
      {"drawicon", TDrawKind::DrawIcon},
      {"drawtext", TDrawKind::DrawText},
      {"partline", TDrawKind::PartLine},
      {"colorstick", TDrawKind::ColorStick},
      {"volstick", TDrawKind::VolStick},
      {"btx", TDrawKind::Btx},
      {"twr", TDrawKind::Twr},
  }};
  for (const auto& [name, k] : kKinds)
    if (kind == name) return k;
  return TDrawKind::Other;
}

// A whole number 1 .. 21, else 0.
int IconNumber(const std::string& text) {
  std::int32_t n = 0;
  // Checking the digits first keeps out signs and blanks, which a number parser might accept.
  if (text.empty() || text.size() > 2 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  if (!TryStrToInt(text, n)) return 0;
  return n >= 1 && n <= 21 ? n : 0;
}

// The painter's work image: 2 rows of a wLeft gradient from the colour to
// black, `width` columns.
QImage GradientImage(TColor color, int width) {
  // At least one column, since an image of width 0 would be null. Two rows are enough because the
  // bars stretch the image to their height.
  QImage image(std::max(1, width), 2, QImage::Format_RGB32);
  for (int x = 0; x < image.width(); ++x) {
    const std::uint32_t c = TColorToArgb(LeftGradientColor(color, clBlack, image.width(), x));
    image.setPixel(x, 0, c);
    image.setPixel(x, 1, c);
  }
  return image;
}

struct TPainter {
  TPaneContext& C;
  const TPaneLayout& L;
  TChartCanvas& Cv;

  explicit TPainter(TPaneContext& c) : C(c), L(c.Layout), Cv(c.Canvas) {}

  int Bw() const { return L.BodyWidth(); }
  // Half the body width is converted separately and then added, exactly as for the ticks in
  // DrawKLine, so that wick and ticks meet in the same column.
  int Mid(int i) const { return L.X(i) + SaturateToInt32(L.Bw / 2); }

  void Line(int x0, int y0, int x1, int y1) {
    Cv.MoveTo(x0, y0);
    Cv.LineTo(x1, y1);
  }

  // One segment of a line from the pen position (px, py): smoothed when the
  // engine asks for it, else with the pen in that colour.
  void SegmentTo(int px, int py, int x, int y, TColor color) {
    // The smooth line gets both ends as arguments, so the pen position is moved by hand to where
    // LineTo would have left it.
    if (C.Engine.High) {
      DrawSmoothLine(Cv, px, py, x, y, color);
      Cv.MoveTo(x, y);
    } else {
      Cv.Pen.Color = color;
      Cv.LineTo(x, y);
    }
  }

  // A line through the bar centres; colourOf(i) gives segment i's colour, or
  // the pen's when it returns nothing.
  template <typename ColourOf>
  void CentreLine(const Tbian& s, ColourOf colourOf) {
    // Last is one past the final bar. An empty range returns before the first bar is read.
    if (L.Last <= L.FirstBar) return;
    int px = L.Cx(L.FirstBar);
    int py = L.Y(s.At(L.FirstBar));
    Cv.MoveTo(px, py);
    // Segment i joins bars i - 1 and i. Starting one bar late lets PartLine's colour rule read bar
    // i - 1 without leaving the visible range.
    for (int i = L.FirstBar + 1; i < L.Last; ++i) {
      const int x = L.Cx(i);
      const int y = L.Y(s.At(i));
      SegmentTo(px, py, x, y, colourOf(i));
      px = x;
      py = y;
    }
  }

  bool SyLine(const TDrawItem& item) {
    ApplyLineStyle(Cv, item.Style);
    const Tbian* s = C.Engine.GetSeries(item.Field(1));
    // A name that is no series may be a single number, drawn as a level line across the plot. The
    // result is false in both cases.
    if (!s) {
      double value = 0;
      if (C.Engine.GetScalar(item.Field(1), value)) {
        const int y = L.Y(value);
        Line(L.LeftW, y, L.Right, y);
      }
      return false;
    }
    const TColor pen = Cv.Pen.Color;
    CentreLine(*s, [pen](int) { return pen; });
    return true;
  }

  bool PloyLine(const TDrawItem& item) {
    const Tbian* cond = C.Engine.GetSeries(item.Field(1));
    const Tbian* price = C.Engine.GetSeries(item.Field(2));
    if (!cond || !price) return false;
    bool started = false;
    int px = 0, py = 0;
    // Walks back to the nearest bar at or before the view whose condition is not 0, so the line
    // enters from the left instead of starting at its first visible point. With no bars the walk
    // starts at -1 and ends at once.
    for (int b = std::min(L.FirstBar, L.BarCount - 1); b >= 0; --b) {
      if (cond->At(b) != 0) {
        px = L.Cx(b);
        py = L.Y(price->At(b));
        Cv.MoveTo(px, py);
        started = true;
        break;
      }
    }
    for (int i = L.FirstBar; i < L.Last; ++i) {
      if (cond->At(i) == 0) continue;
      const int x = L.Cx(i);
      const int y = L.Y(price->At(i));
      if (!started) {
        Cv.MoveTo(x, y);
        started = true;
      } else {
        // The colour follows the condition, not the price: a condition going from 0 to 1 gives Up,
        // one staying at 1 gives Down.
        SegmentTo(px, py, x, y, cond->At(i) > cond->At(i - 1) ? item.Up : item.Down);
      }
      px = x;
      py = y;
    }
    return true;
  }

  bool StickLine(const TDrawItem& item) {
    const Tbian* p1 = C.Engine.GetSeries(item.Field(1));
    const Tbian* p2 = C.Engine.GetSeries(item.Field(2));
    if (!p1 || !p2) return false;
    for (int i = L.FirstBar; i < L.Last; ++i) {
      // Equal values count as Down.
      Cv.Pen.Color = p1->At(i) > p2->At(i) ? item.Up : item.Down;
      const int x = Mid(i);
      Line(x, L.Y(p1->At(i)), x, L.Y(p2->At(i)));
    }
    return true;
  }

  bool DrawKLine(const TDrawItem& item) {
    const Tbian* hs = C.Engine.GetSeries(item.Field(1));
    const Tbian* ls = C.Engine.GetSeries(item.Field(2));
    const Tbian* os = C.Engine.GetSeries(item.Field(3));
    const Tbian* cs = C.Engine.GetSeries(item.Field(4));
    if (!hs || !ls || !os || !cs) return false;
    const int bw = Bw();
    // Below two pixels of body width there is no room for a gradient, and plain bars are drawn.
    const bool gradient = C.Engine.ShowBar3d && bw >= 2;
    QImage upImage, downImage;
    if (gradient) {
      upImage = GradientImage(clRed, bw);
      downImage = GradientImage(kDownBar, bw);
    }
    Cv.Brush.Style = TBrushStyle::Solid;
    double highest = 0, lowest = 0;
    int hx = 0, hy = 0, lx = 0, ly = 0;
    for (int i = L.FirstBar; i < L.Last; ++i) {
      const double high = hs->At(i), low = ls->At(i), open = os->At(i), close = cs->At(i);
      // A bar that closes where it opened counts as down.
      const bool up = close > open;
      Cv.Pen.Color = up ? kUpBarPen : kDownBar;
      Cv.Brush.Color = up ? C.Background : kDownBar;
      const int x = L.X(i);
      const int mid = Mid(i);
      const int yh = L.Y(high), yl = L.Y(low);
      // The wick goes first so that the body covers its middle part; an up body is filled with the
      // background colour and therefore looks hollow.
      Line(mid, yh, mid, yl);
      // The first visible bar seeds both extremes. The strict comparisons keep the leftmost of
      // several equal highs or lows.
      if (i == L.FirstBar || high > highest) {
        highest = high;
        hx = mid;
        hy = yh;
      }
      if (i == L.FirstBar || low < lowest) {
        lowest = low;
        lx = mid;
        ly = yl;
      }
      int yo = L.Y(open), yc = L.Y(close);
      if (C.Engine.KStyle == ksAmericia) {
        Line(x, yc, x + SaturateToInt32(L.Bw / 2), yc);
        Line(x + SaturateToInt32(L.Bw / 2), yo, x + bw, yo);
      } else if (gradient) {
        if (up) Cv.StretchDraw(x, yo, x + bw, yc, upImage);
        else if (yo == yc) Line(x, yo, x + bw, yo);
        else Cv.StretchDraw(x, yo, x + bw, yc, downImage);
      } else {
        // Gives a bar whose open and close share a row a height of one pixel.
        if (yc == yo) yc = yo + 1;
        Cv.Rectangle(x, yo, x + bw, yc);
      }
    }
    // The labels come after all bars so that no bar covers them. The test matters because an empty
    // range has no highest or lowest bar to point at.
    if (L.Last > L.FirstBar) {
      Cv.Pen.Color = kDownBar;
      Cv.Brush = TCanvasBrush{clBlack, TBrushStyle::Solid};
      Cv.Font.Color = kDownBar;
      Cv.MoveTo(hx, hy);
      Cv.LineTo(hx + 15, hy + 20);
      Cv.LineTo(hx + 60, hy + 20);
      Cv.TextOut(hx + 17, hy + 5, SafeFormat("%.15g", {highest}));
      Line(lx, ly, lx + 60, ly);
      Cv.TextOut(lx + 2, ly - 15, SafeFormat("%.15g", {lowest}));
    }
    return false;
  }

  bool DrawIcon(const TDrawItem& item) {
    const Tbian* cond = C.Engine.GetSeries(item.Field(1));
    const Tbian* price = C.Engine.GetSeries(item.Field(2));
    if (!cond || !price) return false;
    // An icon number of 0 or a picture that failed to load gives a null image: nothing is drawn,
    // but the item still counts as handled. The condition must be exactly 1, unlike in PloyLine,
    // where anything but 0 will do.
    const QImage& icon = ChartIcon(item.Icon);
    if (!icon.isNull())
      for (int i = L.FirstBar; i < L.Last; ++i)
        if (cond->At(i) == 1) Cv.Draw(L.X(i), L.Y(price->At(i)), icon);
    return true;
  }

  bool DrawText(const TDrawItem& item) {
    const Tbian* cond = C.Engine.GetSeries(item.Field(1));
    const Tbian* price = C.Engine.GetSeries(item.Field(2));
    if (!cond || !price) return false;
    // The attributes are read at every paint here, whereas SyLine uses the style stored by
    // ParseDrawEntry.
    ApplyLineStyle(C.Engine, Cv, item.Attributes);
    for (int i = L.FirstBar; i < L.Last; ++i)
      if (cond->At(i) == 1) Cv.TextOut(L.X(i), L.Y(price->At(i)), item.Text);
    return true;
  }

  bool PartLine(const TDrawItem& item) {
    const Tbian* s = C.Engine.GetSeries(item.Field(1));
    if (!s) return false;
    CentreLine(*s, [&](int i) { return s->At(i) > s->At(i - 1) ? item.Up : item.Down; });
    return true;
  }

  bool ColorStick(const TDrawItem& item) {
    const Tbian* s = C.Engine.GetSeries(item.Field(1));
    if (!s) return false;
    const int bw = Bw();
    const bool gradient = C.Engine.ShowBar3d && bw >= 2;
    QImage upImage, downImage;
    if (gradient) {
      upImage = GradientImage(item.Up, bw);
      downImage = GradientImage(item.Down, bw);
    }
    const int y0 = L.Y(0);
    Cv.Pen.Color = clWhite;
    // The zero line is drawn before the sticks, which then lie over it.
    Line(L.LeftW, y0, L.Right, y0);
    for (int i = L.FirstBar; i < L.Last; ++i) {
      const double v = s->At(i);
      const int x = L.X(i);
      const int y = L.Y(v);
      if (gradient) {
        if (v > 0) {
          // Stretches from the value's row to the zero row. A value that is not positive but
          // shares the zero row has no height to stretch over, so the next branch draws a flat
          // stroke instead.
          Cv.StretchDraw(x, y, x + bw, y0, upImage);
        } else if (y == y0) {
          Cv.Pen.Color = item.Down;
          Line(x, y, x + bw, y);
        } else {
          Cv.StretchDraw(x, y, x + bw, y0, downImage);
        }
      } else {
        Cv.Pen.Color = v > 0 ? item.Up : item.Down;
        Line(Mid(i), y, Mid(i), y0);
      }
    }
    return true;
  }

  bool VolStick(const TDrawItem& item) {
    const Tbian* vol = C.Engine.GetSeries(item.Field(1));
    const Tbian* os = C.Engine.GetSeries(item.Field(2));
    const Tbian* cs = C.Engine.GetSeries(item.Field(3));
    if (!vol || !os || !cs) return false;
    const int bw = Bw();
    QImage upImage, downImage;
    if (bw >= 2) {
      upImage = GradientImage(item.Up, bw);
      downImage = GradientImage(item.Down, bw);
    }
    const bool gradient = C.Engine.ShowBar3d && bw >= 2;
    // The sticks stand on the bottom of the plot, not on the row of value 0 as in ColorStick.
    const int y0 = L.H - L.BottomH;
    Cv.Brush.Style = TBrushStyle::Solid;
    for (int i = L.FirstBar; i < L.Last; ++i) {
      const bool up = cs->At(i) > os->At(i);
      const int x = L.X(i);
      const int y = L.Y(vol->At(i));
      // With a step below one pixel neighbouring bars share columns, so each becomes a single
      // vertical stroke instead of a body.
      if (L.BarStep >= 1) {
        Cv.Pen.Color = up ? item.Up : item.Down;
        Cv.Brush.Color = up ? C.Background : item.Down;
        if (gradient) {
          if (up) Cv.StretchDraw(x, y, x + bw, y0, upImage);
          else if (y == y0) Line(x, y, x + bw, y);
          else Cv.StretchDraw(x, y, x + bw, y0, downImage);
        } else {
          Cv.Rectangle(x, y, x + bw, y0);
        }
      } else {
        Cv.Pen.Color = up ? item.Up : item.Down;
        Line(x, y, x, y0);
      }
    }
    return true;
  }

  void Block(int i, int rowTop, int rowBottom, TColor color) {
    Cv.Brush.Color = color;
    FillBarRect(C.Engine, Cv, L.X(i), rowTop, L.X(i) + Bw(), rowBottom, color);
  }

  bool Btx(const TDrawItem& item) {
    const Tbian* s = C.Engine.GetSeries(item.Field(1));
    if (!s) return false;
    // Each bar needs the four before it, so bars 0 .. 3 get no block. With FirstBar 50 the first
    // one reads bars 46 .. 49, left of the view.
    for (int i = std::max(L.FirstBar, 4); i < L.Last; ++i) {
      for (const TValueBlock& b : BtxBlocks(s->At(i), s->At(i - 1), s->At(i - 2), s->At(i - 3), s->At(i - 4))) {
        const auto [top, bottom] = BlockRows(L.Y(b.A), L.Y(b.B));
        Block(i, top, bottom, b.Color);
      }
    }
    return true;
  }

  bool Twr(const TDrawItem& item) {
    const Tbian* s = C.Engine.GetSeries(item.Field(1));
    if (!s) return false;
    for (int i = std::max(L.FirstBar + 1, 1); i < L.Last; ++i) {
      // The last argument depends on the view, not on the data: with FirstBar 10 it is false for
      // bars 11 and 12 and true from 13 on, so scrolling can change it for the same bar.
      for (const TValueBlock& b : TwrBlocks(s->At(i), s->At(i - 1), s->At(i - 2), i - L.FirstBar > 2)) {
        const auto [top, bottom] = TwrRows(L.Y(b.A), L.Y(b.B));
        Block(i, top, bottom, b.Color);
      }
    }
    return true;
  }
};

}  // namespace

// Fields count from 1. A number out of range gives a shared empty text, so short entries need no
// length check and the returned reference stays valid.
const std::string& TDrawItem::Field(int k) const {
  static const std::string kEmpty;
  return k >= 1 && static_cast<std::size_t>(k) <= Fields.size() ? Fields[static_cast<std::size_t>(k - 1)] : kEmpty;
}

// Splits an entry at "::" into head and attributes, then the head at "=" into kind and
// comma-separated fields. For "drawkline=high,low,open,close" the kind is drawkline, Field(1) is
// high and Field(4) is close, and the attributes stay empty.
TDrawItem ParseDrawEntry(const TGS& engine, const std::string& entry) {
  TDrawItem item;
  const std::string head = GetQuotedField(entry, "::", 1);
  item.Attributes = GetQuotedField(entry, "::", 2);
  item.KindText = GetQuotedField(head, "=", 1);
  item.Kind = KindOf(item.KindText);
  item.Fields = GetQuotedFields(GetQuotedField(head, "=", 2), ",");
  // The comma belongs to the search text, so a "stick" at the very end of the attributes does not
  // count.
  item.Stick = item.Kind == TDrawKind::VolStick || item.Attributes.find("stick,") != std::string::npos;
  // Only what the kind uses is resolved; the rest keeps its defaults. Where the colours sit
  // depends on how many series names come before them.
  switch (item.Kind) {
    case TDrawKind::SyLine: item.Style = ParseLineStyle(engine, item.Attributes); break;
    case TDrawKind::StickLine:
      item.Up = engine.ParseColor(item.Field(3));
      item.Down = engine.ParseColor(item.Field(4));
      break;
    case TDrawKind::PartLine:
    case TDrawKind::ColorStick:
      item.Up = engine.ParseColor(item.Field(2));
      item.Down = engine.ParseColor(item.Field(3));
      break;
    case TDrawKind::VolStick:
      item.Up = engine.ParseColor(item.Field(4));
      item.Down = engine.ParseColor(item.Field(5));
      break;
    case TDrawKind::DrawIcon: item.Icon = IconNumber(item.Field(3)); break;
    case TDrawKind::DrawText: {
      item.Text = item.Field(3);
      // The length test keeps a lone quote from being taken as both ends, which would make the
      // length below wrap around.
      if (item.Text.size() >= 2 && item.Text.front() == '\'' && item.Text.back() == '\'')
        item.Text = item.Text.substr(1, item.Text.size() - 2);
      break;
    }
    default: break;
  }
  return item;
}

// The reference points into the engine's cache: a later call after a change, or InsertDefaultBars,
// may replace or move the items, so it should not be held across either.
const std::vector<TDrawItem>& ParsedDrawList(TGS& engine) {
  TDrawListCache& cache = CacheOf(engine);
  if (cache.Source != engine.DrawList || cache.Constants != engine.Constants) {
    cache.Source = engine.DrawList;
    cache.Constants = engine.Constants;
    cache.Items.clear();
    cache.Items.reserve(engine.DrawList.size());
    for (const std::string& entry : engine.DrawList) cache.Items.push_back(ParseDrawEntry(engine, entry));
  }
  return cache.Items;
}

void InsertDefaultBars(TGS& engine) {
  if (!engine.DrawList.empty() && engine.DrawList.front() == kDefaultBars) return;
  // Has to be found out before the insertion, since afterwards the list differs from Source in any
  // case.
  const bool cached = CacheOf(engine).Source == engine.DrawList && CacheOf(engine).Constants == engine.Constants;
  engine.DrawList.insert(engine.DrawList.begin(), kDefaultBars);
  if (cached) {
    TDrawListCache& cache = CacheOf(engine);
    // Source and Items both grow at the front, so they keep matching and the other entries need
    // not be parsed again. If the cache was already stale, the next ParsedDrawList rebuilds it
    // all.
    cache.Source.insert(cache.Source.begin(), kDefaultBars);
    cache.Items.insert(cache.Items.begin(), ParseDrawEntry(engine, kDefaultBars));
  }
}

// Appends to series without clearing it and only ever sets stickPane to true, so the caller must
// initialise both. The pointers come from the engine and are not owned by the list.
void CollectRangeSeries(TGS& engine, const std::vector<TDrawItem>& items, std::vector<const Tbian*>& series,
                        bool& stickPane) {
  static const std::string kVarPrefix = "变量名: "_gbk;
  static const std::string kVarSuffix = " 没有定义!"_gbk;
  auto add = [&](const std::string& name) {
    if (const Tbian* s = engine.GetSeries(name)) series.push_back(s);
  };
  for (const TDrawItem& item : items) {
    if (item.Stick) stickPane = true;
    switch (item.Kind) {
      case TDrawKind::SyLine: add(item.Field(1)); break;
      // Field 1 is the condition, whose small switch values would distort the price range.
      case TDrawKind::PloyLine: add(item.Field(2)); break;
      case TDrawKind::DrawIcon:
      case TDrawKind::DrawText:
        // Only icons and texts report an unknown name; the other kinds pass over it silently.
        if (const Tbian* s = engine.GetSeries(item.Field(2))) series.push_back(s);
        else engine.ShowEngineError(kVarPrefix + item.Field(2) + kVarSuffix);
        break;
      case TDrawKind::StickLine:
        add(item.Field(1));
        add(item.Field(2));
        break;
      case TDrawKind::DrawKLine:
        for (int k = 1; k <= 4; ++k) add(item.Field(k));
        break;
      // For VolStick this takes the volume alone, as its open and close only choose the colour.
      default: add(item.Field(1)); break;
    }
  }
}

// Earlier items leave their pen and brush behind, so style and width are reset here; pen colour
// and font are not, and each kind sets what it needs. A false result does not mean that nothing
// was drawn: DrawKLine and a level line of SyLine return it too.
bool PaintDrawItem(TPaneContext& context, const TDrawItem& item) {
  TChartCanvas& cv = context.Canvas;
  cv.Pen.Style = TPenStyle::Solid;
  cv.Pen.Width = 1;
  cv.Brush.Style = TBrushStyle::Clear;
  TPainter p(context);
  switch (item.Kind) {
    case TDrawKind::SyLine: return p.SyLine(item);
    case TDrawKind::PloyLine: return p.PloyLine(item);
    case TDrawKind::StickLine: return p.StickLine(item);
    case TDrawKind::DrawKLine: return p.DrawKLine(item);
    case TDrawKind::DrawIcon: return p.DrawIcon(item);
    case TDrawKind::DrawText: return p.DrawText(item);
    case TDrawKind::PartLine: return p.PartLine(item);
    case TDrawKind::ColorStick: return p.ColorStick(item);
    case TDrawKind::VolStick: return p.VolStick(item);
    case TDrawKind::Btx: return p.Btx(item);
    case TDrawKind::Twr: return p.Twr(item);
    case TDrawKind::Other: break;
  }
  return false;
}

const QImage& ChartIcon(int number) {
  // Loaded once, on first use, after the resources are registered, since the files cannot be found
  // before that. Slot 0 stays empty so that the icon number is the index, and a picture that
  // cannot be read leaves a null image in its slot.
  static const std::array<QImage, 22> icons = [] {
    InitChartResources();
    std::array<QImage, 22> out;
    for (int n = 1; n <= 21; ++n) {
      QImage image(QStringLiteral(":/chart/IC%1.png").arg(n));
      if (!image.isNull()) out[static_cast<std::size_t>(n)] = image.convertToFormat(QImage::Format_RGB32);
    }
    return out;
  }();
  static const QImage kNone;
  return number >= 1 && number <= 21 ? icons[static_cast<std::size_t>(number)] : kNone;
}
