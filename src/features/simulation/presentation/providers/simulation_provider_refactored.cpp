/*
 * Drives a grid of camera slots: it puts cameras in and takes them out, starts and stops their
 * streams, rearranges them for a new layout and applies their configurations. Stream and handle
 * operations queue by device path and look at the grid again once their turn comes. Slot rules
 * return a new grid state, which is installed when it differs; the streaming service and the
 * camera ports do the outside work, and a second notifier holds the assignment records. Because
 * other work can run during an await, or destroy this object, a guard is checked before members
 * are used again.
 */
#include "features/simulation/presentation/providers/simulation_provider_refactored.h"

#include <QPointer>
#include <exception>

#include "core/managers/texture_manager.h"
#include "core/platform/all_of.h"
#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/utils/camera_utils.h"
#include "features/camera_management/domain/repositories/camera_repository.h"
#include "features/camera_management/domain/usecases/camera_usecases.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/simulation/data/services/simulation_streaming_service.h"
#include "features/simulation/presentation/providers/simulation_camera_provider.h"

namespace kv {

namespace {

const char* const kTag = "SimulationNotifierRefactored";

void logInfo(const std::string& message) { devLogInfo(message, kTag); }
std::string n(int value) { return std::to_string(value); }
const char* boolText(bool value) { return value ? "true" : "false"; }

// Releases the camera's SDK handle; a failure is only logged.
QCoro::Task<> releaseAndLog(std::function<QCoro::Task<Result<Unit>>(CameraEntity)> release, CameraEntity camera) {
  // The path is read first because the camera is moved into the call below. The callable is a
  // parameter, so it lives in this coroutine's frame until the release ends.
  const std::string path = camera.devicePath();
  try {
    Result<Unit> released = co_await release(std::move(camera));
    if (released.isLeft()) {
      logInfo("Warning - Failed to release camera " + path + ": " + released.leftValue().message());
    } else {
      logInfo("Camera " + path + " released successfully");
    }
  } catch (...) {
    logInfo("Error releasing camera " + path + ": " + errorText(std::current_exception()));
  }
}

}  // namespace

SimulationNotifierRefactored::CameraPorts SimulationNotifierRefactored::portsOf(ProviderContainer& container) {
  // The lambdas keep this raw pointer, so the container must outlive the notifier that gets the
  // ports. Providers are read when a port is called, so a port follows the current value and not
  // the one at construction.
  ProviderContainer* c = &container;
  CameraPorts ports;
  ports.discovery = [c]() { return c->read(cameraDiscoveryProvider)->discovery(); };
  ports.mainCamera = [c]() { return c->read(selectedCameraProvider)->camera(); };
  ports.clearMainSelectionLightweight = [c]() -> QCoro::Task<> {
    auto selected = c->read(selectedCameraProvider);
    co_await selected->clearSelectionLightweight();
    c->read(selectedCameraIndexProvider)->set(std::nullopt);
  };
  ports.handleStreamDisconnection = [c](const std::string& path) {
    c->read(cameraStreamProvider)->handleCameraDisconnection(path);
  };
  ports.releaseCamera = [c](CameraEntity camera) { return c->read(releaseCameraUseCaseProvider)->call(camera); };
  ports.dropFromCameraCache = [c](const std::string& path) {
    c->read(cameraRepositoryProvider)->clearCacheByDevicePath(path);
  };
  ports.delay = [](int ms) { return kv::delay(ms); };
  return ports;
}

SimulationNotifierRefactored::SimulationNotifierRefactored(CameraPorts ports,
                                                           std::shared_ptr<SimulationStreamingService> streaming,
                                                           std::shared_ptr<SimulationCameraNotifier> cameras)
    : StateNotifier(SimulationState::initial()),
      ports_(std::move(ports)),
      streaming_(std::move(streaming)),
      cameras_(std::move(cameras)) {
  // restoreStreams calls the delay without testing it, so a missing one is replaced here.
  if (!ports_.delay) ports_.delay = [](int ms) { return kv::delay(ms); };
}

void SimulationNotifierRefactored::install(SimulationState next) {
  if (next.isSameAs(state())) return;
  forceState(std::move(next));
}

void SimulationNotifierRefactored::setFlag(int slot, bool flag) {
  // A flag that already has the wanted value ends here, before a new state is built. An empty slot
  // goes on to the slot rules, which decide what becomes of it.
  auto current = state().getSlot(slot);
  if (current && current->hasCamera() && current->isStreaming == flag) return;
  install(slots_.updateStreamingState(state(), slot, flag));
}

std::optional<int> SimulationNotifierRefactored::slotOf(const std::string& devicePath) const {
  // The first slot whose camera has this path wins. The index holds for the state as it is now: a
  // camera can move during an await, so an index kept across one must be checked again.
  for (const auto& slot : state().slotsWithCameras()) {
    if (slot.camera->devicePath() == devicePath) return slot.index;
  }
  return std::nullopt;
}

// ---- removal ----

QCoro::Task<> SimulationNotifierRefactored::cleanUpSlot(int slot, CameraEntity camera, HandleFate fate) {
  // The caller must already hold the path's turn; taking one here would wait for the caller's own
  // token and hang. The fate decides about the handle: release awaits the port that frees it,
  // dropFromCache forgets the cached camera without releasing it, and keep does neither because
  // the same camera is about to be assigned again.
  QPointer<SimulationNotifierRefactored> self(this);
  const std::string path = camera.devicePath();
  if (fate == HandleFate::release) {
    co_await releaseAndLog(ports_.releaseCamera, camera);
    if (!self) co_return;
  } else if (fate == HandleFate::dropFromCache) {
    if (ports_.dropFromCameraCache) ports_.dropFromCameraCache(path);
    logInfo("Camera " + path + " dropped from the camera cache");
  }
  cameras_->removeCameraFromSlot(slot);
  // Only the camera that was cleaned up leaves; a camera put in meanwhile stays.
  auto current = state().getSlot(slot);
  if (current && current->hasCamera() && current->camera->devicePath() == path) {
    install(slots_.removeCamera(state(), slot));
  }
}

QCoro::Task<> SimulationNotifierRefactored::removeCamera(int slot) {
  QPointer<SimulationNotifierRefactored> self(this);
  logInfo("Manually removing camera from slot " + n(slot));
  auto held = state().getSlot(slot);
  if (!held || !held->hasCamera()) {
    logInfo("Slot " + n(slot) + " is already empty");
    co_return;
  }
  const CameraEntity camera = *held->camera;
  auto turn = co_await queue_.turn(camera.devicePath());
  if (!self) co_return;
  // Earlier turns may have emptied or refilled the slot. If removal is asked twice in a row for
  // slot 2, the second call waits, finds the slot empty and returns, so the handle is released
  // once.
  auto current = state().getSlot(slot);
  if (!current || !current->hasCamera() || current->camera->devicePath() != camera.devicePath()) {
    logInfo("Slot " + n(slot) + " is already empty");
    co_return;
  }
  // The flag alone is not enough: the stream error handler lowers it without releasing the
  // texture, so a held texture also calls for a stop.
  if (current->isStreaming || streaming_->holdsTexture(camera.devicePath())) {
    try {
      co_await streaming_->stopStreamingForCamera(slot, camera);
    } catch (...) {
      logInfo("Error stopping streaming during manual removal: " + errorText(std::current_exception()));
    }
    if (!self) co_return;
  }
  co_await cleanUpSlot(slot, camera, HandleFate::release);
  if (self) logInfo("SimulationNotifierRefactored: Camera manually removed successfully");
}

QCoro::Task<> SimulationNotifierRefactored::removeCameraOnDisconnection(int slot) {
  QPointer<SimulationNotifierRefactored> self(this);
  logInfo("Removing disconnected camera from slot " + n(slot));
  auto held = state().getSlot(slot);
  if (!held || !held->hasCamera()) {
    logInfo("Slot " + n(slot) + " is already empty");
    co_return;
  }
  const CameraEntity camera = *held->camera;
  const std::string path = camera.devicePath();
  auto turn = co_await queue_.turn(path);
  if (!self) co_return;
  auto current = state().getSlot(slot);
  if (!current || !current->hasCamera() || current->camera->devicePath() != path) {
    logInfo("Slot " + n(slot) + " is already empty");
    co_return;
  }
  // Unlike a manual removal, no stop is sent to the streaming service. A flagged stream is
  // reported as lost and its flag lowered; the texture is released in either case.
  if (current->isStreaming) {
    logInfo("Cleaning up streaming state for disconnected camera in slot " + n(slot));
    if (ports_.handleStreamDisconnection) ports_.handleStreamDisconnection(path);
    setFlag(slot, false);
  }
  streaming_->releaseTextureOf(path);
  co_await cleanUpSlot(slot, camera, HandleFate::dropFromCache);
  if (self) logInfo("SimulationNotifierRefactored: Disconnected camera removed successfully");
}

QCoro::Task<> SimulationNotifierRefactored::checkDiscovery(CameraDiscoveryEntity discovery) {
  QPointer<SimulationNotifierRefactored> self(this);
  const auto assigned = state().slotsWithCameras();
  if (assigned.empty()) co_return;
  const auto& entries = discovery.deviceEntries();
  const std::string m = std::to_string(entries.size());
  logInfo("Checking " + n(static_cast<int>(assigned.size())) + " assigned cameras against " + m +
          " discovered devices");
  std::vector<int> gone;
  for (const auto& slot : assigned) {
    const CameraEntity& camera = *slot.camera;
    bool available = false;
    // A path identifies one device, while a name may be shared. With two cameras of the same name
    // and one unplugged, a name match would still report both as available, so names serve just
    // the cameras without a path.
    if (!camera.devicePath().empty()) {
      available = CameraUtils::isCameraAvailableByDevicePath(camera.devicePath(), entries);
    } else {
      logInfo("No device path for camera " + camera.deviceName() + ", using name-based fallback");
      for (const auto& entry : entries) {
        if (CameraUtils::extractCameraName(entry) == camera.deviceName()) available = true;
      }
    }
    logInfo("Camera " + camera.devicePath() + " (" + camera.deviceName() + ") in slot " + n(slot.index) +
            " - Available: " + boolText(available) + " (discovery has " + m + " devices)");
    if (!available) gone.push_back(slot.index);
  }
  for (int slot : gone) {
    co_await removeCameraOnDisconnection(slot);
    if (!self) co_return;
    logInfo("Automatically removed disconnected camera from slot " + n(slot));
  }
}

// ---- assignment ----

QCoro::Task<> SimulationNotifierRefactored::assignCamera(CameraEntity camera, CameraConfigType type,
                                                         std::optional<std::string> profileName,
                                                         std::optional<int> profileIndex, int slot) {
  QPointer<SimulationNotifierRefactored> self(this);
  const std::string path = camera.devicePath();
  logInfo("Assigning camera " + path + " to slot " + n(slot));
  // A refused assignment returns quietly, whereas a failed one throws further down, so a caller
  // that needs to know must look at the grid as well as catch.
  if (!slots_.canAssignCamera(state(), slot, camera)) {
    logInfo("Cannot assign camera to slot " + n(slot));
    co_return;
  }
  // An exception while clearing conflicts is logged and the assignment goes on. The clearing runs
  // when the path has an index in the current discovery; without discovery data it is skipped.
  try {
    auto discovery = ports_.discovery ? ports_.discovery() : std::nullopt;
    auto index = discovery ? discovery->getDeviceIndexFromPath(path) : std::nullopt;
    if (index) {
      const auto mainPath = discovery->getDevicePathFromIndex(*index);
      const auto main = ports_.mainCamera ? ports_.mainCamera() : std::nullopt;
      if (mainPath && main && main->devicePath() == *mainPath) {
        logInfo("Removing camera " + path + " (index " + n(*index) + ") from main camera selection");
        // A local copy of the callable stays alive through the await. A coroutine lambda reads its
        // captures from the callable itself, which would be gone if this object were destroyed
        // meanwhile.
        auto clear = ports_.clearMainSelectionLightweight;
        co_await clear();
        if (!self) co_return;
      }
      auto conflicting = slotOf(path);
      devLogWarning(
          "Conflicting slot for camera", kTag,
          LogData{{"devicePath", path}, {"conflictingSlot", conflicting ? LogData(*conflicting) : LogData()}});
      if (!conflicting) {
        logInfo("No conflict detected for camera " + path);
      } else {
        logInfo("Removing camera " + path + " from slot " + n(*conflicting) + " to resolve conflict");
        // The same camera again: its stream stops and its record goes; the camera stays open.
        auto turn = co_await queue_.turn(path);
        if (!self) co_return;
        auto current = state().getSlot(*conflicting);
        if (current && current->hasCamera() && current->camera->devicePath() == path) {
          if (current->isStreaming || streaming_->holdsTexture(path)) {
            try {
              co_await streaming_->stopStreamingForCamera(*conflicting, *current->camera);
            } catch (...) {
              logInfo("Error stopping streaming during manual removal: " + errorText(std::current_exception()));
            }
            if (!self) co_return;
          }
          co_await cleanUpSlot(*conflicting, *current->camera, HandleFate::keep);
          if (!self) co_return;
        }
      }
    }
  } catch (...) {
    logInfo("Error resolving conflicts for camera " + path + ": " + errorText(std::current_exception()));
  }
  if (!self) co_return;
  auto cameras = cameras_;
  auto result = co_await cameras->assignCameraToSlot(camera, type, profileName, profileIndex, slot);
  if (!self) co_return;
  // This sits outside the try block above, so it reaches the awaiting caller. The assignment
  // notifier has already stored the error text for the slot.
  if (!result) throw Exception("Camera assignment failed - no result returned");
  // The other notifier has filed its record by now; this puts the same data into the grid. The
  // state is read after the await, so changes made to other slots meanwhile are kept.
  install(slots_.assignCamera(state(), slot, result->camera, type, result->firmwareInfo, profileName, profileIndex));
  logInfo("Camera assigned successfully");
}

QCoro::Task<> SimulationNotifierRefactored::assignCameraFromRestoration(CameraAssignmentResult result, int slot) {
  logInfo("Assigning camera " + result.camera.devicePath() + " to slot " + n(slot) + " from restoration");
  // The result is taken as it is: no conflict clearing, no new firmware read and no assignment
  // record. There is no await, so the grid is changed by the time the call returns.
  install(slots_.assignCamera(state(), slot, result.camera, result.selectedConfigType, result.firmwareInfo,
                              result.profileName, result.selectedProfileIndex));
  logInfo("Camera " + result.camera.devicePath() + " assigned to slot " + n(slot) + " successfully");
  co_return;
}

QCoro::Task<> SimulationNotifierRefactored::updateStreamingStateFromRestoration(int slot) {
  logInfo("Updating streaming state for slot " + n(slot) + " to true from restoration");
  setFlag(slot, true);
  logInfo("Streaming state for slot " + n(slot) + " updated to true successfully");
  // Parentheses give one element holding the slot number: for slot 3 the list is 3, whereas braces
  // would give the two elements 1 and 3.
  std::vector<int> list(1, slot);
  co_await applyConfigurations(std::move(list));
}

// ---- streaming ----

std::function<void(int)> SimulationNotifierRefactored::streamErrorHandler(const std::string& devicePath,
                                                                          bool duringRestart) {
  QPointer<SimulationNotifierRefactored> self(this);
  return [self, devicePath, duringRestart](int code) {
    if (!self) return;
    // The slot is looked up when the error comes, because a layout change may have moved the
    // camera since the stream started. An error for a camera no longer in the grid is ignored.
    auto slot = self->slotOf(devicePath);
    if (!slot) return;
    if (duringRestart) {
      logInfo("Streaming restart failed for camera " + devicePath + ": " + n(code));
    } else {
      logInfo("Real camera streaming error for slot " + n(*slot) + ": " + n(code));
    }
    self->setFlag(*slot, false);
    // Code -3 also takes the camera out of the grid. The removal is spawned, not awaited, because
    // the handler is a plain function; it queues behind the operation that holds the path, such as
    // the start that raised the error.
    if (code == -3) {
      logInfo(duringRestart ? "Device invalidation error during restart for slot " + n(*slot) + ", removing camera"
                            : "Device invalidation error detected for slot " + n(*slot) + ", removing camera");
      spawn(self->removeCameraOnDisconnection(*slot));
    }
  };
}

QCoro::Task<> SimulationNotifierRefactored::toggleStreaming(int slot) { return toggle(slot, ToggleIntent::flip); }

QCoro::Task<> SimulationNotifierRefactored::toggle(int slot, ToggleIntent intent) {
  QPointer<SimulationNotifierRefactored> self(this);
  auto held = state().getSlot(slot);
  if (!held || !held->hasCamera()) {
    logInfo("Cannot toggle streaming - slot " + n(slot) + " has no camera");
    co_return;
  }
  const std::string path = held->camera->devicePath();
  auto turn = co_await queue_.turn(path);
  if (!self) co_return;
  // Decided when the turn comes, on the slot as it is now.
  auto current = state().getSlot(slot);
  if (!current || !current->hasCamera() || current->camera->devicePath() != path) {
    logInfo("Cannot toggle streaming - slot " + n(slot) + " has no camera");
    co_return;
  }
  const CameraEntity camera = *current->camera;
  const bool flagged = current->isStreaming;
  // startOnly leaves a streaming slot alone and stopOnly a stopped one; flip goes on in both
  // cases. Of two queued startOnly calls the second does nothing if the first succeeded, while two
  // flips would start the stream and stop it again.
  if ((intent == ToggleIntent::startOnly && flagged) || (intent == ToggleIntent::stopOnly && !flagged)) co_return;

  // The service is not asked to stream a mock camera: its flag alone changes, and no configuration
  // follows.
  if (streaming_->isMockCamera(camera)) {
    logInfo("BEFORE toggle - slot " + n(slot) + " streaming: " + boolText(flagged));
    setFlag(slot, !flagged);
    logInfo("AFTER toggle - slot " + n(slot) + " streaming: " + boolText(!flagged));
    logInfo("Mock streaming toggled for slot " + n(slot) + ": " + boolText(flagged) + " -> " + boolText(!flagged));
    co_return;
  }
  bool configure = false;
  try {
    if (flagged) {
      co_await streaming_->stopStreamingForCamera(slot, camera);
      if (!self) co_return;
      setFlag(slot, false);
      logInfo("Real camera streaming stopped for slot " + n(slot));
    } else {
      if (!camera.isInitialized() || !camera.isOpen()) {
        logInfo("Real camera not ready for streaming in slot " + n(slot));
        co_return;
      }
      co_await streaming_->startStreaming(slot, camera, streamErrorHandler(path, false));
      if (!self) co_return;
      // The end of the await is not taken as proof of a running stream. The service is asked, and
      // both the flag and the later configuration follow its answer.
      const bool streaming = streaming_->isStreaming(path);
      setFlag(slot, streaming);
      logInfo(std::string("Real camera streaming state: ") + boolText(streaming));
      configure = streaming;
    }
  } catch (...) {
    if (!self) co_return;
    logInfo("Error with real camera streaming for slot " + n(slot) + ": " + errorText(std::current_exception()));
    // After an exception the flag is again taken from the service: a failed stop may leave the
    // stream running, and the slot then stays flagged.
    setFlag(slot, streaming_->isStreaming(path));
  }
  // The turn ends before the configuration starts, so a stop queued on this path need not wait for
  // it.
  turn.reset();
  if (!configure) co_return;
  std::vector<int> list(1, slot);
  co_await applyConfigurations(std::move(list));
}

void SimulationNotifierRefactored::synchronizeStreamingStates() {
  // Differences are collected first and installed as one state. If slots 0 to 2 are flagged on,
  // on, off and the service reports on, off, off, the map holds just slot 1 as false.
  std::map<int, bool> changed;
  for (const auto& slot : state().slotsWithCameras()) {
    const bool streaming = streaming_->isStreaming(slot.camera->devicePath());
    if (streaming != slot.isStreaming) changed[slot.index] = streaming;
  }
  if (!changed.empty()) install(slots_.updateMultipleStreamingStates(state(), changed));
}

QCoro::Task<> SimulationNotifierRefactored::streamAll() {
  QPointer<SimulationNotifierRefactored> self(this);
  logInfo("Starting stream all operation");
  // Matching the flags to the service first lets a stream that ended unnoticed count as idle, so
  // it is started again.
  synchronizeStreamingStates();
  std::vector<int> idle;
  for (const auto& slot : state().slotsWithCameras()) {
    if (!slot.isStreaming) idle.push_back(slot.index);
  }
  if (idle.empty()) {
    logInfo("No cameras to stream - all cameras are already streaming");
    co_return;
  }
  logInfo("Streaming " + n(static_cast<int>(idle.size())) + " cameras");
  std::vector<QCoro::Task<>> starts;
  // Tasks start as they are created, so cameras on different paths start side by side, while the
  // queue orders work on the same path.
  for (int slot : idle) starts.push_back(toggle(slot, ToggleIntent::startOnly));
  co_await allOf(std::move(starts));
  if (!self) co_return;
  logInfo("Stream all operation completed");
  co_await applyConfigurations(idle);
}

QCoro::Task<> SimulationNotifierRefactored::stopAll() {
  QPointer<SimulationNotifierRefactored> self(this);
  logInfo("Starting stop all operation");
  synchronizeStreamingStates();
  // Flagged slots, and slots whose camera has an operation under way (a start may be queued).
  std::vector<int> targets;
  for (const auto& slot : state().slotsWithCameras()) {
    if (slot.isStreaming || queue_.isBusy(slot.camera->devicePath())) targets.push_back(slot.index);
  }
  if (targets.empty()) {
    logInfo("No cameras to stop - all cameras are already stopped");
    co_return;
  }
  logInfo("Stopping " + n(static_cast<int>(targets.size())) + " cameras");
  std::vector<QCoro::Task<>> stops;
  // A stop for a busy slot waits behind the queued start and then sees the flag that start has
  // set. If the start failed, stopOnly finds nothing to do.
  for (int slot : targets) stops.push_back(toggle(slot, ToggleIntent::stopOnly));
  co_await allOf(std::move(stops));
  if (self) logInfo("Stop all operation completed");
}

QCoro::Task<> SimulationNotifierRefactored::pauseAllStreaming() {
  QPointer<SimulationNotifierRefactored> self(this);
  logInfo("Pausing all streaming cameras");
  // Pausing leaves the flags raised, which is how resumeAllStreaming can find these slots with the
  // same query.
  const auto flagged = state().streamingSlots();
  if (flagged.empty()) {
    logInfo("No streaming cameras to pause");
    co_return;
  }
  std::vector<QCoro::Task<>> pauses;
  for (const auto& slot : flagged) {
    // The lambda captures nothing and takes its data as parameters, because the temporary closure
    // dies at the end of the statement while the coroutine may run on. Parameters are copied into
    // the coroutine's frame.
    pauses.push_back([](SimulationNotifierRefactored* holder, int index, std::string path) -> QCoro::Task<> {
      QPointer<SimulationNotifierRefactored> guard(holder);
      auto streaming = holder->streaming_;
      auto turn = co_await holder->queue_.turn(path);
      if (!guard) co_return;
      co_await streaming->pauseStreaming(index, path);
    }(this, slot.index, slot.camera->devicePath()));
  }
  auto errors = co_await allOf(std::move(pauses));
  if (!self) co_return;
  if (errors.empty()) {
    logInfo("Successfully paused " + n(static_cast<int>(flagged.size())) + " streaming cameras");
  } else {
    logInfo("Error pausing streaming cameras: " + errorText(errors.front()));
  }
}

QCoro::Task<> SimulationNotifierRefactored::resumeAllStreaming() {
  QPointer<SimulationNotifierRefactored> self(this);
  logInfo("Resuming all streaming cameras");
  const auto flagged = state().streamingSlots();
  if (flagged.empty()) {
    logInfo("No streaming cameras to resume");
    co_return;
  }
  std::vector<int> indexes;
  std::vector<QCoro::Task<>> resumes;
  for (const auto& slot : flagged) {
    indexes.push_back(slot.index);
    resumes.push_back([](SimulationNotifierRefactored* holder, int index, std::string path) -> QCoro::Task<> {
      QPointer<SimulationNotifierRefactored> guard(holder);
      auto streaming = holder->streaming_;
      auto turn = co_await holder->queue_.turn(path);
      if (!guard) co_return;
      auto current = holder->state().getSlot(index);
      if (!current || !current->hasCamera() || current->camera->devicePath() != path) co_return;
      // The exception is kept until the flag has been refreshed, then thrown on so that it lands
      // in the error list below. Success and failure thus share the same update.
      std::exception_ptr failed;
      try {
        co_await streaming->resumeStreaming(index, *current->camera, holder->streamErrorHandler(path, false));
      } catch (...) {
        failed = std::current_exception();
      }
      if (!guard) co_return;
      holder->setFlag(index, streaming->isStreaming(path));
      if (failed) std::rethrow_exception(failed);
    }(this, slot.index, slot.camera->devicePath()));
  }
  auto errors = co_await allOf(std::move(resumes));
  if (!self) co_return;
  // One failed slot ends the call here: with two of three slots resumed and one error, this call
  // configures none of them.
  if (!errors.empty()) {
    logInfo("Error resuming streaming cameras: " + errorText(errors.front()));
    co_return;
  }
  logInfo("Successfully resumed " + n(static_cast<int>(flagged.size())) + " streaming cameras");
  co_await applyConfigurations(indexes);
}

// ---- layout ----

QCoro::Task<> SimulationNotifierRefactored::dropSurplusCamera(SimulationSlot dropped) {
  QPointer<SimulationNotifierRefactored> self(this);
  const CameraEntity camera = *dropped.camera;
  const std::string path = camera.devicePath();
  logInfo("Releasing camera " + path + " dropped from slot " + n(dropped.index) + " by the layout change");
  auto turn = co_await queue_.turn(path);
  if (!self) co_return;
  if (slotOf(path)) co_return;  // put back in meanwhile
  // The flag in the dropped slot may be out of date by now, so the service is asked whether there
  // is something to stop.
  if (streaming_->isStreaming(path) || streaming_->holdsTexture(path)) {
    try {
      co_await streaming_->stopStreamingForCamera(dropped.index, camera);
    } catch (...) {
      logInfo("Error stopping streaming of a dropped camera: " + errorText(std::current_exception()));
    }
    if (!self) co_return;
  }
  co_await releaseAndLog(ports_.releaseCamera, camera);
}

QCoro::Task<> SimulationNotifierRefactored::changeLayout(SimulationLayoutType layout) {
  QPointer<SimulationNotifierRefactored> self(this);
  if (layout == state().layout()) co_return;
  logInfo("Changing layout from " + iconName(state().layout()) + " to " + iconName(layout));
  // The streaming flags are keyed by device path, since slot numbers can change with the layout
  // while paths stay with their cameras. Both maps are filled before the new layout is installed.
  std::map<std::string, bool> wasStreaming;
  std::map<int, SimulationSlot> before;
  for (const auto& slot : state().slotsWithCameras()) {
    wasStreaming[slot.camera->devicePath()] = slot.isStreaming;
    before.emplace(slot.index, slot);
  }
  install(state().copyWithLayout(layout));

  // Records move with their cameras; cameras that no longer fit leave the grid for good.
  std::map<int, CameraAssignmentResult> records = cameras_->state().assignments;
  std::vector<SimulationSlot> dropped;
  // All old records go before one is put back from the copy above. Done slot by slot, a record
  // moved from slot 1 to slot 2 would be erased when old slot 2 came up. The error texts of these
  // slots are not carried over.
  for (const auto& [oldIndex, slot] : before) cameras_->removeCameraFromSlot(oldIndex);
  for (const auto& [oldIndex, slot] : before) {
    auto newIndex = slotOf(slot.camera->devicePath());
    // If three cameras were placed and the new layout keeps two, the search finds no slot for the
    // third, which goes on the dropped list.
    if (!newIndex) {
      dropped.push_back(slot);
      continue;
    }
    // A camera may have no record, for instance one placed by assignCameraFromRestoration.
    if (auto record = records.find(oldIndex); record != records.end()) {
      cameras_->restoreAssignment(*newIndex, record->second);
    }
  }
  for (const auto& slot : dropped) {
    co_await dropSurplusCamera(slot);
    if (!self) co_return;
  }
  if (!wasStreaming.empty()) co_await restoreStreams(std::move(wasStreaming));
  if (self) logInfo("Layout change completed");
}

QCoro::Task<> SimulationNotifierRefactored::restoreStreams(std::map<std::string, bool> wasStreaming) {
  QPointer<SimulationNotifierRefactored> self(this);
  logInfo("Restoring streaming states after reordering");
  std::vector<int> restored;
  // The loop walks the slots as they were at its start, so each one is compared with the current
  // state before and after the wait for its turn.
  for (const auto& held : state().slotsWithCameras()) {
    const int slot = held.index;
    const std::string path = held.camera->devicePath();
    auto current = state().getSlot(slot);
    if (current && current->hasCamera() && current->camera->devicePath() == path) {
      const bool flag = wasStreaming.count(path) ? wasStreaming[path] : false;
      logInfo("Camera " + path + " in slot " + n(slot) + " - was streaming: " + boolText(flag));
      if (flag) {
        auto turn = co_await queue_.turn(path);
        if (!self) co_return;
        current = state().getSlot(slot);
        if (current && current->hasCamera() && current->camera->devicePath() == path) {
          try {
            if (!streaming_->isMockCamera(*current->camera)) {
              co_await streaming_->restartStreaming(slot, *current->camera, streamErrorHandler(path, true));
              if (!self) co_return;
            }
            setFlag(slot, true);
            restored.push_back(slot);
            logInfo("Restored streaming for camera " + path + " in slot " + n(slot));
          } catch (...) {
            if (!self) co_return;
            logInfo("Failed to restore streaming for camera " + path + ": " + errorText(std::current_exception()));
            setFlag(slot, false);
          }
        }
      }
    }
    // The turn has ended with the block above, so other work on the path can go on during this
    // pause. The pause follows every slot, streaming or not: four cameras give four pauses.
    auto wait = ports_.delay;
    co_await wait(kLayoutRestoreGapMs);
    if (!self) co_return;
  }
  logInfo("Streaming state restoration completed");
  if (!restored.empty()) co_await applyConfigurations(restored);
}

// ---- configuration ----

QCoro::Task<> SimulationNotifierRefactored::applyConfigurations(std::vector<int> slots) {
  QPointer<SimulationNotifierRefactored> self(this);
  logInfo("Applying configurations after streaming for " + n(static_cast<int>(slots.size())) + " cameras");
  std::vector<QCoro::Task<>> runs;
  for (int slot : slots) {
    // Slots that are empty or use the default configuration are left out: of five cameras with two
    // on the default, three runs start and the logged count is 3.
    auto held = state().getSlot(slot);
    if (!held || !held->hasCamera() || held->config.type == CameraConfigType::defaultConfig) continue;
    runs.push_back(applyConfiguration(slot, *held));
  }
  if (runs.empty()) co_return;
  const int count = static_cast<int>(runs.size());
  co_await allOf(std::move(runs));
  if (self) logInfo("Configuration application completed for " + n(count) + " cameras");
}

QCoro::Task<> SimulationNotifierRefactored::applyConfiguration(int slot, SimulationSlot held) {
  QPointer<SimulationNotifierRefactored> self(this);
  const CameraEntity camera = *held.camera;
  devLogInfo("Applying configuration for slot " + n(slot) + " after streaming", kTag,
             LogData{{"devicePath", camera.devicePath()}, {"configType", displayName(held.config.type)}});
  try {
    auto cameras = cameras_;
    auto configured = co_await cameras->applyConfigurationAfterStreaming(
        camera, held.config.type, held.config.profileName, held.config.profileIndex);
    if (!self || !configured) co_return;
    // The returned camera replaces the one in the slot, so later starts, stops and releases take
    // it from there.
    install(slots_.updateCameraInSlot(state(), slot, *configured));
    logInfo("Configuration applied successfully for slot " + n(slot));
  } catch (...) {
    devLogError("Failed to apply configuration for slot " + n(slot), kTag, errorText(std::current_exception()),
                LogData{{"devicePath", camera.devicePath()}});
  }
}

// ---- providers ----

const Provider<std::shared_ptr<SimulationStreamingService>> simulationStreamingServiceProvider(
    "simulationStreamingServiceProvider", [](Ref& ref) {
      return std::make_shared<SimulationStreamingService>(SimulationStreamingService::portOf(ref.container()),
                                                          TextureManager::shared());
    });

const NotifierProvider<SimulationNotifierRefactored> simulationProviderRefactored(
    "simulationProviderRefactored", [](Ref& ref) {
      ProviderContainer* container = &ref.container();
      auto holder = std::make_shared<SimulationNotifierRefactored>(SimulationNotifierRefactored::portsOf(*container),
                                                                   ref.read(simulationStreamingServiceProvider),
                                                                   ref.read(simulationCameraProvider));
      // The listener holds a guard instead of the shared pointer, so the subscription does not
      // keep the notifier alive, and an event after its destruction does nothing.
      QPointer<SimulationNotifierRefactored> weak(holder.get());
      auto discovery = ref.read(cameraDiscoveryProvider);
      const int id = discovery->listen([weak](const CameraDiscoveryValue&, const CameraDiscoveryValue& next) {
        // Events without a discovery value are ignored; a missing result must not be read as all
        // cameras unplugged.
        if (!weak || !next.hasData() || !next.value()) return;
        // Checks may overlap, since they are not awaited. A removal looks at the slot again under
        // its turn, so a slot emptied by one check is passed over by the next.
        spawn(weak->checkDiscovery(*next.value()));
      });
      std::weak_ptr<CameraDiscoveryNotifier> discoveryWeak = discovery;
      // Disposal removes the listener by its id. The discovery notifier is held weakly, since it
      // may be gone first.
      ref.onDispose([discoveryWeak, id]() {
        if (auto d = discoveryWeak.lock()) d->removeListener(id);
      });
      return holder;
    });

ProviderFamily<Provider<std::optional<SimulationSlot>>, int> simulationSlotProviderRefactored(
    "simulationSlotProviderRefactored", [](const int& index) {
      // The index is captured by value because the reference parameter need not outlive the outer
      // call. The grid is watched, so the slot follows later state changes.
      return [index](Ref& ref) { return ref.watch(simulationProviderRefactored)->state().getSlot(index); };
    });

ProviderFamily<Provider<bool>, int> simulationSlotStreamingProviderRefactored(
    "simulationSlotStreamingProviderRefactored", [](const int& index) {
      return [index](Ref& ref) {
        auto slot = ref.watch(simulationSlotProviderRefactored(index));
        return slot && slot->hasCamera() && slot->isStreaming;
      };
    });

}  // namespace kv
