// The Tools tab's File panel and the log export in the running application: real start-up,
// views and simulated cameras, HOME in a temporary folder. One run per process.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include "app/app_startup.h"
#include "app/app_wiring.h"
#include "app/my_app.h"
#include "app/simulation_provider_initializer.h"
#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/window_service.h"
#include "core/app_services/window_service_desktop.h"
#include "core/platform/bounded_file_work.h"
#include "core/platform/file_work_pool.h"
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
#include "presentation/widgets/dialogs/file_picker_dialog.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "presentation/widgets/window/custom_title_bar.h"
#include "presentation/widgets/window/frameless_main_window.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"
#include "support/held_file_system.h"
#include "support/started_task.h"

namespace kv {
namespace {

// Blocks until the program ends or 30 s pass. Only standard output is returned, so a tool's
// messages on standard error do not get into the exact comparisons below.
QByteArray run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(30000);
  if (exitCode) *exitCode = process.exitCode();
  return process.readAllStandardOutput();
}

class ToolPanelsEndToEndTest : public kvtest::AppTestFixture {
 protected:
  // The assertion returns from this helper alone, so a caller goes on after a failed open. The
  // file is closed when `file` goes out of scope, so the bytes are written out by the time the
  // helper returns. An existing file is replaced, and the folder must already exist.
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
  // The condition stores the panel while it looks for it, so `panel` is set whenever the wait
  // succeeds.
  ASSERT_TRUE(kvtest::waitUntil([&] { return (panel = shown<FileContent>()) != nullptr; }, 10000));
  std::vector<bool> enabled;
  for (ThemedTextButton* button : panel->buttons()) enabled.push_back(button->isButtonEnabled());
  // One entry per button in the panel's own order: after a plain start the first, second and fifth
  // can be used.
  EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, false, true, false}));

  // The log folder: the application's app.log, two more logs, a note and a link to a file elsewhere.
  const QString logs = PlatformPaths::getLogDirectoryPath();
  ASSERT_FALSE(logText().isEmpty()) << "app.log is written";
  write(logs + "/app.log.1", "rotated lines\n");
  write(logs + "/debug.log", "debug lines\n");
  write(logs + "/notes.txt", "not a log\n");
  write(home.filePath("private.txt"), "outside the log folder\n");
  // The link's name ends in .log, so a choice made by name alone would take it. Its absence from
  // the list below shows that the file outside the folder is not offered.
  ASSERT_TRUE(QFile::link(home.filePath("private.txt"), logs + "/outside.log"));

  // Logged right before the export and looked for in the archived app.log, so the export has to
  // include lines written up to that moment.
  devLogInfo("Marker line written just before the export", "ToolPanelsTest");
  QTest::mouseClick(panel->exportLogButton(), Qt::LeftButton);
  ExportLogDialog* dialog = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (dialog = shown<ExportLogDialog>()) != nullptr; }, 5000));
  // The dialog can be on the screen while it is still searching, so the list is read only once the
  // search has ended.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !dialog->isFindingLogFiles(); }, 5000));
  EXPECT_EQ(dialog->listedLines(), (std::vector<QString>{"app.log", "app.log.1", "debug.log"}));
  // The test does not create this nested folder, so the export has to make the missing levels
  // itself.
  const QString folder = home.filePath("exports/2025/logs");
  dialog->locationField()->setText(folder);
  // Read before the click, because a successful export destroys the dialog and its fields with it.
  const QString name = dialog->fileNameField()->text();
  // Becomes null when the dialog is deleted, which the plain pointer would not show. The deletion
  // is the sign that the export has ended.
  QPointer<ExportLogDialog> watched(dialog);
  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }, 20000));
  const auto message = SnackbarService::hostFor(window)->shownMessage();
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->message, "Successfully exported 3 log files as " + name + " to: " + folder);

  const QString archive = folder + "/" + name;
  // Starts at a value other than 0, so the check below passes only if `run` stored a real success.
  int code = -1;
  run("unzip", {"-t", archive}, &code);
  EXPECT_EQ(code, 0);
  // The bare names, one per line, must match exactly. That rules out notes.txt and outside.log as
  // well as any folder prefix in the entries.
  EXPECT_EQ(run("unzip", {"-Z1", archive}), QByteArray("app.log\napp.log.1\ndebug.log\n"));
  EXPECT_EQ(run("unzip", {"-p", archive, "app.log.1"}), QByteArray("rotated lines\n"));
  EXPECT_EQ(run("unzip", {"-p", archive, "debug.log"}), QByteArray("debug lines\n"));
  const QByteArray appLog = run("unzip", {"-p", archive, "app.log"});
  EXPECT_TRUE(appLog.contains("Marker line written just before the export"));
  QFile current(logs + "/app.log");
  ASSERT_TRUE(current.open(QIODevice::ReadOnly));
  // The application goes on logging after the export, so the live file may be longer by now. The
  // archived copy must still be an unbroken beginning of it.
  EXPECT_TRUE(current.readAll().startsWith(appLog));

  QTest::mouseClick(homeScreen()->titleBar()->windowButtons()->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !exitCodes.empty(); }, 10000));
  EXPECT_EQ(exitCodes, std::vector<int>{0});
}

// Every thread the file work pool may take waits on a mount that does not answer: the file dialogs
// still end within their time and say why, and the window still closes.
TEST_F(ToolPanelsEndToEndTest, AtTheFileWorkPoolsCapTheFileDialogsEndInTheirTimeAndTheWindowCloses) {
  start();
  QTest::mouseClick(homeScreen()->tabButtons()->button(TabType::tools), Qt::LeftButton);
  FileContent* panel = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (panel = shown<FileContent>()) != nullptr; }, 10000));
  // Start-up work may still be using the pool. Once it is idle, every thread is free for the held
  // jobs below.
  ASSERT_TRUE(kvtest::waitUntil([] { return fileWorkPool()->activeThreadCount() == 0; }, 10000));

  kvtest::HeldFileSystem held({home.filePath("mount")});
  // Taken before anything is stuck, since the pool's limit can change later. With a limit of 4 and
  // an allowance of 8, say, the cap would be 12.
  const int cap = fileWorkPool()->maxThreadCount() + kMaxStuckFileWorkThreads;
  std::vector<std::unique_ptr<kvtest::StartedTask<FileWorkResult<int>>>> stuck;
  while (stuckFileWorkCount() < cap) {
    // Read anew in each round, because threads given up as stuck let the pool take further ones.
    // If the limit went from 4 to 8, the inner loop would add only 4 jobs to the 4 already held.
    const int threads = fileWorkPool()->maxThreadCount();
    while (static_cast<int>(stuck.size()) < threads) {
      const QString file = home.filePath("mount/import_" + QString::number(stuck.size()) + ".json");
      // The path under the held mount is what blocks the job; the 0 it would return is not looked
      // at. The vector keeps the tasks until the test ends, and its size gives each one a
      // different file name.
      stuck.push_back(std::make_unique<kvtest::StartedTask<FileWorkResult<int>>>(runFileWork(file, [] { return 0; })));
    }
    // Every job must be on a thread and blocked before the time limits are ended, or some would
    // not count as stuck.
    ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == threads; }, 30000));
    expireFileWorkForTesting();
  }
  // Both dialogs must end their message with this text, including the exact number of stuck
  // operations.
  const QString notReached =
      ": not reached within 10 s: " + QString::number(cap) + " earlier file operations do not answer";

  // The folder picker leaves its spinner for the error, which names the folder it lists.
  QTest::mouseClick(panel->chooseFolderButton(), Qt::LeftButton);
  UnifiedFilePickerDialog* picker = nullptr;
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        // Repeated on each poll, because the dialog's own file work may start after an earlier
        // call. This ends its time limit without a real wait of 10 s.
        expireFileWorkForTesting();
        // Looked up afresh each time, so a picker found by an earlier poll is not used after it
        // has closed.
        picker = nullptr;
        for (auto* open : window->findChildren<UnifiedFilePickerDialog*>()) {
          if (open->isOpen()) picker = open;
        }
        return picker && !picker->initialNavigationPending() && picker->listPage() == "error";
      },
      30000));
  // Only the end is compared, as the part before it depends on the folder being listed.
  EXPECT_TRUE(picker->errorLabel()->text().endsWith(notReached)) << picker->errorLabel()->text().toStdString();
  QPointer<UnifiedFilePickerDialog> watchedPicker(picker);
  QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
  // A picker that is closed but not yet deleted counts as gone too.
  ASSERT_TRUE(kvtest::waitUntil([&] { return watchedPicker.isNull() || !watchedPicker->isOpen(); }, 10000));

  // Export Log says that the log folder could not be read.
  QTest::mouseClick(panel->exportLogButton(), Qt::LeftButton);
  ExportLogDialog* dialog = nullptr;
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        expireFileWorkForTesting();
        dialog = shown<ExportLogDialog>();
        return dialog && !dialog->isFindingLogFiles();
      },
      30000));
  // The error is the list's single line, in place of the file names, and is compared whole.
  EXPECT_EQ(
      dialog->listedLines(),
      std::vector<QString>{"The log folder could not be read: " + PlatformPaths::getLogDirectoryPath() + notReached});
  QPointer<ExportLogDialog> watchedDialog(dialog);
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return watchedDialog.isNull(); }, 10000));

  // The close waits for no file work.
  QTest::mouseClick(homeScreen()->titleBar()->windowButtons()->closeButton(), Qt::LeftButton);
  // The held jobs still block their threads here, since the release comes only after the exit code
  // has arrived. A close that waited for them would run into this time limit.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !exitCodes.empty(); }, 10000));
  EXPECT_EQ(exitCodes, std::vector<int>{0});
  held.release();
  // Once released, the jobs return and the stuck count falls back to zero, so no thread is left
  // blocked when the fixture is taken down.
  EXPECT_TRUE(kvtest::waitUntil([] { return stuckFileWorkCount() == 0; }, 30000));
}

}  // namespace
}  // namespace kv
