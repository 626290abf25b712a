/*
 * Drives the file panel with simulated clicks and checks what reaches its surroundings. The
 * fixture's environment() hands the panel lambdas that read fixture fields when they are called,
 * so a test can change the capture state, the opener's answer or the picked file between clicks
 * and keep the same panel. The main camera arrives another way, through an overridden provider
 * whose value setCamera() replaces. Results come back as recorded URLs, picker starts, importer
 * calls, action names and snackbar messages.
 */
#include "presentation/widgets/content/file_content.h"

#include <gtest/gtest.h>

#include "../dialogs/dialog_test_support.h"
#include "core/platform/text_forms.h"
#include "core/utils/platform_utils.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/widget_test_support.h"

namespace kv {
namespace {

using kvtest::click;

CameraEntity fileCamera(bool initialised) {
  CameraFields fields;
  fields.deviceName = "Kovira CU27";
  fields.devicePath = "/dev/video0";
  fields.isInitialized = initialised;
  return CameraEntity(fields);
}

// An importer that answers with a prepared outcome and records what it was given.
class FakeImporter : public ProfileImporter {
 public:
  // The call is recorded before the answer is given, so failed outcomes count as calls too.
  // `outcome` is a member, so co_return copies it and it stays in place for the next call.
  QCoro::Task<ProfileImportOutcome> importProfile(std::string filePath, CameraEntity camera) override {
    calls.push_back({filePath, camera.deviceName()});
    co_return outcome;
  }
  ProfileImportOutcome outcome;
  std::vector<std::pair<std::string, std::string>> calls;
};

// Members are destroyed in reverse order: the recorder goes before the window it was given, and
// the window, with the panel as its child, goes before the container in `root`.
class FileContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root.container().overrideProvider(mainCameraAccessProvider, [this](Ref&) {
      MainCameraAccess access;
      access.read = [this] { return value; };
      // Only the latest callback is kept, which is enough for one panel per test. The returned
      // handle is a mere token: releasing it does not clear `listener`.
      access.listen = [this](std::function<void()> onChange) -> std::shared_ptr<void> {
        listener = std::move(onChange);
        return std::make_shared<int>(0);
      };
      return access;
    });
    window.resize(1400, 900);
    window.show();
    recorder = std::make_unique<kvtest::SnackbarRecorder>(&window);
  }
  // The override outlives a single test object, so it is removed after each test; otherwise the
  // embedded build chosen by one test would carry over to the next.
  void TearDown() override { PlatformUtils::setElinuxBuildForTesting(std::nullopt); }

  FileContent::Environment environment() {
    FileContent::Environment env;
    env.captureState = [this] { return capture; };
    env.chooseMediaFolder = [this](QWidget*) -> QCoro::Task<> {
      actions.push_back("choose folder");
      co_return;
    };
    env.openUrl = [this](const QUrl& url) {
      // The throw comes before the recording, so a failing opener leaves `opened` empty, while a
      // refusing one records the URL and then returns false.
      if (openThrows) throw Exception("desktop gone");
      opened.push_back(url);
      return canOpen;
    };
    env.documentsFolder = [] { return QString("/home/user/Documents"); };
    env.pickProfileFile = [this](QWidget*, std::optional<QString> start) -> QCoro::Task<std::optional<QString>> {
      // The start folder is recorded even when the picker then answers with no file, so a
      // cancelled pick also adds an entry.
      pickerStarts.push_back(start);
      std::optional<QString> chosen = pickedFile;  // a copy: co_return may move from what it is given
      co_return chosen;
    };
    // The pointer is copied when the panel is built. A test changes the answer through
    // importer->outcome; assigning a new importer after build() would not reach the panel.
    env.importer = importer;
    env.showExportProfile = [this](QWidget*) -> QCoro::Task<> {
      actions.push_back("export profile");
      co_return;
    };
    env.showExportLog = [this](QWidget*) -> QCoro::Task<> {
      actions.push_back("export log");
      co_return;
    };
    env.showOptions = [this](QWidget*) -> QCoro::Task<> {
      actions.push_back("options");
      co_return;
    };
    return env;
  }
  FileContent* build() {
    // The window is the parent and deletes the panel, so `panel` is a plain pointer. A child added
    // to a window that is already visible stays hidden until it is shown itself.
    panel = new FileContent(environment(), &window);
    panel->show();
    return panel;
  }
  void setCamera(MainCameraValue next) {
    // The value is stored first because the callback takes no argument and the panel has to fetch
    // the new value through read(). Before build() there is no listener, and the call only sets
    // the starting value.
    value = std::move(next);
    if (listener) listener();
  }
  std::vector<bool> enabledStates() const {
    std::vector<bool> states;
    for (ThemedTextButton* button : panel->buttons()) states.push_back(button->isButtonEnabled());
    return states;
  }

  kvtest::RootScope root;
  QWidget window;
  std::unique_ptr<kvtest::SnackbarRecorder> recorder;
  MainCameraValue value = MainCameraValue::data(std::nullopt);
  std::function<void()> listener;
  ImageCaptureAsyncState capture = ImageCaptureAsyncState::loading();
  std::vector<QUrl> opened;
  bool canOpen = true;
  bool openThrows = false;
  std::vector<std::optional<QString>> pickerStarts;
  std::optional<QString> pickedFile;
  std::shared_ptr<FakeImporter> importer = std::make_shared<FakeImporter>();
  std::vector<std::string> actions;
  FileContent* panel = nullptr;
};

// Walks one panel through five camera states. Import Profile, Export Profile and Options need an
// initialised camera; the two folder buttons and Export Log File stay enabled throughout.
TEST_F(FileContentTest, CameraBoundButtonsFollowTheMainCamera) {
  build();
  std::vector<QString> labels;
  for (ThemedTextButton* button : panel->buttons()) {
    labels.push_back(button->config().text);
    EXPECT_EQ(button->size(), QSize(580, 60));
  }
  EXPECT_EQ(labels, (std::vector<QString>{"Open Image/Video Folder", "Choose Image/Video save location",
                                          "Import Profile", "Export Profile", "Export Log File", "Options"}));
  // In the File section of a layout column, narrower than the rows, each row is as wide as the
  // section's content and no wider, whole on the screen with its focus mark.
  panel->setFixedWidth(458);
  for (ThemedTextButton* button : panel->buttons()) {
    // The new width reaches the rows through the layout, which may need the event loop, hence the
    // wait. The y value is taken from the button itself, so only left edge, width and height are
    // tested.
    EXPECT_TRUE(kvtest::waitUntil([&] { return button->geometry() == QRect(0, button->y(), 458, 60); }))
        << button->config().text.toStdString() << " " << button->width();
  }
  struct Case {
    const char* what;
    MainCameraValue value;
    bool ready;
  };
  const std::vector<Case> cases = {
      {"no camera", MainCameraValue::data(std::nullopt), false},
      {"loading", MainCameraValue::loading(), false},
      {"failed", MainCameraValue::error("Exception: gone"), false},
      {"initialising", MainCameraValue::data(fileCamera(false)), false},
      {"initialised", MainCameraValue::data(fileCamera(true)), true},
  };
  // The initialised camera has to stay the last case: it leaves all six buttons enabled for the
  // clicks that follow.
  for (const Case& c : cases) {
    setCamera(c.value);
    EXPECT_EQ(enabledStates(), (std::vector<bool>{true, true, c.ready, c.ready, true, c.ready})) << c.what;
  }
  // Six clicks give only four actions. The first button goes to openUrl, and Import Profile asks
  // the picker, which answers with no file here.
  for (ThemedTextButton* button : panel->buttons()) click(button);
  const std::vector<std::string> expected{"choose folder", "export profile", "export log", "options"};
  // The result of the wait is left unchecked on purpose of the next line: after a timeout the
  // comparison prints which actions did arrive.
  kvtest::waitUntil([&] { return actions.size() >= expected.size(); });
  EXPECT_EQ(actions, expected);
}

TEST_F(FileContentTest, TheEmbeddedLinuxBuildHasNoFolderOpener) {
  // Set before the panel exists, so the override is in effect whenever the panel asks for it.
  PlatformUtils::setElinuxBuildForTesting(true);
  build();
  EXPECT_EQ(panel->buttons().size(), 5u);
  EXPECT_EQ(panel->openFolderButton(), nullptr);
  EXPECT_EQ(panel->buttons().front()->config().text, "Choose Image/Video save location");
}

// The opened path and the error are separate expectations, because a refused folder gives both.
// Loading and failed states fall back to Pictures beside the documents folder, so
// /home/user/Documents leads to /home/user/Pictures; a loaded state without a directory is an
// error instead.
TEST_F(FileContentTest, OpeningTheMediaFolder) {
  ImageCaptureState withFolder;
  withFolder.currentDirectory = "/media/shots";
  ImageCaptureState withoutFolder;
  struct Case {
    const char* what;
    ImageCaptureAsyncState state;
    bool canOpen;
    bool throws;
    std::optional<QString> openedPath;
    std::optional<QString> error;
  };
  const std::vector<Case> cases = {
      {"chosen folder", ImageCaptureAsyncState::data(withFolder), true, false, "/media/shots", std::nullopt},
      {"still loading", ImageCaptureAsyncState::loading(), true, false, "/home/user/Pictures", std::nullopt},
      {"failed state", ImageCaptureAsyncState::error("x"), true, false, "/home/user/Pictures", std::nullopt},
      {"no folder", ImageCaptureAsyncState::data(withoutFolder), true, false, std::nullopt,
       "Could not determine image folder location"},
      {"refused", ImageCaptureAsyncState::data(withFolder), false, false, "/media/shots", "Cannot open image folder"},
      {"opener fails", ImageCaptureAsyncState::data(withFolder), true, true, std::nullopt,
       "Error opening image folder: Exception: desktop gone"},
  };
  build();
  for (const Case& c : cases) {
    capture = c.state;
    canOpen = c.canOpen;
    openThrows = c.throws;
    opened.clear();
    // A new recorder for each case keeps the messages of the case before out of the checks.
    recorder = std::make_unique<kvtest::SnackbarRecorder>(&window);
    click(panel->openFolderButton());
    // Some cases expect nothing to happen, and nothing cannot be waited for, so the loop runs for
    // a fixed time before the checks.
    kvtest::pump(10);
    if (c.openedPath) {
      ASSERT_EQ(opened.size(), 1u) << c.what;
      EXPECT_EQ(opened[0], QUrl::fromLocalFile(*c.openedPath)) << c.what;
      EXPECT_EQ(opened[0].scheme(), "file");
    } else {
      EXPECT_TRUE(opened.empty()) << c.what;
    }
    if (c.error) {
      ASSERT_TRUE(recorder->waitFor(*c.error)) << c.what;
      EXPECT_TRUE(recorder->messages().back().isError);
    } else {
      EXPECT_TRUE(recorder->messages().empty()) << c.what;
    }
  }
}

// The order of messages matters as well as their text: a profile that was imported but not applied
// first reports success, then the error.
TEST_F(FileContentTest, ImportShowsWhatHappenedToTheProfile) {
  struct Case {
    const char* what;
    ProfileImportOutcome outcome;
    std::vector<std::pair<QString, bool>> messages;  // text, is error
  };
  const std::vector<Case> cases = {
      {"activated",
       {ProfileImportOutcome::Kind::activated, "Lab", {}, std::nullopt},
       {{"Profile \"Lab\" imported and activated successfully", false}}},
      {"other model",
       {ProfileImportOutcome::Kind::imported, "Other", {}, std::nullopt},
       {{"Profile \"Other\" imported successfully", false}}},
      {"not applied",
       {ProfileImportOutcome::Kind::imported, "Lab", {}, QString("Failed to apply imported profile: code -5")},
       {{"Profile \"Lab\" imported successfully", false}, {"Failed to apply imported profile: code -5", true}}},
      {"not a profile",
       ProfileImportOutcome::importFailed("Invalid profile file format"),
       {{"Failed to import profile: Invalid profile file format", true}}},
  };
  // Import Profile is disabled without an initialised camera, and a click on it would then never
  // reach the picker.
  setCamera(MainCameraValue::data(fileCamera(true)));
  pickedFile = "/home/user/Documents/lab.json";
  build();
  for (const Case& c : cases) {
    importer->outcome = c.outcome;
    recorder = std::make_unique<kvtest::SnackbarRecorder>(&window);
    click(panel->importButton());
    ASSERT_TRUE(kvtest::waitUntil([&] { return recorder->messages().size() == c.messages.size(); })) << c.what;
    // The wait above ends as soon as the expected count is reached. Running on for a moment and
    // counting again catches a surplus message that arrives late.
    kvtest::pump(20);
    ASSERT_EQ(recorder->messages().size(), c.messages.size()) << c.what;
    for (size_t i = 0; i < c.messages.size(); ++i) {
      EXPECT_EQ(recorder->messages()[i].text, c.messages[i].first) << c.what;
      EXPECT_EQ(recorder->messages()[i].isError, c.messages[i].second) << c.what;
    }
  }
  ASSERT_EQ(importer->calls.size(), cases.size());
  EXPECT_EQ(importer->calls[0], (std::pair<std::string, std::string>{"/home/user/Documents/lab.json", "Kovira CU27"}));
  EXPECT_EQ(pickerStarts[0], std::optional<QString>("/home/user/Documents"));

  // A cancelled picker imports nothing.
  pickedFile.reset();
  // An empty pick stands for a cancelled dialog. The count stays at the four calls made by the
  // table, one for each case.
  click(panel->importButton());
  kvtest::pump(20);
  EXPECT_EQ(importer->calls.size(), cases.size());
}

}  // namespace
}  // namespace kv
