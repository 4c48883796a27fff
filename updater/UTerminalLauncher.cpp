/*
 * Converts the UTF-8 strings for Qt and starts a process that outlives the updater, after refusing
 * a relative path, which would depend on the current directory.
 */
#include "updater/UTerminalLauncher.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

bool TProcessLauncher::Start(const std::string& programPath, const std::vector<std::string>& args) {
  const QString program = QString::fromStdString(programPath);
  if (!QFileInfo(program).isAbsolute()) return false;
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  return QProcess::startDetached(program, list, QFileInfo(program).absolutePath());
}
