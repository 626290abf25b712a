#include <gtest/gtest.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <functional>

#include "core/platform/service_locator.h"
#include "features/capture_tools/domain/usecases/directory_navigation/directory_navigation_use_case.h"
#include "presentation/models/picked_path_check.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/dialogs/dialog_parts.h"
#include "presentation/widgets/dialogs/file_picker_dialog.h"
#include "support/event_loop.h"
#include "support/held_file_system.h"
#include "widget_test_support.h"

namespace kv {
namespace {

using PickerResult = std::optional<std::optional<QString>>;

QCoro::Task<> storeResult(QCoro::Task<std::optional<QString>> task, PickerResult* out) {
  std::optional<QString> chosen = co_await std::move(task);
  *out = chosen;
}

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
    kvtest::pump(10);
    sl.reset();
  }
  void touch(const QString& relative) {
    QFile file(root_ + "/" + relative);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  UnifiedFilePickerDialog* open(FilePickerDialogConfig config) {
    auto* dialog = FilePickerDialogFactory::open(&window_, std::move(config));
    EXPECT_TRUE(kvtest::waitUntil([&] { return dialog->listPage() != "loading"; }));
    return dialog;
  }
  void waitListed(UnifiedFilePickerDialog* dialog, const QString& folder) {
    ASSERT_TRUE(kvtest::waitUntil([&] {
      return !dialog->initialNavigationPending() && dialog->currentFolderLabel()->text() == folder &&
             dialog->listPage() != "loading";
    })) << dialog->currentFolderLabel()->text().toStdString();
  }
  void clickItem(UnifiedFilePickerDialog* dialog, const QString& name) {
    auto found = dialog->itemList()->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    const QRect rect = dialog->itemList()->visualItemRect(found[0]);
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

  kvtest::RootScope scope_;
  QTemporaryDir dir_;
  QString root_;
  QWidget window_;
};

TEST_F(FilePickerDialogTest, SelectFileNeedsATappedFileAndTappingAFolderClearsIt) {
  PickerResult result;
  auto task = storeResult(FilePickerDialogFactory::showJsonFilePicker(&window_, std::nullopt), &result);
  auto* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  waitListed(dialog, root_ + "/docs");
  EXPECT_EQ(dialog->titleLabel()->text(), "Select JSON File");
  EXPECT_EQ(dialog->extensionInfoLabel()->text(), "Showing: .json files");
  EXPECT_EQ(names(dialog), (QStringList{"inner", "a.json"}));
  EXPECT_EQ(dialog->confirmButton()->text(), "Select");
  EXPECT_FALSE(dialog->isConfirmEnabled());

  clickItem(dialog, "a.json");
  EXPECT_TRUE(dialog->isConfirmEnabled());
  clickItem(dialog, "inner");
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
  EXPECT_TRUE(dialog->isConfirmEnabled());

  QLineEdit* name = dialog->fileNameField();
  name->clear();
  EXPECT_FALSE(dialog->isConfirmEnabled());
  EXPECT_EQ(name->placeholderText(), "Enter file name");
  for (const char* bad : {"../evil.json", "a\\b", "..", "."}) {
    name->clear();
    QTest::keyClicks(name, bad);
    EXPECT_FALSE(dialog->isConfirmEnabled()) << bad;
  }
  name->clear();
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
  EXPECT_EQ(names(dialog), (QStringList{"inner", "a.json", "b.txt"}));
  clickItem(dialog, "a.json");
  EXPECT_EQ(dialog->fileNameField()->text(), "");
  EXPECT_FALSE(dialog->isConfirmEnabled());
}

TEST_F(FilePickerDialogTest, AFolderThatDisappearsWhileBrowsingShowsTheErrorViewAndRetryListsTheShownFolder) {
  auto* dialog = open(FilePickerDialogConfig::filePicker(std::nullopt, "Pick", root_ + "/docs"));
  waitListed(dialog, root_ + "/docs");
  ASSERT_TRUE(QDir(root_ + "/docs/inner").removeRecursively());
  clickItem(dialog, "inner");
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->listPage() == "error"; }));
  EXPECT_EQ(dialog->errorLabel()->text(), "Error: Directory does not exist: " + root_ + "/docs/inner");
  EXPECT_EQ(dialog->currentFolderLabel()->text(), root_ + "/docs");
  EXPECT_FALSE(dialog->isConfirmEnabled());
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
  EXPECT_EQ(dialog->extensionInfoLabel(), nullptr);
  EXPECT_FALSE(dialog->upButton()->isClickable());  // at the root
  EXPECT_TRUE(dialog->isConfirmEnabled());
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  if (::access("/", W_OK) == 0) {
    ASSERT_TRUE(kvtest::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, QString("/"));
  } else {
    // A user who may not write there is told so, and the picker stays.
    ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->problemLabel()->isVisible(); }));
    EXPECT_TRUE(dialog->problemLabel()->text().startsWith("Cannot write to folder /: "));
    EXPECT_FALSE(result.has_value());
  }
}

// A folder the user may not write: a read-only one for a user, a read-only file system for root.
std::optional<QString> unwritableFolder(const QString& root) {
  const QString folder = root + "/locked";
  QDir().mkpath(folder);
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  if (::access(folder.toLocal8Bit().constData(), W_OK) != 0) return folder;
  for (const char* candidate : {"/sys", "/proc/sys"}) {
    if (!pickedPathProblem(FilePickerMode::selectDirectory, candidate)) continue;
    if (QFileInfo(candidate).isDir()) return QString(candidate);
  }
  return std::nullopt;
}

TEST_F(FilePickerDialogTest, APathThatCannotBeUsedAtSelectIsNamedInThePickerWhichStaysOpen) {
  const QString gone = root_ + "/media/gone";
  struct Case {
    const char* what;
    FilePickerDialogConfig config;
    QString listed;               // where the picker is when Select is pressed
    QString tapped;               // a file tapped first
    std::function<void()> spoil;  // what happens between the listing and Select
    QString problem;              // what the picker says
  };
  std::vector<Case> cases = {
      {"a folder that vanished",
       FilePickerDialogConfig::directoryPicker(gone),
       gone,
       {},
       [&] { QDir(gone).removeRecursively(); },
       "Folder no longer exists: " + gone},
      {"a save folder that vanished",
       FilePickerDialogConfig::saveFilePicker(std::vector<QString>{"img"}, gone, QString("fw.img")),
       gone,
       {},
       [&] { QDir(gone).removeRecursively(); },
       "Folder no longer exists: " + gone},
      {"a file that vanished",
       FilePickerDialogConfig::filePicker(std::vector<QString>{"json"}, "Pick", root_ + "/docs"), root_ + "/docs",
       "a.json", [&] { QFile::remove(root_ + "/docs/a.json"); }, "File no longer exists: " + root_ + "/docs/a.json"},
  };
  if (auto locked = unwritableFolder(root_)) {
    cases.push_back({"a folder the user may not write",
                     FilePickerDialogConfig::directoryPicker(*locked),
                     *locked,
                     {},
                     [] {},
                     "Cannot write to folder " + *locked + ": "});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir().mkpath(gone);
    touch("docs/a.json");
    std::optional<QString> result;
    QPointer<UnifiedFilePickerDialog> dialog = FilePickerDialogFactory::open(&window_, c.config);
    QObject::connect(dialog, &UnifiedFilePickerDialog::finished, [&](const std::optional<QString>& p) { result = p; });
    waitListed(dialog, c.listed);
    if (!c.tapped.isEmpty()) clickItem(dialog, c.tapped);
    ASSERT_TRUE(dialog->isConfirmEnabled());
    EXPECT_FALSE(dialog->problemLabel()->isVisible());
    c.spoil();
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->problemLabel()->isVisible(); }));
    EXPECT_TRUE(dialog->problemLabel()->text().startsWith(c.problem)) << dialog->problemLabel()->text().toStdString();
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_FALSE(result.has_value());

    // Going up clears the message, and the folder above can be chosen.
    if (c.config.mode != FilePickerMode::selectFile) {
      ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->upButton()->isClickable(); }));
      QTest::mouseClick(dialog->upButton(), Qt::LeftButton);
      const QString parent = QFileInfo(c.listed).absolutePath();
      waitListed(dialog, parent);
      EXPECT_FALSE(dialog->problemLabel()->isVisible());
      const QString candidate = c.config.mode == FilePickerMode::saveFile ? parent + "/x" : parent;
      if (!pickedPathProblem(c.config.mode, candidate)) {
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(kvtest::waitUntil([&] { return result.has_value(); }));
      }
    }
    if (dialog && dialog->isOpen()) QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    kvtest::pump(10);
  }
  QFile::setPermissions(root_ + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Resumed by Select, the caller may delete the picker at once: the picker touches nothing after.
QCoro::Task<> deleteOnAnswer(QCoro::Task<std::optional<QString>> task, QPointer<UnifiedFilePickerDialog>* dialog,
                             PickerResult* out) {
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
    if (way == 0) QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    if (way == 1) QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    if (way == 2) QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(kvtest::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
    kvtest::pump(10);
  }
}

TEST_F(FilePickerDialogTest, EqualExtensionListsMeetTheSameBrowserInItsLastFolder) {
  auto* first = open(FilePickerDialogConfig::filePicker(std::vector<QString>{"json"}, "A", root_ + "/docs/inner"));
  waitListed(first, root_ + "/docs/inner");
  QTest::mouseClick(first->cancelButton(), Qt::LeftButton);
  kvtest::pump(10);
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
  EXPECT_EQ(changes.back(), QString("x"));
  field->lineEdit()->selectAll();
  QTest::keyClick(field->lineEdit(), Qt::Key_Delete);
  EXPECT_EQ(changes.back(), std::nullopt);

  // A parent rebuild with a new initial path replaces the text; the same one keeps it.
  QTest::keyClicks(field->lineEdit(), "typed");
  field->setInitialPath(root_ + "/docs/a.json");
  EXPECT_EQ(field->text(), "typed");
  field->setInitialPath(QString("/other.json"));
  EXPECT_EQ(field->text(), "/other.json");

  field->setEnabledField(false);
  EXPECT_FALSE(field->browseButton()->isButtonEnabled());
}

TEST_F(FilePickerDialogTest, RadioOptionCardAndErrorSection) {
  std::vector<int> chosen;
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
  other->setGroupValue(1);
  card->setGroupValue(1);
  EXPECT_TRUE(other->isSelected());
  EXPECT_FALSE(card->isSelected());

  auto* errors = new ErrorMessageSection(std::nullopt, &window_);
  errors->show();
  EXPECT_FALSE(errors->messageLabel()->isVisibleTo(&window_));
  errors->setErrorMessage(AddCameraDialogConstants::getCameraSelectionErrorMessage("busy"));
  EXPECT_TRUE(errors->messageLabel()->isVisibleTo(&window_));
  EXPECT_EQ(errors->messageLabel()->text(), "Failed to select camera: busy");
}

TEST_F(FilePickerDialogTest, ASelectionThatTheFileSystemDoesNotAnswerIsRefusedNamingThePath) {
  const QString media = root_ + "/media";
  QPointer<UnifiedFilePickerDialog> dialog =
      FilePickerDialogFactory::open(&window_, FilePickerDialogConfig::directoryPicker(media));
  waitListed(dialog, media);
  kvtest::HeldFileSystem held({media});
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
  EXPECT_FALSE(held.touchedOnWindowThread());
  expireFileWorkForTesting();
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->problemLabel()->isVisible(); }));
  EXPECT_EQ(dialog->problemLabel()->text(), media + ": the file system did not answer within 10 s");
  EXPECT_TRUE(dialog->isOpen());
  held.release();
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(kvtest::waitUntil([&] { return stuckFileWorkCount() == 0; }));
}

}  // namespace
}  // namespace kv
