#pragma once

#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

namespace kv {

// Tells whether a camera is still among the discovered ones.
class CameraConnectionMonitorService {
 public:
  virtual ~CameraConnectionMonitorService() = default;
  // False for an empty path; true when an entry's device path equals it.
  virtual QCoro::Task<bool> isCameraAvailableInDiscoveryByDevicePath(std::string devicePath,
                                                                     std::vector<std::string> deviceEntries) = 0;
};

}  // namespace kv
