#pragma once

// The one owner of all camera streams: one stream worker per device path, started after the
// SDK format and stream, stopped (bounded) before the SDK stream; capture and recording
// requests go to the path's worker; the workers' messages become callbacks. UI thread only.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/errors/failures.h"
#include "core/platform/async.h"
#include "features/camera_management/data/services/camera_stream_isolate.h"
#include "kovirasdk/ky_camera_handle.h"

class QObject;

namespace kv {

class CameraStreamManager;

// What the manager needs from around it; empty members get the real ones.
struct CameraStreamEnvironment {
  // The SDK handle of a device path (default: CameraHandleService through the service locator).
  std::function<std::optional<KyCameraHandle>(const std::string& devicePath)> cameraHandle;
  // The texture unique id of a device path (default: the TextureManager of the service locator,
  // else the process-wide one).
  std::function<std::optional<int>(const std::string& devicePath)> uniqueId;
  // The native calls of one new worker.
  std::function<std::shared_ptr<StreamWorkerNatives>()> natives;
  // Starts a worker thread (default: startStreamWorkerThread).
  std::function<std::thread(std::shared_ptr<ManagerPort>, std::shared_ptr<StreamWorkerNatives>)> launchThread;
  // How long a stop waits for the worker's "stopped", and a start for the worker's port.
  int stopTimeoutMs = 3000;
  int portTimeoutMs = 3000;
};

// One start request.
struct CameraStreamStart {
  std::string devicePath;
  // The KyImageFormat value of the stream.
  int format = 0;
  // The SDK format index to set before starting, if any.
  std::optional<int> formatIndex;
  int framerate = 0;
  int height = 0;
  int width = 0;
  bool isMipi = false;
  // Receives every error code of the start and of the running stream.
  std::function<void(int code)> onError;
  // Receives the byte count of every frame (never the bytes).
  std::function<void(std::optional<QByteArray> bytes, int64_t dataSize)> onFrameData;
};

// The manager's handle on one worker thread.
class CameraStreamWorker : public std::enable_shared_from_this<CameraStreamWorker> {
 public:
  CameraStreamWorker(std::string devicePath, KyCameraHandle handle, int cameraId, const CameraStreamStart& request,
                     std::shared_ptr<const CameraStreamEnvironment> environment, CameraStreamManager* manager);
  ~CameraStreamWorker();
  CameraStreamWorker(const CameraStreamWorker&) = delete;
  CameraStreamWorker& operator=(const CameraStreamWorker&) = delete;

  // Starts the thread and waits for its port; then the start message is sent. False (after
  // onError(-99)) when the thread could not be started or never announced its port.
  QCoro::Task<bool> start();
  // Asks the worker to stop, waits for "stopped" at most the stop time-out, ends the worker in
  // either case, then stops the SDK stream unless skipSdkStop. A second stop waits for the first.
  QCoro::Task<Result<Unit>> stop(bool skipSdkStop = false);
  // Messages to the worker; false when its port is not known or closed.
  bool send(IsolateMessageType type);
  bool isPortKnown() const { return sendPort_ != nullptr; }
  bool isStopping() const { return isStopping_; }

  const std::string& devicePath() const { return devicePath_; }
  const KyCameraHandle& handle() const { return handle_; }
  int cameraId() const { return cameraId_; }

  std::function<void(int code)> onError;
  std::function<void(double fps)> onFps;
  std::function<void()> onStopped;
  std::function<void(std::optional<QByteArray>, int64_t)> onFrameData;

 private:
  void handleIsolateMessage(IsolateMessage& message);
  json startMap() const;
  void kill();

  std::string devicePath_;
  KyCameraHandle handle_;
  int cameraId_;
  int format_;
  int width_;
  int height_;
  int framerate_;
  bool isMipi_;
  std::shared_ptr<const CameraStreamEnvironment> environment_;
  CameraStreamManager* manager_;

  std::thread thread_;
  QObject* receivePort_ = nullptr;
  std::shared_ptr<ManagerPort> mainPort_;
  std::shared_ptr<IsolateSendPort> sendPort_;
  bool isStopping_ = false;
  bool endedOnItsOwn_ = false;
  std::optional<Completer<void>> stopCompleter_;
  std::optional<Completer<void>> stopFinished_;
};

class CameraStreamManager {
 public:
  using FpsCallback = std::function<void(const std::string& devicePath, double fps)>;
  using SoftwareFrameCallback =
      std::function<void(int cameraId, QByteArray frameData, int width, int height, int format, double fps)>;
  using StreamEndedCallback = std::function<void(const std::string& devicePath)>;

  // The process-wide manager (never destroyed). Its first use registers stopAll as the exit
  // clean-up's stream stop.
  static CameraStreamManager& instance();
  // Makes the process-wide manager's stopAll the exit clean-up's stream stop.
  static void registerExitCleanup();

  explicit CameraStreamManager(CameraStreamEnvironment environment = CameraStreamEnvironment());
  ~CameraStreamManager();
  CameraStreamManager(const CameraStreamManager&) = delete;
  CameraStreamManager& operator=(const CameraStreamManager&) = delete;

  // Sets the SDK format (when given), starts the SDK stream and the worker. Every failure calls
  // onError (-1 in the manager, -99 for a worker that did not start) and gives a failure; a
  // started SDK stream is stopped again then. Waits for a stop of the same path under way.
  QCoro::Task<Result<Unit>> startCameraStream(CameraStreamStart request);
  // Ends the path's worker, then stops the SDK stream unless skipSdkStop. A path without a
  // worker gets success (after a stop of it under way has finished).
  QCoro::Task<Result<Unit>> stopCameraStream(std::string devicePath, bool skipSdkStop = false);
  // The stop for a camera that has gone: no SDK call.
  QCoro::Task<Result<Unit>> stopCameraStreamForDisconnection(std::string devicePath);
  bool isStreaming(const std::string& devicePath) const;
  // Stops every worker at once; every one of them is dropped, and the first failure in table
  // order is returned.
  QCoro::Task<Result<Unit>> stopAll();

  // Success means only that the worker was told.
  QCoro::Task<Result<Unit>> captureImage(std::string devicePath);
  QCoro::Task<Result<Unit>> startVideoRecording(std::string devicePath);
  QCoro::Task<Result<Unit>> stopVideoRecording(std::string devicePath);

  // Paths with a worker, in the order they were entered.
  std::vector<std::string> streamingPaths() const;
  std::optional<double> lastFps(const std::string& devicePath) const;
  const std::map<std::string, double>& lastFpsMap() const { return lastFps_; }
  std::shared_ptr<CameraStreamWorker> workerFor(const std::string& devicePath) const;

  // Frame rate per path (0.0 when a stream ends); set by the stream state holder.
  FpsCallback fpsCallback;
  // Software-rendered frames; set by the software-frame holder, cleared when it goes.
  SoftwareFrameCallback softwareFrameCallback;
  // A stream ended without being asked to (an error code, or the worker stopping on its own);
  // called before the stream is stopped.
  StreamEndedCallback streamEndedCallback;

  CameraStreamEnvironment& environment() { return *environment_; }

 private:
  friend class CameraStreamWorker;
  struct PendingOperation {
    std::uint64_t id = 0;
    Completer<void> done;
  };
  using PendingMap = std::map<std::string, PendingOperation>;

  QCoro::Task<Result<Unit>> doStart(CameraStreamStart request);
  QCoro::Task<> stopAfterError(std::string devicePath, bool disconnection);
  void bindCallbacks(const std::shared_ptr<CameraStreamWorker>& worker, const CameraStreamStart& request);
  void reportFps(const std::string& devicePath, double fps);
  std::shared_ptr<CameraStreamWorker> takeWorker(const std::string& devicePath);
  Result<Unit> sendRequest(const std::string& devicePath, IsolateMessageType type, const std::string& failureText,
                           std::string* sendError = nullptr);

  std::uint64_t beginOperation(PendingMap& pending, const std::string& devicePath, Completer<void> done);
  void endOperation(PendingMap& pending, const std::string& devicePath, std::uint64_t id, Completer<void> done);
  static QCoro::Task<> waitForOperations(PendingMap* pending, std::string devicePath, std::weak_ptr<bool> alive);

  std::shared_ptr<CameraStreamEnvironment> environment_;
  std::vector<std::pair<std::string, std::shared_ptr<CameraStreamWorker>>> workers_;
  std::map<std::string, double> lastFps_;
  PendingMap stopping_;
  PendingMap starting_;
  std::uint64_t nextOperationId_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kv
