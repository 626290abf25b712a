#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/platform/preferences/preference_store.h"
#include "core/platform/text_forms.h"
#include "features/capture_tools/presentation/providers/camera_selection_dialog_provider.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace kv {
namespace {

class CameraSelectionDialogProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    store_ = std::make_shared<PreferenceStore>(dir_.filePath("prefs.json"));
    auto store = store_;
    container_.overrideProvider(cameraSelectionDialogProvider, [store](Ref&) {
      return std::make_shared<CameraSelectionDialogNotifier>([store] { return store; });
    });
  }
  QTemporaryDir dir_;
  std::shared_ptr<PreferenceStore> store_;
  ProviderContainer container_;
  kvtest::LogCapture log_;
};

TEST_F(CameraSelectionDialogProviderTest, FirstStartReadsTrue) {
  auto notifier = container_.read(cameraSelectionDialogProvider);
  EXPECT_EQ(notifier->state(), (CameraSelectionDialogState{true, true, false}));
  EXPECT_TRUE(container_.read(shouldShowCameraSelectionDialogProvider));
  EXPECT_EQ(log_.messages("CameraSelectionDialogProvider"),
            std::vector<std::string>{"Loaded camera selection dialog setting: shouldShow=true"});
}

TEST_F(CameraSelectionDialogProviderTest, StoresEveryChangeAndTheDerivedFlagFollows) {
  auto notifier = container_.read(cameraSelectionDialogProvider);
  kvtest::run(notifier->disableDialog());
  EXPECT_FALSE(container_.read(shouldShowCameraSelectionDialogProvider));
  EXPECT_EQ(store_->getBool("show_camera_selection_dialog"), false);

  ProviderContainer restarted;
  auto store = store_;
  restarted.overrideProvider(cameraSelectionDialogProvider, [store](Ref&) {
    return std::make_shared<CameraSelectionDialogNotifier>([store] { return store; });
  });
  EXPECT_FALSE(restarted.read(shouldShowCameraSelectionDialogProvider));
  kvtest::run(notifier->enableDialog());
  EXPECT_TRUE(container_.read(shouldShowCameraSelectionDialogProvider));
  EXPECT_EQ(log_.messages("CameraSelectionDialogProvider").back(),
            "Saved camera selection dialog setting: shouldShow=true");
}

TEST_F(CameraSelectionDialogProviderTest, FailuresAreLoggedAndSwallowed) {
  CameraSelectionDialogNotifier unopened([]() -> std::shared_ptr<PreferenceStore> { throw Exception("no folder"); });
  EXPECT_EQ(unopened.state(), (CameraSelectionDialogState{true, false, false}));
  kvtest::run(unopened.disableDialog());
  EXPECT_FALSE(unopened.state().shouldShowDialog);  // held in memory only

  kvtest::run(store_->setString("show_camera_selection_dialog", "no"));
  CameraSelectionDialogNotifier wrongType([this] { return store_; });
  EXPECT_EQ(wrongType.state(), (CameraSelectionDialogState{true, true, false}));

  store_->setWriteFailureForTesting("disk full");
  kvtest::run(wrongType.disableDialog());
  EXPECT_FALSE(wrongType.state().shouldShowDialog);

  const auto lines = log_.messages("CameraSelectionDialogProvider");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Failed to initialize camera selection dialog provider: Exception: no folder");
  EXPECT_EQ(lines[1].rfind("Failed to load camera selection dialog settings: ", 0), 0u);
  EXPECT_EQ(lines[2], "Failed to save camera selection dialog settings: disk full");
  EXPECT_EQ(log_.entries().back().level, LogLevel::error);
}

}  // namespace
}  // namespace kv
