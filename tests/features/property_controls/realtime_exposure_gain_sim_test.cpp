// The live poll against the simulated SDK library: real channel calls to a camera in automatic
// exposure, through a stream start and stop.
#include <gtest/gtest.h>

#include <set>

#include "core/app_services/camera_handle_service.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/channel/method_channel.h"
#include "features/firmware_management/presentation/providers/camera_handle_service_provider.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "features/property_controls/presentation/providers/realtime_exposure_gain_provider.h"
#include "support/event_loop.h"
#include "support/sim_control.h"

namespace {

using kv::KoviraSDKService;
using kv::KyCameraHandle;

// Serves the handle that the SDK returned at initialization, for /dev/video0 and no other path.
class OneHandle : public kv::CameraHandleService {
 public:
  explicit OneHandle(KyCameraHandle handle) : handle_(handle) {}
  std::optional<KyCameraHandle> getCameraHandle(const std::string& path) override {
    if (path != "/dev/video0") return std::nullopt;
    return handle_;
  }
  bool validateHandle(const KyCameraHandle& handle) override { return handle.handleId > 0; }
  void debugCameraHandles() override {}

 private:
  KyCameraHandle handle_;
};

// Brings the camera up in the order initialize, open, switch to automatic exposure, then watches
// the live holder before, during and after streaming. At each stage the readings must keep
// changing without an error.
TEST(RealtimeExposureGainSimTest, ThePollFollowsAutomaticExposureThroughAStreamStartAndStop) {
  // A handler left registered for this channel would answer in place of the simulated library.
  kv::ChannelRegistry::instance().removeHandler("kovirasdk");
  kvtest::SimSession session;
  auto initialized = kvtest::run(KoviraSDKService::initializeCameraDevice(0));
  ASSERT_TRUE(initialized.isSuccess());
  const KyCameraHandle handle = *initialized.data();
  ASSERT_TRUE(kvtest::run(KoviraSDKService::openCamera(handle)).isSuccess());
  ASSERT_TRUE(
      kvtest::run(KoviraSDKService::setIspProperty(handle, kv::KyIspImageProperties::exposureMode, 1)).isSuccess());

  const kv::CameraEntity camera(kv::CameraFields{.deviceName = "Kovira KV-0821-C12-M", .devicePath = "/dev/video0"});
  kv::ProviderContainer container;
  container.overrideProvider(
      kv::cameraHandleServiceProvider,
      [handle](kv::Ref&) -> std::shared_ptr<kv::CameraHandleService> { return std::make_shared<OneHandle>(handle); });
  // A 100 ms period gathers values quickly, and the 2000 ms bound keeps a slow call from being
  // taken for a disconnection.
  container.overrideProvider(kv::liveReadTimingProvider, [](kv::Ref&) { return kv::LiveReadTiming{100, 2000}; });
  container.overrideProvider(kv::propertyMainCameraProvider,
                             [camera](kv::Ref&) -> std::optional<kv::CameraEntity> { return camera; });
  auto subscription = container.listen(kv::realtimeExposureGainProvider(camera), [] {});
  auto holder = container.read(kv::realtimeExposureGainProvider(camera));

  // Sets keep distinct values, so their size shows that the readings change and not merely that
  // polls happen.
  std::set<int> exposures;
  std::set<int> gains;
  // The count is cumulative over the stages. A check adds at most one exposure, so a stage ends
  // with exactly the requested number: 2, then 4, then 6, and each stage has to supply two values
  // not seen before. An error in the state blocks success, and the stage fails after 10 seconds.
  const auto collectUntil = [&](size_t count) {
    return kvtest::waitUntil(
        [&] {
          const auto& state = holder->state();
          if (state.exposureTime) exposures.insert(*state.exposureTime);
          if (state.gain) gains.insert(*state.gain);
          return exposures.size() >= count && !state.error;
        },
        10000);
  };
  ASSERT_TRUE(collectUntil(2)) << holder->state().error.value_or("");
  ASSERT_TRUE(kvtest::run(KoviraSDKService::startStreaming(handle)).isSuccess());
  ASSERT_TRUE(collectUntil(4)) << holder->state().error.value_or("");
  ASSERT_TRUE(kvtest::run(KoviraSDKService::stopStreaming(handle)).isSuccess());
  ASSERT_TRUE(collectUntil(6)) << holder->state().error.value_or("");
  EXPECT_TRUE(holder->isPolling());
  EXPECT_GT(gains.size(), 1u) << "the gain moves as well";

  // The holder is released and the event loop run briefly before the camera is closed, so that the
  // poll does not go on reading from a closed camera.
  subscription.close();
  kvtest::pump(10);
  kvtest::run(KoviraSDKService::closeCamera(handle));
}

}  // namespace
