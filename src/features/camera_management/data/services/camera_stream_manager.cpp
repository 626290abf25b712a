/*
 * Runs camera streams keyed by device path and joins the UI side to their worker threads. A start
 * waits for pending operations on its path, stops a stream still listed there, looks up handle and
 * texture id, starts the SDK stream, launches the worker and lists it once its port has arrived.
 * Worker messages then pass through the receive port to handleIsolateMessage and on to the
 * callbacks bound before launch. Stopping takes the worker off the list first, then ends the
 * thread, then the SDK stream. Coroutines and callbacks that can outlive the manager hold a weak
 * copy of alive_ and test it before touching members again.
 */
#include "features/camera_management/data/services/camera_stream_manager.h"

#include <QTimer>
#include <algorithm>
#include <exception>

#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/camera_handle_service.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/managers/texture_manager.h"
#include "core/platform/ending_threads.h"
#include "core/platform/service_locator.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/utils/decimal_text.h"

namespace kv {

namespace {

constexpr const char* kTag = "CameraStreamManager";

void logInfo(const std::string& message, const LogData& data = nullptr) { devLogInfo(message, kTag, data); }
void logWarning(const std::string& message) { devLogWarning(message, kTag); }
void logError(const std::string& message, const LogData& data = nullptr) {
  devLogError(message, kTag, std::nullopt, data);
}

LogData pathData(const std::string& devicePath) {
  LogData data = LogData::object();
  data["devicePath"] = devicePath;
  return data;
}

// Fills in whichever of these four functions the caller left empty and keeps those that were
// given. The result is shared, so a worker can still use it after the manager is gone.
std::shared_ptr<CameraStreamEnvironment> completed(CameraStreamEnvironment environment) {
  if (!environment.cameraHandle) {
    environment.cameraHandle = [](const std::string& devicePath) -> std::optional<KyCameraHandle> {
      return sl.get<CameraHandleService>()->getCameraHandle(devicePath);
    };
  }
  if (!environment.uniqueId) {
    environment.uniqueId = [](const std::string& devicePath) {
      // A registered TextureManager is preferred; the shared one serves when the locator has none.
      auto textures = sl.isRegistered<TextureManager>() ? sl.get<TextureManager>() : TextureManager::shared();
      return textures->getUniqueIdForDevicePath(devicePath);
    };
  }
  if (!environment.natives) {
    environment.natives = []() { return std::make_shared<StreamWorkerNatives>(); };
  }
  if (!environment.launchThread) environment.launchThread = startStreamWorkerThread;
  return std::make_shared<CameraStreamEnvironment>(std::move(environment));
}

// Stops one worker for stopAll and counts it off.
struct StopAllState {
  // One slot per worker, filled by index, so the results keep the list's order whichever stop
  // finishes first.
  std::vector<std::optional<Result<Unit>>> results;
  size_t remaining = 0;
  Completer<void> done;
};

QCoro::Task<> stopForAll(std::shared_ptr<CameraStreamWorker> worker, std::shared_ptr<StopAllState> state,
                         size_t index) {
  Result<Unit> result = success();
  // An exception must turn into a result here. If it escaped, the count below would never reach 0
  // and stopAll would wait forever.
  try {
    result = co_await worker->stop(false);
  } catch (...) {
    result = failure<Unit>(CameraFailure("Failed to stop all streaming: " + errorText(std::current_exception())));
  }
  state->results[index] = std::move(result);
  // The last stop to finish wakes stopAll: with two workers, remaining goes from 2 to 1 to 0, and
  // the second one completes it.
  if (--state->remaining == 0) state->done.complete();
}

}  // namespace

// ---- CameraStreamWorker ----

CameraStreamWorker::CameraStreamWorker(std::string devicePath, KyCameraHandle handle, int cameraId,
                                       const CameraStreamStart& request,
                                       std::shared_ptr<const CameraStreamEnvironment> environment,
                                       CameraStreamManager* manager)
    : onFrameData(request.onFrameData),
      devicePath_(std::move(devicePath)),
      handle_(handle),
      cameraId_(cameraId),
      format_(request.format),
      width_(request.width),
      height_(request.height),
      framerate_(request.framerate),
      isMipi_(request.isMipi),
      environment_(std::move(environment)),
      manager_(manager) {}

// Destroying a std::thread that is still joinable ends the process, so kill must hand the thread
// over first.
CameraStreamWorker::~CameraStreamWorker() { kill(); }

// The worker reads this map with StreamingConfig::fromMap, which raises when cameraId, handleId,
// format, width or height is missing or no integer. Rename a key here only together with that
// reader.
json CameraStreamWorker::startMap() const {
  json map = json::object();
  map["cameraId"] = cameraId_;
  map["handleId"] = handle_.handleId;
  map["format"] = format_;
  map["width"] = width_;
  map["height"] = height_;
  map["framerate"] = framerate_;
  map["isMipi"] = isMipi_;
  return map;
}

// Launches the thread and waits until it has announced its port. True means that the start message
// has been handed to that port; false means that kill has run and onError has received -99.
QCoro::Task<bool> CameraStreamWorker::start() {
  // Keeps the worker alive while the coroutine is suspended. The worker must therefore be owned by
  // a shared_ptr.
  auto self = shared_from_this();
  isStopping_ = false;
  Completer<bool> portReceived;
  // The port's handler holds the worker weakly. A strong pointer would let the port keep its own
  // worker alive, and the destructor that closes the port could not run.
  std::weak_ptr<CameraStreamWorker> weak = self;
  auto* port = new ManagerReceivePort([weak, portReceived](WorkerOutgoing& item) mutable {
    auto worker = weak.lock();
    if (!worker) return;
    if (auto* announced = std::get_if<std::shared_ptr<IsolateSendPort>>(&item)) {
      // A second announcement is ignored, so the start message goes out once.
      if (worker->sendPort_) return;
      worker->sendPort_ = *announced;
      // Sent before start() is told of the port, so the configuration is ahead of any capture or
      // recording command in the queue.
      worker->sendPort_->send(IsolateMessage::start(worker->startMap()));
      portReceived.complete(true);
      return;
    }
    worker->handleIsolateMessage(std::get<IsolateMessage>(item));
  });
  receivePort_ = port;
  mainPort_ = port->sendPort();
  try {
    thread_ = environment_->launchThread(mainPort_, environment_->natives());
  } catch (...) {
    logError("Failed to start stream worker for " + devicePath_ + ": " + errorText(std::current_exception()));
    // Closes the port and gives it up for deletion, since no thread will ever use it.
    kill();
    if (onError) onError(CameraErrorCode(CameraErrorCode::captureError).code());
    co_return false;
  }
  if (!portReceived.isCompleted()) {
    // The timer is not cancelled when the port arrives first, so complete(false) can follow
    // complete(true). The wait relies on the first value standing.
    QTimer::singleShot(environment_->portTimeoutMs, [portReceived]() mutable { portReceived.complete(false); });
  }
  const bool announced = co_await portReceived;
  if (!announced) {
    logError("Stream worker for " + devicePath_ + " did not start");
    kill();
    if (onError) onError(CameraErrorCode(CameraErrorCode::captureError).code());
    co_return false;
  }
  co_return true;
}

QCoro::Task<Result<Unit>> CameraStreamWorker::stop(bool skipSdkStop) {
  auto self = shared_from_this();
  // A second caller waits for the stop under way and then gets success, even if that first stop
  // fails. isStopping_ stays set afterwards, so later calls also return success without repeating
  // the SDK stop.
  if (isStopping_) {
    if (stopFinished_) {
      Completer<void> finished = *stopFinished_;
      co_await finished;
    }
    co_return success();
  }
  isStopping_ = true;
  Completer<void> finished;
  stopFinished_ = finished;
  Completer<void> stopped;
  stopCompleter_ = stopped;
  if (sendPort_) sendPort_->send(IsolateMessage::of(IsolateMessageType::stop));
  // In these cases no answer is to be expected: the worker has already said it stopped, was never
  // launched, or its thread body has returned. Completing at once avoids sitting out the whole
  // timeout.
  if (endedOnItsOwn_ || !mainPort_ || mainPort_->ended()) {
    stopped.complete();
  } else {
    // Limits the wait for a worker that is held up in a native call and cannot read its queue.
    // After stopTimeoutMs the stop goes on without its answer.
    QTimer::singleShot(environment_->stopTimeoutMs, [stopped]() mutable { stopped.complete(); });
  }
  co_await stopped;
  // Comes before the SDK stop, so the closed port already tells the worker to end when the SDK
  // stream goes away.
  kill();
  stopCompleter_.reset();

  Result<Unit> result = success();
  if (skipSdkStop) {
    logInfo("Skipping SDK stopStreaming call for disconnected camera " + devicePath_);
  } else {
    try {
      KyStatusResult stoppedSdk = co_await KoviraSDKService::stopStreaming(handle_);
      if (!stoppedSdk.isSuccess()) {
        result = failure<Unit>(CameraFailure("Failed to stop KoviraSDK streaming: " + stoppedSdk.error().value_or("")));
      }
    } catch (...) {
      result = failure<Unit>(CameraFailure("Error stopping KoviraSDK streaming for camera " + devicePath_ + ": " +
                                           errorText(std::current_exception())));
    }
  }
  // Reached after a failed or throwing SDK stop too, because other callers of stop() may be
  // waiting on it.
  finished.complete();
  co_return result;
}

// May run more than once, for example after a failed start and again from the destructor: pointers
// are cleared after use and a moved thread is no longer joinable.
void CameraStreamWorker::kill() {
  // The thread cannot be interrupted: it sees the closed port after its current call and ends, and
  // is joined before the process ends.
  if (mainPort_) mainPort_->close();
  if (receivePort_) {
    // kill can be reached from within this port's own handler, for instance through onStopped, so
    // the port is deleted later from the event loop and not in the middle of its event.
    receivePort_->deleteLater();
    receivePort_ = nullptr;
  }
  if (sendPort_) {
    sendPort_->close();
    sendPort_.reset();
  }
  // Hands the thread over, so the UI thread does not block until the worker's current native call
  // returns.
  if (thread_.joinable()) joinLater(std::move(thread_));
}

// False before the port has been announced, after kill, and when the port is closed.
bool CameraStreamWorker::send(IsolateMessageType type) {
  if (!sendPort_) return false;
  return sendPort_->send(IsolateMessage::of(type));
}

// Handles what the worker sends after its port. A message whose payload does not match its kind is
// dropped.
void CameraStreamWorker::handleIsolateMessage(IsolateMessage& message) {
  switch (message.type) {
    case IsolateMessageType::frameData: {
      const FrameDataMessage* frame = message.frame();
      if (!frame) return;
      if (onFps) onFps(frame->fps);
      if (frame->captureResult) {
        // A capture counts as successful when the status is 0 and imageCaptured is set. A reply
        // with -2, where there was no frame, is logged as a failure with that number.
        if (*frame->captureResult == 0 && frame->imageCaptured) {
          logInfo("Image captured successfully (FPS: " + fixedDecimalText(frame->fps, 2) + ")");
        } else {
          logError("Image capture failed with error code: " + std::to_string(*frame->captureResult));
          if (frame->captureError) logError("Capture error details: " + *frame->captureError);
        }
      }
      if (onFrameData) {
        // Runs from the event loop after this handler has returned. It holds copies of the
        // callback and the size, so it does not need the worker or the message. The bytes are not
        // passed on: the first argument is empty, and the size is -1 for a DMA frame.
        QTimer::singleShot(0, [callback = onFrameData, size = frame->dataSize]() { callback(std::nullopt, size); });
      }
      break;
    }
    case IsolateMessageType::frameDataForSoftwareRendering: {
      SoftwareFrameMessage* frame = message.softwareFrame();
      if (!frame) return;
      if (onFps) onFps(frame->fps);
      if (manager_ && manager_->softwareFrameCallback) {
        // The local copy keeps the function alive if the callback replaces softwareFrameCallback
        // while it runs.
        auto callback = manager_->softwareFrameCallback;
        // The pixel bytes are moved out here, so the code below may use the frame's numbers but no
        // longer its data.
        callback(static_cast<int>(frame->cameraId), std::move(frame->frameDataTransferable),
                 static_cast<int>(frame->width), static_cast<int>(frame->height), static_cast<int>(frame->format),
                 frame->fps);
      }
      if (onFrameData) {
        QTimer::singleShot(0, [callback = onFrameData, size = frame->dataSize]() { callback(std::nullopt, size); });
      }
      break;
    }
    case IsolateMessageType::error:
      if (auto code = message.errorCode(); code && onError) onError(*code);
      break;
    case IsolateMessageType::stopped:
      // Set before onStopped runs, because the stop that it triggers reads this flag to skip
      // waiting for a message that has already come.
      if (!isStopping_) endedOnItsOwn_ = true;
      if (stopCompleter_) stopCompleter_->complete();
      // Reported only when nobody had asked for the stop; otherwise the waiting stop() finishes
      // the job.
      if (!isStopping_ && onStopped) onStopped();
      break;
    default:
      break;
  }
}

// ---- CameraStreamManager ----

CameraStreamManager& CameraStreamManager::instance() {
  // Built on first use and never deleted, so its destructor does not run at process exit. The
  // cleanup registered here stops the streams instead.
  static CameraStreamManager* manager = []() {
    auto* created = new CameraStreamManager();
    registerExitCleanup();
    return created;
  }();
  return *manager;
}

void CameraStreamManager::registerExitCleanup() {
  // The lambda calls instance() when it runs, not now: during registration the static in
  // instance() is still being initialised.
  AppCleanupService::instance().setStopAllStreams([]() { return CameraStreamManager::instance().stopAll(); });
}

CameraStreamManager::CameraStreamManager(CameraStreamEnvironment environment)
    : environment_(completed(std::move(environment))) {}

CameraStreamManager::~CameraStreamManager() {
  // Must come first, so that callbacks and coroutines woken by the teardown see the manager as
  // gone.
  alive_.reset();
  // Workers still running end on their own once their ports are closed.
  auto workers = std::move(workers_);
  workers.clear();
}

bool CameraStreamManager::isStreaming(const std::string& devicePath) const { return workerFor(devicePath) != nullptr; }

// Null when the path has no listed worker, which includes one still starting and one already being
// stopped.
std::shared_ptr<CameraStreamWorker> CameraStreamManager::workerFor(const std::string& devicePath) const {
  for (const auto& [path, worker] : workers_) {
    if (path == devicePath) return worker;
  }
  return nullptr;
}

std::vector<std::string> CameraStreamManager::streamingPaths() const {
  std::vector<std::string> paths;
  for (const auto& entry : workers_) paths.push_back(entry.first);
  return paths;
}

// Empty until the first frame rate arrives and again after a successful stop.
std::optional<double> CameraStreamManager::lastFps(const std::string& devicePath) const {
  if (auto it = lastFps_.find(devicePath); it != lastFps_.end()) return it->second;
  return std::nullopt;
}

// Removes the worker as it returns it. Called before a stop first suspends, it makes sure that one
// caller alone gets the worker and that isStreaming turns false at once.
std::shared_ptr<CameraStreamWorker> CameraStreamManager::takeWorker(const std::string& devicePath) {
  for (auto it = workers_.begin(); it != workers_.end(); ++it) {
    if (it->first == devicePath) {
      auto worker = std::move(it->second);
      workers_.erase(it);
      return worker;
    }
  }
  return nullptr;
}

// Marks the path as busy and returns the id that endOperation needs. An entry already there is
// replaced.
std::uint64_t CameraStreamManager::beginOperation(PendingMap& pending, const std::string& devicePath,
                                                  Completer<void> done) {
  const std::uint64_t id = nextOperationId_++;
  pending[devicePath] = PendingOperation{id, std::move(done)};
  return id;
}

void CameraStreamManager::endOperation(PendingMap& pending, const std::string& devicePath, std::uint64_t id,
                                       Completer<void> done) {
  // The id guards against removing a newer entry: if operation 4 was replaced by 5, ending 4
  // leaves 5 in place but still wakes those who wait for 4. The erase comes before complete() so
  // that woken waiters do not find the finished entry again.
  if (auto it = pending.find(devicePath); it != pending.end() && it->second.id == id) pending.erase(it);
  done.complete();
}

QCoro::Task<> CameraStreamManager::waitForOperations(PendingMap* pending, std::string devicePath,
                                                     std::weak_ptr<bool> alive) {
  // Looks again after each wake-up, since another caller may have registered a new operation
  // meanwhile. The map belongs to the manager, so it is touched only after the alive test.
  while (!alive.expired()) {
    auto it = pending->find(devicePath);
    if (it == pending->end()) co_return;
    // Copied because the entry is erased while this coroutine is waiting.
    Completer<void> done = it->second.done;
    co_await done;
  }
}

void CameraStreamManager::reportFps(const std::string& devicePath, double fps) {
  if (fpsCallback) {
    auto callback = fpsCallback;
    callback(devicePath, fps);
  }
}

// Starts on one path run one after another. A second start waits for the first and then, in
// doStart, stops that stream and replaces it.
QCoro::Task<Result<Unit>> CameraStreamManager::startCameraStream(CameraStreamStart request) {
  std::weak_ptr<bool> alive = alive_;
  const std::string devicePath = request.devicePath;
  co_await waitForOperations(&stopping_, devicePath, alive);
  co_await waitForOperations(&starting_, devicePath, alive);
  if (alive.expired()) co_return failure<Unit>(CameraFailure("Stream manager is gone"));
  Completer<void> done;
  // No suspension lies between the last wait and this mark, so two starts woken together cannot
  // both pass.
  const std::uint64_t id = beginOperation(starting_, devicePath, done);
  Result<Unit> result = co_await doStart(std::move(request));
  // The pending map went with the manager, so the operation must not be ended on it.
  if (alive.expired()) co_return result;
  endOperation(starting_, devicePath, id, done);
  co_return result;
}

QCoro::Task<Result<Unit>> CameraStreamManager::doStart(CameraStreamStart request) {
  std::weak_ptr<bool> alive = alive_;
  const std::string devicePath = request.devicePath;
  auto onError = request.onError;
  // Reports to the caller's own onError, not to the worker's bound one, so a failure here does not
  // set off stopAfterError.
  auto fail = [&](const std::string& message, int code) {
    if (onError) onError(code);
    return failure<Unit>(CameraFailure(message));
  };

  if (isStreaming(devicePath)) {
    Result<Unit> stopped = co_await stopCameraStream(devicePath);
    if (alive.expired()) co_return stopped;
    if (stopped.isLeft()) co_return fail("Failed to stop the previous stream of " + devicePath, -1);
  }

  std::optional<KyCameraHandle> handle;
  // A lookup that throws is logged and then treated like a missing handle.
  try {
    handle = environment_->cameraHandle(devicePath);
  } catch (...) {
    logError("Failed to get camera handle for " + devicePath + ": " + errorText(std::current_exception()));
  }
  if (!handle) co_return fail("No camera handle for " + devicePath, -1);

  std::optional<int> cameraId;
  try {
    cameraId = environment_->uniqueId(devicePath);
  } catch (...) {
    logError("Failed to get texture unique id for " + devicePath + ": " + errorText(std::current_exception()));
  }
  // The optional is tested and not the number, so an id of 0 is accepted.
  if (!cameraId) {
    logError("No texture found for device path " + devicePath + ". Texture must be created before streaming.");
    co_return fail("No texture found for device path " + devicePath, -1);
  }

  // A failure reported by setFormat ends the start, while an exception is logged and streaming is
  // still tried.
  if (request.formatIndex) {
    try {
      KyStatusResult set = co_await KoviraSDKService::setFormat(*handle, *request.formatIndex);
      if (alive.expired()) co_return failure<Unit>(CameraFailure("Stream manager is gone"));
      if (!set.isSuccess()) {
        const std::string text = set.error().value_or("");
        logError("Failed to set format via KoviraSDKService: " + text);
        co_return fail("Failed to set format via KoviraSDKService: " + text, -1);
      }
    } catch (...) {
      logError("Error preparing for streaming: " + errorText(std::current_exception()));
    }
  }

  KyStatusResult started =
      co_await KoviraSDKService::startStreaming(*handle, request.format, request.width, request.height);
  if (alive.expired()) co_return failure<Unit>(CameraFailure("Stream manager is gone"));
  if (!started.isSuccess()) {
    co_await KoviraSDKService::stopStreaming(*handle);
    co_return fail("Failed to start KoviraSDK streaming: " + started.error().value_or(""), -1);
  }

  auto worker = std::make_shared<CameraStreamWorker>(devicePath, *handle, *cameraId, request, environment_, this);
  // Must precede start(), which can call onError itself and lets messages arrive while it waits.
  bindCallbacks(worker, request);
  const bool workerStarted = co_await worker->start();
  if (alive.expired()) co_return failure<Unit>(CameraFailure("Stream manager is gone"));
  if (!workerStarted) {
    // onError(-99) has been called; the SDK stream started for this worker is stopped again.
    co_await KoviraSDKService::stopStreaming(*handle);
    co_return failure<Unit>(CameraFailure("Failed to start the stream worker for " + devicePath));
  }
  // Listed only after the port is known, so isStreaming is false during the launch.
  workers_.emplace_back(devicePath, worker);
  co_return success();
}

void CameraStreamManager::bindCallbacks(const std::shared_ptr<CameraStreamWorker>& worker,
                                        const CameraStreamStart& request) {
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<CameraStreamWorker> weakWorker = worker;
  const std::string devicePath = request.devicePath;
  auto callerOnError = request.onError;

  // Runs the caller's handler, then streamEndedCallback, then the stop. Either handler may destroy
  // the manager, hence the repeated alive tests.
  worker->onError = [this, alive, devicePath, callerOnError](int code) {
    if (callerOnError) callerOnError(code);
    if (alive.expired()) return;
    if (streamEndedCallback) {
      auto ended = streamEndedCallback;
      ended(devicePath);
    }
    if (alive.expired()) return;
    // Code -3 means the SDK stop is skipped; a timeout, -1, gets the full stop.
    const bool disconnection = code == CameraErrorCode(CameraErrorCode::internalError).code();
    if (disconnection) {
      logWarning("Camera disconnection detected (error code: " + std::to_string(code) + "), using safe stop");
    }
    // The callback cannot wait, so the stop runs detached and its failure is logged by
    // stopAfterError.
    spawn(stopAfterError(devicePath, disconnection));
  };
  worker->onFps = [this, alive, devicePath](double fps) {
    if (alive.expired()) return;
    lastFps_[devicePath] = fps;
    reportFps(devicePath, fps);
  };
  // The worker owns this function, so it holds the worker weakly to avoid a cycle.
  worker->onStopped = [this, alive, devicePath, weakWorker]() {
    if (alive.expired()) return;
    auto self = weakWorker.lock();
    // Acts only while this very worker is listed. A late message from a worker already taken off
    // must not stop the one that replaced it.
    if (!self || workerFor(devicePath) != self) return;
    // The worker ended by itself: a full stop, as for an error.
    logWarning("Stream worker for " + devicePath + " stopped on its own, stopping the stream");
    if (streamEndedCallback) {
      auto ended = streamEndedCallback;
      ended(devicePath);
    }
    if (alive.expired()) return;
    spawn(stopAfterError(devicePath, false));
  };
}

QCoro::Task<> CameraStreamManager::stopAfterError(std::string devicePath, bool disconnection) {
  std::weak_ptr<bool> alive = alive_;
  Result<Unit> result = success();
  if (disconnection) {
    result = co_await stopCameraStreamForDisconnection(devicePath);
  } else {
    result = co_await stopCameraStream(devicePath);
  }
  if (alive.expired()) co_return;
  if (result.isLeft()) {
    logError((disconnection ? "Failed to stop camera stream after disconnection: "
                            : "Failed to stop camera stream after error: ") +
             result.leftValue().toString());
  }
}

// Without a listed worker this is no error: it waits for a stop under way on the path and then
// reports success.
QCoro::Task<Result<Unit>> CameraStreamManager::stopCameraStream(std::string devicePath, bool skipSdkStop) {
  std::weak_ptr<bool> alive = alive_;
  auto worker = takeWorker(devicePath);
  if (!worker) {
    co_await waitForOperations(&stopping_, devicePath, alive);
    if (alive.expired()) co_return success();
  } else {
    Completer<void> done;
    // Registered before the wait, so a start on the same path holds back until the old worker and
    // its SDK stream are done.
    const std::uint64_t id = beginOperation(stopping_, devicePath, done);
    Result<Unit> stopped = co_await worker->stop(skipSdkStop);
    if (alive.expired()) co_return stopped;
    endOperation(stopping_, devicePath, id, done);
    if (stopped.isLeft()) co_return stopped;
  }
  // After this lastFps has no value, while the callback is told 0.0.
  lastFps_.erase(devicePath);
  reportFps(devicePath, 0.0);
  co_return success();
}

QCoro::Task<Result<Unit>> CameraStreamManager::stopCameraStreamForDisconnection(std::string devicePath) {
  logInfo("Stopping stream for disconnected camera (skipping SDK calls)", pathData(devicePath));
  co_return co_await stopCameraStream(std::move(devicePath), true);
}

QCoro::Task<Result<Unit>> CameraStreamManager::stopAll() {
  std::weak_ptr<bool> alive = alive_;
  try {
    auto entries = std::move(workers_);
    // A moved-from container has no promised content; clearing makes it surely empty, so the paths
    // count as not streaming from here on.
    workers_.clear();
    if (entries.empty()) co_return success();
    auto state = std::make_shared<StopAllState>();
    state->results.resize(entries.size());
    state->remaining = entries.size();
    std::vector<std::pair<std::uint64_t, Completer<void>>> operations;
    // All paths are marked before the first stop runs, so a start triggered by one of the stops
    // waits for its own path too.
    for (const auto& [path, worker] : entries) {
      Completer<void> done;
      operations.emplace_back(beginOperation(stopping_, path, done), done);
    }
    // The stops run side by side, so the total wait follows the slowest worker and not the sum of
    // all.
    for (size_t i = 0; i < entries.size(); ++i) spawn(stopForAll(entries[i].second, state, i));
    // Stops that finish without suspending have already brought the count to 0, and then there is
    // nothing to wait for.
    if (state->remaining > 0) {
      Completer<void> all = state->done;
      co_await all;
    }
    if (alive.expired()) co_return success();
    std::optional<Failure> firstFailure;
    // Every operation is ended, including those of failed stops, or later starts on these paths
    // would wait forever. The failure returned is the first in list order, not in time.
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string& path = entries[i].first;
      endOperation(stopping_, path, operations[i].first, operations[i].second);
      lastFps_.erase(path);
      const auto& result = state->results[i];
      if (!firstFailure && result && result->isLeft()) firstFailure = result->leftValue();
    }
    if (firstFailure) co_return failure<Unit>(*firstFailure);
    co_return success();
  } catch (...) {
    co_return failure<Unit>(CameraFailure("Failed to stop all streaming: " + errorText(std::current_exception())));
  }
}

// Success means that the command was queued, not carried out; a capture's outcome comes back later
// as a frame message with captureResult. sendError is filled only when the sending itself fails.
Result<Unit> CameraStreamManager::sendRequest(const std::string& devicePath, IsolateMessageType type,
                                              const std::string& failureText, std::string* sendError) {
  auto worker = workerFor(devicePath);
  if (!worker) return failure<Unit>(CameraFailure("Camera " + devicePath + " is not streaming"));
  if (!worker->isPortKnown()) return failure<Unit>(CameraFailure("Camera stream is not ready"));
  try {
    // Thrown so that a closed port and an exception from send() share one failure path and text.
    if (!worker->send(type)) throw Exception("the worker's port is closed");
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    if (sendError) *sendError = error;
    return failure<Unit>(CameraFailure(failureText + error));
  }
  return success();
}

QCoro::Task<Result<Unit>> CameraStreamManager::captureImage(std::string devicePath) {
  co_return sendRequest(devicePath, IsolateMessageType::capture, "Failed to send capture command: ");
}

QCoro::Task<Result<Unit>> CameraStreamManager::startVideoRecording(std::string devicePath) {
  LogData data = LogData::object();
  data["devicePath"] = devicePath;
  data["availableWorkers"] = streamingPaths();
  logInfo("startVideoRecording called", data);
  // Decides only what is logged; sendRequest makes the real check and returns the failure.
  if (!isStreaming(devicePath)) {
    logError("No worker found for camera", pathData(devicePath));
  } else {
    logInfo("Found worker for camera, calling startVideoRecording", pathData(devicePath));
  }
  co_return sendRequest(devicePath, IsolateMessageType::startVideoRecording,
                        "Failed to send start video recording command: ");
}

QCoro::Task<Result<Unit>> CameraStreamManager::stopVideoRecording(std::string devicePath) {
  std::string sendError;
  Result<Unit> result = sendRequest(devicePath, IsolateMessageType::stopVideoRecording,
                                    "Failed to send stop video recording command: ", &sendError);
  // Stays empty when the camera is not streaming or not ready, so those failures are returned
  // without a log entry.
  if (!sendError.empty()) logError("Failed to send stopVideoRecording message: " + sendError);
  co_return result;
}

}  // namespace kv
