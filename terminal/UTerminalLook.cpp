/*
 * Gives the application its dark style and serves pictures from the compiled-in resources.
 * ApplyTerminalLook registers the resources, adds the font substitutions, then sets style, palette
 * and icon. AppPicture registers the resources itself, so it also works before the look is
 * applied, and keeps loaded pictures in Qt's pixmap cache.
 */
#include "terminal/UTerminalLook.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmapCache>
#include <QStyleFactory>

#include "foundation/ui/ColorConvert.h"

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares an external function and
// does not work inside a namespace.
static void InitTerminalResources() { Q_INIT_RESOURCE(terminal); }

namespace {

void EnsureResources() {
  // The static local makes the registration run once, however often this is called.
  static const bool done = [] {
    InitTerminalResources();
    return true;
  }();
  (void)done;
}

QPalette TerminalPalette() {
  QPalette p;
  const QColor window = TColorToQColor(kLookWindow);
  const QColor text = TColorToQColor(kLookText);
  const QColor base = TColorToQColor(kLookBase);
  const QColor button = TColorToQColor(kLookButton);
  const QColor disabled = TColorToQColor(kLookDisabledText);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, TColorToQColor(kLookButtonText));
  p.setColor(QPalette::BrightText, Qt::white);
  // The constants hold blue first: 0x0013A3FF is red FF, green A3, blue 13, which style sheets
  // write as #ffa313.
  p.setColor(QPalette::Highlight, TColorToQColor(kLookHighlight));
  p.setColor(QPalette::HighlightedText, TColorToQColor(kLookHighlightText));
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Link, TColorToQColor(kLookHighlight));
  p.setColor(QPalette::Light, button.lighter(130));
  p.setColor(QPalette::Midlight, button.lighter(115));
  p.setColor(QPalette::Mid, window.darker(120));
  p.setColor(QPalette::Dark, base);
  p.setColor(QPalette::Shadow, Qt::black);
  // Must follow the calls above: setColor without a group sets all groups and would overwrite the
  // disabled colours.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, disabled);
  }
  p.setColor(QPalette::Disabled, QPalette::Highlight, button);
  return p;
}

}  // namespace

void ApplyTerminalFonts() {
  const QStringList sans = {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")};
  for (const QString& family : {QString::fromUtf8("宋体"), QStringLiteral("SimSun"), QStringLiteral("Tahoma"),
                                QStringLiteral("MS Sans Serif")}) {
    QFont::insertSubstitutions(family, sans);
  }
  QFont::insertSubstitutions(QStringLiteral("Courier New"),
                             {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("WenQuanYi Micro Hei Mono")});
}

void ApplyTerminalLook(QApplication& app) {
  EnsureResources();
  ApplyTerminalFonts();
  // The application takes ownership of the style; if Fusion is not available the current style
  // stays.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  app.setPalette(TerminalPalette());
  app.setWindowIcon(QIcon(AppPicture(QStringLiteral("app64"))));
}

QPixmap AppPicture(const QString& name) {
  EnsureResources();
  QString file = name;
  // "app64" becomes ":/terminal/app64.png"; a name that contains a dot is used as it is.
  if (!file.contains(u'.')) file += QStringLiteral(".png");
  const QString key = QStringLiteral(":/terminal/") + file;
  QPixmap pixmap;
  if (!QPixmapCache::find(key, &pixmap)) {
    // A failed load is not cached, so a wrong name is tried again on each call and gives a null
    // pixmap.
    if (pixmap.load(key)) QPixmapCache::insert(key, pixmap);
  }
  return pixmap;
}
