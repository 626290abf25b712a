#pragma once

// The published camera discovery, its entries, and the index the user picked.

#include <qcoro/qcorotask.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/state/async_value.h"
#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_discovery_entity.h"

namespace kv {

class DiscoverCamerasUseCase;

using CameraDiscoveryValue = AsyncValue<std::optional<CameraDiscoveryEntity>>;

// The last published discovery; initially data without an entity. Written by the user's discover
// action and by the background discovery when the list changes.
class CameraDiscoveryNotifier : public StateNotifier<CameraDiscoveryValue> {
  Q_OBJECT
 public:
  explicit CameraDiscoveryNotifier(std::shared_ptr<DiscoverCamerasUseCase> discoverCameras)
      : StateNotifier(CameraDiscoveryValue::data(std::nullopt)), discoverCameras_(std::move(discoverCameras)) {}

  // Publishes loading, then the discovery or the failure.
  QCoro::Task<> discoverCameras();
  // Publishes data with `discovery`.
  void setDiscovery(CameraDiscoveryEntity discovery);

  // The entity of a data state, else none.
  std::optional<CameraDiscoveryEntity> discovery() const;

 private:
  std::shared_ptr<DiscoverCamerasUseCase> discoverCameras_;
};

// The main camera's index in the discovery list; none when no camera is chosen.
class SelectedCameraIndexNotifier : public StateNotifier<std::optional<int>> {
  Q_OBJECT
 public:
  SelectedCameraIndexNotifier() : StateNotifier(std::nullopt) {}
  void set(std::optional<int> index) { setState(index); }
};

extern const NotifierProvider<CameraDiscoveryNotifier> cameraDiscoveryProvider;
// The discovery's entries; empty without an entity, while loading and in error.
extern const Provider<std::vector<std::string>> availableCameraDevicesProvider;
extern const Provider<bool> isCameraDiscoveryLoadingProvider;
extern const NotifierProvider<SelectedCameraIndexNotifier> selectedCameraIndexProvider;

}  // namespace kv
