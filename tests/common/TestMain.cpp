// Test entry shared by every test program, then the GoogleTest runner.
// Programs with windows or painting start a QApplication (offscreen platform
// under CI); the others a QCoreApplication, so sockets and timers work
// without any window-system code.
#include <gtest/gtest.h>

#ifdef DEXARO_TEST_GUI
#include <QApplication>
using TTestApplication = QApplication;
#else
#include <QCoreApplication>
using TTestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TTestApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
