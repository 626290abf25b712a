#pragma once

#include <qcoro/qcorotask.h>
#include <optional>
#include <string>

#include "features/camera_management/domain/entities/camera_entity.h"

namespace kv {

class ProviderContainer;

// The device steps of the on-sensor profile panel over the property holders of `container`
// (which must outlive the tasks). Nothing raises; every outcome is logged.
class OspProfileOperations {
 public:
  struct RefreshCounts {
    int uvc = 0;
    int isp = 0;
  };

  // After an activation, whatever the control mode: the 12 UVC holders of a profile and its ISP
  // holders (26 with eHDR, else 21) re-read, both groups at the same time.
  static QCoro::Task<RefreshCounts> refreshAfterActivation(ProviderContainer& container, CameraEntity camera);

  // Every adjustable UVC property back to its default, one after the other (the first failure
  // ends them), then the camera's ISP default with the panel's ISP holders re-read. Both parts
  // run whatever the other gave. Gives the first failure, or none.
  static QCoro::Task<std::optional<std::string>> resetToDefaults(ProviderContainer& container, CameraEntity camera);
};

}  // namespace kv
