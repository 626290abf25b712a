#include "features/camera_management/presentation/widgets/add_camera_dialog_controller.h"

#include <QPointer>
#include <exception>
#include <memory>
#include <vector>

#include "core/platform/all_of.h"
#include "core/platform/async.h"
#include "core/platform/state/provider.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/domain/services/camera_configuration_validator.h"
#include "features/camera_management/presentation/providers/add_camera_dialog_provider.h"
#include "features/camera_management/presentation/providers/camera_conflict_provider.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/camera_management/presentation/providers/dialog_camera_provider.h"
#include "features/profile_management/presentation/providers/profile_providers.h"
#include "features/simulation/data/services/simulation_streaming_service.h"
#include "features/simulation/presentation/providers/simulation_camera_provider.h"
#include "features/simulation/presentation/providers/simulation_provider_refactored.h"
#include "presentation/widgets/dialogs/dialog_parts.h"

// Tasks with arguments are made in a statement of their own before they are awaited: GCC 12 may
// destroy the temporaries of an awaited full-expression twice.

namespace kv {

namespace {

const char* const kTag = "AddCameraDialogController";

void logInfo(const std::string& message) { devLogInfo(message, kTag); }
void logWarnings(const ValidationResult& result) {
  for (const auto& warning : result.warnings) devLogWarning("Warning: " + warning, kTag);
}
std::string n(int value) { return std::to_string(value); }
const char* boolText(bool value) { return value ? "true" : "false"; }

// Runs every task at once; resumes when all have ended and gives the first failure's text, if any.
QCoro::Task<std::optional<std::string>> allSettled(std::vector<QCoro::Task<>> tasks) {
  const auto errors = co_await allOf(std::move(tasks));
  if (errors.empty()) co_return std::nullopt;
  co_return errorText(errors.front());
}

}  // namespace

AddCameraDialogController::AddCameraDialogController(ProviderContainer& container, int slotIndex, QObject* parent)
    : QObject(parent), container_(&container), slotIndex_(slotIndex) {}

AddCameraDialogNotifier& AddCameraDialogController::dialog() const {
  return *container_->read(addCameraDialogNotifierProvider);
}

// ---- opening ----

QCoro::Task<> AddCameraDialogController::stopAllCameraStreaming() {
  QPointer<AddCameraDialogController> self(this);
  logInfo("Stopping all camera streaming for dialog operations");
  camerasToResume_.clear();
  auto holder = container_->read(simulationProviderRefactored);
  for (const auto& slot : holder->state().slotsWithCameras()) {
    if (!slot.isStreaming) continue;
    camerasToResume_[slot.camera->devicePath()] = true;
    logInfo("Tracked simulation camera " + slot.camera->devicePath() + " in slot " + n(slot.index) + " as streaming");
  }
  auto main = container_->read(selectedCameraProvider)->camera();
  auto streams = container_->read(cameraStreamProvider);
  if (main && streams->isStreaming(main->devicePath())) {
    const std::string path = main->devicePath();
    logInfo("Main camera " + path + " is streaming, stopping");
    camerasToResume_[path] = true;
    co_await streams->stopStreaming(path);
    if (!self) co_return;
  }
  co_await holder->pauseAllStreaming();
  if (!self) co_return;
  logInfo("Stopped " + n(static_cast<int>(camerasToResume_.size())) + " cameras for dialog operations");
}

QCoro::Task<> AddCameraDialogController::initializeAddMode() {
  dialog().initializeAddMode();
  co_return;
}

QCoro::Task<> AddCameraDialogController::initializeEditMode(std::optional<int> cameraIndex, CameraConfigType configType,
                                                            std::optional<int> profileIndex) {
  dialog().initializeEditMode(cameraIndex, configType, profileIndex);
  if (cameraIndex) co_await selectCameraInDialog(*cameraIndex);
}

// ---- choices ----

QCoro::Task<> AddCameraDialogController::onCameraSelectionChanged(int index) {
  const auto labels = container_->read(cameraDropdownItemsRobustProvider);
  const auto result = CameraConfigurationValidator::validateCameraSelection(labels, index);
  if (!result.isValid) {
    dialog().setError(*result.errorMessage);
    co_return;
  }
  logWarnings(result);
  dialog().updateSelectedCamera(index);
  co_await selectCameraInDialog(index);
}

QCoro::Task<> AddCameraDialogController::selectCameraInDialog(int index) {
  QPointer<AddCameraDialogController> self(this);
  // The dialog's own holder: the view keeps it alive while this runs.
  auto notifier = container_->read(addCameraDialogNotifierProvider);
  notifier->setLoading(true);
  try {
    auto cameraHolder = container_->read(dialogCameraProvider);
    co_await cameraHolder->selectCamera(index);
    if (!self) co_return;
    auto camera = cameraHolder->camera();
    if (camera && camera->isInitialized()) {
      auto profiles = container_->read(dialogProfileProvider);
      auto loading = profiles->loadProfiles(camera->deviceName());
      co_await std::move(loading);
      if (!self) co_return;
    }
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    if (!self) co_return;
    logInfo("Camera selection failed: " + error);
    notifier->setError(
        AddCameraDialogConstants::getCameraSelectionErrorMessage(QString::fromStdString(error)).toStdString());
  }
  notifier->setLoading(false);
}

void AddCameraDialogController::onConfigTypeChanged(CameraConfigType type) {
  logWarnings(
      CameraConfigurationValidator::validateConfigurationType(type, container_->read(dialogCameraProvider)->camera()));
  dialog().updateConfigType(type);
}

void AddCameraDialogController::onProfileSelectionChanged(std::optional<int> index) {
  const auto names = container_->read(dialogProfileNamesProvider);
  const auto profileSet = container_->read(dialogProfileProvider)->state().profileSet();
  const auto camera = container_->read(dialogCameraProvider)->camera();
  const auto result = CameraConfigurationValidator::validateProfileSelection(names, profileSet, index, camera);
  if (!result.isValid) {
    dialog().setError(*result.errorMessage);
    return;
  }
  logWarnings(result);
  dialog().updateSelectedProfile(index);
}

// ---- confirm ----

QCoro::Task<bool> AddCameraDialogController::onConfirm() {
  QPointer<AddCameraDialogController> self(this);
  auto notifier = container_->read(addCameraDialogNotifierProvider);
  const auto labels = container_->read(cameraDropdownItemsRobustProvider);
  const auto names = container_->read(dialogProfileNamesProvider);
  const auto validation = notifier->validateConfiguration(labels, names);
  if (!validation.isValid) {
    notifier->setError(*validation.errorMessage);
    co_return false;
  }
  notifier->setLoading(true);
  const AddCameraDialogState state = notifier->state();
  try {
    if (state.isEditMode()) {
      auto editing = handleEditMode(state);
      co_await std::move(editing);
    } else {
      auto adding = handleAddMode(state);
      co_await std::move(adding);
    }
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    if (!self) co_return false;
    if (state.isEditMode()) {
      notifier->setError("Failed to update camera: " + error);
    } else {
      notifier->setError("Failed to add camera: " + error);
    }
    notifier->setLoading(false);
    co_return false;
  }
  if (!self) co_return false;
  notifier->setLoading(false);
  co_return true;
}

std::optional<std::string> AddCameraDialogController::profileNameOf(const AddCameraDialogState& state) const {
  if (state.selectedConfigType() != CameraConfigType::profile || !state.selectedProfileIndex()) return std::nullopt;
  const auto names = container_->read(dialogProfileNamesProvider);
  const int index = *state.selectedProfileIndex();
  if (index < 0 || index >= static_cast<int>(names.size())) return std::nullopt;
  return names[static_cast<size_t>(index)];
}

QCoro::Task<> AddCameraDialogController::handleAddMode(AddCameraDialogState state) {
  QPointer<AddCameraDialogController> self(this);
  const int index = state.selectedCameraIndex().value_or(-1);
  ProviderContainer& container = *container_;
  try {
    co_await CameraConflictResolver::removeFromMainCameraIfSelected(container, index);
  } catch (...) {
    logInfo("Error removing camera " + n(index) +
            " from main camera selection: " + errorText(std::current_exception()));
  }
  if (!self) co_return;
  try {
    co_await CameraConflictResolver::removeConflictingCamera(container, index);
  } catch (...) {
    logInfo("Error resolving simulation conflicts for camera " + n(index) + ": " + errorText(std::current_exception()));
  }
  if (!self) co_return;
  logInfo("Camera will be assigned to slot " + n(slotIndex_) + " via simulation provider");
  auto camera = container_->read(dialogCameraProvider)->camera();
  if (!camera) throw Exception("Failed to initialize camera");
  auto holder = container_->read(simulationProviderRefactored);
  auto assigning = holder->assignCamera(*camera, state.selectedConfigType(), profileNameOf(state),
                                        state.selectedProfileIndex(), slotIndex_);
  co_await std::move(assigning);
  if (!self) co_return;
  logInfo("Add mode completed for slot " + n(slotIndex_));
}

QCoro::Task<> AddCameraDialogController::handleEditMode(AddCameraDialogState state) {
  const bool cameraChanged = state.selectedCameraIndex() != state.originalCameraIndex();
  const bool configChanged = state.selectedConfigType() != state.originalConfigType() ||
                             state.selectedProfileIndex() != state.originalProfileIndex();
  logInfo(std::string("Edit mode changes - Camera: ") + boolText(cameraChanged) +
          ", Config: " + boolText(configChanged));
  if (cameraChanged) {
    auto changing = handleCameraChange(std::move(state));
    co_await std::move(changing);
  } else if (configChanged) {
    auto changing = handleConfigurationChange(std::move(state));
    co_await std::move(changing);
  }
}

QCoro::Task<> AddCameraDialogController::handleCameraChange(AddCameraDialogState state) {
  QPointer<AddCameraDialogController> self(this);
  auto holder = container_->read(simulationProviderRefactored);
  co_await holder->removeCamera(slotIndex_);
  if (!self) co_return;
  auto adding = handleAddMode(std::move(state));
  co_await std::move(adding);
}

QCoro::Task<> AddCameraDialogController::handleConfigurationChange(AddCameraDialogState state) {
  QPointer<AddCameraDialogController> self(this);
  if (container_->read(simulationSlotStreamingProviderRefactored(slotIndex_))) {
    auto holder = container_->read(simulationProviderRefactored);
    co_await holder->toggleStreaming(slotIndex_);
    if (!self) co_return;
  }
  const CameraConfigType type = state.selectedConfigType();
  auto assigning = assignCameraToSlotDirectly(std::move(state));
  co_await std::move(assigning);
  if (!self) co_return;
  logInfo("Configuration changed to " + displayName(type) + " for slot " + n(slotIndex_));
}

QCoro::Task<> AddCameraDialogController::assignCameraToSlotDirectly(AddCameraDialogState state) {
  QPointer<AddCameraDialogController> self(this);
  logInfo("Applying configuration change for camera " + n(state.selectedCameraIndex().value_or(-1)) + " in slot " +
          n(slotIndex_));
  auto camera = container_->read(dialogCameraProvider)->camera();
  if (!camera) throw Exception("Camera not available for configuration change");
  auto record = container_->read(simulationCameraProvider);
  auto assigning = record->assignCameraToSlot(*camera, state.selectedConfigType(), profileNameOf(state),
                                              state.selectedProfileIndex(), slotIndex_);
  auto result = co_await std::move(assigning);
  if (!self) co_return;
  if (!result) throw Exception("Configuration change failed - no result returned");
  auto holder = container_->read(simulationProviderRefactored);
  auto writing = holder->assignCameraFromRestoration(*result, slotIndex_);
  co_await std::move(writing);
  if (!self) co_return;
  logInfo("Configuration change completed for slot " + n(slotIndex_));
}

// ---- closing ----

QCoro::Task<> AddCameraDialogController::resumeAllCameraStreaming() {
  QPointer<AddCameraDialogController> self(this);
  if (camerasToResume_.empty()) {
    logInfo("No cameras to resume - none were streaming before dialog");
    co_return;
  }
  logInfo("Resuming " + n(static_cast<int>(camerasToResume_.size())) + " cameras after dialog operations");
  try {
    auto holder = container_->read(simulationProviderRefactored);
    std::vector<QCoro::Task<>> resumes;
    for (const auto& slot : holder->state().slotsWithCameras()) {
      const CameraEntity& camera = *slot.camera;
      if (!camerasToResume_.count(camera.devicePath())) continue;
      logInfo("Resuming simulation camera " + camera.devicePath() + " in slot " + n(slot.index) +
              " (isInitialized: " + boolText(camera.isInitialized()) + ", isOpen: " + boolText(camera.isOpen()) + ")");
      resumes.push_back(resumeSlot(slot.index, camera));
    }
    if (!resumes.empty()) {
      const int count = static_cast<int>(resumes.size());
      auto failed = co_await allSettled(std::move(resumes));
      if (!self) co_return;
      if (failed) {
        logInfo("Error resuming simulation cameras: " + *failed);
      } else {
        logInfo("Successfully resumed " + n(count) + " simulation cameras");
      }
    }
  } catch (...) {
    logInfo("Error reading simulation providers for resume: " + errorText(std::current_exception()));
  }
  if (!self) co_return;
  camerasToResume_.clear();
  logInfo("Camera streaming resume completed");
}

QCoro::Task<> AddCameraDialogController::resumeSlot(int slot, CameraEntity camera) {
  auto holder = container_->read(simulationProviderRefactored);
  auto streaming = container_->read(simulationStreamingServiceProvider);
  QPointer<SimulationNotifierRefactored> guard(holder.get());
  const std::string path = camera.devicePath();
  try {
    auto resuming = streaming->resumeStreaming(slot, std::move(camera), holder->slotStreamErrorHandler(path));
    co_await std::move(resuming);
  } catch (...) {
    // Only a running stream is flagged and configured.
    auto failed = std::current_exception();
    if (guard) {
      holder->setSimulationState(holder->slotService().updateStreamingState(holder->state(), slot, false));
    }
    std::rethrow_exception(failed);
  }
  if (!guard) co_return;
  try {
    co_await holder->updateStreamingStateFromRestoration(slot);
  } catch (...) {
    logInfo("Error updating streaming state for slot " + n(slot) + ": " + errorText(std::current_exception()));
  }
}

}  // namespace kv
