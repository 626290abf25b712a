#pragma once

// A camera is the main camera or in one grid slot, never both: which cameras sit in slots and
// which is the main camera, the grid's camera list labelled with the slot that uses a camera,
// and the steps that free a camera from a slot or from the main selection.

#include <qcoro/qcorotask.h>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/state/provider.h"

namespace kv {

struct CameraConflictState {
  // Device path -> index of the slot that holds it.
  std::map<std::string, int> camerasInSimulation;
  std::optional<std::string> mainCameraDevicePath;

  std::optional<int> getConflictingSlot(const std::string& devicePath) const;
  bool isMainCamera(const std::string& devicePath) const {
    return mainCameraDevicePath && *mainCameraDevicePath == devicePath;
  }
  // Independent of the order in which the map was filled.
  std::size_t hash() const;
  // "CameraConflictState(camerasInSimulation: {/dev/video0: 2}, mainCameraDevicePath: null)".
  std::string toString() const;
  bool operator==(const CameraConflictState&) const = default;
};

// Recomputed whenever the grid state or the main camera changes.
extern const Provider<CameraConflictState> cameraConflictProvider;
// The discovery entries, those of cameras in a slot followed by " (in use - slot <n>)".
extern const Provider<std::vector<std::string>> cameraDropdownItemsRobustProvider;

// Operations without state over a container's providers; deviceIndex is a discovery position.
class CameraConflictResolver {
 public:
  // Empties the slot that holds the camera: with preserveHandleForMainCamera the slot's stream
  // stops and the camera stays open (awaited); otherwise the grid's full removal is started.
  static QCoro::Task<> removeConflictingCamera(ProviderContainer& container, int deviceIndex,
                                               bool preserveHandleForMainCamera = false);
  // Clears the main selection lightly (stream stopped, camera kept open) when it is this camera.
  static QCoro::Task<> removeFromMainCameraIfSelected(ProviderContainer& container, int deviceIndex);
  static bool isMainCamera(ProviderContainer& container, int deviceIndex);

 private:
  static QCoro::Task<> softRemoveCameraFromSlot(ProviderContainer& container, int slot, std::string devicePath);
};

}  // namespace kv
