#pragma once

#include <QDateTime>
#include <optional>
#include <string>
#include <vector>

namespace kv {

// One discovery result: the SDK's entries ("<name> (<device path>)") in SDK order and when they came.
class CameraDiscoveryEntity {
 public:
  CameraDiscoveryEntity(std::vector<std::string> deviceEntries, QDateTime discoveredAt)
      : deviceEntries_(std::move(deviceEntries)), discoveredAt_(std::move(discoveredAt)) {}

  const std::vector<std::string>& deviceEntries() const { return deviceEntries_; }
  const QDateTime& discoveredAt() const { return discoveredAt_; }

  // The device path of entry [index]; absent out of range or when the entry carries no path.
  std::optional<std::string> getDevicePathFromIndex(int index) const;
  // The first index whose entry's device path equals `path`.
  std::optional<int> getDeviceIndexFromPath(const std::string& path) const;

  bool operator==(const CameraDiscoveryEntity&) const = default;

 private:
  std::vector<std::string> deviceEntries_;
  QDateTime discoveredAt_;
};

}  // namespace kv
