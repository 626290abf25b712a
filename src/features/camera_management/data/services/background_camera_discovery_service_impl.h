#pragma once

#include <memory>
#include <optional>

#include "features/camera_management/domain/services/background_camera_discovery_service.h"
#include "features/camera_management/domain/services/periodic_timer.h"

namespace kv {

class DiscoverCamerasUseCase;

// Runs one discovery at once and then one per interval tick (ticks do not wait for each other).
// A discovery still under way when the service stops hands its result to no one.
class BackgroundCameraDiscoveryServiceImpl : public BackgroundCameraDiscoveryService {
 public:
  explicit BackgroundCameraDiscoveryServiceImpl(std::shared_ptr<DiscoverCamerasUseCase> discoverCameras,
                                                PeriodicTimerFactory timerFactory = PeriodicTimerFactory());
  ~BackgroundCameraDiscoveryServiceImpl() override;

  QCoro::Task<> start(BackgroundDiscoveryConfig config, ResultCallback onResult, ErrorCallback onError) override;
  QCoro::Task<> stop() override;
  bool isRunning() const override { return isRunning_; }

 private:
  QCoro::Task<> performDiscovery();
  void cleanup();

  std::shared_ptr<DiscoverCamerasUseCase> discoverCameras_;
  PeriodicTimerFactory timerFactory_;
  std::unique_ptr<PeriodicTimer> timer_;
  bool isRunning_ = false;
  std::optional<BackgroundDiscoveryConfig> config_;
  ResultCallback onResult_;
  ErrorCallback onError_;
  // Changes on every start and stop, so that a late discovery of an earlier run is dropped.
  int run_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kv
