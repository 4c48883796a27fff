#include "terminal/GridPictures.h"

#include <QPixmapCache>
#include <QString>

// The resources of a static library are registered by hand.
static void InitGridResources() { Q_INIT_RESOURCE(grids); }

QPixmap GridPicture(const char* Name) {
  static const bool registered = (InitGridResources(), true);
  (void)registered;
  const QString key = QStringLiteral(":/terminal/") + QString::fromLatin1(Name) + QStringLiteral(".png");
  QPixmap pixmap;
  if (!QPixmapCache::find(key, &pixmap) && pixmap.load(key)) QPixmapCache::insert(key, pixmap);
  return pixmap;
}
