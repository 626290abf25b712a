/*
 * Puts real repositories, use cases and a stream manager behind the camera providers of a private
 * container, while the SDK, the native frame calls and the timers are under the test's control. A
 * test usually begins with facade(), which creates the connection state and waits for the first
 * discovery, then fires timers by hand, selects a camera and starts streaming. The use cases and
 * the manager share one repository, so what one of them caches there the others see. Timers are
 * told apart only by their interval, because the discovery service and the connection notifier
 * draw from the same ManualTimers.
 */
#pragma once

// Test doubles of the connection tests: hand-ticked timers, and a fixture that wires the
// camera entries of the state store to the fake SDK, a real repository and a stream manager
// over scripted natives.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera_sdk_fake.h"
#include "core/app_services/camera_handle_service.h"
#include "core/platform/state/provider.h"
#include "core/utils/camera_utils.h"
#include "features/camera_management/data/repositories/camera_format_repository_impl.h"
#include "features/camera_management/data/repositories/camera_repository_impl.h"
#include "features/camera_management/data/services/background_camera_discovery_service_impl.h"
#include "features/camera_management/data/services/camera_connection_monitor_service_impl.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/data/services/camera_streaming_service_impl.h"
#include "features/camera_management/domain/services/periodic_timer.h"
#include "features/camera_management/domain/usecases/camera_usecases.h"
#include "features/camera_management/domain/usecases/set_format_use_case.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/camera_management/stream_test_support.h"
#include "support/event_loop.h"

namespace kvtest {

// A timer that ticks only when the test says so.
class ManualTimer : public kv::PeriodicTimer {
 public:
  // Starting only records the interval and the callback. A second start replaces both.
  void start(int intervalMs, std::function<void()> tick) override {
    interval = intervalMs;
    tick_ = std::move(tick);
    active = true;
  }
  // The interval and the callback stay in place, so withInterval() still finds a stopped timer and
  // a test can check that it is inactive.
  void stop() override { active = false; }
  bool isActive() const override { return active; }
  void fire() {
    if (active && tick_) tick_();
  }

  int interval = 0;
  bool active = false;

 private:
  std::function<void()> tick_;
};

// Hands out ManualTimers and keeps them reachable.
class ManualTimers {
 public:
  kv::PeriodicTimerFactory factory() {
    // The factory and the forwarders it makes point back into this object, so it must outlive each
    // component that holds one of its timers.
    return [this]() {
      auto timer = std::make_unique<ManualTimer>();
      timers_.push_back(timer.get());
      owned_.push_back(timer.get());
      // The component gets a Forwarder of its own to destroy, while the ManualTimer passes to
      // owned_ and lives until ManualTimers is destroyed.
      return std::unique_ptr<kv::PeriodicTimer>(new Forwarder(timer.release()));
    };
  }
  // The latest timer started with `intervalMs`.
  ManualTimer* withInterval(int intervalMs) {
    // The search runs from the newest timer to the oldest by creation. If a component made two
    // timers of 1000 ms, the second is found. A timer not yet started has interval 0 and does not
    // match.
    for (auto it = timers_.rbegin(); it != timers_.rend(); ++it) {
      if ((*it)->interval == intervalMs) return *it;
    }
    return nullptr;
  }
  // Does nothing when no timer has this interval or when the one found is stopped.
  void fire(int intervalMs) {
    if (auto* timer = withInterval(intervalMs)) timer->fire();
  }
  ~ManualTimers() {
    for (auto* timer : owned_) delete timer;
  }

 private:
  // Owned by the component; the timer itself stays alive for the test's checks.
  class Forwarder : public kv::PeriodicTimer {
   public:
    explicit Forwarder(ManualTimer* timer) : timer_(timer) {}
    // A component that drops its timer without calling stop() still shows up as an inactive
    // ManualTimer, and a later fire() cannot call into the destroyed component.
    ~Forwarder() override { timer_->stop(); }
    void start(int intervalMs, std::function<void()> tick) override { timer_->start(intervalMs, std::move(tick)); }
    void stop() override { timer_->stop(); }
    bool isActive() const override { return timer_->isActive(); }

   private:
    ManualTimer* timer_;
  };
  std::vector<ManualTimer*> timers_;
  std::vector<ManualTimer*> owned_;
};

inline kv::CameraDiscoveryEntity discoveryOf(std::vector<std::string> entries) {
  return kv::CameraDiscoveryEntity(std::move(entries), QDateTime::currentDateTime());
}

// The camera entries of a private container over the fake SDK of CameraSdkTest.
class ConnectionTest : public CameraSdkTest {
 protected:
  void SetUp() override {
    CameraSdkTest::SetUp();
    for (const char* method : {"startStreaming", "stopStreaming"}) sdk->on(method, FakeChannelHandler::value(0));
    // The reader is a process-wide setting. Here it reports no preferred format, and TearDown
    // clears it again.
    kv::CameraUtils::setPreferredStreamFormatReader([] { return std::optional<kv::PreferredStreamFormat>(); });

    kv::CameraStreamEnvironment environment;
    // The lookup runs at each call, so the manager sees the handle the repository holds at that
    // moment and not one from the time of SetUp.
    environment.cameraHandle = [this](const std::string& path) { return repository->getCachedCameraHandle(path); };
    // Every device path gets the id 1000, so tests can expect that id without registering a
    // camera.
    environment.uniqueId = [](const std::string&) -> std::optional<int> { return 1000; };
    // Each call makes new natives, gated so that no frame flows before the test permits it. They
    // are also kept in natives_, where the test can script them and TearDown can release them.
    environment.natives = [this]() {
      auto natives = std::make_shared<FakeNatives>();
      natives->gate();
      natives_.push_back(natives);
      return natives;
    };
    // A gated frame call gives up after 100 ms, which leaves the worker time to get back to its
    // messages within this limit.
    environment.stopTimeoutMs = 300;
    manager = std::make_unique<kv::CameraStreamManager>(std::move(environment));
    streaming = std::make_shared<kv::CameraStreamingServiceImpl>(manager.get());
    // The service's waits end at once and their lengths land in delays, so a test can check them
    // without spending the time.
    streaming->setDelayForTesting([this](int ms) { return recordDelay(ms); });
    setFormatUseCase = std::make_shared<kv::SetFormatUseCase>(formats, streaming);

    auto discover = std::make_shared<kv::DiscoverCamerasUseCase>(repository);
    discoveryService = std::make_shared<kv::BackgroundCameraDiscoveryServiceImpl>(discover, timers.factory());
    // The overrides are all in place before anything reads the container, so no provider is first
    // built with its normal dependencies.
    container.overrideProvider(kv::cameraRepositoryProvider,
                               [this](kv::Ref&) -> std::shared_ptr<kv::CameraRepository> { return repository; });
    container.overrideProvider(kv::discoverCamerasUseCaseProvider, [discover](kv::Ref&) { return discover; });
    container.overrideProvider(kv::selectCameraUseCaseProvider, [this](kv::Ref&) {
      return std::make_shared<kv::SelectCameraUseCase>(repository, formats);
    });
    container.overrideProvider(kv::closeCameraUseCaseProvider, [this](kv::Ref&) {
      return std::make_shared<kv::CloseCameraUseCase>(repository, streaming);
    });
    container.overrideProvider(kv::releaseCameraUseCaseProvider,
                               [this](kv::Ref&) { return std::make_shared<kv::ReleaseCameraUseCase>(repository); });
    container.overrideProvider(kv::setOspProfileFlagUseCaseProvider,
                               [this](kv::Ref&) { return std::make_shared<kv::SetOspProfileFlagUseCase>(repository); });
    container.overrideProvider(kv::setFormatUseCaseProvider, [this](kv::Ref&) { return setFormatUseCase; });
    container.overrideProvider(
        kv::backgroundCameraDiscoveryServiceProvider,
        [this](kv::Ref&) -> std::shared_ptr<kv::BackgroundCameraDiscoveryService> { return discoveryService; });
    container.overrideProvider(kv::cameraConnectionMonitorServiceProvider,
                               [](kv::Ref&) -> std::shared_ptr<kv::CameraConnectionMonitorService> {
                                 return std::make_shared<kv::CameraConnectionMonitorServiceImpl>();
                               });
    container.overrideProvider(kv::cameraConnectionProvider, [this](kv::Ref& ref) {
      return kv::createCameraConnectionNotifier(ref, timers.factory());
    });
    container.overrideProvider(kv::cameraStreamProvider, [this](kv::Ref& ref) {
      return std::make_shared<kv::CameraStreamNotifier>(ref.read(kv::cameraFpsProvider), manager.get());
    });
  }

  void TearDown() override {
    // This comes first because a worker inside a blocked frame call cannot handle a stop message.
    // Shutting down the natives ends those waits, and only then can stopAll() finish in an orderly
    // way.
    for (auto& natives : natives_) natives->shutdown();
    kvtest::run(manager->stopAll());
    container.disposeAll();
    // The count of live workers is process-wide, so a thread left running here would also be
    // counted in the next test.
    EXPECT_TRUE(kvtest::waitForWorkerThreads());
    kv::CameraUtils::setPreferredStreamFormatReader({});
    CameraSdkTest::TearDown();
  }

  QCoro::Task<> recordDelay(int ms) {
    // The body never suspends, so the task is already complete when the caller awaits it.
    delays.push_back(ms);
    co_return;
  }

  // Creates the connection state through the facade; the first discovery has run.
  std::shared_ptr<kv::SelectedCameraNotifierCompat> facade() {
    auto selected = container.read(kv::selectedCameraProvider);
    // Data in the state alone is not enough: helpers such as discoverInBackground() also need the
    // 1000 ms timer to have been started.
    EXPECT_TRUE(kvtest::waitUntil([&] { return connection()->state().hasData() && discoveryTimer(); }));
    return selected;
  }
  std::shared_ptr<kv::EnhancedCameraConnectionNotifier> connection() {
    return container.read(kv::cameraConnectionProvider);
  }
  std::shared_ptr<kv::CameraDiscoveryNotifier> discovery() { return container.read(kv::cameraDiscoveryProvider); }
  ManualTimer* discoveryTimer() { return timers.withInterval(1000); }
  ManualTimer* checkTimer() { return timers.withInterval(2000); }

  // The SDK answers the next discoveries with `entries`; one background tick.
  void discoverInBackground(std::vector<std::string> entries) {
    // Needs facade() to have run, because discoveryTimer() is null until then. The answer must be
    // set before the tick that asks for it, and the pump lets the asynchronous discovery finish.
    sdk->on("discoverCameraDevices", FakeChannelHandler::value(entries));
    discoveryTimer()->fire();
    kvtest::pump(5);
  }
  kv::CameraEntity select(int index) {
    kvtest::run(facade()->selectCamera(index));
    auto camera = connection()->selectedCamera();
    // A failed selection is reported with the provider's error text, and the test goes on with an
    // empty camera instead of reading an empty optional.
    EXPECT_TRUE(camera.has_value()) << container.read(kv::cameraErrorMessageProvider).value_or("");
    return camera.value_or(kv::CameraEntity(kv::CameraFields{}));
  }
  void startStreaming(const kv::CameraEntity& camera) {
    // The callback stays in use after this returns, so errors of the running stream are added to
    // streamErrors later, as the event loop runs.
    kvtest::run(container.read(kv::cameraStreamProvider)->startStreaming(camera, [this](int code) {
      streamErrors.push_back(code);
    }));
  }
  int countOf(const std::string& method) const { return sdk->countOf(method); }

  // The repositories are built with the fixture, before SetUp. formats takes repository in its
  // initializer and so must stay declared after it.
  std::shared_ptr<kv::CameraRepositoryImpl> repository = std::make_shared<kv::CameraRepositoryImpl>(
      std::make_shared<kv::CameraRemoteDataSourceImpl>(), std::make_shared<kv::CameraDetailsRemoteDataSourceImpl>());
  std::shared_ptr<kv::CameraFormatRepositoryImpl> formats =
      std::make_shared<kv::CameraFormatRepositoryImpl>(std::make_shared<kv::CameraFormatRemoteDataSourceImpl>(
          std::make_shared<kv::CameraHandleServiceImpl>(repository)));
  // Declared ahead of the manager and the container, so it is destroyed after them and still takes
  // what they log on their way out.
  ThreadLogCapture log;
  ManualTimers timers;
  std::unique_ptr<kv::CameraStreamManager> manager;
  std::shared_ptr<kv::CameraStreamingServiceImpl> streaming;
  std::shared_ptr<kv::SetFormatUseCase> setFormatUseCase;
  std::shared_ptr<kv::BackgroundCameraDiscoveryServiceImpl> discoveryService;
  std::vector<std::shared_ptr<FakeNatives>> natives_;
  std::vector<int> delays;
  std::vector<int> streamErrors;
  // Declared last and so destroyed first: its providers hold a plain pointer to manager and timers
  // that forward into timers.
  kv::ProviderContainer container;
};

}  // namespace kvtest
