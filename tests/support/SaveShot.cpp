/*
 * Saves a widget or an image as a PNG below the directory named by an environment variable. An
 * empty path means the variable is unset or empty, and both overloads then return false before any
 * grabbing or saving.
 */
#include "tests/support/SaveShot.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace {

QString ShotPath(const std::string& name) {
  const QString dir = qEnvironmentVariable("DEXARO_SCREENSHOT_DIR");
  if (dir.isEmpty()) return {};
  // Creates missing parent directories too.
  QDir().mkpath(dir);
  return QDir(dir).filePath(QString::fromStdString(name) + ".png");
}

}  // namespace

bool SaveShot(QWidget& widget, const std::string& name) {
  const QString path = ShotPath(name);
  if (path.isEmpty()) return false;
  // Let pending layouts and paints settle so the picture shows the final state.
  QCoreApplication::processEvents();
  return widget.grab().save(path, "PNG");
}

bool SaveShot(const QImage& image, const std::string& name) {
  const QString path = ShotPath(name);
  if (path.isEmpty()) return false;
  return image.save(path, "PNG");
}
