#pragma once

#include <qcoro/qcorotask.h>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/state/async_value.h"
#include "features/camera_management/domain/entities/camera_discovery_entity.h"
#include "features/camera_management/domain/entities/camera_entity.h"

namespace kv {

using CameraDiscoveryState = AsyncValue<std::optional<CameraDiscoveryEntity>>;
using SelectedCameraState = AsyncValue<std::optional<CameraEntity>>;

// What the camera selection views read and call of the camera connection state. `fromRoot()`
// binds it to the root container's providers; tests hand in their own.
struct CameraSelectionSource {
  // Discovery.
  std::function<CameraDiscoveryState()> discoveryState;
  std::function<QCoro::Task<>()> discoverCameras;
  // Calls `onChange` after each change of the discovery state while the returned token lives.
  std::function<std::shared_ptr<void>(std::function<void()> onChange)> watchDiscovery;

  // Selection: the picked index, then the selection itself.
  std::function<void(std::optional<int>)> setSelectedIndex;
  std::function<QCoro::Task<>(int index)> selectCamera;
  std::function<SelectedCameraState()> selectedCamera;
  std::function<std::shared_ptr<void>(std::function<void()> onChange)> watchSelectedCamera;
  // The text of the selection's error, if any.
  std::function<std::optional<std::string>()> errorMessage;
  // Creates the connection state (and with it the background discovery) if nobody has.
  std::function<void()> ensureConnection;

  // Frees the camera at a discovery index from a grid slot, keeping its handle (optional).
  std::function<QCoro::Task<>(int index)> removeConflictingCamera;

  // Streaming of the main camera.
  std::function<bool(const std::string& devicePath)> isStreaming;
  std::function<QCoro::Task<>(std::string devicePath)> stopStreaming;

  // Refreshes the firmware information after a camera change (optional).
  std::function<QCoro::Task<>()> refreshFirmwareInfo;

  // The discovery strings when the state holds data with an entity, else an empty list.
  std::vector<std::string> availableDevices() const;
  bool isDiscoveryLoading() const { return discoveryState().isLoading(); }
  bool isSelectionLoading() const { return selectedCamera().isLoading(); }

  // The source bound to the root container (or the one installed by setDefault).
  static std::shared_ptr<CameraSelectionSource> fromRoot();
  // Installs the source that fromRoot() hands out (null: the root container again).
  static void setDefault(std::shared_ptr<CameraSelectionSource> source);
};

// The desktop's URL opener; tests install their own. Returns whether the address was opened.
struct UrlOpener {
  static bool open(const QUrl& url);
  static void setForTesting(std::function<bool(const QUrl&)> opener);
};

}  // namespace kv
