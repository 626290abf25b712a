#pragma once

#include <qcoro/qcorotask.h>

#include "kovirasdk/ky_camera_handle.h"
#include "kovirasdk/ky_result.h"

namespace kv {

// The camera's current exposure time and gain, each read waiting at most `timeoutMs`; a read
// that takes longer is the failure "Camera disconnected - timeout" and its late answer is dropped.
QCoro::Task<KyResult<int>> readCurrentExposure(KyCameraHandle handle, int timeoutMs);
QCoro::Task<KyResult<int>> readCurrentGain(KyCameraHandle handle, int timeoutMs);

}  // namespace kv
