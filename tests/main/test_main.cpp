// Test runner: the tests run on the main thread with a Qt application object.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#if KOVIRA_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Test processes run side by side: each gets a temporary folder of its own, so folders that the
  // stand-ins keep under TMPDIR (the capture folder, for one) are never shared between them.
  QTemporaryDir processTemp(QDir::tempPath() + "/kovira_test_XXXXXX");
  if (processTemp.isValid()) qputenv("TMPDIR", processTemp.path().toUtf8());
  ::testing::InitGoogleTest(&argc, argv);
  TestApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
