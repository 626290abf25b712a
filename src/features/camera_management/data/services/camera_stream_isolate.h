#pragma once

// The streaming worker of one camera and the two ports between it and the stream manager.
// The worker runs on its own std::thread; the manager talks to it through an IsolateSendPort
// (a queue with a mutex and a condition variable) and hears from it through a ManagerPort,
// whose messages are handed to a ManagerReceivePort on the UI thread.

#include <QByteArray>
#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <variant>

#include "core/platform/channel/method_reply.h"
#include "kovirasdk/camera_frame_calls.h"

namespace kv {

// The environment variable that switches software rendering on (value "1").
inline constexpr const char* kSoftwareRenderingVariable = "KOVIRA_SOFTWARE_RENDERING";
// True when the process environment's software-rendering switch is "1".
bool softwareRenderingSwitchOn();

// The message kinds between the stream manager and a worker, numbered in this order.
enum class IsolateMessageType {
  start = 0,
  stop = 1,
  capture = 2,
  startVideoRecording = 3,
  stopVideoRecording = 4,
  frameData = 5,
  frameDataForSoftwareRendering = 6,
  error = 7,
  stopped = 8,
};

// "start", "stop", ...
std::string isolateMessageTypeName(IsolateMessageType type);

// Kind 5: one frame (or one capture reply).
struct FrameDataMessage {
  // The frame's byte count; -1 for a DMA frame.
  int64_t dataSize = 0;
  int64_t width = 0;
  int64_t height = 0;
  int64_t format = 0;
  double fps = 0;
  bool imageCaptured = false;
  bool isVideoRecording = false;
  // Only on a capture reply: the capture call's status (-99 when it threw, -2 without a frame).
  std::optional<int> captureResult;
  // Only on a capture reply whose capture call threw.
  std::optional<std::string> captureError;

  bool isCaptureReply() const { return captureResult.has_value(); }
  // The message as a map with the keys "dataSize", "width", "height", "format", "fps",
  // "imageCaptured", "isVideoRecording" and, on capture replies, "captureResult", "captureError".
  json toMap() const;
};

// Kind 6: the bytes of one frame for software rendering, handed over without another copy.
struct SoftwareFrameMessage {
  int64_t cameraId = 0;
  QByteArray frameDataTransferable;
  int64_t dataSize = 0;
  int64_t width = 0;
  int64_t height = 0;
  // The stream's format, or 10 for RGBA converted from a DMA descriptor.
  int64_t format = 0;
  double fps = 0;
};

inline constexpr int kRgbaFromDmaFormat = 10;

// One message; the payload depends on the kind: the start map (json), kind 5, kind 6, or the
// error code of kind 7.
struct IsolateMessage {
  using Payload = std::variant<std::monostate, json, FrameDataMessage, SoftwareFrameMessage, int>;

  IsolateMessageType type = IsolateMessageType::stop;
  Payload payload;

  static IsolateMessage of(IsolateMessageType type) { return {type, std::monostate{}}; }
  static IsolateMessage start(json configuration) { return {IsolateMessageType::start, std::move(configuration)}; }
  static IsolateMessage frameData(FrameDataMessage frame) { return {IsolateMessageType::frameData, std::move(frame)}; }
  static IsolateMessage softwareFrame(SoftwareFrameMessage frame) {
    return {IsolateMessageType::frameDataForSoftwareRendering, std::move(frame)};
  }
  static IsolateMessage error(int code) { return {IsolateMessageType::error, code}; }

  const json* startMap() const { return std::get_if<json>(&payload); }
  const FrameDataMessage* frame() const { return std::get_if<FrameDataMessage>(&payload); }
  SoftwareFrameMessage* softwareFrame() { return std::get_if<SoftwareFrameMessage>(&payload); }
  std::optional<int> errorCode() const {
    if (auto* code = std::get_if<int>(&payload)) return *code;
    return std::nullopt;
  }
};

// The worker's copy of the start map.
struct StreamingConfig {
  int64_t cameraId = 0;
  int64_t handleId = 0;
  int64_t format = 0;
  int64_t width = 0;
  int64_t height = 0;
  bool isMipi = false;

  // Raises kv::Exception when one of the integer keys is missing or no integer. A missing or
  // null "isMipi" counts as false.
  static StreamingConfig fromMap(const json& map);
  bool operator==(const StreamingConfig&) const = default;
};

// The fatal frame errors, with their codes and messages.
class CameraErrorCode {
 public:
  enum Value { timeout, occupied, internalError, bufferCorrupted, captureError, unknown };

  constexpr CameraErrorCode(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  constexpr operator Value() const { return value_; }        // NOLINT(google-explicit-constructor)

  // -1, -2, -3, -4, -99, -999.
  int code() const;
  // "Camera timeout", ...
  std::string message() const;
  // The first kind with this code; unknown when there is none.
  static CameraErrorCode fromCode(int code);

 private:
  Value value_;
};

// The running average of the frame interval.
class FpsCalculator {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Frames per second at a frame taken at `now`: 0 for the first frame, then 1000 / the average
  // interval in ms, which moves by one fifteenth of each new interval's difference.
  double calculateFps(TimePoint now);
  void reset();

  double average() const { return average_; }
  // The rate of the last frame, without taking a new one.
  double currentFps() const { return average_ > 0 ? 1000.0 / average_ : 0.0; }

 private:
  double average_ = 0;
  std::optional<TimePoint> lastFrameTime_;
};

// Manager-to-worker port: the worker's queue of incoming messages. Thread-safe.
class IsolateSendPort {
 public:
  // Queues a message for the worker; false when the port is closed.
  bool send(IsolateMessage message);
  void close();
  bool isClosed() const;

  // Worker side: every queued message, waiting up to `timeout` for one when none is queued.
  std::deque<IsolateMessage> take(std::chrono::microseconds timeout);

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<IsolateMessage> queue_;
  bool closed_ = false;
};

// What a worker sends: its own port first, messages after it.
using WorkerOutgoing = std::variant<std::shared_ptr<IsolateSendPort>, IsolateMessage>;

class ManagerReceivePort;

// Worker-to-manager port: the send side of a ManagerReceivePort. Thread-safe. Pending plain
// frame messages and software frames are replaced by newer ones until the UI thread takes them
// (latest wins), so a slow UI never lets frames queue up; everything else keeps its order.
class ManagerPort {
 public:
  // False when the port is closed (the message is dropped).
  bool post(WorkerOutgoing item);
  // Closed by the manager: the worker is to end without sending anything more.
  bool isClosed() const { return closed_.load(std::memory_order_acquire); }
  // Set by the worker thread when its body has returned.
  bool ended() const { return ended_.load(std::memory_order_acquire); }
  void markEnded() { ended_.store(true, std::memory_order_release); }
  // Drops every pending message; nothing is delivered afterwards.
  void close();

 private:
  friend class ManagerReceivePort;
  std::deque<WorkerOutgoing> takeAll();

  std::mutex mutex_;
  std::deque<WorkerOutgoing> queue_;
  QObject* receiver_ = nullptr;
  bool drainPosted_ = false;
  std::ptrdiff_t pendingFrame_ = -1;
  std::ptrdiff_t pendingSoftwareFrame_ = -1;
  std::atomic<bool> closed_{false};
  std::atomic<bool> ended_{false};
};

// The manager's receiving port, a QObject on the UI thread: hands each message to `handler` in
// the order sent. Messages still pending when the port closes are dropped.
class ManagerReceivePort : public QObject {
 public:
  using Handler = std::function<void(WorkerOutgoing&)>;

  explicit ManagerReceivePort(Handler handler);
  ~ManagerReceivePort() override;

  const std::shared_ptr<ManagerPort>& sendPort() const { return port_; }
  void close();
  bool isClosed() const { return port_->isClosed(); }

 protected:
  bool event(QEvent* event) override;

 private:
  Handler handler_;
  std::shared_ptr<ManagerPort> port_;
};

// The native calls a worker makes, on its own thread. The default goes to the SDK and media
// plugin libraries; tests give fakes.
class StreamWorkerNatives {
 public:
  virtual ~StreamWorkerNatives() = default;

  virtual std::optional<CameraImageBuffer> getCameraImageBuffer(int handleId, int format, int width, int height);
  virtual CameraImageDMAResult getCameraImageDMABuffer(int handleId);
  virtual int releaseDMABuffer(int handleId, int fd);
  virtual void uploadFrameForCamera(int cameraId, const uint8_t* data, int byteCount, int width, int height,
                                    int format);
  virtual void uploadFrameDMABufferForCamera(int cameraId, int fd, int width, int height, int format);
  virtual int addFrameToRecording(const uint8_t* data, int byteCount, int width, int height, int format);
  virtual int captureImage(const uint8_t* data, int byteCount, int width, int height, int format);
  // RGBA bytes valid until the next conversion on this thread, or nothing.
  virtual std::optional<std::span<const uint8_t>> convertDmaToRgba(int fd, int width, int height, int format, int fps);
  virtual bool softwareRenderingEnabled();
  virtual bool isElinuxBuild();
  // "/sys/firmware/devicetree/base/compatible" exists and names a Raspberry Pi.
  virtual bool isRaspberryPi();
  virtual std::chrono::steady_clock::time_point now();
};

// The Raspberry Pi test on a device-tree "compatible" file: it exists and its text, lower-cased,
// contains "raspberrypi".
bool compatibleFileNamesRaspberryPi(const std::string& path);

// The worker's body: announces its own port on `mainPort`, then runs the frame loop until it is
// stopped, fails or the manager closes the port. Runs on the worker's own thread.
void isolateEntryPoint(std::shared_ptr<ManagerPort> mainPort, std::shared_ptr<StreamWorkerNatives> natives);

// Starts a worker thread running isolateEntryPoint; raises std::system_error when the thread
// cannot be made.
std::thread startStreamWorkerThread(std::shared_ptr<ManagerPort> mainPort,
                                    std::shared_ptr<StreamWorkerNatives> natives);

// Worker threads started and not yet ended (tests and benchmarks check that all have ended).
int liveStreamWorkerThreads();

}  // namespace kv
