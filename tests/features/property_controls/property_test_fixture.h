/*
 * Gives the property-control tests a working stack without a device: data sources, repositories,
 * use cases and notifiers are the production ones, while the channel handler and the handle lookup
 * are fakes. SetUp scripts the channel answers, builds the layers from the data sources upwards
 * and hands them to a container through provider overrides. A test then chooses a main camera,
 * gets a notifier by its key and can record what that notifier publishes. The overrides read the
 * fixture's members when they run, so those members must be set before the container is asked for
 * a provider.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_services/camera_handle_service.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/channel/method_channel.h"
#include "features/property_controls/data/datasources/property_remote_data_sources.h"
#include "features/property_controls/data/repositories/property_repositories.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"

namespace kvtest {

// Handles 7 for /dev/video0 and 9 for /dev/video2; no handle for any other path.
class FakePropertyHandles : public kv::CameraHandleService {
 public:
  std::optional<kv::KyCameraHandle> getCameraHandle(const std::string& path) override {
    if (path == "/dev/video0") return kv::KyCameraHandle{7};
    if (path == "/dev/video2") return kv::KyCameraHandle{9};
    return std::nullopt;
  }
  // Any positive id passes, so handles 7 and 9 are both valid and an id of 0 or below is not.
  bool validateHandle(const kv::KyCameraHandle& h) override { return h.handleId > 0; }
  void debugCameraHandles() override {}
};

// Fields other than the three given keep their defaults, so two calls with the same arguments
// build cameras with the same field values. Tests rely on this when they look up a holder with a
// freshly built camera.
inline kv::CameraEntity propertyCamera(const std::string& path, kv::ControlMode mode = kv::ControlMode::isp,
                                       const std::string& name = "KV-0821-C") {
  return kv::CameraEntity(kv::CameraFields{.deviceName = name, .devicePath = path, .controlMode = mode});
}

// The real data layer over a fake "kovirasdk" channel, in a private container whose main camera
// the test sets. Reads answer {"value": 40, "flag": 0}, ranges 0..255 default 50, writes 0.
class PropertyFixture : public ::testing::Test {
 protected:
  // A derived fixture calls this first, because it creates the `sdk` and `container` that further
  // answers and overrides are added to.
  void SetUp() override {
    sdk = FakeChannelHandler::install("kovirasdk");
    sdk->on("getUVCImageProcessing", FakeChannelHandler::value(json{{"value", 40}, {"flag", 0}}));
    sdk->on("getISPImageProcessing", FakeChannelHandler::value(json{{"value", 40}, {"flag", 0}}));
    sdk->on("getUVCImageProcessingRange",
            FakeChannelHandler::value(json{{"min", 0}, {"max", 255}, {"step", 1}, {"default", 50}}));
    sdk->on("getISPImageProcessingRange",
            FakeChannelHandler::value(json{{"min", 0}, {"max", 255}, {"step", 1}, {"default", 50}}));
    sdk->on("setUVCImageProcessing", FakeChannelHandler::value(0));
    sdk->on("setISPImageProcessing", FakeChannelHandler::value(0));
    // Both repositories share this one handle service, so a path resolves to the same handle in
    // UVC and ISP mode.
    handles = std::make_shared<FakePropertyHandles>();
    uvcRepository = std::make_shared<kv::UvcPropertyRepositoryImpl>(
        std::make_shared<kv::UvcPropertyRemoteDataSourceImpl>(), handles);
    ispRepository = std::make_shared<kv::IspPropertyRepositoryImpl>(
        std::make_shared<kv::IspPropertyRemoteDataSourceImpl>(), handles);
    uvc = std::make_shared<kv::UvcPropertyUseCases>(std::make_shared<kv::GetUvcPropertyUseCase>(uvcRepository),
                                                    std::make_shared<kv::SetUvcPropertyUseCase>(uvcRepository),
                                                    std::make_shared<kv::GetUvcPropertyRangeUseCase>(uvcRepository),
                                                    std::make_shared<kv::ResetUvcPropertyUseCase>(uvcRepository));
    isp = std::make_shared<kv::IspPropertyUseCases>(std::make_shared<kv::GetIspPropertyUseCase>(ispRepository),
                                                    std::make_shared<kv::SetIspPropertyUseCase>(ispRepository),
                                                    std::make_shared<kv::GetIspPropertyRangeUseCase>(ispRepository),
                                                    std::make_shared<kv::ResetIspPropertyUseCase>(ispRepository));
    container = std::make_unique<kv::ProviderContainer>();
    container->overrideProvider(kv::uvcPropertyUseCasesProvider, [this](kv::Ref&) { return uvc; });
    container->overrideProvider(kv::ispPropertyUseCasesProvider, [this](kv::Ref&) { return isp; });
    // Captures the fixture rather than a copy of the camera, so a rebuild after setMainCamera
    // returns the new value.
    container->overrideProvider(kv::propertyMainCameraProvider, [this](kv::Ref&) { return mainCamera; });
  }
  void TearDown() override {
    // Subscriptions go before the container that issued them. The two timeouts and the channel
    // registry are process-wide, so whatever a test changed there has to be put back or it would
    // carry over into the next test.
    subscriptions.clear();
    container.reset();
    kv::KoviraSDKService::setIspWriteTimeoutMsForTesting(0);
    kv::IspPropertyRemoteDataSourceImpl::setWriteTimeoutMsForTesting(0);
    kv::ChannelRegistry::instance().removeHandler("kovirasdk");
  }

  // Makes `camera` the main camera (or none) as the selected-camera state would.
  void setMainCamera(std::optional<kv::CameraEntity> camera) {
    // The member is stored before the invalidation because the override reads it. In the other
    // order a rebuild could pick up the previous camera.
    mainCamera = std::move(camera);
    container->invalidate(kv::propertyMainCameraProvider);
  }

  // Watches the key's holder for the rest of the test.
  std::shared_ptr<kv::BasePropertyNotifier> watched(const kv::PropertyKey& key) {
    // The callback is empty because the subscription itself is what matters: it is kept in the
    // vector so that the holder returned below stays in use until TearDown.
    subscriptions.push_back(container->listen(kv::propertyProvider(key), [] {}));
    return container->read(kv::propertyProvider(key));
  }
  // A watched holder whose first load (value and range) has finished.
  std::shared_ptr<kv::BasePropertyNotifier> loaded(const kv::PropertyKey& key) {
    auto holder = watched(key);
    // Both conditions are needed, since a holder that is not loading may still have no property.
    // ASSERT_TRUE cannot be used in a function that returns a value, so after a timeout the
    // failure is recorded and the test goes on with an unloaded holder.
    EXPECT_TRUE(waitUntil([&] { return !holder->state().isLoading && holder->state().property.has_value(); }));
    return holder;
  }

  std::shared_ptr<FakeChannelHandler> sdk;
  std::shared_ptr<FakePropertyHandles> handles;
  std::shared_ptr<kv::UvcPropertyRepositoryImpl> uvcRepository;
  std::shared_ptr<kv::IspPropertyRepositoryImpl> ispRepository;
  std::shared_ptr<kv::UvcPropertyUseCases> uvc;
  std::shared_ptr<kv::IspPropertyUseCases> isp;
  // Tests start with this camera selected, in ISP mode, unless they call setMainCamera.
  std::optional<kv::CameraEntity> mainCamera = propertyCamera("/dev/video0");
  std::unique_ptr<kv::ProviderContainer> container;
  std::vector<kv::ProviderSubscription> subscriptions;
};

// Every state a holder publishes, in order.
class StateRecorder {
 public:
  // Recording starts here, so states published before construction are not in the list. Create the
  // recorder before triggering the change under test.
  explicit StateRecorder(const std::shared_ptr<kv::BasePropertyNotifier>& holder) : holder_(holder) {
    id_ = holder->listen(
        [this](const kv::BasePropertyState&, const kv::BasePropertyState& next) { states.push_back(next); });
  }
  ~StateRecorder() {
    // The listener captures this recorder, so it has to be removed before the recorder goes away.
    // If the holder is already gone there is nothing to remove.
    if (auto holder = holder_.lock()) holder->removeListener(id_);
  }
  // Compares the whole message and searches the full history, so a failure that a later state
  // cleared is still found.
  bool anyFailure(const std::string& message) const {
    for (const auto& s : states) {
      if (s.failure && s.failure->message() == message) return true;
    }
    return false;
  }

  std::vector<kv::BasePropertyState> states;

 private:
  // Weak, so that recording does not prolong the holder's life and hide its disposal.
  std::weak_ptr<kv::BasePropertyNotifier> holder_;
  int id_ = 0;
};

}  // namespace kvtest
