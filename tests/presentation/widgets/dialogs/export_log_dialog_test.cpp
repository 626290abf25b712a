/*
 * Drives the log export dialog with real clicks over a temporary log folder and checks its texts,
 * its buttons, the archive and the snack bar messages. The fixture's environment replaces the
 * documents folder, log folder, clock, folder picker and log flush, so names and paths are
 * predictable. A test adds its log files before it opens the dialog, which looks for them in the
 * background: open() waits for that search, openAtOnce() does not. Folders that do not answer are
 * played by a held file system, and time limits are expired by hand.
 */
#include "presentation/widgets/dialogs/export_log_dialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "core/platform/file_work_pool.h"
#include "dialog_test_support.h"
#include "presentation/widgets/dialogs/dialog_text_field.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/held_file_system.h"

namespace kv {
namespace {

using kvtest::click;

class ExportLogDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    logs = temp.filePath("logs");
    QDir().mkpath(logs);
    window.resize(1400, 900);
    window.show();
    // Built once the window exists, because it hooks into that window's snack bar host.
    recorder = std::make_unique<kvtest::SnackbarRecorder>(&window);
  }

  // A failed ASSERT leaves only this helper; the calling test records the failure and goes on.
  void addLog(const QString& name, const QByteArray& bytes = "line\n") {
    QFile file(logs + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  ExportLogDialog::Environment environment() {
    ExportLogDialog::Environment env;
    env.documentsFolder = [this] { return temp.filePath("Documents"); };
    // Gives the value of `logs` at the time of the call, so a test can point it at another folder
    // before opening the dialog.
    env.logFolder = [this] { return logs; };
    // A fixed clock fixes the default archive name: 4 March 2025, 09:05:07 becomes
    // KoviraViewer_logs_2025-03-04T09-05-07.zip.
    env.now = [] { return QDateTime(QDate(2025, 3, 4), QTime(9, 5, 7)); };
    // Answers without showing a picker: it notes the start folder it was given, then returns
    // pickedFolder, which is unset unless the test fills it.
    env.pickFolder = [this](QWidget*, std::optional<QString> start) -> QCoro::Task<std::optional<QString>> {
      pickerStarts.push_back(start);
      std::optional<QString> chosen = pickedFolder;
      co_return chosen;
    };
    env.flushLog = [this] { ++flushes; };
    return env;
  }

  // The dialog once it has looked for the log files.
  ExportLogDialog* open(ExportLogDialog::Environment env) {
    ExportLogDialog* dialog = openAtOnce(std::move(env));
    EXPECT_TRUE(kvtest::waitUntil([&] { return !dialog->isFindingLogFiles(); }));
    return dialog;
  }
  ExportLogDialog* openAtOnce(ExportLogDialog::Environment env) {
    auto* dialog = new ExportLogDialog(&window, std::move(env));
    dialog->open();
    // Nothing here deletes the dialog. The QPointer turns null when the dialog is destroyed, which
    // is how the tests see that it has closed and gone.
    watched = dialog;
    return dialog;
  }

  kvtest::RootScope root;
  // Declared before the window, so the folder is removed only after the window has been destroyed.
  QTemporaryDir temp;
  QString logs;
  QWidget window;
  std::unique_ptr<kvtest::SnackbarRecorder> recorder;
  std::vector<std::optional<QString>> pickerStarts;
  std::optional<QString> pickedFolder;
  int flushes = 0;
  QPointer<ExportLogDialog> watched;
};

TEST_F(ExportLogDialogTest, ShowsTheDefaultsAndTheFoundFiles) {
  // Five of these six names count as logs and notes.txt does not. The list names the first three
  // and sums up the rest, 5 - 3 = 2 more files.
  for (const char* name : {"app.log", "app.log.1", "app.log.2", "debug.log", "sensor.log", "notes.txt"}) addLog(name);
  auto* dialog = open(environment());
  EXPECT_EQ(dialog->titleLabel()->text(), "Export Log Files");
  EXPECT_EQ(dialog->locationField()->text(), temp.filePath("Documents"));
  EXPECT_EQ(dialog->fileNameField()->text(), "KoviraViewer_logs_2025-03-04T09-05-07.zip");
  EXPECT_EQ(dialog->countLabel()->text(), "Log Files Found: 5");
  EXPECT_EQ(dialog->listedLines(), (std::vector<QString>{"app.log", "app.log.1", "app.log.2", "... and 2 more files"}));
  EXPECT_TRUE(dialog->exportButton()->isButtonEnabled());
  EXPECT_EQ(dialog->panel()->width(), 650);
}

TEST_F(ExportLogDialogTest, WithoutALogFolderNothingCanBeExported) {
  // SetUp created the usual log folder, so the test switches to a path that was never made.
  logs = temp.filePath("no-such-folder");
  auto* dialog = open(environment());
  EXPECT_EQ(dialog->countLabel()->text(), "Log Files Found: 0");
  EXPECT_EQ(dialog->listedLines(), std::vector<QString>{"No log files found in the log directory."});
  EXPECT_FALSE(dialog->exportButton()->isButtonEnabled());
}

TEST_F(ExportLogDialogTest, WithoutADocumentsFolderBrowseMakesExportUsable) {
  addLog("app.log");
  auto env = environment();
  // An empty documents path leaves the location blank, and the default name then has neither the
  // time nor the .zip ending. Export stays disabled until Browse supplies a folder.
  env.documentsFolder = [] { return QString(); };
  auto* dialog = open(env);
  EXPECT_EQ(dialog->locationField()->text(), "");
  EXPECT_EQ(dialog->fileNameField()->text(), "KoviraViewer_logs");
  EXPECT_FALSE(dialog->exportButton()->isButtonEnabled());
  pickedFolder = temp.filePath("chosen");
  click(dialog->browseButton());
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->exportButton()->isButtonEnabled(); }));
  EXPECT_EQ(dialog->locationField()->text(), temp.filePath("chosen"));
  ASSERT_EQ(pickerStarts.size(), 1u);
  // With a blank location the picker is given no start folder at all, rather than an empty string.
  EXPECT_FALSE(pickerStarts[0].has_value());
}

TEST_F(ExportLogDialogTest, ExportWritesTheArchiveAndReportsTheCount) {
  struct Case {
    std::vector<const char*> files;
    QString typedName;
    QString writtenName;
    QString countText;
  };
  // The ending .zip is added when the typed name lacks it, and the comparison is case-sensitive:
  // logs becomes logs.zip, but logs.ZIP becomes logs.ZIP.zip. The count text switches from file to
  // files at two.
  const std::vector<Case> cases = {
      {{"app.log"}, "logs", "logs.zip", "1 log file"},
      {{"app.log", "app.log.1"}, "logs.ZIP", "logs.ZIP.zip", "2 log files"},
  };
  for (const Case& c : cases) {
    // Starts each case with an empty log folder, so that the count depends on the case's own files
    // alone.
    QDir(logs).removeRecursively();
    QDir().mkpath(logs);
    for (const char* name : c.files) addLog(name);
    // A folder that does not exist yet, nor its parent.
    const QString destination = temp.filePath("out" + QString::number(&c - cases.data()) + "/nested");
    auto* dialog = open(environment());
    dialog->locationField()->setText(destination);
    // The spaces around the name must be trimmed, or the written name would not match.
    dialog->fileNameField()->lineEdit()->setText("  " + c.typedName + " ");
    click(dialog->exportButton());
    const QString expected = "Successfully exported " + c.countText + " as " + c.writtenName + " to: " + destination;
    // Both cases share one recorder, so the wait is for the full text, which differs in name and
    // destination.
    ASSERT_TRUE(recorder->waitFor(expected)) << expected.toStdString();
    EXPECT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }));
    EXPECT_TRUE(QFileInfo(destination + "/" + c.writtenName).isFile());
  }
  // One flush for each of the two exports.
  EXPECT_EQ(flushes, 2);
}

TEST_F(ExportLogDialogTest, AnEmptiedFieldAtExportDoesNothingAndDoesNotStick) {
  addLog("app.log");
  auto* dialog = open(environment());
  // Three spaces count as no location, although the text is not empty.
  dialog->locationField()->lineEdit()->setText("   ");
  click(dialog->exportButton());
  // No event marks a click that does nothing, so the loop runs for a while to give an unwanted
  // message the chance to appear.
  kvtest::pump(50);
  EXPECT_TRUE(recorder->messages().empty());
  EXPECT_FALSE(dialog->isExporting());
  EXPECT_EQ(dialog->exportButton()->config().text, "Export");
  EXPECT_TRUE(dialog->locationField()->isEditable());
  // The click is turned down before the log is flushed.
  EXPECT_EQ(flushes, 0);
}

TEST_F(ExportLogDialogTest, FailuresAreShownAndTheDialogStaysOpen) {
  addLog("app.log");
  struct Case {
    QString name;
    std::function<void(const QString& folder)> prepare;
    QString expectedStart;
  };
  // The first name would climb out of the chosen folder and is refused as a name, so it needs no
  // preparation. The second is valid and fails only when the archive is written.
  const std::vector<Case> cases = {
      {"../escape", nullptr, "Export failed: Invalid file name"},
      // A folder stands where the archive should go.
      {"taken", [](const QString& folder) { QDir().mkpath(folder + "/taken.zip"); }, "Export failed: Cannot write"},
  };
  for (const Case& c : cases) {
    // A new recorder for each case makes messages()[0] that case's own first message.
    recorder = std::make_unique<kvtest::SnackbarRecorder>(&window);
    const QString folder = temp.filePath("fail_" + QString::number(&c - cases.data()));
    if (c.prepare) c.prepare(folder);
    auto* dialog = open(environment());
    dialog->locationField()->setText(folder);
    dialog->fileNameField()->setText(c.name);
    click(dialog->exportButton());
    ASSERT_TRUE(kvtest::waitUntil([&] { return !recorder->messages().empty(); }));
    EXPECT_TRUE(recorder->messages()[0].isError);
    EXPECT_TRUE(recorder->messages()[0].text.startsWith(c.expectedStart)) << recorder->messages()[0].text.toStdString();
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_FALSE(dialog->isExporting());
    EXPECT_TRUE(dialog->exportButton()->isButtonEnabled());
    // A failed export leaves the dialog open, so it is removed by hand before the next case opens
    // another.
    delete dialog;
  }
}

TEST_F(ExportLogDialogTest, AClickOutsideDuringAnExportClosesItAndTheArchiveIsStillWritten) {
  addLog("app.log");
  // Both flags are atomic because the test and the archive writer use them from different threads.
  std::atomic<bool> release{false};
  std::atomic<bool> started{false};
  auto env = environment();
  // Blocks until the test sets `release`, then calls the real writer, so an actual archive is
  // produced. It refers to locals of this test, which therefore waits for the archive before it
  // ends.
  env.writeArchive = [&](const std::vector<QString>& files, const QString& folder, const QString& name) {
    started = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return LogArchiveExporter::writeArchive(files, folder, name);
  };
  auto* dialog = open(env);
  const QString folder = temp.filePath("late");
  dialog->locationField()->setText(folder);
  click(dialog->exportButton());
  ASSERT_TRUE(kvtest::waitUntil([&] { return started.load(); }));
  EXPECT_EQ(dialog->exportButton()->config().text, "Exporting...");
  EXPECT_FALSE(dialog->exportButton()->isButtonEnabled());
  EXPECT_FALSE(dialog->cancelButton()->isButtonEnabled());
  EXPECT_FALSE(dialog->locationField()->isEditable());
  // The barrier closes the dialog even while the Cancel button is disabled.
  kvtest::clickOutside(dialog);
  ASSERT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }));
  // Released only once the dialog is gone, which shows that the writing does not depend on it.
  release = true;
  const QString archive = folder + "/KoviraViewer_logs_2025-03-04T09-05-07.zip";
  ASSERT_TRUE(kvtest::waitUntil([&] { return QFileInfo(archive).isFile(); }));
  // Gives a late success message time to show. An export left through the barrier at this stage
  // stays silent.
  kvtest::pump(50);
  EXPECT_TRUE(recorder->messages().empty());
}

TEST_F(ExportLogDialogTest, ALogFolderThatDoesNotAnswerIsListedOffTheWindowThreadAndLeavesNothingToExport) {
  addLog("app.log");
  kvtest::HeldFileSystem held({logs});
  auto* dialog = openAtOnce(environment());
  // One file access is now blocked in the held folder, so the search is known to be under way
  // before its state is checked.
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
  // The blocked access came from another thread, which leaves the window free to react.
  EXPECT_FALSE(held.touchedOnWindowThread());
  EXPECT_TRUE(dialog->isFindingLogFiles());
  EXPECT_FALSE(dialog->exportButton()->isButtonEnabled());
  EXPECT_TRUE(dialog->cancelButton()->isButtonEnabled());
  // Ends the waiting work as timed out without spending the 10 seconds that the message names.
  expireFileWorkForTesting();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !dialog->isFindingLogFiles(); }));
  EXPECT_EQ(dialog->countLabel()->text(), "Log Files Found: 0");
  // A search that timed out gives a count of 0 like an empty folder, but the list tells the reason
  // instead of saying that no files were found.
  EXPECT_EQ(dialog->listedLines(), std::vector<QString>{"The log folder could not be read: " + logs +
                                                        ": the file system did not answer within 10 s"});
  EXPECT_FALSE(dialog->exportButton()->isButtonEnabled());
  click(dialog->cancelButton());
  EXPECT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }));
}

TEST_F(ExportLogDialogTest, AnExportToAFolderThatDoesNotAnswerEndsWithItsNameAndCancelWorksAgain) {
  addLog("app.log");
  const QString folder = temp.filePath("mount");
  kvtest::HeldFileSystem held({folder});
  ExportLogDialog::Environment env = environment();
  // Ten minutes is far longer than the test runs, so Cancel cannot become usable through waiting.
  // When it does below, the end of the export is the cause.
  env.cancelWaitingExportAfterMs = 600000;
  auto* dialog = open(std::move(env));
  dialog->locationField()->setText(folder);
  click(dialog->exportButton());
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
  EXPECT_EQ(dialog->exportButton()->config().text, "Exporting...");
  EXPECT_FALSE(dialog->cancelButton()->isButtonEnabled());
  expireFileWorkForTesting();
  // The message names the full archive path and the export's own limit of 30 s, where the search
  // for log files has 10 s.
  const QString expected = "Export failed: " + folder +
                           "/KoviraViewer_logs_2025-03-04T09-05-07.zip: the file system did not answer within 30 s";
  ASSERT_TRUE(recorder->waitFor(expected)) << expected.toStdString();
  EXPECT_FALSE(dialog->isExporting());
  EXPECT_EQ(dialog->exportButton()->config().text, "Export");
  ASSERT_TRUE(dialog->cancelButton()->isButtonEnabled());
  click(dialog->cancelButton());
  EXPECT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }));

  // The export called failed writes nothing when the folder answers.
  held.release();
  // Zero means that no abandoned work is left, so the folder's absence checked next is final and
  // not just early.
  ASSERT_TRUE(kvtest::waitUntil([] { return stuckFileWorkCount() == 0; }));
  EXPECT_FALSE(QFileInfo::exists(folder));
}

// An export that waits longer than a quick one takes can be left with Cancel, the close button or
// Escape: the dialog closes at once, and the window says how the export ended once it has.
TEST_F(ExportLogDialogTest, AnExportLeftWhileItWaitsSaysOnTheWindowHowItEnded) {
  addLog("app.log");
  const QString name = "KoviraViewer_logs_2025-03-04T09-05-07.zip";
  struct Case {
    const char* how;
    std::function<void(ExportLogDialog*)> leave;
    // A folder where the archive should go.
    bool blocked;
    // The file system never answers: the time limit ends the export.
    bool expires;
    std::function<QString(const QString& folder)> expected;
    bool isError;
  };
  // Each way of leaving is paired with another ending: Cancel with a success, the close button
  // with a failed write, Escape with the time limit.
  const std::vector<Case> cases = {
      {"Cancel", [](ExportLogDialog* d) { click(d->cancelButton()); }, false, false,
       [&](const QString& folder) { return "Successfully exported 1 log file as " + name + " to: " + folder; }, false},
      {"the close button", [](ExportLogDialog* d) { click(d->closeButton()); }, true, false,
       [&](const QString& folder) { return "Export failed: Cannot write " + folder + "/" + name; }, true},
      {"Escape", [](ExportLogDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, false, true,
       [&](const QString& folder) {
         return "Export failed: " + folder + "/" + name + ": the file system did not answer within 30 s";
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    recorder = std::make_unique<kvtest::SnackbarRecorder>(&window);
    const QString folder = temp.filePath("mount_" + QString::number(&c - cases.data()));
    // Made before the hold begins. It bears the archive's full name, so the write must fail.
    if (c.blocked) QDir().mkpath(folder + "/" + name);
    kvtest::HeldFileSystem held({folder});
    ExportLogDialog::Environment env = environment();
    // Cancel becomes usable after 50 ms of waiting, which lets the test leave a running export
    // quickly.
    env.cancelWaitingExportAfterMs = 50;
    auto* dialog = open(std::move(env));
    dialog->locationField()->setText(folder);
    click(dialog->exportButton());
    ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
    // Cancel starts out disabled in an export, so the test waits for it before it leaves.
    ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->cancelButton()->isButtonEnabled(); }));
    EXPECT_TRUE(dialog->isExporting());
    EXPECT_EQ(dialog->exportButton()->config().text, "Exporting...");
    EXPECT_FALSE(dialog->exportButton()->isButtonEnabled());
    c.leave(dialog);
    ASSERT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }));
    // The dialog is gone but the file access is still held, so there is no outcome to report yet.
    EXPECT_TRUE(recorder->messages().empty()) << "before the export ended";
    if (c.expires) {
      expireFileWorkForTesting();
    } else {
      held.release();
    }
    const QString expected = c.expected(folder);
    EXPECT_TRUE(kvtest::waitUntil([&] {
      // Only the beginning is compared, because the text for a failed write may go on after the
      // path.
      return !recorder->messages().empty() && recorder->messages().back().text.startsWith(expected);
    })) << expected.toStdString();
    ASSERT_EQ(recorder->messages().size(), 1u);
    EXPECT_EQ(recorder->messages()[0].isError, c.isError);
    // In the expired case the work is still held here, so the file is checked only for the other
    // two. In the blocked case a folder has the archive's name, and isFile() is false for it.
    if (!c.expires) {
      EXPECT_EQ(QFileInfo(folder + "/" + name).isFile(), !c.isError);
    }
    // The expired case still has blocked work. Letting it end and waiting for zero keeps it from
    // running on into the next case.
    held.release();
    ASSERT_TRUE(kvtest::waitUntil([&] { return stuckFileWorkCount() == 0; }));
  }
}

}  // namespace
}  // namespace kv
