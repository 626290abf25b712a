#pragma once

// The per-slot record beside the grid state: the last successful assignment of each slot, its
// last assignment error and the slots whose assignment runs. Runs the two slot use cases and
// never raises.

#include <qcoro/qcorotask.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/simulation/domain/entities/camera_assignment_result.h"

namespace kv {

class ApplyCameraConfigurationUseCase;
class AssignCameraToSlotUseCase;

struct SimulationCameraState {
  std::map<int, CameraAssignmentResult> assignments;
  std::map<int, std::string> errors;
  std::set<int> loadingSlots;

  bool operator==(const SimulationCameraState&) const = default;
};

class SimulationCameraNotifier : public StateNotifier<SimulationCameraState> {
  Q_OBJECT
 public:
  SimulationCameraNotifier(std::shared_ptr<AssignCameraToSlotUseCase> assign,
                           std::shared_ptr<ApplyCameraConfigurationUseCase> configure);

  // The assignment, or none on failure (recorded as the slot's error).
  QCoro::Task<std::optional<CameraAssignmentResult>> assignCameraToSlot(CameraEntity camera, CameraConfigType type,
                                                                        std::optional<std::string> profileName,
                                                                        std::optional<int> profileIndex, int slot);
  // The configured camera, or none on failure (only logged).
  QCoro::Task<std::optional<CameraEntity>> applyConfigurationAfterStreaming(CameraEntity camera, CameraConfigType type,
                                                                            std::optional<std::string> profileName,
                                                                            std::optional<int> profileIndex);
  // Drops the slot's assignment and error; the state is replaced even when it had neither.
  void removeCameraFromSlot(int slot);
  // Files `result` as the slot's assignment (a camera that moved to this slot).
  void restoreAssignment(int slot, CameraAssignmentResult result);

 private:
  std::shared_ptr<AssignCameraToSlotUseCase> assign_;
  std::shared_ptr<ApplyCameraConfigurationUseCase> configure_;
};

extern const Provider<std::shared_ptr<AssignCameraToSlotUseCase>> assignCameraToSlotUseCaseProvider;
extern const Provider<std::shared_ptr<ApplyCameraConfigurationUseCase>> applyCameraConfigurationUseCaseProvider;
extern const NotifierProvider<SimulationCameraNotifier> simulationCameraProvider;

}  // namespace kv
