#include <gtest/gtest.h>

#include <QApplication>

#include "UninstallerLog.h"

// The pages are real widgets: they need an application, headless when nobody chose a platform.
// The uninstaller's lines go where the program's go.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  uninstaller::UninstallerLog::install();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
