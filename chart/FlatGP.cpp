/*
 * Draws a flat button layer by layer into an off-screen image, then copies that image to the
 * widget, and turns mouse and key input into clicks. Changes to the gradient's colours, direction
 * or style, and resizes in the gradient style, go through RebuildGradient, so painting reuses a
 * finished picture. One highlighted-button pointer and one timer serve all the buttons: a mouse
 * move claims the pointer and starts the timer, and the timer drops the highlight once the mouse
 * has gone elsewhere. Keyboard focus also highlights a button, but without claiming the pointer or
 * starting the timer.
 */
#include "chart/FlatGP.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "foundation/ui/ColorConvert.h"

namespace {

// Length of the short side of the gradient picture.
constexpr int kGradientThickness = 5;
// Corner ellipse of a round button.
constexpr int kRoundCorner = 8;

// The button highlighted by the mouse; a button highlighted through focus alone is not recorded
// here.
QPointer<TFlatGP> s_Highlighted;
QTimer* s_HoverTimer = nullptr;
// Living buttons; the timer exists while this is above zero.
int s_ButtonCount = 0;
// Kept apart from the timer so that the interval outlives it and applies to the next one created.
int s_HoverIntervalMs = kFlatHoverIntervalMs;
std::function<QWidget*()> s_UnderMouseProbe;

QWidget* WidgetUnderMouse() {
  if (s_UnderMouseProbe) return s_UnderMouseProbe();
  return QApplication::widgetAt(QCursor::pos());
}

// A component minus a single-precision multiple of its step, rounded with
// halves to even (the default rounding mode), kept within a byte.
int GradientComponent(int start, float steps, float step) {
  // With start 10 and step 2.5, one step gives 7.5 and rounds to 8, while three steps give 2.5 and
  // round to 2.
  const float value = static_cast<float>(start) - steps * step;
  const float rounded = std::nearbyint(value);
  return std::clamp(static_cast<int>(rounded), 0, 255);
}

}  // namespace

void FillFlatGradient(QImage& image, TColor c1, TColor c2, TFlatX direction) {
  const bool vertical = direction == FxTop || direction == FxBottom;
  const int n = vertical ? image.height() : image.width();
  // Leaves before the divisions below, which need a positive length.
  if (n <= 0 || image.isNull()) return;
  // The step divides by n, not n - 1, so the far end stops one step short of c2. From 0 to 255
  // over 5 lines the step is -51: FxTop gives 0, 51, 102, 153, 204, and FxBottom gives 255, 204,
  // 153, 102, 51.
  const float sr = static_cast<float>(c1.Red() - c2.Red()) / static_cast<float>(n);
  const float sg = static_cast<float>(c1.Green() - c2.Green()) / static_cast<float>(n);
  const float sb = static_cast<float>(c1.Blue() - c2.Blue()) / static_cast<float>(n);
  QPainter painter(&image);
  for (int i = 0; i < n; ++i) {
    // Left and top start at c1; right and bottom at c1 - s on their last line.
    const bool fromStart = direction == FxLeft || direction == FxTop;
    const float steps = fromStart ? static_cast<float>(i) : static_cast<float>(n - i);
    const QColor color(GradientComponent(c1.Red(), steps, sr), GradientComponent(c1.Green(), steps, sg),
                       GradientComponent(c1.Blue(), steps, sb));
    if (vertical) painter.fillRect(0, i, image.width(), 1, color);
    else painter.fillRect(i, 0, 1, image.height(), color);
  }
}

QImage MakeFlatGradient(TColor c1, TColor c2, TFlatX direction, int width, int height) {
  const bool vertical = direction == FxTop || direction == FxBottom;
  // Only the gradient's direction needs full length; painting stretches the short side over the
  // face.
  const int w = vertical ? kGradientThickness : width;
  const int h = vertical ? height : kGradientThickness;
  if (w <= 0 || h <= 0) return {};
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::black);
  FillFlatGradient(image, c1, c2, direction);
  return image;
}

TFlatGP::TFlatGP(QWidget* parent) : QWidget(parent) {
  // Qt does not erase the background first, so each paint has to cover the whole widget; the
  // composed image does.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves arrive only while a mouse button is held, and hovering would not
  // highlight.
  setMouseTracking(true);
  // Like a panel: a click does not take the focus, the Tab key does.
  setFocusPolicy(Qt::TabFocus);
  resize(185, 41);
  if (!s_HoverTimer) {
    s_HoverTimer = new QTimer();
    s_HoverTimer->setInterval(s_HoverIntervalMs);
    QObject::connect(s_HoverTimer, &QTimer::timeout, [] {
      // The pointer clears itself when its button is destroyed, so an orphaned tick only stops the
      // timer.
      if (s_Highlighted) s_Highlighted->CheckHover();
      else s_HoverTimer->stop();
    });
  }
  ++s_ButtonCount;
}

TFlatGP::~TFlatGP() {
  if (s_Highlighted == this) {
    s_HoverTimer->stop();
    s_Highlighted = nullptr;
  }
  // The last button takes the timer with it; a button created later makes a new one.
  if (--s_ButtonCount == 0) {
    delete s_HoverTimer;
    s_HoverTimer = nullptr;
  }
}

TFlatGP* TFlatGP::HighlightedButton() { return s_Highlighted.data(); }

bool TFlatGP::HoverTimerActive() { return s_HoverTimer && s_HoverTimer->isActive(); }

void TFlatGP::SetHoverIntervalForTests(int ms) {
  s_HoverIntervalMs = ms > 0 ? ms : kFlatHoverIntervalMs;
  if (s_HoverTimer) s_HoverTimer->setInterval(s_HoverIntervalMs);
}

void TFlatGP::SetWidgetUnderMouseForTests(std::function<QWidget*()> probe) { s_UnderMouseProbe = std::move(probe); }

void TFlatGP::SetBeginColor(TColor value) {
  m_BeginColor = value;
  RebuildGradient();
}

void TFlatGP::SetOverColor(TColor value) {
  m_OverColor = value;
  RebuildGradient();
}

void TFlatGP::SetFlatStyle(TFlatStyle value) {
  m_FlatStyle = value;
  RebuildGradient();
}

void TFlatGP::SetFlatX(TFlatX value) {
  m_FlatX = value;
  if (m_FlatStyle != fsColor) m_Gradient = QImage();
  RebuildGradient();
}

void TFlatGP::SetColorBorder(TColor value) {
  m_ColorBorder = value;
  update();
}

void TFlatGP::SetColorShadow(TColor value) {
  m_ColorShadow = value;
  update();
}

void TFlatGP::SetEdgeBorders(TEdgeBorders value) {
  // Drops bits that name no side, so the comparison with kAllEdgeBorders in Compose holds: 0x1F
  // becomes 0x0F.
  m_EdgeBorders = value & kAllEdgeBorders;
  update();
}

void TFlatGP::SetGlyph(const QImage& value) {
  // A deep copy, so later changes to the caller's pixels do not reach the button.
  m_Glyph = value.copy();
  update();
}

void TFlatGP::SetStretch(bool value) {
  m_Stretch = value;
  update();
}

void TFlatGP::SetRound(bool value) {
  m_Round = value;
  repaint();
}

void TFlatGP::SetTransparent(bool value) {
  m_Transparent = value;
  update();
}

void TFlatGP::SetMouseFlat(bool value) {
  m_MouseFlat = value;
  repaint();
}

TColor TFlatGP::Color() const {
  // The marker value is looked up at each call, so an unset face colour follows palette changes.
  if (m_Color == kFlatColorBtnFace) return TColor(QColorToTColor(palette().color(QPalette::Button)));
  return TColor(m_Color);
}

void TFlatGP::SetColor(TColor value) {
  m_Color = value.Value;
  update();
}

void TFlatGP::SetCaption(const QString& value) {
  m_Caption = value;
  update();
}

void TFlatGP::SetAlignment(Qt::Alignment value) {
  // Keeps the horizontal part only; Compose adds the vertical centring itself.
  m_Alignment = value & Qt::AlignHorizontal_Mask;
  update();
}

void TFlatGP::RebuildGradient() {
  if (m_FlatStyle == fsColor) {
    m_Gradient = MakeFlatGradient(m_BeginColor, m_OverColor, m_FlatX, width(), height());
    // This also stretches the glyph, and it stays on after the style goes back to fsNone.
    m_Stretch = true;
  }
  update();
}

void TFlatGP::Click() {
  // The dialog's result is set before clicked() is emitted, so handlers run with the dialog
  // already finished. A window that is not a dialog gets the signal only.
  if (m_ModalResult != 0)
    if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->done(m_ModalResult);
  emit clicked();
}

void TFlatGP::Highlight() {
  m_Highlighted = true;
  update();
}

void TFlatGP::Unhighlight() {
  m_Highlighted = false;
  // Only the button that holds the shared highlight may stop the timer; one merely losing focus
  // must leave another button's hover check running.
  if (s_Highlighted == this) {
    s_HoverTimer->stop();
    s_Highlighted = nullptr;
  }
  update();
}

void TFlatGP::CheckHover() {
  if (WidgetUnderMouse() != this) Unhighlight();
}

QImage TFlatGP::Compose() const {
  const QRect face = rect();
  // At least one pixel each way, so the painter has a valid image even for an empty widget.
  QImage image(face.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image.fill(palette().color(QPalette::Window));
  QPainter painter(&image);
  // 1. Face.
  if (!m_Transparent || m_Highlighted) {
    const QColor fill = TColorToQColor((m_Highlighted ? m_ColorShadow : Color()).Value);
    if (m_Round) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(fill);
      painter.drawRoundedRect(face, kRoundCorner / 2.0, kRoundCorner / 2.0);
      painter.setBrush(Qt::NoBrush);
    } else {
      painter.fillRect(face, fill);
    }
  } else if (QWidget* parent = parentWidget()) {
    // An image takes one painter at a time, so this one closes while the parent renders into it.
    // Child widgets are left out of the render flags; including them would paint this button again
    // from within its own paint.
    painter.end();
    parent->render(&image, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    painter.begin(&image);
  }
  // 2. Picture.
  if (!m_Glyph.isNull()) {
    if (m_Stretch) painter.drawImage(face, m_Glyph);
    else painter.drawImage(QPoint(1, 1), m_Glyph);
  }
  // 3. Gradient over the face.
  if (m_FlatStyle == fsColor && !m_Gradient.isNull()) painter.drawImage(face, m_Gradient);
  // 4. Border.
  painter.setPen(TColorToQColor(m_ColorBorder.Value));
  const int right = face.width() - 1;
  const int bottom = face.height() - 1;
  // The rounded outline needs all four sides; with fewer, straight lines are drawn even on a round
  // button. The half-pixel inset centres the one-pixel pen on the edge pixels.
  if (m_Round && m_EdgeBorders == kAllEdgeBorders) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawRoundedRect(QRectF(face).adjusted(0.5, 0.5, -0.5, -0.5), kRoundCorner / 2.0, kRoundCorner / 2.0);
    painter.setRenderHint(QPainter::Antialiasing, false);
  } else {
    if (m_EdgeBorders & ebLeft) painter.drawLine(0, 0, 0, bottom);
    if (m_EdgeBorders & ebTop) painter.drawLine(0, 0, right, 0);
    if (m_EdgeBorders & ebRight) painter.drawLine(right, 0, right, bottom);
    if (m_EdgeBorders & ebBottom) painter.drawLine(0, bottom, right, bottom);
  }
  // 5. Caption, single line, vertically centred.
  if (!m_Caption.isEmpty()) {
    painter.setFont(font());
    const int flags = static_cast<int>(m_Alignment) | Qt::AlignVCenter | Qt::TextSingleLine;
    if (isEnabled()) {
      painter.setPen(CaptionColor());
      painter.drawText(face, flags, m_Caption);
    } else {
      painter.setPen(palette().color(QPalette::Light));
      // The light copy, one pixel down and right, goes first so that the dark text lies over it
      // and looks engraved.
      painter.drawText(face.translated(1, 1), flags, m_Caption);
      painter.setPen(palette().color(QPalette::Dark));
      painter.drawText(face, flags, m_Caption);
    }
  }
  return image;
}

// The palette's button text, unless the face under the caption is light: a
// light face (the usual grey-to-white gradient) takes black text.
QColor TFlatGP::CaptionColor() const {
  QColor face = TColorToQColor((m_Highlighted ? m_ColorShadow : Color()).Value);
  // The gradient covers the face colour, so its middle pixel stands for the background.
  if (m_FlatStyle == fsColor && !m_Gradient.isNull())
    face = m_Gradient.pixelColor(m_Gradient.width() / 2, m_Gradient.height() / 2);
  const QColor text = palette().color(QPalette::ButtonText);
  const auto lightness = [](const QColor& c) { return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue(); };
  // The default highlight colour has a lightness of about 151. Black text differs by 151 and is
  // kept; a grey of 64 differs by only 87, so black replaces it because the face is at least 128.
  if (std::abs(lightness(face) - lightness(text)) >= 96) return text;
  return lightness(face) >= 128 ? QColor(Qt::black) : QColor(Qt::white);
}

void TFlatGP::paintEvent(QPaintEvent*) {
  // The reported picture size is refreshed on painting, not in SetGlyph, and keeps its last value
  // once the glyph is null.
  if (!m_Glyph.isNull()) {
    m_ImageWidth = m_Glyph.width();
    m_ImageHeight = m_Glyph.height();
  }
  QPainter painter(this);
  painter.drawImage(0, 0, Compose());
}

void TFlatGP::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  if (s_Highlighted == this || !rect().contains(event->position().toPoint())) return;
  // The previous button gives up the highlight first, which stops the timer and clears the
  // pointer. With no active window the move ends there and nothing is highlighted.
  if (s_Highlighted) s_Highlighted->Unhighlight();
  if (!QApplication::activeWindow()) return;
  s_HoverTimer->stop();
  s_Highlighted = this;
  s_HoverTimer->setInterval(s_HoverIntervalMs);
  s_HoverTimer->start();
  Highlight();
}

void TFlatGP::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_Pressed = true;
  QWidget::mousePressEvent(event);
}

void TFlatGP::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs the left button pressed here and released inside the button. The flag is cleared
  // before Click runs, and releasing any mouse button ends the press.
  const bool click = m_Pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  m_Pressed = false;
  QWidget::mouseReleaseEvent(event);
  if (click && isEnabled()) Click();
}

void TFlatGP::keyPressEvent(QKeyEvent* event) {
  // Handled keys are not passed to the base class, so Return does not travel on to the dialog's
  // default button.
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TFlatGP::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (isEnabled()) Highlight();
}

void TFlatGP::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  Unhighlight();
}

void TFlatGP::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The picture is as long as the button along its gradient, so a new size needs a new one.
  if (m_FlatStyle == fsColor) RebuildGradient();
}

void TFlatGP::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Caption, colours and the engraved look are read while composing, so a repaint is enough here.
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::FontChange)
    update();
}
