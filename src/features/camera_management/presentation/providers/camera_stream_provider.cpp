/*
 * Tracks which devices are streaming and at what frame rate, on top of a stream manager that does
 * the streaming work. The manager reports back through two callbacks installed at construction,
 * which update the rates and the streaming flags. isStreaming asks the manager directly, while the
 * published flags are a copy for observers, which syncState can bring back in line. Flags, rates
 * and error callbacks are all keyed by device path.
 */
#include "features/camera_management/presentation/providers/camera_stream_provider.h"

#include <QPointer>
#include <exception>

#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/data/services/camera_streaming_service_impl.h"

namespace kv {

namespace {

constexpr const char* kTag = "CameraStreamProvider";

void logInfo(const std::string& message) { devLogInfo(message, kTag); }

}  // namespace

// Changes a copy and sets it as a whole, so the current state map is not edited in place.
void CameraFpsNotifier::updateFps(const std::string& devicePath, double fps) {
  FpsByDevicePath next = state();
  next[devicePath] = fps;
  setState(std::move(next));
}

void CameraFpsNotifier::removeFps(const std::string& devicePath) {
  // An unknown device returns here, which avoids setting an identical map.
  if (!state().count(devicePath)) return;
  FpsByDevicePath next = state();
  next.erase(devicePath);
  setState(std::move(next));
}

CameraStreamNotifier::CameraStreamNotifier(std::shared_ptr<CameraFpsNotifier> fpsNotifier, CameraStreamManager* manager)
    : StateNotifier(StreamingFlags{}), fpsNotifier_(std::move(fpsNotifier)), manager_(manager) {
  // The calls below need this-> because the constructor parameter named manager hides the method.
  QPointer<CameraStreamNotifier> self(this);
  // The latest holder wins; a holder that is gone ignores the calls.
  this->manager().fpsCallback = [self](const std::string& devicePath, double fps) {
    if (self) self->onFpsUpdate(devicePath, fps);
  };
  this->manager().streamEndedCallback = [self](const std::string& devicePath) {
    if (self) self->onStreamEnded(devicePath);
  };
}

// A null pointer selects the shared instance. A manager that was passed in is not owned and must
// outlive this notifier.
CameraStreamManager& CameraStreamNotifier::manager() const {
  return manager_ ? *manager_ : CameraStreamManager::instance();
}

bool CameraStreamNotifier::isStreaming(const std::string& devicePath) const {
  return manager().isStreaming(devicePath);
}

// Stopping leaves an entry with the value false, unlike a disconnection, which erases the key.
void CameraStreamNotifier::setFlag(const std::string& devicePath, bool streaming) {
  StreamingFlags next = state();
  next[devicePath] = streaming;
  setState(std::move(next));
}

// Acts only on a flag that is true, so a late report cannot bring back an entry that a
// disconnection has erased.
void CameraStreamNotifier::onStreamEnded(const std::string& devicePath) {
  auto it = state().find(devicePath);
  if (it != state().end() && it->second) setFlag(devicePath, false);
}

// A missing format throws before any state changes. Later failures clear the flag, are logged and
// are thrown again, so the caller has to handle exceptions.
QCoro::Task<> CameraStreamNotifier::startStreaming(CameraEntity camera, std::function<void(int)> onError) {
  const auto format = camera.selectedFormat();
  if (!format) throw Exception("No format selected for camera");
  const std::string devicePath = camera.devicePath();
  QPointer<CameraStreamNotifier> self(this);
  // Kept so that reportStreamError can reach whoever started the stream; a new start for the same
  // path replaces it.
  errorCallbacks_[devicePath] = onError;
  try {
    const bool isMipi = camera.interfaceType() == KyCameraInterfaceType::mipiCsi2;
    CameraStreamStart request;
    request.devicePath = devicePath;
    request.format = value(format->format());
    request.formatIndex = selectedFormatIndexIn(camera);
    request.framerate = format->framerate();
    request.height = format->height();
    request.width = format->width();
    request.isMipi = isMipi;
    // This callback may outlive the notifier. The flag update is skipped then, but the caller's
    // own handler still runs.
    request.onError = [self, devicePath, onError](int code) {
      if (self) self->setFlag(devicePath, false);
      if (onError) onError(code);
    };
    logInfo("Starting camera stream for " + devicePath + ", isMipi: " + (isMipi ? "true" : "false"));
    CameraStreamManager& streams = manager();
    Result<Unit> started = co_await streams.startCameraStream(std::move(request));
    if (!self) co_return;
    // Turns a returned failure into an exception, so it takes the same cleanup path as a thrown
    // one.
    if (started.isLeft()) throw Exception(started.leftValue().message());
    setFlag(devicePath, true);
  } catch (...) {
    if (self) {
      self->setFlag(devicePath, false);
      logInfo("Error starting camera stream: " + errorText(std::current_exception()));
    }
    throw;
  }
}

// The path is taken by value because it is still used after the await. A failed stop is logged and
// not thrown, and the flag is cleared on each path while the notifier exists.
QCoro::Task<> CameraStreamNotifier::stopStreaming(std::string devicePath) {
  QPointer<CameraStreamNotifier> self(this);
  CameraStreamManager& streams = manager();
  if (streams.isStreaming(devicePath)) {
    try {
      Result<Unit> stopped = co_await streams.stopCameraStream(devicePath);
      if (stopped.isLeft()) {
        logInfo("Failed to stop camera stream: " + stopped.leftValue().toString());
      } else {
        logInfo("Successfully stopped camera stream for device " + devicePath);
      }
    } catch (...) {
      logInfo("Error stopping camera stream: " + errorText(std::current_exception()));
    }
    logInfo("Streaming stopped for device " + devicePath + "; its texture stays with the view");
  } else {
    logInfo("Camera " + devicePath + " is not streaming - skipping stop operation");
  }
  if (self) self->setFlag(devicePath, false);
}

void CameraStreamNotifier::handleCameraDisconnection(const std::string& devicePath) {
  // The entry's presence marks a disconnection as still to be handled, so a second call for the
  // same device ends here.
  if (!state().count(devicePath)) {
    logInfo("Device " + devicePath + " already removed from streaming state, skipping disconnection handling");
    return;
  }
  logInfo("Handling disconnection for device " + devicePath);
  if (manager().isStreaming(devicePath)) {
    devLogWarning("Worker still exists for disconnected device " + devicePath + ", forcing cleanup", kTag);
    // This method is not a coroutine and cannot await, so the cleanup task is handed to spawn.
    spawn(manager().stopCameraStreamForDisconnection(devicePath));
  }
  StreamingFlags next = state();
  next.erase(devicePath);
  setState(std::move(next));
  if (fpsNotifier_) fpsNotifier_->removeFps(devicePath);
  logInfo("Device " + devicePath + " removed from streaming state due to disconnection");
}

// The manager's answer wins: with a flag of true and a manager reporting false, the flag becomes
// false. A missing entry counts as false, so an idle unknown device gets no entry.
void CameraStreamNotifier::syncState(const std::string& devicePath) {
  const bool streaming = manager().isStreaming(devicePath);
  auto it = state().find(devicePath);
  const bool flag = it != state().end() && it->second;
  if (flag == streaming) return;
  logInfo(std::string("Syncing state: Provider=") + (flag ? "true" : "false") +
          ", Manager=" + (streaming ? "true" : "false") + " for device " + devicePath);
  setFlag(devicePath, streaming);
}

void CameraStreamNotifier::reportStreamError(const std::string& devicePath, int code) {
  setFlag(devicePath, false);
  auto it = errorCallbacks_.find(devicePath);
  if (it == errorCallbacks_.end() || !it->second) return;
  // Called through a copy because the handler might start the stream again, which would replace
  // the stored function while it is running.
  auto onError = it->second;
  onError(code);
}

void CameraStreamNotifier::onFpsUpdate(const std::string& devicePath, double fps) {
  if (!fpsNotifier_) return;
  // A rate of 29.5 is stored, while 0 removes the device's entry, so observers see no rate instead
  // of a zero.
  if (fps > 0) {
    fpsNotifier_->updateFps(devicePath, fps);
  } else {
    fpsNotifier_->removeFps(devicePath);
  }
}

const NotifierProvider<CameraFpsNotifier> cameraFpsProvider("cameraFpsProvider",
                                                            [](Ref&) { return std::make_shared<CameraFpsNotifier>(); });

// The rate notifier is read, not watched, since this notifier just needs the object to write to.
const NotifierProvider<CameraStreamNotifier> cameraStreamProvider("cameraStreamProvider", [](Ref& ref) {
  return std::make_shared<CameraStreamNotifier>(ref.read(cameraFpsProvider));
});

}  // namespace kv
