#pragma once

#include <qcoro/qcorotask.h>
#include <functional>
#include <string>

#include "features/camera_management/domain/entities/camera_discovery_entity.h"

namespace kv {

struct BackgroundDiscoveryConfig {
  int intervalMs = 1000;
};

// Asks the SDK for the camera list periodically and hands every result or error to callbacks.
class BackgroundCameraDiscoveryService {
 public:
  using ResultCallback = std::function<void(const CameraDiscoveryEntity&)>;
  using ErrorCallback = std::function<void(const std::string&)>;

  virtual ~BackgroundCameraDiscoveryService() = default;
  // Completes after the first discovery has been handled; ignored while running.
  virtual QCoro::Task<> start(BackgroundDiscoveryConfig config, ResultCallback onResult, ErrorCallback onError) = 0;
  virtual QCoro::Task<> stop() = 0;
  virtual bool isRunning() const = 0;
};

}  // namespace kv
