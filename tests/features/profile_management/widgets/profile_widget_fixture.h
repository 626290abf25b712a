#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "features/profile_management/profile_test_support.h"
#include "presentation/controllers/main_camera_access.h"
#include "presentation/widgets/dialogs/dialog_test_support.h"
#include "presentation/widgets/widget_test_support.h"

namespace kvtest {

// Waits for the message after the `seen` ones already taken, takes it and gives it.
inline SnackbarRecorder::Message takeNextMessage(const SnackbarRecorder& recorder, size_t& seen) {
  const size_t wanted = ++seen;
  EXPECT_TRUE(waitUntil([&] { return recorder.messages().size() >= wanted; }));
  return recorder.messages().size() >= wanted ? recorder.messages()[wanted - 1]
                                              : SnackbarRecorder::Message{"<none>", false};
}

// The profile store under the test's own root container: the profile use cases on its repository,
// a main camera the test sets (calling `cameraChanged` to tell), and a shown window whose snack
// bar messages are recorded.
class ProfileWidgetFixture : public ProfileStoreFixture {
 protected:
  void SetUp() override {
    ProfileStoreFixture::SetUp();
    auto& c = root.container();
    c.overrideProvider(kv::mainCameraAccessProvider, [this](kv::Ref&) {
      kv::MainCameraAccess access;
      access.read = [this] { return mainCamera; };
      access.listen = [this](std::function<void()> onChange) -> std::shared_ptr<void> {
        cameraChanged = std::move(onChange);
        return std::make_shared<int>(0);
      };
      return access;
    });
    overrideProfileUseCases(c);
    window.resize(1400, 900);
    window.show();
    recorder = std::make_unique<SnackbarRecorder>(&window);
  }

  std::shared_ptr<kv::ProfileNotifier> holder() { return root.container().read(kv::profileNotifierProvider); }
  // Waits for the next snack bar message and gives it.
  SnackbarRecorder::Message next() { return takeNextMessage(*recorder, seen); }

  RootScope root;
  QWidget window;
  std::unique_ptr<SnackbarRecorder> recorder;
  kv::MainCameraValue mainCamera = kv::MainCameraValue::data(std::nullopt);
  std::function<void()> cameraChanged;
  size_t seen = 0;
};

}  // namespace kvtest
