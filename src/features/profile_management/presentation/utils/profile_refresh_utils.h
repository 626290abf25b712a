#pragma once

#include <qcoro/qcorotask.h>

#include "features/camera_management/domain/entities/camera_entity.h"

namespace kv {

class ProviderContainer;

// Makes the property holders read their values again after a profile was applied.
class ProfileRefreshUtils {
 public:
  // Refreshes, all at once, the holders of the properties a profile records for the camera's
  // control mode: the 12 UVC types, or the ISP types (26 with eHDR, else 21). Errors are only
  // logged. Gives the number of holders refreshed. `container` must outlive the task.
  static QCoro::Task<int> refreshPropertiesByMode(ProviderContainer& container, CameraEntity camera);
};

}  // namespace kv
