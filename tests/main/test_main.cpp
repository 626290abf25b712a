// Test runner: the tests run on the main thread with a Qt application object.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <set>
#include <string>

#include "support/local_requests_only.h"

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
  // No test sends anything beyond this machine.
  kvtest::LocalRequestsOnly::install();
  ::testing::InitGoogleTest(&argc, argv);
  TestApplication app(argc, argv);
  int result = RUN_ALL_TESTS();
  const auto refused = kvtest::LocalRequestsOnly::refusedHosts();
  if (!refused.empty()) {
    std::string hosts;
    for (const auto& host : std::set<std::string>(refused.begin(), refused.end())) {
      hosts += (hosts.empty() ? "" : ", ") + host;
    }
    std::fprintf(stderr, "FAILED: %zu request(s) to hosts beyond this machine were refused: %s\n", refused.size(),
                 hosts.c_str());
    result = 1;
  }
  return result;
}
