#include "features/camera_management/presentation/providers/camera_connection_provider.h"

#include <QPointer>
#include <exception>
#include <set>

#include "core/app_services/first_frame_gate.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/utils/camera_utils.h"
#include "features/camera_management/domain/repositories/camera_repository.h"
#include "features/camera_management/domain/services/background_camera_discovery_service.h"
#include "features/camera_management/domain/services/camera_connection_monitor_service.h"
#include "features/camera_management/domain/usecases/camera_usecases.h"
#include "features/camera_management/presentation/providers/camera_discovery_provider.h"
#include "features/camera_management/presentation/providers/camera_service_providers.h"
#include "features/camera_management/presentation/providers/camera_stream_provider.h"

namespace kv {

namespace {

constexpr const char* kTag = "EnhancedCameraConnection";

void logDebug(const std::string& message) { devLog(message, kTag); }
void logInfo(const std::string& message) { devLogInfo(message, kTag); }
void logWarning(const std::string& message) { devLogWarning(message, kTag); }
void logError(const std::string& message) { devLogError(message, kTag); }

// The text form of a list of texts: "[a, b]".
std::string listText(const std::vector<std::string>& entries) {
  std::string text = "[";
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += ", ";
    text += entries[i];
  }
  return text + "]";
}

}  // namespace

EnhancedCameraConnectionState EnhancedCameraConnectionState::copyWith(
    const EnhancedCameraConnectionChanges& changes) const {
  EnhancedCameraConnectionState next = *this;
  if (changes.selectedCamera) next.selectedCamera = *changes.selectedCamera;
  if (changes.lastDiscovery) next.lastDiscovery = *changes.lastDiscovery;
  if (changes.isMonitoring) next.isMonitoring = *changes.isMonitoring;
  if (changes.isBackgroundDiscoveryRunning) next.isBackgroundDiscoveryRunning = *changes.isBackgroundDiscoveryRunning;
  if (changes.lastConnectionCheck) next.lastConnectionCheck = *changes.lastConnectionCheck;
  if (changes.lastError) next.lastError = *changes.lastError;
  return next;
}

bool areDiscoveryResultsEqual(const CameraDiscoveryEntity& previous, const CameraDiscoveryEntity& next) {
  const auto& a = previous.deviceEntries();
  const auto& b = next.deviceEntries();
  if (a.size() != b.size()) {
    logDebug("Discovery length changed: " + std::to_string(a.size()) + " -> " + std::to_string(b.size()));
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      logDebug("Discovery device changed at index " + std::to_string(i) + ": \"" + a[i] + "\" -> \"" + b[i] + "\"");
      return false;
    }
  }
  return true;
}

EnhancedCameraConnectionNotifier::EnhancedCameraConnectionNotifier(Dependencies dependencies,
                                                                   ProviderContainer& container)
    : StateNotifier(CameraConnectionValue::data(EnhancedCameraConnectionState{})),
      deps_(std::move(dependencies)),
      container_(&container) {
  if (!deps_.timerFactory) deps_.timerFactory = &makeQtPeriodicTimer;
}

EnhancedCameraConnectionNotifier::~EnhancedCameraConnectionNotifier() {
  if (disposed_) return;
  disposed_ = true;
  if (checkTimer_) checkTimer_->stop();
  disconnectionListener_.close();
  if (auto service = deps_.discoveryService) spawn(service->stop());
}

void EnhancedCameraConnectionNotifier::start() {
  // The first discovery loads the camera library, which the first frame does not need.
  QPointer<EnhancedCameraConnectionNotifier> self(this);
  FirstFrameGate::whenOpen([self]() {
    if (self && !self->disposed_) spawn(self->initializeMonitoring());
  });
  if (!disposed_) initializeDisconnectionListener();
}

std::optional<CameraEntity> EnhancedCameraConnectionNotifier::selectedCamera() const {
  if (!state().hasData()) return std::nullopt;
  return state().value().selectedCamera;
}

void EnhancedCameraConnectionNotifier::updateState(const EnhancedCameraConnectionChanges& changes) {
  const EnhancedCameraConnectionState base = state().hasData() ? state().value() : EnhancedCameraConnectionState{};
  forceState(CameraConnectionValue::data(base.copyWith(changes)));
}

// ---- monitoring ----

QCoro::Task<> EnhancedCameraConnectionNotifier::initializeMonitoring() {
  QPointer<EnhancedCameraConnectionNotifier> self(this);
  logDebug("Initializing monitoring and background discovery");
  std::string error;
  try {
    co_await startBackgroundDiscovery();
  } catch (...) {
    error = errorText(std::current_exception());
  }
  if (!self || self->disposed_) co_return;
  if (!error.empty()) {
    logError("Failed to initialize monitoring: " + error);
    forceState(CameraConnectionValue::error(error));
    co_return;
  }
  startConnectionMonitoring();
  logInfo("Monitoring initialized successfully");
}

QCoro::Task<> EnhancedCameraConnectionNotifier::startBackgroundDiscovery() {
  QPointer<EnhancedCameraConnectionNotifier> self(this);
  auto service = deps_.discoveryService;
  BackgroundCameraDiscoveryService::ResultCallback onResult = [self](const CameraDiscoveryEntity& discovery) {
    if (self && !self->disposed_) self->handleDiscoveryResult(discovery);
  };
  BackgroundCameraDiscoveryService::ErrorCallback onError = [self](const std::string& error) {
    if (self && !self->disposed_) self->handleDiscoveryError(error);
  };
  try {
    const BackgroundDiscoveryConfig config;
    co_await service->start(config, std::move(onResult), std::move(onError));
  } catch (...) {
    logError("Failed to start background discovery: " + errorText(std::current_exception()));
    throw;
  }
  if (!self || self->disposed_) co_return;
  updateState({.isBackgroundDiscoveryRunning = true});
  logInfo("Background discovery started");
}

void EnhancedCameraConnectionNotifier::startConnectionMonitoring() {
  QPointer<EnhancedCameraConnectionNotifier> self(this);
  checkTimer_ = deps_.timerFactory();
  checkTimer_->start(kConnectionCheckIntervalMs, [self]() {
    if (self && !self->disposed_) spawn(self->checkSelectedCameraConnection());
  });
  updateState({.isMonitoring = true});
  logInfo("Connection monitoring started");
}

void EnhancedCameraConnectionNotifier::stopMonitoring() {
  if (checkTimer_) checkTimer_->stop();
  checkTimer_.reset();
  logInfo("Connection monitoring stopped");
}

void EnhancedCameraConnectionNotifier::stopBackgroundDiscovery() {
  if (!deps_.discoveryService) return;
  auto service = deps_.discoveryService;
  try {
    spawn(service->stop());
    if (state().hasData()) updateState({.isBackgroundDiscoveryRunning = false});
    logInfo("Background discovery stopped");
  } catch (...) {
    logError("Error stopping background discovery: " + errorText(std::current_exception()));
  }
}

void EnhancedCameraConnectionNotifier::dispose() {
  if (disposed_) return;
  stopMonitoring();
  stopBackgroundDiscovery();
  disconnectionListener_.close();
  disposed_ = true;
}

// ---- discovery ----

void EnhancedCameraConnectionNotifier::handleDiscoveryResult(const CameraDiscoveryEntity& discovery) {
  auto published = deps_.discovery->discovery();
  if (published && areDiscoveryResultsEqual(*published, discovery)) {
    updateState({.lastDiscovery = std::optional<CameraDiscoveryEntity>(discovery)});
    return;
  }
  logInfo("Discovery result received - " + std::to_string(discovery.deviceEntries().size()) +
          " cameras found: " + listText(discovery.deviceEntries()));
  deps_.discovery->setDiscovery(discovery);
  if (disposed_) return;
  updateState({.lastDiscovery = std::optional<CameraDiscoveryEntity>(discovery)});
}

void EnhancedCameraConnectionNotifier::handleDiscoveryError(const std::string& error) {
  logError("Discovery error: " + error);
  updateState({.lastError = error});
}

void EnhancedCameraConnectionNotifier::initializeDisconnectionListener() {
  QPointer<EnhancedCameraConnectionNotifier> self(this);
  disconnectionListener_ = container_->listen<std::vector<std::string>>(
      availableCameraDevicesProvider,
      [self](const std::vector<std::string>& previous, const std::vector<std::string>& next) {
        if (!self || self->disposed_) return;
        if (self->deps_.discovery->state().isLoading()) {
          logDebug("Skipping disconnection detection - discovery is loading");
          return;
        }
        for (const std::string& path : CameraUtils::getDisconnectedCameras(previous, next)) {
          if (!self || self->disposed_) return;
          self->handleCameraDisconnection(path);
        }
      });
}

void EnhancedCameraConnectionNotifier::handleCameraDisconnection(const std::string& devicePath) {
  auto selected = selectedCamera();
  if (!selected || selected->devicePath() != devicePath) return;
  logWarning("Selected camera " + selected->deviceName() + " (" + devicePath + ") disconnected, clearing selection");
  clearCameraSelection();
}

QCoro::Task<> EnhancedCameraConnectionNotifier::checkSelectedCameraConnection() {
  QPointer<EnhancedCameraConnectionNotifier> self(this);
  const auto selected = selectedCamera();
  if (!selected) co_return;
  const CameraDiscoveryValue discovery = deps_.discovery->state();
  if (discovery.isLoading()) {
    logDebug("Skipping connection check - discovery is loading");
    co_return;
  }
  if (!discovery.hasData() || !discovery.value()) co_return;
  auto monitor = deps_.monitor;
  std::optional<bool> available;
  std::string error;
  try {
    available = co_await monitor->isCameraAvailableInDiscoveryByDevicePath(selected->devicePath(),
                                                                           discovery.value()->deviceEntries());
  } catch (...) {
    error = errorText(std::current_exception());
  }
  if (!self || self->disposed_) co_return;
  if (!available) {
    logError("Error checking camera connection: " + error);
    updateState({.lastError = "Connection check failed: " + error});
    co_return;
  }
  updateState({.lastConnectionCheck = QDateTime::currentDateTime()});
  if (*available) co_return;
  // A selection may have replaced the camera meanwhile.
  auto current = selectedCamera();
  if (!current || current->devicePath() != selected->devicePath()) co_return;
  logWarning("Selected camera " + selected->deviceName() + " (" + selected->devicePath() +
             ") is no longer connected, clearing selection");
  clearCameraSelection();
}

void EnhancedCameraConnectionNotifier::clearCameraSelection() {
  try {
    if (auto selected = selectedCamera()) {
      const std::string path = selected->devicePath();
      logWarning("Clearing selection for disconnected camera " + selected->deviceName() +
                 " (no stop streaming attempt)");
      devLog("Clear Camera Selection", "ConnectionNotifier");
      container_->read(cameraStreamProvider)->handleCameraDisconnection(path);
      container_->read(cameraRepositoryProvider)->clearCacheByDevicePath(path);
      logDebug("Cleared camera cache for disconnected device " + path);
    }
    container_->read(selectedCameraIndexProvider)->set(std::nullopt);
    logDebug("Cleared selectedCameraIndexProvider");
    updateState({.selectedCamera = std::optional<CameraEntity>()});
    logInfo("Camera selection cleared due to disconnection (no close/release attempt)");
  } catch (...) {
    logError("Error clearing camera selection: " + errorText(std::current_exception()));
  }
}

// ---- selection ----

QCoro::Task<> EnhancedCameraConnectionNotifier::selectCamera(int deviceIndex) {
  QPointer<EnhancedCameraConnectionNotifier> self(this);
  std::shared_ptr<Completer<void>> previousRun = selectionTail_;
  auto mine = std::make_shared<Completer<void>>();
  selectionTail_ = mine;
  if (previousRun && !previousRun->isCompleted()) {
    logDebug("Waiting for the running camera selection before selecting device " + std::to_string(deviceIndex));
    co_await *previousRun;
  }
  if (self && !self->disposed_) co_await self->runSelection(deviceIndex);
  if (self && self->selectionTail_ == mine) self->selectionTail_.reset();
  mine->complete();
}

QCoro::Task<> EnhancedCameraConnectionNotifier::runSelection(int deviceIndex) {
  QPointer<EnhancedCameraConnectionNotifier> self(this);
  const std::string index = std::to_string(deviceIndex);
  logDebug("Starting camera selection for device " + index + "...");
  const std::optional<CameraEntity> previous = selectedCamera();
  forceState(CameraConnectionValue::loading());
  auto selectUseCase = deps_.selectCamera;
  auto closeUseCase = deps_.closeCamera;
  auto releaseUseCase = deps_.releaseCamera;
  std::string error;
  try {
    const std::optional<CameraDiscoveryEntity> discovery = deps_.discovery->discovery();
    if (!discovery) throw Exception("No camera discovery data available");
    if (deviceIndex >= static_cast<int>(discovery->deviceEntries().size())) {
      throw Exception("Device index " + index + " out of range");
    }
    if (!discovery->getDevicePathFromIndex(deviceIndex)) throw Exception("Device path not found for index " + index);

    if (previous) {
      logDebug("Clearing previous camera " + previous->deviceName());
      Result<CameraEntity> closed = co_await closeUseCase->call(*previous);
      if (!self || self->disposed_) co_return;
      if (closed.isLeft()) {
        logError("Failed to close previous camera - " + closed.leftValue().message());
      } else {
        logDebug("Previous camera closed successfully");
      }
      Result<Unit> released = co_await releaseUseCase->call(*previous);
      if (!self || self->disposed_) co_return;
      if (released.isLeft()) {
        logError("Failed to release previous camera - " + released.leftValue().message());
      } else {
        logDebug("Previous camera released successfully");
      }
    }

    Result<CameraEntity> selected = co_await selectUseCase->call(deviceIndex, discovery);
    if (!self || self->disposed_) co_return;
    if (selected.isRight()) {
      const CameraEntity& camera = selected.rightValue();
      logInfo("Camera selection successful - " + camera.deviceName() + " (" + camera.devicePath() + ")");
      updateState({.selectedCamera = std::optional<CameraEntity>(camera)});
    } else {
      logError("Camera selection failed - " + selected.leftValue().message());
      forceState(CameraConnectionValue::error(selected.leftValue().toString()));
    }
  } catch (...) {
    error = errorText(std::current_exception());
  }
  if (error.empty() || !self || self->disposed_) co_return;
  logError("Camera selection error - " + error);
  forceState(CameraConnectionValue::error(error));
}

QCoro::Task<> EnhancedCameraConnectionNotifier::clearSelection() {
  QPointer<EnhancedCameraConnectionNotifier> self(this);
  logDebug("Clearing camera selection");
  const auto camera = selectedCamera();
  if (!camera) {
    logDebug("No camera to clear");
    co_return;
  }
  auto closeUseCase = deps_.closeCamera;
  auto releaseUseCase = deps_.releaseCamera;
  std::string error;
  try {
    Result<CameraEntity> closed = co_await closeUseCase->call(*camera);
    if (closed.isLeft()) {
      logError("Failed to close camera - " + closed.leftValue().message());
    } else {
      logDebug("Camera closed successfully");
    }
    Result<Unit> released = co_await releaseUseCase->call(*camera);
    if (released.isLeft()) {
      logError("Failed to release camera - " + released.leftValue().message());
    } else {
      logDebug("Camera released successfully");
    }
    if (!self || self->disposed_) co_return;
    updateState({.selectedCamera = std::optional<CameraEntity>()});
    logInfo("Camera selection cleared successfully");
  } catch (...) {
    error = errorText(std::current_exception());
  }
  if (!error.empty()) logError("Error clearing camera selection - " + error);
}

QCoro::Task<> EnhancedCameraConnectionNotifier::clearSelectionLightweight() {
  QPointer<EnhancedCameraConnectionNotifier> self(this);
  logDebug("Clearing camera selection (lightweight)");
  const auto camera = selectedCamera();
  if (!camera) {
    logDebug("No camera to clear (lightweight)");
    co_return;
  }
  std::string error;
  try {
    auto streams = container_->read(cameraStreamProvider);
    auto it = streams->state().find(camera->devicePath());
    if (it != streams->state().end() && it->second) {
      logDebug("Stopping streaming for camera " + camera->deviceName());
      co_await streams->stopStreaming(camera->devicePath());
    }
    if (!self || self->disposed_) co_return;
    updateState({.selectedCamera = std::optional<CameraEntity>()});
    logInfo("Camera selection cleared successfully (lightweight)");
  } catch (...) {
    error = errorText(std::current_exception());
  }
  if (!error.empty()) logError("Error clearing camera selection (lightweight) - " + error);
}

void EnhancedCameraConnectionNotifier::syncSelectedCamera(std::optional<CameraEntity> camera) {
  updateState({.selectedCamera = std::move(camera)});
}

// ---- entries ----

std::shared_ptr<EnhancedCameraConnectionNotifier> createCameraConnectionNotifier(Ref& ref,
                                                                                 PeriodicTimerFactory timerFactory) {
  EnhancedCameraConnectionNotifier::Dependencies deps;
  deps.monitor = ref.read(cameraConnectionMonitorServiceProvider);
  deps.discoveryService = ref.read(backgroundCameraDiscoveryServiceProvider);
  deps.selectCamera = ref.read(selectCameraUseCaseProvider);
  deps.closeCamera = ref.read(closeCameraUseCaseProvider);
  deps.releaseCamera = ref.read(releaseCameraUseCaseProvider);
  deps.discovery = ref.read(cameraDiscoveryProvider);
  deps.timerFactory = std::move(timerFactory);
  auto notifier = std::make_shared<EnhancedCameraConnectionNotifier>(std::move(deps), ref.container());
  std::weak_ptr<EnhancedCameraConnectionNotifier> weak = notifier;
  ref.onDispose([weak]() {
    if (auto n = weak.lock()) n->dispose();
  });
  notifier->start();
  return notifier;
}

const NotifierProvider<EnhancedCameraConnectionNotifier> cameraConnectionProvider(
    "cameraConnectionProvider", [](Ref& ref) { return createCameraConnectionNotifier(ref); });

const NotifierProvider<EnhancedCameraConnectionNotifier>& enhancedCameraConnectionProvider = cameraConnectionProvider;

}  // namespace kv
