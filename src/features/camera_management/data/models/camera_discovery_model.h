#pragma once

#include <QDateTime>
#include <string>
#include <vector>

#include "features/camera_management/domain/entities/camera_discovery_entity.h"

namespace kv {

// The SDK's discovery list with the local time it was received.
class CameraDiscoveryModel {
 public:
  CameraDiscoveryModel(std::vector<std::string> deviceEntries, QDateTime discoveredAt)
      : deviceEntries_(std::move(deviceEntries)), discoveredAt_(std::move(discoveredAt)) {}

  // Stamps the current local time.
  static CameraDiscoveryModel fromSdkResponse(std::vector<std::string> entries) {
    return CameraDiscoveryModel(std::move(entries), QDateTime::currentDateTime());
  }

  const std::vector<std::string>& deviceEntries() const { return deviceEntries_; }
  const QDateTime& discoveredAt() const { return discoveredAt_; }
  CameraDiscoveryEntity toEntity() const { return CameraDiscoveryEntity(deviceEntries_, discoveredAt_); }

 private:
  std::vector<std::string> deviceEntries_;
  QDateTime discoveredAt_;
};

}  // namespace kv
