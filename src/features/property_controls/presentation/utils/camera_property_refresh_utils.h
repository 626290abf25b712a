#pragma once

#include <qcoro/qcorotask.h>

#include <string>

#include "features/camera_management/domain/entities/camera_entity.h"

namespace kv {

class ProviderContainer;

// Keeps the property holders true to the camera around a stream start or a format change.
// `container` must outlive the returned task (the root container does).
class CameraPropertyRefreshUtils {
 public:
  // Re-reads every property of the camera's control mode that the panel shows: the ISP section
  // list (25 with eHDR, else 20) or the nine adjustable UVC properties. All reads start at once
  // and are awaited together. Logs with `logTag`; an error is logged and raised again.
  static QCoro::Task<> refreshPropertiesAfterStreaming(ProviderContainer& container, CameraEntity camera,
                                                       std::string logTag);

  // Writes back, one after the other, the ISP exposure min and max time (only in auto exposure,
  // mode 1) and the MJPG quality, as their holders hold them. A property without a value is
  // skipped and a failed one logged; anything else is logged and raised again.
  static QCoro::Task<> reapplyIspPropertiesBeforeStreaming(ProviderContainer& container, CameraEntity camera);
};

}  // namespace kv
