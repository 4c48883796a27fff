// The chart canvas, pixel by pixel on small images: end pixels, rectangle
// edges, text cells, arcs, stretching, transparency, dash patterns and
// writes outside the image.
#include "chart/ChartCanvas.h"
#include "chart/ChartObjectPainter.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>

namespace {

constexpr TColor kPen{0x0000FF};
constexpr TColor kFill{0x00FF00};

struct Canvas20 : ::testing::Test {
  TChartCanvas C{20, 20};
  void SetUp() override {
    C.Pen = TCanvasPen{kPen, 1, TPenStyle::Solid};
    C.Brush = TCanvasBrush{kFill, TBrushStyle::Solid};
  }
  bool Set(int x, int y) const { return C.Pixel(x, y) != clBlack; }
};

TEST_F(Canvas20, LinesLeaveOutTheirEndPixel) {
  struct Case {
    int x0, y0, x1, y1;
    int lastX, lastY;  // last pixel set
  };
  for (const Case& c : {Case{2, 5, 10, 5, 9, 5}, Case{5, 2, 5, 10, 5, 9}, Case{0, 0, 10, 10, 9, 9},
                        Case{10, 10, 0, 0, 1, 1}, Case{2, 2, 17, 7, 16, 7}}) {
    C.SetSize(20, 20);
    C.MoveTo(c.x0, c.y0);
    C.LineTo(c.x1, c.y1);
    EXPECT_TRUE(Set(c.x0, c.y0)) << c.x0 << "," << c.y0;
    EXPECT_TRUE(Set(c.lastX, c.lastY)) << c.x1 << "," << c.y1;
    EXPECT_FALSE(Set(c.x1, c.y1)) << c.x1 << "," << c.y1;
    EXPECT_EQ(C.PenX(), c.x1);
    EXPECT_EQ(C.PenY(), c.y1);
  }
  // A line to its own start sets nothing.
  C.SetSize(20, 20);
  C.MoveTo(4, 4);
  C.LineTo(4, 4);
  EXPECT_FALSE(Set(4, 4));
}

TEST_F(Canvas20, RectangleOutlinesAndFillsTheCellsBetweenItsCornersInEitherOrder) {
  for (const auto& corners : {std::array{2, 3, 8, 9}, std::array{8, 9, 2, 3}, std::array{2, 9, 8, 3}}) {
    C.SetSize(20, 20);
    C.Rectangle(corners[0], corners[1], corners[2], corners[3]);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool inside = x >= 2 && x <= 7 && y >= 3 && y <= 8;
        const bool edge = inside && (x == 2 || x == 7 || y == 3 || y == 8);
        const TColor want = edge ? kPen : (inside ? kFill : clBlack);
        ASSERT_EQ(C.Pixel(x, y), want) << x << "," << y;
      }
  }
  C.SetSize(20, 20);
  C.Brush.Style = TBrushStyle::Clear;
  C.Rectangle(2, 3, 8, 9);
  EXPECT_EQ(C.Pixel(4, 5), clBlack);  // a clear brush leaves the inside
  C.SetSize(20, 20);
  C.FillRect(8, 9, 2, 3);
  EXPECT_EQ(C.Pixel(2, 3), kFill);
  EXPECT_EQ(C.Pixel(7, 8), kFill);
  EXPECT_EQ(C.Pixel(8, 8), clBlack);
  EXPECT_EQ(C.Pixel(7, 9), clBlack);
}

TEST_F(Canvas20, TextCellIsFilledWithASolidBrushOnlyAndEveryTextIsRecorded) {
  std::vector<TCanvasTextRecord> log;
  C.SetSize(60, 30);
  C.TextLog = &log;
  C.Font = TCanvasFont{"Tahoma", 8, clWhite};
  const int w = C.TextWidth("Hx");
  const int h = C.TextHeight("Hx");
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  EXPECT_EQ(h, C.TextHeight("H"));
  C.TextOut(3, 4, "Hx");
  // The cell's top row lies above the glyphs: all brush.
  EXPECT_EQ(C.Pixel(3, 4), kFill);
  EXPECT_EQ(C.Pixel(3 + w - 1, 4), kFill);
  EXPECT_EQ(C.Pixel(3 + w, 4), clBlack);
  EXPECT_EQ(C.Pixel(3, 4 + h), clBlack);
  EXPECT_EQ(C.Pixel(2, 4), clBlack);

  C.SetSize(60, 30);
  C.Brush.Style = TBrushStyle::Clear;
  C.Font.Color = kPen;
  C.TextOut(3, 4, "Hx");
  EXPECT_EQ(C.Pixel(3, 4), clBlack);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].Text, "Hx");
  EXPECT_EQ(log[1].X, 3);
  EXPECT_EQ(log[1].Y, 4);
  EXPECT_EQ(log[1].Color, kPen);
  // The font size is in points: 12 points are 16 pixels, taller than 8.
  C.Font.Size = 12;
  EXPECT_GT(C.TextHeight("H"), h);
}

TEST_F(Canvas20, ArcHalfPassesThroughPointTwoAndLeavesTheOtherHalfEmpty) {
  // Point 1 at (10, 10), point 2 four pixels away on each axis; the half
  // ellipse runs counter-clockwise from point 1 through point 2, and the
  // point opposite point 2 stays empty.
  struct Case {
    int x2, y2;      // point 2
    int oppX, oppY;  // the opposite point of the ellipse
  };
  const TObjectScene scene{};
  for (const Case& c : {Case{6, 14, 14, 14}, Case{14, 14, 14, 6}, Case{6, 6, 6, 14}, Case{14, 6, 6, 6}}) {
    C.SetSize(20, 20);
    C.Brush.Style = TBrushStyle::Clear;
    DrawObjectFigure(C, scene, kToolArc, 10, 10, c.x2, c.y2, "");
    EXPECT_TRUE(Set(c.x2, c.y2)) << c.x2 << "," << c.y2;
    EXPECT_TRUE(Set(10, 10)) << c.x2 << "," << c.y2;
    EXPECT_FALSE(Set(c.oppX, c.oppY)) << c.x2 << "," << c.y2;
  }
}

TEST_F(Canvas20, StretchDrawCopiesNearestPixelsWithoutSmoothing) {
  QImage two(2, 1, QImage::Format_RGB32);
  two.setPixel(0, 0, 0xFFFF0000u);  // red
  two.setPixel(1, 0, 0xFF0000FFu);  // blue
  C.StretchDraw(10, 2, 0, 0, two);  // corners in either order
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(C.Pixel(x, 0), x < 5 ? clRed : clBlue) << x;
    EXPECT_EQ(C.Pixel(x, 1), x < 5 ? clRed : clBlue) << x;
  }
  EXPECT_EQ(C.Pixel(10, 0), clBlack);
  EXPECT_EQ(C.Pixel(0, 2), clBlack);
}

TEST_F(Canvas20, DrawLeavesOutTheColourOfTheBottomLeftPixel) {
  QImage icon(3, 3, QImage::Format_RGB32);
  icon.fill(0xFFFF00FFu);
  icon.setPixel(1, 1, 0xFFFFFFFFu);
  icon.setPixel(2, 0, 0xFF00FF00u);
  C.FillRect(0, 0, 20, 20);
  C.Draw(5, 5, icon);
  EXPECT_EQ(C.Pixel(6, 6), clWhite);
  EXPECT_EQ(C.Pixel(7, 5), clLime);
  EXPECT_EQ(C.Pixel(5, 5), kFill);
  EXPECT_EQ(C.Pixel(5, 7), kFill);
}

TEST_F(Canvas20, DottedPenSetsPartOfTheLineAndWidePensDrawSolid) {
  C.Brush.Style = TBrushStyle::Clear;
  C.Pen.Style = TPenStyle::Dot;
  C.MoveTo(0, 5);
  C.LineTo(19, 5);
  int set = 0;
  for (int x = 0; x < 19; ++x) set += Set(x, 5);
  EXPECT_GT(set, 4);
  EXPECT_LT(set, 15);
  EXPECT_TRUE(Set(0, 5));
  // With a solid brush the gaps take the brush colour.
  C.Brush.Style = TBrushStyle::Solid;
  C.MoveTo(0, 8);
  C.LineTo(19, 8);
  for (int x = 0; x < 19; ++x) EXPECT_TRUE(C.Pixel(x, 8) == kPen || C.Pixel(x, 8) == kFill) << x;

  C.Pen.Width = 2;
  C.MoveTo(1, 12);
  C.LineTo(18, 12);
  for (int x = 1; x < 18; ++x) EXPECT_EQ(C.Pixel(x, 12), kPen) << x;
}

TEST_F(Canvas20, WritesOutsideTheImageAreIgnored) {
  C.SetPixel(-1, 3, kPen);
  C.SetPixel(20, 3, kPen);
  C.SetPixel(3, 20, kPen);
  EXPECT_EQ(C.Pixel(-1, 3), clBlack);
  // Lines with ends far outside are cut to the image and cost nothing more.
  C.MoveTo(INT_MIN / 2, 10);
  C.LineTo(INT_MAX / 2, 10);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(C.Pixel(x, 10), kPen) << x;
  C.MoveTo(INT_MIN, INT_MIN);
  C.LineTo(INT_MAX, INT_MAX);
  C.Pen.Width = 3;
  C.MoveTo(-2000000000, 15);
  C.LineTo(2000000000, 15);
  C.Pen.Width = 1;
  C.Rectangle(-5, -5, 30, 30);
  EXPECT_EQ(C.Pixel(0, 0), kFill);
  C.FillRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  C.TextOut(1000, 1000, "far");
  C.TextOut(-100000000, 5, "far");
  QImage one(1, 1, QImage::Format_RGB32);
  one.fill(0xFFFFFFFFu);
  C.StretchDraw(-1000000, -1000000, 1000000, 1000000, one);
  C.Draw(INT_MAX - 1, 5, one);
  C.Arc(-100000000, -100000000, 100000000, 100000000, 0, 0, 5, 5);
  EXPECT_EQ(C.Pixel(3, 3), clWhite);
  // A clip rectangle limits every write.
  C.SetSize(20, 20);
  C.SetClipRect(5, 5, 10, 10);
  C.FillRect(0, 0, 20, 20);
  EXPECT_EQ(C.Pixel(4, 5), clBlack);
  EXPECT_EQ(C.Pixel(5, 5), kFill);
  EXPECT_EQ(C.Pixel(10, 9), clBlack);
  C.MoveTo(0, 7);
  C.LineTo(20, 7);
  EXPECT_EQ(C.Pixel(4, 7), clBlack);
  EXPECT_EQ(C.Pixel(6, 7), kPen);
}

}  // namespace
