// Entry of the updater: one window, whose run brings the program folder up to
// date and starts the terminal. The command line is not read.
#include "foundation/CollectionEx.h"
#include "foundation/FileUtil.h"
#include "foundation/ui/MessageBoxes.h"
#include "foundation/ProgramNames.h"
#include "updater/UUpdateClient.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Closing the window during the run must not end the program before the
  // terminal is started; the window ends the application itself.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallDesktopServices();
  // The updater never writes a collection; refuse any that large.
  TCollectionEx::SetWriteItemLimit(10000);

  const std::string icon = JoinPath({GetAppDir(), kIconFile});
  if (FileExists(icon)) QApplication::setWindowIcon(QIcon(QString::fromStdString(icon)));

  TfrmUpdateClient frmUpdateClient;
  frmUpdateClient.show();
  return QApplication::exec();
}
