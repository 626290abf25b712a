#include "features/camera_management/presentation/providers/camera_conflict_provider.h"

#include <exception>
#include <functional>

#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/utils/camera_utils.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/simulation/data/services/simulation_streaming_service.h"
#include "features/simulation/presentation/providers/simulation_camera_provider.h"
#include "features/simulation/presentation/providers/simulation_provider_refactored.h"

namespace kv {

namespace {

const char* const kTag = "CameraConflictProvider";
const std::string kPrefix = "CameraConflictResolver: ";

void logInfo(const std::string& message) { devLogInfo(kPrefix + message, kTag); }

std::string mapText(const std::map<std::string, int>& map) {
  std::string text = "{";
  bool first = true;
  for (const auto& [path, slot] : map) {
    if (!first) text += ", ";
    first = false;
    text += path + ": " + std::to_string(slot);
  }
  return text + "}";
}

std::optional<CameraDiscoveryEntity> discoveryOf(ProviderContainer& container) {
  return container.read(cameraDiscoveryProvider)->discovery();
}

}  // namespace

std::optional<int> CameraConflictState::getConflictingSlot(const std::string& devicePath) const {
  auto it = camerasInSimulation.find(devicePath);
  if (it == camerasInSimulation.end()) return std::nullopt;
  return it->second;
}

std::size_t CameraConflictState::hash() const {
  std::size_t entries = 0;
  for (const auto& [path, slot] : camerasInSimulation) {
    entries ^= std::hash<std::string>{}(path)*31u + std::hash<int>{}(slot);
  }
  const std::size_t main = mainCameraDevicePath ? std::hash<std::string>{}(*mainCameraDevicePath) : 0u;
  return entries * 1000003u ^ main;
}

std::string CameraConflictState::toString() const {
  return "CameraConflictState(camerasInSimulation: " + mapText(camerasInSimulation) +
         ", mainCameraDevicePath: " + mainCameraDevicePath.value_or("null") + ")";
}

const Provider<CameraConflictState> cameraConflictProvider("cameraConflictProvider", [](Ref& ref) {
  CameraConflictState state;
  for (const auto& slot : ref.watch(simulationProviderRefactored)->state().slotsWithCameras()) {
    state.camerasInSimulation[slot.camera->devicePath()] = slot.index;
  }
  if (auto main = ref.watch(selectedCameraProvider)->camera()) state.mainCameraDevicePath = main->devicePath();
  return state;
});

const Provider<std::vector<std::string>> cameraDropdownItemsRobustProvider(
    "cameraDropdownItemsRobustProvider", [](Ref& ref) {
      std::vector<std::string> items;
      try {
        const auto entries = ref.watch(availableCameraDevicesProvider);
        const auto conflicts = ref.watch(cameraConflictProvider);
        for (const auto& entry : entries) {
          const auto path = CameraUtils::extractDevicePath(entry);
          const auto slot = path ? conflicts.getConflictingSlot(*path) : std::nullopt;
          if (slot) {
            items.push_back(entry + " (in use - slot " + std::to_string(*slot) + ")");
          } else {
            devLog("Camera display name", kTag, LogLevel::debug, std::nullopt, LogData{{"displayName", entry}});
            items.push_back(entry);
          }
        }
      } catch (...) {
        devLogError("Error in cameraDropdownItemsRobustProvider", kTag, errorText(std::current_exception()));
        items.clear();
      }
      return items;
    });

QCoro::Task<> CameraConflictResolver::removeConflictingCamera(ProviderContainer& container, int deviceIndex,
                                                              bool preserveHandleForMainCamera) {
  const CameraConflictState conflicts = container.read(cameraConflictProvider);
  auto holder = container.read(simulationProviderRefactored);
  const auto discovery = discoveryOf(container);
  if (!discovery) {
    logInfo("No camera discovery available");
    co_return;
  }
  const auto path = discovery->getDevicePathFromIndex(deviceIndex);
  const std::string index = std::to_string(deviceIndex);
  if (!path) {
    logInfo("Could not get device path for index " + index);
    co_return;
  }
  const auto slot = conflicts.getConflictingSlot(*path);
  logInfo("Checking conflicts for camera " + *path + " (index " + index + ")");
  logInfo("Cameras in simulation: " + mapText(conflicts.camerasInSimulation));
  logInfo("Main camera device path: " + conflicts.mainCameraDevicePath.value_or("null"));
  logInfo(std::string("Has saved state: ") + (holder->state().hasSavedState() ? "true" : "false"));
  logInfo("Conflicting slot for camera " + *path + " (index " + index +
          "): " + (slot ? std::to_string(*slot) : std::string("null")));
  if (!slot) {
    logInfo("No conflict detected for camera " + *path + " (index " + index + ")");
    co_return;
  }
  const std::string slotText = std::to_string(*slot);
  logInfo("Removing camera " + *path + " (index " + index + ") from slot " + slotText + " to resolve conflict");
  auto held = holder->state().getSlot(*slot);
  if (!held || !held->hasCamera() || held->camera->devicePath() != *path) {
    logInfo("Removing camera " + *path + " (index " + index + ") from saved state slot " + slotText);
    co_return;
  }
  if (preserveHandleForMainCamera) {
    logInfo("Performing soft removal (preserving handle) for camera " + *path + " from slot " + slotText);
    co_await softRemoveCameraFromSlot(container, *slot, *path);
    co_return;
  }
  spawn(holder->removeCamera(*slot));
}

QCoro::Task<> CameraConflictResolver::softRemoveCameraFromSlot(ProviderContainer& container, int slot,
                                                               std::string devicePath) {
  auto holder = container.read(simulationProviderRefactored);
  // After any grid operation on the camera that is under way, so that a start cannot outlive this.
  auto turn = co_await holder->cameraTurn(devicePath);
  auto held = holder->state().getSlot(slot);
  if (!held || !held->hasCamera() || held->camera->devicePath() != devicePath) co_return;
  if (held->isStreaming) {
    auto streaming = container.read(simulationStreamingServiceProvider);
    try {
      co_await streaming->stopStreamingForCamera(slot, *held->camera);
    } catch (...) {
      logInfo("Error stopping streaming during soft removal: " + errorText(std::current_exception()));
    }
  }
  container.read(simulationCameraProvider)->removeCameraFromSlot(slot);
  holder->setSimulationState(holder->slotService().removeCamera(holder->state(), slot));
  logInfo("Soft removal completed for camera " + devicePath + " from slot " + std::to_string(slot));
}

QCoro::Task<> CameraConflictResolver::removeFromMainCameraIfSelected(ProviderContainer& container, int deviceIndex) {
  const auto discovery = discoveryOf(container);
  if (!discovery) co_return;
  const auto path = discovery->getDevicePathFromIndex(deviceIndex);
  if (!path || !isMainCamera(container, deviceIndex)) co_return;
  logInfo("Removing camera " + *path + " (index " + std::to_string(deviceIndex) +
          ") from main camera selection (lightweight)");
  auto selected = container.read(selectedCameraProvider);
  co_await selected->clearSelectionLightweight();
  container.read(selectedCameraIndexProvider)->set(std::nullopt);
}

bool CameraConflictResolver::isMainCamera(ProviderContainer& container, int deviceIndex) {
  const auto discovery = discoveryOf(container);
  if (!discovery) return false;
  const auto path = discovery->getDevicePathFromIndex(deviceIndex);
  if (!path) return false;
  return container.read(cameraConflictProvider).isMainCamera(*path);
}

}  // namespace kv
