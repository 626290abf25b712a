/*
 * Tracks slot assignments by changing a copy of the state and installing it whole. An assignment
 * marks its slot as loading, awaits the use case, then files either the result or an error on a
 * freshly read state. Applying a configuration leaves this state alone and reports through its
 * return value and the log. Removal and restoration change the records at once, which lets a
 * caller move them between slots. The providers at the end wire the notifier to use cases from the
 * service locator.
 */
#include "features/simulation/presentation/providers/simulation_camera_provider.h"

#include <QPointer>
#include <exception>

#include "core/platform/service_locator.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/simulation/domain/usecases/apply_camera_configuration_use_case.h"
#include "features/simulation/domain/usecases/assign_camera_to_slot_use_case.h"

namespace kv {

namespace {

const char* const kTag = "SimulationCameraNotifier";
const std::string kPrefix = "SimulationCameraNotifier: ";

void logInfo(const std::string& message) { devLogInfo(kPrefix + message, kTag); }

}  // namespace

SimulationCameraNotifier::SimulationCameraNotifier(std::shared_ptr<AssignCameraToSlotUseCase> assign,
                                                   std::shared_ptr<ApplyCameraConfigurationUseCase> configure)
    : StateNotifier(SimulationCameraState{}), assign_(std::move(assign)), configure_(std::move(configure)) {}

QCoro::Task<std::optional<CameraAssignmentResult>> SimulationCameraNotifier::assignCameraToSlot(
    CameraEntity camera, CameraConfigType type, std::optional<std::string> profileName, std::optional<int> profileIndex,
    int slot) {
  QPointer<SimulationCameraNotifier> self(this);
  const std::string path = camera.devicePath();
  {
    SimulationCameraState next = state();
    next.loadingSlots.insert(slot);
    // The slot's old error goes when a new attempt starts; its old assignment stays and survives a
    // failed attempt.
    next.errors.erase(slot);
    forceState(std::move(next));
  }
  logInfo("Assigning camera " + path + " to slot " + std::to_string(slot) + " with config " + displayName(type));
  std::optional<CameraAssignmentResult> result;
  std::optional<std::string> error;
  try {
    auto assign = assign_;
    Result<CameraAssignmentResult> assigned = co_await assign->call(camera, type, profileName, profileIndex);
    if (assigned.isRight()) {
      result = assigned.rightValue();
    } else {
      error = "Failed to assign camera: " + assigned.leftValue().message();
    }
  } catch (...) {
    error = "Unexpected error during camera assignment: " + errorText(std::current_exception());
  }
  // The guard turns null if the notifier is destroyed during the await; the result still reaches
  // the caller, but no member is touched.
  if (!self) co_return result;
  // The state is read again because other slots may have changed during the await. If slots 0 and
  // 1 are assigned together, a copy taken before the await would erase what slot 0 filed when slot
  // 1 ends.
  SimulationCameraState next = state();
  if (result) {
    next.assignments.insert_or_assign(slot, *result);
    logInfo("Successfully assigned camera " + path + " to slot " + std::to_string(slot));
  } else {
    // Each path above that leaves the result empty sets the error, so it can be dereferenced.
    next.errors.insert_or_assign(slot, *error);
    logInfo(*error);
  }
  next.loadingSlots.erase(slot);
  forceState(std::move(next));
  co_return result;
}

QCoro::Task<std::optional<CameraEntity>> SimulationCameraNotifier::applyConfigurationAfterStreaming(
    CameraEntity camera, CameraConfigType type, std::optional<std::string> profileName,
    std::optional<int> profileIndex) {
  const std::string path = camera.devicePath();
  devLogInfo(kPrefix + "Applying configuration after streaming for camera " + path, kTag,
             LogData{{"configType", displayName(type)}});
  try {
    auto configure = configure_;
    // Nothing of this object is used after the await, so no guard is needed.
    Result<CameraEntity> configured = co_await configure->call(camera, type, profileName, profileIndex);
    if (configured.isLeft()) {
      devLogError(kPrefix + "Failed to apply configuration: " + configured.leftValue().message(), kTag,
                  configured.leftValue().toString());
      co_return std::nullopt;
    }
    logInfo("Successfully applied configuration for camera " + path);
    co_return configured.rightValue();
  } catch (...) {
    devLogError(kPrefix + "Unexpected error during configuration application: " + errorText(std::current_exception()),
                kTag);
    co_return std::nullopt;
  }
}

void SimulationCameraNotifier::removeCameraFromSlot(int slot) {
  logInfo("Removing camera from slot " + std::to_string(slot));
  SimulationCameraState next = state();
  // The loading mark is left alone, so an assignment still running for this slot files its outcome
  // when it ends.
  next.assignments.erase(slot);
  next.errors.erase(slot);
  forceState(std::move(next));
}

void SimulationCameraNotifier::restoreAssignment(int slot, CameraAssignmentResult result) {
  SimulationCameraState next = state();
  next.assignments.insert_or_assign(slot, std::move(result));
  forceState(std::move(next));
}

const Provider<std::shared_ptr<AssignCameraToSlotUseCase>> assignCameraToSlotUseCaseProvider(
    "assignCameraToSlotUseCaseProvider", [](Ref&) { return sl.get<AssignCameraToSlotUseCase>(); });

const Provider<std::shared_ptr<ApplyCameraConfigurationUseCase>> applyCameraConfigurationUseCaseProvider(
    "applyCameraConfigurationUseCaseProvider", [](Ref&) { return sl.get<ApplyCameraConfigurationUseCase>(); });

const NotifierProvider<SimulationCameraNotifier> simulationCameraProvider("simulationCameraProvider", [](Ref& ref) {
  return std::make_shared<SimulationCameraNotifier>(ref.read(assignCameraToSlotUseCaseProvider),
                                                    ref.read(applyCameraConfigurationUseCaseProvider));
});

}  // namespace kv
