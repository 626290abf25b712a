#pragma once

#include <memory>

#include "features/camera_management/domain/services/camera_connection_monitor_service.h"

namespace kv {

class CameraRepository;

class CameraConnectionMonitorServiceImpl : public CameraConnectionMonitorService {
 public:
  // The repository is kept for the wiring only.
  explicit CameraConnectionMonitorServiceImpl(std::shared_ptr<CameraRepository> repository = nullptr)
      : repository_(std::move(repository)) {}

  QCoro::Task<bool> isCameraAvailableInDiscoveryByDevicePath(std::string devicePath,
                                                             std::vector<std::string> deviceEntries) override;

 private:
  std::shared_ptr<CameraRepository> repository_;
};

}  // namespace kv
