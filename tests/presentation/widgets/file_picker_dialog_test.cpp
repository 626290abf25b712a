/*
 * Drives the file picker in its three modes, selecting a file, selecting a folder and saving, with
 * mouse and keys over a real temporary folder tree. A test opens a picker through the factory,
 * waits until the listing has arrived, acts on it and then checks the answer. Answers come either
 * from an awaited task, kept in a nested optional, or from the finished signal. Listings and
 * checks of the chosen path run asynchronously, so each step waits on a condition before the next
 * one relies on it. The path selector field and two small dialog parts are tested here too.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <functional>

#include "core/platform/service_locator.h"
#include "features/capture_tools/domain/usecases/directory_navigation/directory_navigation_use_case.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/dialogs/dialog_parts.h"
#include "presentation/widgets/dialogs/file_picker_dialog.h"
#include "presentation/widgets/dialogs/picker_listing.h"
#include "support/event_loop.h"
#include "support/held_file_system.h"
#include "support/unwritable_folder.h"
#include "widget_test_support.h"

namespace kv {
namespace {

using PickerResult = std::optional<std::optional<QString>>;

// The nested optional separates three states: empty outside means not answered yet, a value
// holding nothing means cancelled, and a value holding a path means chosen. QCoro tasks start
// running when called, so the picker is already open when this returns; `out` has to outlive the
// task.
QCoro::Task<> storeResult(QCoro::Task<std::optional<QString>> task, PickerResult* out) {
  std::optional<QString> chosen = co_await std::move(task);
  *out = chosen;
}

// The tree is docs with a.json, b.txt and the folder inner, which holds c.json, next to an empty
// media folder. Tests change it freely, since each one builds its own.
class FilePickerDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path();
    QDir(root_).mkpath("docs/inner");
    QDir(root_).mkpath("media");
    touch("docs/a.json");
    touch("docs/b.txt");
    touch("docs/inner/c.json");
    const QString docs = root_ + "/docs";
    sl.reset();
    // The first function gives the folder a picker starts in when it is given none, here docs. The
    // second sorts entries into folders and files; whatever is not a folder, a path that has
    // vanished included, counts as a file.
    sl.registerLazySingleton<DirectoryNavigationUseCase>([docs] {
      return std::make_shared<DirectoryNavigationUseCase>(
          [docs] { return docs; },
          [](const QString& path) {
            return QFileInfo(path).isDir() ? DirectoryNavigationUseCase::EntryType::directory
                                           : DirectoryNavigationUseCase::EntryType::file;
          });
    });
    window_.resize(1280, 900);
    window_.show();
  }
  void TearDown() override {
    // Events still queued, such as the deletion of closed pickers, run before the services they
    // may use are taken away.
    kvtest::pump(10);
    sl.reset();
  }
  // Creates an empty file, or empties an existing one; the parent folder must exist. A failed
  // ASSERT in these helpers leaves only the helper, so the test itself goes on, marked as failed.
  void touch(const QString& relative) {
    QFile file(root_ + "/" + relative);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // For tests that need no awaited answer. It returns after the first listing has ended, whether
  // with rows, with none or with an error.
  UnifiedFilePickerDialog* open(FilePickerDialogConfig config) {
    auto* dialog = FilePickerDialogFactory::open(&window_, std::move(config));
    EXPECT_TRUE(kvtest::waitUntil([&] { return dialog->listPage() != "loading"; }));
    return dialog;
  }
  void waitListed(UnifiedFilePickerDialog* dialog, const QString& folder) {
    // The label alone is not enough, since it can name the right folder while its rows are still
    // loading. Only the loading page is ruled out: an empty or failed listing passes too, so tests
    // that care check listPage() themselves.
    ASSERT_TRUE(kvtest::waitUntil([&] {
      return !dialog->initialNavigationPending() && dialog->currentFolderLabel()->text() == folder &&
             dialog->listPage() != "loading";
    })) << dialog->currentFolderLabel()->text().toStdString();
  }
  void clickItem(UnifiedFilePickerDialog* dialog, const QString& name) {
    auto found = dialog->itemList()->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    const QRect rect = dialog->itemList()->visualItemRect(found[0]);
    // Row rectangles are in the coordinates of the list's viewport, so the click has to go to the
    // viewport and not to the list.
    QTest::mouseClick(dialog->itemList()->viewport(), Qt::LeftButton, {}, rect.center());
  }
  // The picker shown now (closed ones may wait for their deletion).
  UnifiedFilePickerDialog* shownDialog() {
    for (auto* dialog : window_.findChildren<UnifiedFilePickerDialog*>()) {
      if (dialog->isOpen()) return dialog;
    }
    return nullptr;
  }
  QStringList names(UnifiedFilePickerDialog* dialog) {
    QStringList out;
    for (int i = 0; i < dialog->itemList()->count(); ++i) out << dialog->itemList()->item(i)->text();
    return out;
  }
  // A key typed where the keyboard is now, as a person types it.
  static void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, key, modifiers);
    kvtest::pump(5);
  }
  // Tab until the keyboard is on `target`, never leaving the dialog.
  static void tabTo(UnifiedFilePickerDialog* dialog, QWidget* target) {
    // Types nothing when the target already has the keyboard. Twenty steps are the limit, so a
    // control outside the Tab order fails the test instead of looping for ever.
    for (int i = 0; i < 20 && QApplication::focusWidget() != target; ++i) {
      type(Qt::Key_Tab);
      ASSERT_TRUE(dialog->isAncestorOf(QApplication::focusWidget())) << "Tab left the picker";
    }
    ASSERT_EQ(QApplication::focusWidget(), target) << "Tab never reached it";
  }
  // The name of the row the keys are on ("" when none).
  static QString keyRow(UnifiedFilePickerDialog* dialog) {
    QListWidgetItem* row = dialog->listing()->keyRow();
    return row ? row->text() : QString();
  }

  // Members are destroyed in reverse order: the window goes first with the pickers it still owns,
  // then the folder, and the root scope last.
  kvtest::RootScope scope_;
  QTemporaryDir dir_;
  QString root_;
  QWidget window_;
};

TEST_F(FilePickerDialogTest, SelectFileNeedsATappedFileAndTappingAFolderClearsIt) {
  PickerResult result;
  // With no starting folder given, the picker opens in docs, the folder supplied by the use case.
  auto task = storeResult(FilePickerDialogFactory::showJsonFilePicker(&window_, std::nullopt), &result);
  auto* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  waitListed(dialog, root_ + "/docs");
  EXPECT_EQ(dialog->titleLabel()->text(), "Select JSON File");
  EXPECT_EQ(dialog->extensionInfoLabel()->text(), "Showing: .json files");
  // Folders come first and are listed whatever their name, while b.txt is left out by the .json
  // filter.
  EXPECT_EQ(names(dialog), (QStringList{"inner", "a.json"}));
  EXPECT_EQ(dialog->confirmButton()->text(), "Select");
  EXPECT_FALSE(dialog->isConfirmEnabled());

  clickItem(dialog, "a.json");
  EXPECT_TRUE(dialog->isConfirmEnabled());
  clickItem(dialog, "inner");
  // Checked before inner has been listed: the tap itself drops the earlier choice, so a.json
  // cannot be confirmed from another folder.
  EXPECT_FALSE(dialog->isConfirmEnabled());
  waitListed(dialog, root_ + "/docs/inner");
  clickItem(dialog, "c.json");
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, root_ + "/docs/inner/c.json");
}

TEST_F(FilePickerDialogTest, SavePickerEnablesSaveByTheTypedNameAndRefusesNamesLeavingTheFolder) {
  auto* dialog =
      open(FilePickerDialogConfig::saveFilePicker(std::vector<QString>{"json"}, root_ + "/media", QString("fw.json")));
  waitListed(dialog, root_ + "/media");
  EXPECT_EQ(dialog->titleLabel()->text(), "Download Firmware");
  EXPECT_EQ(dialog->confirmButton()->text(), "Save");
  EXPECT_EQ(dialog->extensionInfoLabel()->text(), "Allowed extensions: .json");
  EXPECT_EQ(dialog->emptyLabel()->text(), "No directories found");
  EXPECT_EQ(dialog->listPage(), "empty");
  // The suggested name fw.json is already in the field, so Save is offered although the folder is
  // empty.
  EXPECT_TRUE(dialog->isConfirmEnabled());

  QLineEdit* name = dialog->fileNameField();
  name->clear();
  EXPECT_FALSE(dialog->isConfirmEnabled());
  EXPECT_EQ(name->placeholderText(), "Enter file name");
  // One name climbs out with "../", one holds a backslash (the literal is a\b), and the last two
  // stand for the parent folder and the folder itself. None of them names a file in the shown
  // folder.
  for (const char* bad : {"../evil.json", "a\\b", "..", "."}) {
    name->clear();
    QTest::keyClicks(name, bad);
    EXPECT_FALSE(dialog->isConfirmEnabled()) << bad;
  }
  name->clear();
  // The spaces around the name are accepted and trimmed, so the answer below ends in
  // /media/new.json.
  QTest::keyClicks(name, " new.json ");
  EXPECT_TRUE(dialog->isConfirmEnabled());

  std::optional<QString> result;
  QObject::connect(dialog, &UnifiedFilePickerDialog::finished, [&](const std::optional<QString>& p) { result = p; });
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(result, root_ + "/media/new.json");
}

TEST_F(FilePickerDialogTest, TappingAFileInSaveModeDoesNotFillTheName) {
  auto* dialog = open(FilePickerDialogConfig::saveFilePicker(std::nullopt, root_ + "/docs", std::nullopt));
  waitListed(dialog, root_ + "/docs");
  // Without a list of extensions every file is shown, b.txt too.
  EXPECT_EQ(names(dialog), (QStringList{"inner", "a.json", "b.txt"}));
  clickItem(dialog, "a.json");
  EXPECT_EQ(dialog->fileNameField()->text(), "");
  EXPECT_FALSE(dialog->isConfirmEnabled());
}

TEST_F(FilePickerDialogTest, AFolderThatDisappearsWhileBrowsingShowsTheErrorViewAndRetryListsTheShownFolder) {
  auto* dialog = open(FilePickerDialogConfig::filePicker(std::nullopt, "Pick", root_ + "/docs"));
  waitListed(dialog, root_ + "/docs");
  // The row for inner is still shown, because the listing was taken before the folder was removed;
  // opening it is what fails.
  ASSERT_TRUE(QDir(root_ + "/docs/inner").removeRecursively());
  clickItem(dialog, "inner");
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->listPage() == "error"; }));
  EXPECT_EQ(dialog->errorLabel()->text(), "Error: Directory does not exist: " + root_ + "/docs/inner");
  // The label stays on the last folder that could be listed, and Retry reads that one again, not
  // the missing inner.
  EXPECT_EQ(dialog->currentFolderLabel()->text(), root_ + "/docs");
  EXPECT_FALSE(dialog->isConfirmEnabled());
  // Added while the error is shown: its appearance after Retry, and the absence of inner, prove
  // that the folder was read anew and not shown from memory.
  touch("docs/new.json");
  QTest::mouseClick(dialog->retryButton(), Qt::LeftButton);
  waitListed(dialog, root_ + "/docs");
  EXPECT_EQ(dialog->listPage(), "items");
  EXPECT_EQ(names(dialog), (QStringList{"a.json", "b.txt", "new.json"}));
}

// A new home has neither Documents nor Pictures: a picker starting in either opens in the nearest
// folder that exists, from where every folder can be reached.
TEST_F(FilePickerDialogTest, AMissingStartingFolderOpensInItsNearestExistingParent) {
  const QString home = root_ + "/home";
  QDir(root_).mkpath("home/shots");
  touch("home/day.json");
  sl.reset();
  // Replaces the fixture's use case by one whose default start, home/Documents, does not exist.
  sl.registerLazySingleton<DirectoryNavigationUseCase>([home] {
    return std::make_shared<DirectoryNavigationUseCase>([home] { return home + "/Documents"; },
                                                        [](const QString& path) {
                                                          return QFileInfo(path).isDir()
                                                                     ? DirectoryNavigationUseCase::EntryType::directory
                                                                     : DirectoryNavigationUseCase::EntryType::file;
                                                        });
  });
  struct StartCase {
    const char* what;
    FilePickerDialogConfig config;
    QStringList listed;
  };
  // All three starts end in home: Documents is one level below it, Pictures/2025 two, and the last
  // case takes the missing default of the use case. day.json is listed only by the .json picker.
  // The last case asks for txt because a browser is shared by equal extension lists and would
  // otherwise open in the folder it was left in.
  const std::vector<StartCase> cases{
      {"profile import", FilePickerDialogConfig::jsonFilePicker(home + "/Documents"), {"shots", "day.json"}},
      {"media folder", FilePickerDialogConfig::directoryPicker(home + "/Pictures/2025"), {"shots"}},
      {"a new browser's own start",
       FilePickerDialogConfig::filePicker(std::vector<QString>{"txt"}, "Pick", std::nullopt),
       {"shots"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* dialog = FilePickerDialogFactory::open(&window_, c.config);
    waitListed(dialog, home);
    EXPECT_EQ(dialog->listPage(), "items");
    EXPECT_EQ(names(dialog), c.listed);
    ASSERT_TRUE(dialog->upButton()->isClickable());
    QTest::mouseClick(dialog->upButton(), Qt::LeftButton);
    waitListed(dialog, root_);
    EXPECT_TRUE(names(dialog).contains("home"));
    // Cancelled and pumped so that this picker is closed before the next case opens its own.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    kvtest::pump(10);
  }
}

TEST_F(FilePickerDialogTest, FolderPickerTitleUpButtonAndRoot) {
  PickerResult result;
  auto task = storeResult(FilePickerDialogFactory::showDirectoryPicker(&window_, QString("/")), &result);
  auto* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  waitListed(dialog, "/");
  EXPECT_EQ(dialog->titleLabel()->text(), "Save Directory");
  // A folder picker has no extension line at all, so the label is null and not merely empty.
  EXPECT_EQ(dialog->extensionInfoLabel(), nullptr);
  EXPECT_FALSE(dialog->upButton()->isClickable());  // at the root
  // Select is offered (pressing it would try a probe file in "/", outside the test's folder).
  EXPECT_TRUE(dialog->isConfirmEnabled());
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return result.has_value(); }));
}

TEST_F(FilePickerDialogTest, APathThatCannotBeUsedAtSelectIsNamedInThePickerWhichStaysOpen) {
  const QString gone = root_ + "/media/gone";
  struct Case {
    const char* what;
    FilePickerDialogConfig config;
    QString listed;                // where the picker is when Select is pressed
    QString tapped;                // a file tapped first
    // Runs after the listing, so that the picker acts on rows and a folder that are no longer
    // true.
    std::function<void()> spoil;   // what happens between the listing and Select
    QString problem;               // what the picker says
    std::optional<QString> above;  // what Select gives after going up, when it is tried
  };
  // Each case makes the path unusable in its own way and expects a message naming that path. In
  // the save case the typed name survives going up: fw.img is refused in the vanished folder and
  // then accepted in media.
  std::vector<Case> cases = {
      {"a folder that vanished",
       FilePickerDialogConfig::directoryPicker(gone),
       gone,
       {},
       [&] { QDir(gone).removeRecursively(); },
       "Folder no longer exists: " + gone,
       root_ + "/media"},
      {"a save folder that vanished",
       FilePickerDialogConfig::saveFilePicker(std::vector<QString>{"img"}, gone, QString("fw.img")),
       gone,
       {},
       [&] { QDir(gone).removeRecursively(); },
       "Folder no longer exists: " + gone,
       root_ + "/media/fw.img"},
      {"a folder replaced by a file",
       FilePickerDialogConfig::directoryPicker(gone),
       gone,
       {},
       [&] {
         QDir(gone).removeRecursively();
         touch("media/gone");
       },
       "Cannot use folder " + gone + ": Not a directory",
       root_ + "/media"},
      {"a file that vanished",
       FilePickerDialogConfig::filePicker(std::vector<QString>{"json"}, "Pick", root_ + "/docs"), root_ + "/docs",
       "a.json", [&] { QFile::remove(root_ + "/docs/a.json"); }, "File no longer exists: " + root_ + "/docs/a.json",
       std::nullopt},
      {"a file replaced by a folder",
       FilePickerDialogConfig::filePicker(std::vector<QString>{"json"}, "Pick", root_ + "/docs"), root_ + "/docs",
       "a.json",
       [&] {
         QFile::remove(root_ + "/docs/a.json");
         QDir(root_).mkpath("docs/a.json");
       },
       "Cannot use file " + root_ + "/docs/a.json: Is a directory", std::nullopt},
  };
  // The helper may find no such folder on this machine, in which case the case is left out.
  if (auto locked = kvtest::unwritableFolder(root_)) {
    // Above the read-only folder of the test's own lies the test's folder; above /sys lies "/",
    // where the test writes nothing.
    std::optional<QString> above;
    // The slash keeps a folder that merely begins with the same letters from counting as one
    // inside the test's folder. When `above` stays empty, the test goes up but does not press
    // Select there.
    if (locked->path.startsWith(root_ + "/")) above = root_;
    cases.push_back({"a folder the user may not write",
                     FilePickerDialogConfig::directoryPicker(locked->path),
                     locked->path,
                     {},
                     [] {},
                     "Cannot write to folder " + locked->path + ": " + locked->reason,
                     above});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores what an earlier case spoiled. The obstacle goes first each time: a file named gone
    // would stop the folder from being made, and a folder named a.json would stop the file from
    // being opened.
    QFile::remove(gone);
    QDir().mkpath(gone);
    QDir(root_ + "/docs/a.json").removeRecursively();
    touch("docs/a.json");
    std::optional<QString> result;
    // A QPointer, because a picker that was answered may already be deleted when the end of the
    // loop looks at it.
    QPointer<UnifiedFilePickerDialog> dialog = FilePickerDialogFactory::open(&window_, c.config);
    QObject::connect(dialog, &UnifiedFilePickerDialog::finished, [&](const std::optional<QString>& p) { result = p; });
    waitListed(dialog, c.listed);
    if (!c.tapped.isEmpty()) clickItem(dialog, c.tapped);
    // Select is enabled before the path is spoiled, so the refusal must come from a check made
    // when it is pressed and not from a disabled button.
    ASSERT_TRUE(dialog->isConfirmEnabled());
    EXPECT_FALSE(dialog->problemLabel()->isVisible());
    c.spoil();
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->problemLabel()->isVisible(); }));
    EXPECT_EQ(dialog->problemLabel()->text(), c.problem);
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_FALSE(result.has_value());

    // Going up clears the message, and the folder above can be chosen.
    if (c.config.mode != FilePickerMode::selectFile) {
      ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->upButton()->isClickable(); }));
      QTest::mouseClick(dialog->upButton(), Qt::LeftButton);
      // The folder containing the listed one: /media/gone gives /media.
      const QString parent = QFileInfo(c.listed).absolutePath();
      waitListed(dialog, parent);
      EXPECT_FALSE(dialog->problemLabel()->isVisible());
      if (c.above) {
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(kvtest::waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, *c.above);
      }
    }
    // Pickers that were only refused are still open here; those that gave an answer above may be
    // closed or gone.
    if (dialog && dialog->isOpen()) QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    kvtest::pump(10);
  }
  // Gives the write permission back, so that the temporary folder can be removed at the end.
  kvtest::allowWriting(root_);
}

// Resumed by Select, the caller may delete the picker at once: the picker touches nothing after.
QCoro::Task<> deleteOnAnswer(QCoro::Task<std::optional<QString>> task, QPointer<UnifiedFilePickerDialog>* dialog,
                             PickerResult* out) {
  // The picker is reached through a pointer to the caller's QPointer, read only after the answer,
  // so it may be filled in after the task has started. The result is written after the deletion,
  // so a caller that sees it knows the picker is gone.
  std::optional<QString> chosen = co_await std::move(task);
  delete dialog->data();
  *out = chosen;
}

TEST_F(FilePickerDialogTest, ACallerThatDeletesThePickerAsItIsAnsweredIsSafe) {
  PickerResult result;
  QPointer<UnifiedFilePickerDialog> dialog;
  auto picking = FilePickerDialogFactory::showDirectoryPicker(&window_, root_ + "/media");
  dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  // Wraps the task that is already running, so this coroutine is the one resumed by the answer.
  auto task = deleteOnAnswer(std::move(picking), &dialog, &result);
  waitListed(dialog, root_ + "/media");
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, root_ + "/media");
  EXPECT_TRUE(dialog.isNull());
}

TEST_F(FilePickerDialogTest, UpButtonNavigatesToTheParent) {
  auto* dialog = open(FilePickerDialogConfig::directoryPicker(root_ + "/docs/inner"));
  waitListed(dialog, root_ + "/docs/inner");
  // c.json is in this folder, but a folder picker lists only folders, so the page is empty.
  EXPECT_EQ(dialog->emptyLabel()->text(), "No directories found");
  ASSERT_TRUE(dialog->upButton()->isClickable());
  QTest::mouseClick(dialog->upButton(), Qt::LeftButton);
  waitListed(dialog, root_ + "/docs");
  EXPECT_EQ(names(dialog), QStringList{"inner"});
}

TEST_F(FilePickerDialogTest, CancelCloseAndOutsideClickGiveNothing) {
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    PickerResult result;
    auto task = storeResult(FilePickerDialogFactory::showDirectoryPicker(&window_, std::nullopt), &result);
    auto* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    // None of the three ways waits for the listing: a picker can be left while its folder is still
    // being read.
    if (way == 0) QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    if (way == 1) QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    // The dialog widget reaches beyond the visible box, so a click near its corner falls outside
    // the box.
    if (way == 2) QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(kvtest::waitUntil([&] { return result.has_value(); }));
    // The task was answered, and the answer is "nothing"; a task still waiting would have failed
    // the wait above.
    EXPECT_EQ(*result, std::nullopt);
    kvtest::pump(10);
  }
}

TEST_F(FilePickerDialogTest, EqualExtensionListsMeetTheSameBrowserInItsLastFolder) {
  auto* first = open(FilePickerDialogConfig::filePicker(std::vector<QString>{"json"}, "A", root_ + "/docs/inner"));
  waitListed(first, root_ + "/docs/inner");
  QTest::mouseClick(first->cancelButton(), Qt::LeftButton);
  kvtest::pump(10);
  // The titles differ and no folder is given, yet the picker opens in inner and not in the default
  // docs: the extension list alone decides which browser is met, and Cancel does not reset its
  // folder.
  auto* second = open(FilePickerDialogConfig::filePicker(std::vector<QString>{"json"}, "B", std::nullopt));
  waitListed(second, root_ + "/docs/inner");
}

TEST_F(FilePickerDialogTest, FileSelectorFieldTypesTrimmedPathsAndBrowsesFromTheFilesFolder) {
  std::vector<std::optional<QString>> changes;
  auto* field = new FileSelectorField({.initialPath = root_ + "/docs/a.json",
                                       .onChanged = [&](std::optional<QString> p) { changes.push_back(p); },
                                       .allowedExtensions = {"json"},
                                       .dialogTitle = "Select Logo"},
                                      &window_);
  window_.show();
  QTest::mouseClick(field->browseButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return shownDialog() != nullptr; }));
  auto* dialog = shownDialog();
  // Browsing starts in the folder of the file in the field, here docs for docs/a.json.
  EXPECT_EQ(dialog->config().initialDirectory, root_ + "/docs");
  EXPECT_EQ(dialog->config().title, "Select Logo");
  waitListed(dialog, root_ + "/docs");
  clickItem(dialog, "inner");
  waitListed(dialog, root_ + "/docs/inner");
  clickItem(dialog, "c.json");
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return field->text() == root_ + "/docs/inner/c.json"; }));
  EXPECT_EQ(changes.back(), root_ + "/docs/inner/c.json");

  field->lineEdit()->clear();
  QTest::keyClicks(field->lineEdit(), "  x ");
  // The callback gets the trimmed path at each edit, and an empty optional, not an empty string,
  // once the text is gone.
  EXPECT_EQ(changes.back(), QString("x"));
  field->lineEdit()->selectAll();
  QTest::keyClick(field->lineEdit(), Qt::Key_Delete);
  EXPECT_EQ(changes.back(), std::nullopt);

  // A parent rebuild with a new initial path replaces the text; the same one keeps it.
  QTest::keyClicks(field->lineEdit(), "typed");
  // The new value is compared with the initial path given last and not with the text, so repeating
  // docs/a.json does not wipe out what was typed.
  field->setInitialPath(root_ + "/docs/a.json");
  EXPECT_EQ(field->text(), "typed");
  field->setInitialPath(QString("/other.json"));
  EXPECT_EQ(field->text(), "/other.json");

  field->setEnabledField(false);
  EXPECT_FALSE(field->browseButton()->isButtonEnabled());
}

TEST_F(FilePickerDialogTest, RadioOptionCardAndErrorSection) {
  std::vector<int> chosen;
  // The arguments are the title, the card's own value and the value chosen in the group: 3 equals
  // 3, so this card starts selected, while the other, with 1 against 3, does not.
  auto* card = new RadioOptionCard<int>(
      "Custom Text", 3, 3, [&](const int& v) { chosen.push_back(v); }, nullptr, &window_);
  auto* other = new RadioOptionCard<int>(
      "Hide", 1, 3, [&](const int& v) { chosen.push_back(v); }, nullptr, &window_);
  window_.show();
  const auto& theme = scope_.theme()->currentTheme();
  EXPECT_EQ(card->look(), (control_colors::OptionCardLook{3.5, argb(0xFFF56323), theme.primaryColor}));
  EXPECT_EQ(other->look().borderWidth, 1);
  QTest::mouseClick(other->tapRow(), Qt::LeftButton);
  EXPECT_EQ(chosen, std::vector<int>{1});
  // A tap only reports the card's value. The owner, played here by the test, passes the new group
  // value to both cards, and that is what moves the selection.
  other->setGroupValue(1);
  card->setGroupValue(1);
  EXPECT_TRUE(other->isSelected());
  EXPECT_FALSE(card->isSelected());

  auto* errors = new ErrorMessageSection(std::nullopt, &window_);
  errors->show();
  // isVisibleTo asks whether the label itself is hidden, apart from whether the window is on
  // screen.
  EXPECT_FALSE(errors->messageLabel()->isVisibleTo(&window_));
  errors->setErrorMessage(AddCameraDialogConstants::getCameraSelectionErrorMessage("busy"));
  EXPECT_TRUE(errors->messageLabel()->isVisibleTo(&window_));
  EXPECT_EQ(errors->messageLabel()->text(), "Failed to select camera: busy");
}

// Keys alone, typed where the keyboard is: the listing has it from the start, Up and Down walk
// the rows, Enter opens a folder (the listing keeps the keyboard), Backspace and Alt+Up go to the
// folder above with the folder left as the current row, and Enter on a file picks it.
TEST_F(FilePickerDialogTest, AnOpenPickerIsUsedWithKeysAlone) {
  PickerResult result;
  auto task = storeResult(FilePickerDialogFactory::showJsonFilePicker(&window_, root_ + "/docs"), &result);
  auto* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  waitListed(dialog, root_ + "/docs");
  ASSERT_EQ(QApplication::focusWidget(), dialog->listing());
  EXPECT_EQ(keyRow(dialog), "inner");
  type(Qt::Key_Down);
  EXPECT_EQ(keyRow(dialog), "a.json");
  type(Qt::Key_Down);
  // a.json is the last row, as b.txt is filtered out, and Down stays there instead of going round
  // to the first.
  EXPECT_EQ(keyRow(dialog), "a.json");
  type(Qt::Key_Up);
  EXPECT_EQ(keyRow(dialog), "inner");
  // Walking over a.json has not chosen it: moving the current row and choosing a file are
  // separate.
  EXPECT_FALSE(dialog->isConfirmEnabled());

  type(Qt::Key_Return);
  waitListed(dialog, root_ + "/docs/inner");
  EXPECT_EQ(QApplication::focusWidget(), dialog->listing());
  EXPECT_EQ(keyRow(dialog), "c.json");
  type(Qt::Key_Backspace);
  waitListed(dialog, root_ + "/docs");
  EXPECT_EQ(keyRow(dialog), "inner");
  type(Qt::Key_Up, Qt::AltModifier);
  waitListed(dialog, root_);
  EXPECT_EQ(QApplication::focusWidget(), dialog->listing());
  EXPECT_EQ(keyRow(dialog), "docs");

  // Tab goes round the picker's controls and back to the listing.
  tabTo(dialog, dialog->cancelButton());
  tabTo(dialog, dialog->listing());
  type(Qt::Key_Return);
  waitListed(dialog, root_ + "/docs");
  type(Qt::Key_End);
  EXPECT_EQ(keyRow(dialog), "a.json");
  // Enter on the file answers at once, without going to the Select button.
  type(Qt::Key_Return);
  ASSERT_TRUE(kvtest::waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, root_ + "/docs/a.json");
}

// In a save picker the keyboard starts in the file name field, where Backspace edits the name;
// Tab reaches the listing, where Enter opens folders and does nothing on a file; Enter in the
// field saves.
TEST_F(FilePickerDialogTest, ASavePickerIsUsedWithKeysAlone) {
  PickerResult result;
  auto task = storeResult(FilePickerDialogFactory::showSaveFilePicker(&window_, std::vector<QString>{"json"},
                                                                      root_ + "/docs", QString("fw.json")),
                          &result);
  auto* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  waitListed(dialog, root_ + "/docs");
  ASSERT_EQ(QApplication::focusWidget(), dialog->fileNameField());
  // Four presses take "json" off "fw.json" and leave "fw."; the folder label below shows that none
  // of them went up a folder. Typing "cfg" then makes fw.cfg, a name outside the allowed
  // extensions that is still saved at the end.
  type(Qt::Key_Backspace);
  type(Qt::Key_Backspace);
  type(Qt::Key_Backspace);
  type(Qt::Key_Backspace);
  EXPECT_EQ(dialog->fileNameField()->text(), "fw.");
  EXPECT_EQ(dialog->currentFolderLabel()->text(), root_ + "/docs");
  QTest::keyClicks(QApplication::focusWidget(), "cfg");

  tabTo(dialog, dialog->listing());
  EXPECT_EQ(keyRow(dialog), "inner");
  type(Qt::Key_Down);
  type(Qt::Key_Return);  // a file
  // Time for a wrong reaction to show: Enter on a file must neither close the picker nor put that
  // file's name in the field.
  kvtest::pump(10);
  EXPECT_TRUE(dialog->isOpen());
  EXPECT_EQ(dialog->fileNameField()->text(), "fw.cfg");
  type(Qt::Key_Home);
  type(Qt::Key_Return);
  waitListed(dialog, root_ + "/docs/inner");
  EXPECT_EQ(QApplication::focusWidget(), dialog->listing());

  // The name typed in docs is kept while browsing, and the answer joins it to the folder shown
  // now, inner.
  tabTo(dialog, dialog->fileNameField());
  type(Qt::Key_Return);
  ASSERT_TRUE(kvtest::waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, root_ + "/docs/inner/fw.cfg");
}

// A folder picker: Enter opens folders, also into one without folders, where the listing keeps
// the keyboard with its mark on the box; Backspace goes back; Select is reached with Tab.
TEST_F(FilePickerDialogTest, AFolderPickerIsUsedWithKeysAlone) {
  PickerResult result;
  auto task = storeResult(FilePickerDialogFactory::showDirectoryPicker(&window_, root_), &result);
  auto* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  waitListed(dialog, root_);
  ASSERT_EQ(QApplication::focusWidget(), dialog->listing());
  EXPECT_EQ(names(dialog), (QStringList{"docs", "media"}));
  type(Qt::Key_Down);
  type(Qt::Key_Return);
  waitListed(dialog, root_ + "/media");
  EXPECT_EQ(dialog->listPage(), "empty");
  EXPECT_EQ(QApplication::focusWidget(), dialog->listing());
  // With no rows there is no current one, yet the listing keeps the keyboard, so Backspace still
  // works from here.
  EXPECT_EQ(keyRow(dialog), "");
  type(Qt::Key_Backspace);
  waitListed(dialog, root_);
  EXPECT_EQ(keyRow(dialog), "media");
  type(Qt::Key_Up);
  type(Qt::Key_Return);
  waitListed(dialog, root_ + "/docs");
  // The current row is inner, but Select below answers with docs: a folder picker gives the folder
  // it shows, not the row the keys are on.
  EXPECT_EQ(keyRow(dialog), "inner");
  tabTo(dialog, dialog->confirmButton());
  type(Qt::Key_Return);
  ASSERT_TRUE(kvtest::waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, root_ + "/docs");
}

TEST_F(FilePickerDialogTest, ASelectionThatTheFileSystemDoesNotAnswerIsRefusedNamingThePath) {
  const QString media = root_ + "/media";
  QPointer<UnifiedFilePickerDialog> dialog =
      FilePickerDialogFactory::open(&window_, FilePickerDialogConfig::directoryPicker(media));
  waitListed(dialog, media);
  // Created after the listing has arrived, so only the check started by Select is held.
  kvtest::HeldFileSystem held({media});
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
  EXPECT_FALSE(held.touchedOnWindowThread());
  // Ends the time limit at once, so the test sees the ten second message without waiting for it.
  expireFileWorkForTesting();
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->problemLabel()->isVisible(); }));
  EXPECT_EQ(dialog->problemLabel()->text(), media + ": the file system did not answer within 10 s");
  EXPECT_TRUE(dialog->isOpen());
  // Only an answer from the file system ends the stuck work, so it is released and then counted
  // down to zero, leaving none behind for the tests that follow.
  held.release();
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(kvtest::waitUntil([&] { return stuckFileWorkCount() == 0; }));
}

}  // namespace
}  // namespace kv
