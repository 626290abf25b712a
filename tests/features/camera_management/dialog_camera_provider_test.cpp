// The dialog camera holder: what it publishes for each outcome of opening a camera, and when the
// dialog may use the camera.
#include <gtest/gtest.h>

#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "features/camera_management/presentation/providers/dialog_camera_provider.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace kv {
namespace {

// Name and path are fixed because the log checks expect them word for word. Only the two flags
// that decide readiness vary.
CameraEntity dialogCamera(bool initialized, bool open) {
  CameraFields fields;
  fields.deviceName = "Kovira Cam";
  fields.devicePath = "/dev/video2";
  fields.isInitialized = initialized;
  fields.isOpen = open;
  return CameraEntity(fields);
}

// The notifier is built with two callbacks that read the fixture's members when called. A test can
// therefore change outcome, raise or discovery between two selections and keep the same holder.
class DialogCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    container.overrideProvider(dialogCameraProvider, [this](Ref&) {
      return std::make_shared<DialogCameraNotifier>(
          [this](int index, std::optional<CameraDiscoveryEntity> entity) {
            // Only the presence of discovery data is recorded, which is enough to tell whether the
            // holder passed it on.
            calls.push_back({index, entity.has_value()});
            return answer(raise, outcome);
          },
          [this] { return discovery; });
    });
  }
  bool ready() { return container.read(isDialogCameraReadyProvider); }
  // The use case's answer, one event-loop turn later.
  static QCoro::Task<Result<CameraEntity>> answer(bool raise, Result<CameraEntity> outcome) {
    // The suspension keeps the answer from arriving inside selectCamera() itself. Without it the
    // loading state would be over before the test could look at it.
    co_await delay(1);
    // Thrown after the suspension, the exception reaches the holder through its await, as a late
    // SDK error would.
    if (raise) throw Exception("SDK gone");
    co_return outcome;
  }

  kvtest::LogCapture log;
  ProviderContainer container;
  std::vector<std::pair<int, bool>> calls;
  std::optional<CameraDiscoveryEntity> discovery;
  Result<CameraEntity> outcome = success(dialogCamera(true, true));
  bool raise = false;
};

TEST_F(DialogCameraTest, OpeningPublishesLoadingThenTheCameraOrTheFailure) {
  auto holder = container.read(dialogCameraProvider);
  EXPECT_TRUE(holder->state().hasData());
  EXPECT_FALSE(holder->camera());
  EXPECT_FALSE(ready());

  // The second case separates having a camera from being ready: with isInitialized true and isOpen
  // false the camera is published, yet the dialog may not use it.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool hasCamera;
    std::string error;
    bool ready;
    std::string logged;
  } cases[] = {
      {"initialised and open", [] {}, true, "", true, "Camera selected successfully - Kovira Cam (device /dev/video2)"},
      {"initialised but closed", [this] { outcome = success(dialogCamera(true, false)); }, true, "", false,
       "Camera selected successfully - Kovira Cam (device /dev/video2)"},
      {"a failure without discovery",
       [this] { outcome = failure<CameraEntity>(CameraFailure("No camera discovery available")); }, false,
       "No camera discovery available", false, "Camera selection failed - No camera discovery available"},
      {"raised", [this] { raise = true; }, false, "Exception: SDK gone", false,
       "Unexpected error during camera selection: Exception: SDK gone"},
  };
  // The cases share one holder, so their order matters. The second and third start with a camera
  // left by the case before, which gives the check that loading drops it something to find.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    outcome = success(dialogCamera(true, true));
    raise = false;
    log.clear();
    c.arrange();
    // The task runs up to its first suspension as soon as it is created, so the holder is already
    // loading here although the event loop has not turned.
    auto task = holder->selectCamera(1);
    EXPECT_TRUE(holder->state().isLoading());
    EXPECT_FALSE(holder->state().valueOrNull()) << "the previous camera is not kept";
    EXPECT_FALSE(ready());
    kvtest::run(std::move(task));
    EXPECT_EQ(holder->camera().has_value(), c.hasCamera);
    EXPECT_EQ(holder->state().errorText(), c.error);
    EXPECT_EQ(ready(), c.ready);
    // The whole list is compared, so each selection must log exactly two entries under this tag:
    // the start and one result.
    EXPECT_EQ(log.messages("DialogCameraProvider"),
              (std::vector<std::string>{"Starting camera selection for device 1", c.logged}));
  }
  // This test never sets discovery, so the first selection must have been given an empty optional.
  EXPECT_FALSE(calls.front().second) << "no discovery data passes none";
}

TEST_F(DialogCameraTest, TheCameraOutlivesTheDialogThatOpenedIt) {
  discovery = CameraDiscoveryEntity({"Kovira Cam (/dev/video2)"}, QDateTime::currentDateTime());
  kvtest::run(container.read(dialogCameraProvider)->selectCamera(0));
  EXPECT_TRUE(calls.back().second);
  {
    // A dialog watches the holder and goes away again.
    auto watching = container.listen(dialogCameraProvider, [] {});
  }
  // Gives a disposal set off by the last listener's leaving the time to happen. A holder rebuilt
  // after that would have no camera, and the checks below would fail.
  kvtest::pump(5);
  EXPECT_TRUE(ready()) << "the next dialog starts with the same camera";
  EXPECT_EQ(container.read(dialogCameraProvider)->camera()->devicePath(), "/dev/video2");
}

}  // namespace
}  // namespace kv
