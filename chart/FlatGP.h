// TFlatGP: the flat button of the chart dialogs. A self-painting panel with a
// plain or two-colour gradient face, border lines on chosen sides, an
// optional picture, a caption, a hover highlight and a modal result that a
// click hands to the dialog it sits on.
//
// All flat buttons share one hover timer: the button under the mouse is the
// highlighted one, and every kFlatHoverIntervalMs the timer checks that the
// mouse is still over it; when it is not, the highlight goes.
#pragma once

#include "chart/formula/Comm.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>

// Interval of the shared hover check.
inline constexpr int kFlatHoverIntervalMs = 100;

enum TFlatStyle : std::uint8_t { fsNone, fsColor };
// The side at which the gradient starts with BeginColor.
enum TFlatX : std::uint8_t { FxLeft, FxTop, FxRight, FxBottom };

enum TEdgeBorder : std::uint8_t {
  ebLeft = 1,
  ebTop = 2,
  ebRight = 4,
  ebBottom = 8,
};
using TEdgeBorders = std::uint8_t;
inline constexpr TEdgeBorders kAllEdgeBorders = ebLeft | ebTop | ebRight | ebBottom;

// The face colour the button gets at creation (the button face of the
// palette in force).
inline constexpr std::uint32_t kFlatColorBtnFace = 0xFFFFFFFFu;
// Face colour while highlighted: blue 83, green 96, red A0.
inline constexpr TColor kFlatDefaultShadow{0x8396A0};

// The gradient picture: for FxTop and FxBottom 5 pixels wide and height high,
// for FxLeft and FxRight width wide and 5 pixels high, each line one colour of
// the fill from c1 to c2. Steps are single-precision, components rounded to
// the nearest integer with halves to the even neighbour. A null image when the
// gradient's length is not positive.
QImage MakeFlatGradient(TColor c1, TColor c2, TFlatX direction, int width, int height);
// The fill itself, over the whole image (its width for left and right, its
// height for top and bottom).
void FillFlatGradient(QImage& image, TColor c1, TColor c2, TFlatX direction);

class TFlatGP : public QWidget {
  Q_OBJECT

 public:
  explicit TFlatGP(QWidget* parent = nullptr);
  ~TFlatGP() override;

  TColor BeginColor() const { return m_BeginColor; }
  void SetBeginColor(TColor value);
  TColor OverColor() const { return m_OverColor; }
  void SetOverColor(TColor value);
  TFlatStyle FlatStyle() const { return m_FlatStyle; }
  void SetFlatStyle(TFlatStyle value);
  TFlatX FlatX() const { return m_FlatX; }
  void SetFlatX(TFlatX value);
  TColor ColorBorder() const { return m_ColorBorder; }
  void SetColorBorder(TColor value);
  TColor ColorShadow() const { return m_ColorShadow; }
  void SetColorShadow(TColor value);
  TEdgeBorders EdgeBorders() const { return m_EdgeBorders; }
  void SetEdgeBorders(TEdgeBorders value);
  const QImage& Glyph() const { return m_Glyph; }
  void SetGlyph(const QImage& value);
  bool Stretch() const { return m_Stretch; }
  void SetStretch(bool value);
  int ImageWidth() const { return m_ImageWidth; }
  int ImageHeight() const { return m_ImageHeight; }
  int ModalResult() const { return m_ModalResult; }
  void SetModalResult(int value) { m_ModalResult = value; }
  bool Round() const { return m_Round; }
  void SetRound(bool value);
  bool Transparent() const { return m_Transparent; }
  void SetTransparent(bool value);
  bool MouseFlat() const { return m_MouseFlat; }
  void SetMouseFlat(bool value);
  // The face colour.
  TColor Color() const;
  void SetColor(TColor value);
  const QString& Caption() const { return m_Caption; }
  void SetCaption(const QString& value);
  Qt::Alignment Alignment() const { return m_Alignment; }
  void SetAlignment(Qt::Alignment value);

  // The gradient picture as built now (null without fsColor).
  const QImage& GradientPicture() const { return m_Gradient; }
  bool Highlighted() const { return m_Highlighted; }

  // A click: the dialog the button sits on ends with ModalResult (when it is
  // not 0), then clicked() is emitted.
  void Click();

  // The button that is highlighted now, or null.
  static TFlatGP* HighlightedButton();
  // Whether the shared hover timer is running.
  static bool HoverTimerActive();
  // Tests shorten the hover interval (0 or less: kFlatHoverIntervalMs).
  static void SetHoverIntervalForTests(int ms);
  // Tests say which widget is under the mouse (empty: the widget at the
  // cursor position).
  static void SetWidgetUnderMouseForTests(std::function<QWidget*()> probe);

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void RebuildGradient();
  void Highlight();
  void Unhighlight();
  void CheckHover();
  QImage Compose() const;
  QColor CaptionColor() const;

  TColor m_BeginColor = clGray;
  TColor m_OverColor = clWhite;
  TFlatStyle m_FlatStyle = fsNone;
  TFlatX m_FlatX = FxTop;
  TColor m_ColorBorder = clGreen;
  TColor m_ColorShadow = kFlatDefaultShadow;
  TEdgeBorders m_EdgeBorders = kAllEdgeBorders;
  QImage m_Glyph;
  bool m_Stretch = false;
  int m_ImageWidth = 0;
  int m_ImageHeight = 0;
  int m_ModalResult = 0;
  bool m_Round = false;
  bool m_Transparent = false;
  bool m_MouseFlat = false;
  std::uint32_t m_Color = kFlatColorBtnFace;
  QString m_Caption;
  Qt::Alignment m_Alignment = Qt::AlignHCenter;
  QImage m_Gradient;
  bool m_Highlighted = false;
  bool m_Pressed = false;
};
