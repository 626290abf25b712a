#pragma once

// How the streaming format panel reaches the main camera: its current value, its changes and
// the format change. One entry of the store, so that the root (or a test) can supply it.

#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>
#include <optional>

#include "core/platform/state/async_value.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"

namespace kv {

using MainCameraValue = AsyncValue<std::optional<CameraEntity>>;

struct MainCameraAccess {
  // The main camera now: loading, data (a camera or none) or error.
  std::function<MainCameraValue()> read;
  // Calls onChange after every change of the main camera while the returned handle is kept.
  std::function<std::shared_ptr<void>(std::function<void()> onChange)> listen;
  // Sets the main camera's stream format to entry `index` of its format list.
  std::function<QCoro::Task<>(int index)> setFormat;
};

// Default: selectedCameraProvider and its setFormat; tests override it.
extern Provider<MainCameraAccess> mainCameraAccessProvider;

}  // namespace kv
