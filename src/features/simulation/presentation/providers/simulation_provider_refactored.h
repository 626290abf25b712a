#pragma once

// The grid's state holder: installs every grid state from the pure slot transitions, drives the
// slot streams through the grid streaming service, keeps the per-slot records in the slot
// camera holder, and empties slots whose camera discovery no longer lists. Operations on one
// camera run one after another; every write starts from the state current at that moment.
// Only assignCamera raises; every other failure is logged.

#include <qcoro/qcorotask.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/errors/failures.h"
#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_discovery_entity.h"
#include "features/simulation/domain/entities/camera_assignment_result.h"
#include "features/simulation/domain/entities/simulation_state.h"
#include "features/simulation/domain/services/simulation_slot_service.h"
#include "features/simulation/presentation/providers/device_path_queue.h"

namespace kv {

class SimulationCameraNotifier;
class SimulationStreamingService;

class SimulationNotifierRefactored : public StateNotifier<SimulationState> {
  Q_OBJECT
 public:
  static constexpr int kLayoutRestoreGapMs = 100;

  // What the holder uses of the camera connection state.
  struct CameraPorts {
    std::function<std::optional<CameraDiscoveryEntity>()> discovery;
    std::function<std::optional<CameraEntity>()> mainCamera;
    // Stops the main stream and clears the main selection (camera kept open, index none).
    std::function<QCoro::Task<>()> clearMainSelectionLightweight;
    // Ends the worker of a camera that has gone, without SDK calls.
    std::function<void(const std::string& devicePath)> handleStreamDisconnection;
    // Releases the SDK handle and drops the camera from the cache.
    std::function<QCoro::Task<Result<Unit>>(CameraEntity camera)> releaseCamera;
    // Drops a camera that has gone from the cache, without SDK calls.
    std::function<void(const std::string& devicePath)> dropFromCameraCache;
    std::function<QCoro::Task<>(int ms)> delay;
  };

  // The ports over `container`'s camera providers.
  static CameraPorts portsOf(ProviderContainer& container);

  SimulationNotifierRefactored(CameraPorts ports, std::shared_ptr<SimulationStreamingService> streaming,
                               std::shared_ptr<SimulationCameraNotifier> cameras);

  const SimulationSlotService& slotService() const { return slots_; }
  SimulationStreamingService& streaming() const { return *streaming_; }
  SimulationCameraNotifier& cameras() const { return *cameras_; }
  // Installs a state computed elsewhere (the conflict handling's soft removal).
  void setSimulationState(SimulationState next) { install(std::move(next)); }

  // Raises "Camera assignment failed - no result returned" when the record gives no result.
  QCoro::Task<> assignCamera(CameraEntity camera, CameraConfigType type, std::optional<std::string> profileName,
                             std::optional<int> profileIndex, int slot);
  QCoro::Task<> assignCameraFromRestoration(CameraAssignmentResult result, int slot);
  QCoro::Task<> updateStreamingStateFromRestoration(int slot);
  QCoro::Task<> removeCamera(int slot);
  QCoro::Task<> removeCameraOnDisconnection(int slot);
  QCoro::Task<> toggleStreaming(int slot);
  QCoro::Task<> streamAll();
  QCoro::Task<> stopAll();
  void synchronizeStreamingStates();
  QCoro::Task<> pauseAllStreaming();
  QCoro::Task<> resumeAllStreaming();
  QCoro::Task<> changeLayout(SimulationLayoutType layout);
  // The discovery watch: empties, one after another, the slots whose camera is not listed.
  QCoro::Task<> checkDiscovery(CameraDiscoveryEntity discovery);

  // The handler for a slot stream started elsewhere: errors are handled as after a start.
  std::function<void(int)> slotStreamErrorHandler(const std::string& devicePath) {
    return streamErrorHandler(devicePath, false);
  }
  // Waits for the earlier operations on the camera; later ones wait while the token lives.
  QCoro::Task<std::shared_ptr<void>> cameraTurn(std::string devicePath) { return queue_.turn(std::move(devicePath)); }
  // True while an operation on the camera's device path runs or waits.
  bool isCameraBusy(const std::string& devicePath) const { return queue_.isBusy(devicePath); }

 private:
  enum class ToggleIntent { flip, startOnly, stopOnly };
  enum class HandleFate { release, dropFromCache, keep };

  void install(SimulationState next);
  QCoro::Task<> toggle(int slot, ToggleIntent intent);
  QCoro::Task<> cleanUpSlot(int slot, CameraEntity camera, HandleFate fate);
  QCoro::Task<> applyConfigurations(std::vector<int> slots);
  QCoro::Task<> applyConfiguration(int slot, SimulationSlot held);
  QCoro::Task<> dropSurplusCamera(SimulationSlot dropped);
  QCoro::Task<> restoreStreams(std::map<std::string, bool> wasStreaming);
  // The handler of a started stream: clears the flag of the slot that holds the path; -3 removes it.
  std::function<void(int)> streamErrorHandler(const std::string& devicePath, bool duringRestart);
  std::optional<int> slotOf(const std::string& devicePath) const;
  void setFlag(int slot, bool flag);

  CameraPorts ports_;
  std::shared_ptr<SimulationStreamingService> streaming_;
  std::shared_ptr<SimulationCameraNotifier> cameras_;
  SimulationSlotService slots_;
  DevicePathQueue queue_;
};

// The grid holder of the container, with its discovery watch.
extern const NotifierProvider<SimulationNotifierRefactored> simulationProviderRefactored;
extern const Provider<std::shared_ptr<SimulationStreamingService>> simulationStreamingServiceProvider;
// The slot of the current state, or none.
extern ProviderFamily<Provider<std::optional<SimulationSlot>>, int> simulationSlotProviderRefactored;
// The slot holds a camera and is flagged streaming.
extern ProviderFamily<Provider<bool>, int> simulationSlotStreamingProviderRefactored;

}  // namespace kv
