// The Tools tab's File panel and the log export in the running application: real start-up,
// views and simulated cameras, HOME in a temporary folder. One run per process.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_startup.h"
#include "app/app_wiring.h"
#include "app/my_app.h"
#include "app/simulation_provider_initializer.h"
#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/window_service.h"
#include "core/app_services/window_service_desktop.h"
#include "core/platform/preferences/preference_store.h"
#include "core/platform/state/provider.h"
#include "core/utils/app_log.h"
#include "core/utils/platform_paths.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "presentation/screens/home_screen.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/content/file_content.h"
#include "presentation/widgets/dialogs/dialog_text_field.h"
#include "presentation/widgets/dialogs/export_log_dialog.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "presentation/widgets/window/custom_title_bar.h"
#include "presentation/widgets/window/frameless_main_window.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"

namespace kv {
namespace {

QByteArray run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(30000);
  if (exitCode) *exitCode = process.exitCode();
  return process.readAllStandardOutput();
}

class ToolPanelsEndToEndTest : public kvtest::AppTestFixture {
 protected:
  static void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
};

TEST_F(ToolPanelsEndToEndTest, TheFilePanelExportsTheLogFolder) {
  start();
  QTest::mouseClick(homeScreen()->tabButtons()->button(TabType::tools), Qt::LeftButton);
  FileContent* panel = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (panel = shown<FileContent>()) != nullptr; }, 10000));
  std::vector<bool> enabled;
  for (ThemedTextButton* button : panel->buttons()) enabled.push_back(button->isButtonEnabled());
  EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, false, true, false}));

  // The log folder: the application's app.log, two more logs, a note and a link to a file elsewhere.
  const QString logs = PlatformPaths::getLogDirectoryPath();
  ASSERT_FALSE(logText().isEmpty()) << "app.log is written";
  write(logs + "/app.log.1", "rotated lines\n");
  write(logs + "/debug.log", "debug lines\n");
  write(logs + "/notes.txt", "not a log\n");
  write(home.filePath("private.txt"), "outside the log folder\n");
  ASSERT_TRUE(QFile::link(home.filePath("private.txt"), logs + "/outside.log"));

  devLogInfo("Marker line written just before the export", "ToolPanelsTest");
  QTest::mouseClick(panel->exportLogButton(), Qt::LeftButton);
  ExportLogDialog* dialog = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (dialog = shown<ExportLogDialog>()) != nullptr; }, 5000));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !dialog->isFindingLogFiles(); }, 5000));
  EXPECT_EQ(dialog->listedLines(), (std::vector<QString>{"app.log", "app.log.1", "debug.log"}));
  const QString folder = home.filePath("exports/2025/logs");
  dialog->locationField()->setText(folder);
  const QString name = dialog->fileNameField()->text();
  QPointer<ExportLogDialog> watched(dialog);
  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }, 20000));
  const auto message = SnackbarService::hostFor(window)->shownMessage();
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->message, "Successfully exported 3 log files as " + name + " to: " + folder);

  const QString archive = folder + "/" + name;
  int code = -1;
  run("unzip", {"-t", archive}, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(run("unzip", {"-Z1", archive}), QByteArray("app.log\napp.log.1\ndebug.log\n"));
  EXPECT_EQ(run("unzip", {"-p", archive, "app.log.1"}), QByteArray("rotated lines\n"));
  EXPECT_EQ(run("unzip", {"-p", archive, "debug.log"}), QByteArray("debug lines\n"));
  const QByteArray appLog = run("unzip", {"-p", archive, "app.log"});
  EXPECT_TRUE(appLog.contains("Marker line written just before the export"));
  QFile current(logs + "/app.log");
  ASSERT_TRUE(current.open(QIODevice::ReadOnly));
  EXPECT_TRUE(current.readAll().startsWith(appLog));

  QTest::mouseClick(homeScreen()->titleBar()->windowButtons()->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !exitCodes.empty(); }, 10000));
  EXPECT_EQ(exitCodes, std::vector<int>{0});
}

}  // namespace
}  // namespace kv
