#include "features/camera_management/data/services/camera_stream_isolate.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/utils/platform_utils.h"
#include "image_capture/image_capture.h"
#include "pxpconverter/pxpconverter.h"
#include "video_output/video_output.h"
#include "video_record/video_record.h"
#include "video_record/video_record_error.h"

namespace kv {

namespace {

constexpr const char* kTag = "CameraStreamIsolate";
constexpr auto kIdlePoll = std::chrono::milliseconds(5);
constexpr const char* kCompatibleFile = "/sys/firmware/devicetree/base/compatible";

std::atomic<int> liveThreads{0};

QEvent::Type drainEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void logInfo(const std::string& message) { devLogInfo(message, kTag); }
void logError(const std::string& message) { devLog(message, kTag, LogLevel::error); }

std::string boolText(bool value) { return value ? "true" : "false"; }

int64_t requiredInt(const json& map, const char* key) {
  if (!map.is_object() || !map.contains(key)) throw Exception(std::string("Missing start value \"") + key + "\"");
  const json& value = map[key];
  if (!value.is_number_integer()) throw Exception(std::string("Start value \"") + key + "\" is no integer");
  return value.get<int64_t>();
}

// Gives a DMA descriptor back exactly once: when released, or when leaving the scope.
class DescriptorGuard {
 public:
  DescriptorGuard(StreamWorkerNatives& natives, int handleId, int fd)
      : natives_(natives), handleId_(handleId), fd_(fd) {}
  ~DescriptorGuard() { release(); }
  DescriptorGuard(const DescriptorGuard&) = delete;
  DescriptorGuard& operator=(const DescriptorGuard&) = delete;
  void release() {
    if (fd_ < 0) return;
    const int fd = std::exchange(fd_, -1);
    try {
      natives_.releaseDMABuffer(handleId_, fd);
    } catch (...) {
      logError("Failed to release DMA buffer fd " + std::to_string(fd) + ": " + errorText(std::current_exception()));
    }
  }

 private:
  StreamWorkerNatives& natives_;
  int handleId_;
  int fd_;
};

// The worker's state and behaviour; lives on the worker's thread only.
class IsolateHandler {
 public:
  IsolateHandler(std::shared_ptr<ManagerPort> mainPort, std::shared_ptr<StreamWorkerNatives> natives)
      : mainPort_(std::move(mainPort)), natives_(std::move(natives)), inbox_(std::make_shared<IsolateSendPort>()) {}
  ~IsolateHandler() { inbox_->close(); }

  void run() {
    mainPort_->post(inbox_);
    streamingLoop();
  }

 private:
  void streamingLoop() {
    while (!shouldStop_ && !mainPort_->isClosed()) {
      if (!config_) {
        handleQueued(kIdlePoll);
        continue;
      }
      const bool ok = !hasFatalError_ && processFrame();
      if (mainPort_->isClosed()) break;
      if (!ok) {
        logInfo("Frame processing failed, stopping streaming loop");
        shouldStop_ = true;
        break;
      }
      handleQueued(std::chrono::microseconds(0));
    }
    send(IsolateMessage::of(IsolateMessageType::stopped));
  }

  void handleQueued(std::chrono::microseconds wait) {
    auto messages = inbox_->take(wait);
    for (auto& message : messages) {
      if (mainPort_->isClosed()) return;
      handleMessage(message);
    }
  }

  void handleMessage(IsolateMessage& message) {
    switch (message.type) {
      case IsolateMessageType::start:
        if (const json* map = message.startMap()) handleStart(*map);
        break;
      case IsolateMessageType::stop:
        handleStop();
        break;
      case IsolateMessageType::capture:
        handleCapture();
        break;
      case IsolateMessageType::startVideoRecording:
        isVideoRecording_ = true;
        break;
      case IsolateMessageType::stopVideoRecording:
        logInfo("🛑 Received stopVideoRecording message");
        isVideoRecording_ = false;
        break;
      default:
        break;
    }
  }

  void handleStart(const json& map) {
    try {
      config_ = StreamingConfig::fromMap(map);
    } catch (...) {
      logError("Invalid start message: " + errorText(std::current_exception()));
      return;
    }
    fps_.reset();
    hasFatalError_ = false;
    dmaAvailable_ = false;
    softwareRendering_ = natives_->softwareRenderingEnabled();
    logInfo("Camera " + std::to_string(config_->cameraId) +
            " started (software rendering: " + boolText(softwareRendering_) + ")");
    if (config_->isMipi) testDmaBuffer();
  }

  void handleStop() {
    shouldStop_ = true;
    send(IsolateMessage::of(IsolateMessageType::stopped));
  }

  void testDmaBuffer() {
    logInfo("MIPI camera detected, testing DMA buffer...");
    try {
      const CameraImageDMAResult result = natives_->getCameraImageDMABuffer(handleId());
      const bool haveFd = result.fd && *result.fd >= 0;
      std::optional<DescriptorGuard> guard;
      if (haveFd) guard.emplace(*natives_, handleId(), *result.fd);
      if (result.status != 0 || !haveFd) {
        logInfo("DMA buffer test failed (result: " + std::to_string(result.status) + ")");
        return;
      }
      dmaAvailable_ = true;
      logInfo("DMA buffer test successful");
      guard->release();
      logInfo("Released test DMA buffer fd: " + std::to_string(*result.fd));
    } catch (...) {
      logInfo("Error testing DMA buffer: " + errorText(std::current_exception()));
    }
  }

  bool shouldUseDmaBuffer() {
    if (natives_->isElinuxBuild() && natives_->isRaspberryPi()) return false;
    return dmaAvailable_ && !isVideoRecording_;
  }

  bool processFrame() {
    try {
      return shouldUseDmaBuffer() ? processDmaFrame() : processRegularFrame();
    } catch (...) {
      logInfo("Unexpected exception in frame processing: " + errorText(std::current_exception()));
      return false;
    }
  }

  bool processRegularFrame() {
    std::optional<CameraImageBuffer> frame = getFrameBuffer();
    if (!frame) return !hasFatalError_;
    const double fps = fps_.calculateFps(natives_->now());
    if (isVideoRecording_) processVideoFrame(*frame);
    if (softwareRendering_) {
      sendFrameDataForSoftwareRendering(*frame, fps);
    } else {
      try {
        natives_->uploadFrameForCamera(cameraId(), frame->pointer(), frame->dataSize(), width(), height(), format());
      } catch (...) {
        logInfo("Frame upload error: " + errorText(std::current_exception()));
      }
    }
    FrameDataMessage message;
    message.dataSize = frame->dataSize();
    fillFrame(message, fps);
    message.isVideoRecording = isVideoRecording_;
    frame->free();
    send(IsolateMessage::frameData(std::move(message)));
    return true;
  }

  std::optional<CameraImageBuffer> getFrameBuffer() {
    std::optional<CameraImageBuffer> frame = natives_->getCameraImageBuffer(handleId(), format(), width(), height());
    if (!frame) return std::nullopt;
    const int count = frame->dataSize();
    if (!frame->isNull() && count > 0) return frame;
    if (count >= 0) return std::nullopt;
    const CameraErrorCode kind = CameraErrorCode::fromCode(count);
    if (kind == CameraErrorCode::timeout) {
      logInfo("Camera timeout, retrying...");
      return std::nullopt;
    }
    hasFatalError_ = true;
    send(IsolateMessage::error(kind.code()));
    logInfo("Stream worker of camera " + std::to_string(cameraId()) + ": " + kind.message() + ". Stopping stream.");
    return std::nullopt;
  }

  void processVideoFrame(const CameraImageBuffer& frame) {
    try {
      const int status = natives_->addFrameToRecording(frame.pointer(), frame.dataSize(), width(), height(), format());
      if (status == 0) return;
      const VideoRecordError kind = VideoRecordError::fromCode(status);
      logInfo("Video recording error: " + kind.message() + " (" + std::to_string(kind.code()) + ")");
      if (status == VideoRecordError(VideoRecordError::notRecording).code()) {
        logInfo("🛑 Native plugin not recording, stopping frame sending");
        isVideoRecording_ = false;
      }
    } catch (...) {
      logInfo("Video recording exception: " + errorText(std::current_exception()));
    }
  }

  void sendFrameDataForSoftwareRendering(const CameraImageBuffer& frame, double fps) {
    try {
      SoftwareFrameMessage message;
      message.cameraId = cameraId();
      // The one copy out of the library's buffer; the bytes then travel without another.
      message.frameDataTransferable =
          QByteArray(reinterpret_cast<const char*>(frame.pointer()), static_cast<qsizetype>(frame.dataSize()));
      message.dataSize = frame.dataSize();
      message.width = config_->width;
      message.height = config_->height;
      message.format = config_->format;
      message.fps = fps;
      send(IsolateMessage::softwareFrame(std::move(message)));
    } catch (...) {
      logError("Error in _sendFrameDataForSoftwareRendering: " + errorText(std::current_exception()));
    }
  }

  bool processDmaFrame() {
    const CameraImageDMAResult result = natives_->getCameraImageDMABuffer(handleId());
    const bool haveFd = result.fd && *result.fd >= 0;
    std::optional<DescriptorGuard> guard;
    if (haveFd) guard.emplace(*natives_, handleId(), *result.fd);
    if (result.status == 0 && haveFd) {
      const int fd = *result.fd;
      const double fps = fps_.calculateFps(natives_->now());
      if (softwareRendering_) {
        sendDmaFrameForSoftwareRendering(fd, fps);
      } else {
        try {
          natives_->uploadFrameDMABufferForCamera(cameraId(), fd, width(), height(), format());
        } catch (...) {
          logInfo("Frame upload error: " + errorText(std::current_exception()));
        }
      }
      guard->release();
      FrameDataMessage message;
      message.dataSize = -1;
      fillFrame(message, fps);
      message.isVideoRecording = isVideoRecording_;
      send(IsolateMessage::frameData(std::move(message)));
      return true;
    }
    guard.reset();
    if (result.status == -1) return true;
    hasFatalError_ = true;
    send(IsolateMessage::error(result.status));
    return false;
  }

  void sendDmaFrameForSoftwareRendering(int fd, double fps) {
    try {
      const int wholeFps = static_cast<int>(std::lround(fps));
      auto rgba = natives_->convertDmaToRgba(fd, width(), height(), format(), wholeFps);
      if (!rgba) {
        logInfo("pxpconverter DMA conversion failed for camera " + std::to_string(cameraId()));
        return;
      }
      SoftwareFrameMessage message;
      message.cameraId = cameraId();
      message.frameDataTransferable =
          QByteArray(reinterpret_cast<const char*>(rgba->data()), static_cast<qsizetype>(rgba->size()));
      message.dataSize = static_cast<int64_t>(rgba->size());
      message.width = config_->width;
      message.height = config_->height;
      message.format = kRgbaFromDmaFormat;
      message.fps = fps;
      send(IsolateMessage::softwareFrame(std::move(message)));
    } catch (...) {
      logError("Error in _sendDMAFrameDataForSoftwareRendering: " + errorText(std::current_exception()));
    }
  }

  void handleCapture() {
    if (!config_) return;
    try {
      std::optional<CameraImageBuffer> frame = getFrameBuffer();
      if (!frame) {
        // No frame this time: a failed capture; the stream goes on.
        FrameDataMessage reply;
        reply.dataSize = 0;
        fillFrame(reply, fps_.currentFps());
        reply.captureResult = -2;
        send(IsolateMessage::frameData(std::move(reply)));
        return;
      }
      const double fps = fps_.calculateFps(natives_->now());
      FrameDataMessage reply = captureImage(*frame, fps);
      frame->free();
      send(IsolateMessage::frameData(std::move(reply)));
    } catch (...) {
      logInfo("Capture exception: " + errorText(std::current_exception()));
      send(IsolateMessage::error(CameraErrorCode(CameraErrorCode::captureError).code()));
    }
  }

  FrameDataMessage captureImage(const CameraImageBuffer& frame, double fps) {
    FrameDataMessage reply;
    reply.dataSize = frame.dataSize();
    fillFrame(reply, fps);
    reply.isVideoRecording = false;
    try {
      const int status = natives_->captureImage(frame.pointer(), frame.dataSize(), width(), height(), format());
      reply.imageCaptured = status == 0;
      reply.captureResult = status;
    } catch (...) {
      reply.imageCaptured = false;
      reply.captureResult = -99;
      reply.captureError = errorText(std::current_exception());
    }
    return reply;
  }

  void fillFrame(FrameDataMessage& message, double fps) const {
    message.width = config_->width;
    message.height = config_->height;
    message.format = config_->format;
    message.fps = fps;
    message.imageCaptured = false;
    message.isVideoRecording = false;
  }

  void send(IsolateMessage message) { mainPort_->post(std::move(message)); }

  int handleId() const { return static_cast<int>(config_->handleId); }
  int cameraId() const { return static_cast<int>(config_->cameraId); }
  int format() const { return static_cast<int>(config_->format); }
  int width() const { return static_cast<int>(config_->width); }
  int height() const { return static_cast<int>(config_->height); }

  std::shared_ptr<ManagerPort> mainPort_;
  std::shared_ptr<StreamWorkerNatives> natives_;
  std::shared_ptr<IsolateSendPort> inbox_;
  FpsCalculator fps_;
  std::optional<StreamingConfig> config_;
  bool shouldStop_ = false;
  bool isVideoRecording_ = false;
  bool hasFatalError_ = false;
  bool dmaAvailable_ = false;
  bool softwareRendering_ = false;
};

}  // namespace

bool softwareRenderingSwitchOn() {
  const char* value = std::getenv(kSoftwareRenderingVariable);
  return value && std::string(value) == "1";
}

std::string isolateMessageTypeName(IsolateMessageType type) {
  switch (type) {
    case IsolateMessageType::start:
      return "start";
    case IsolateMessageType::stop:
      return "stop";
    case IsolateMessageType::capture:
      return "capture";
    case IsolateMessageType::startVideoRecording:
      return "startVideoRecording";
    case IsolateMessageType::stopVideoRecording:
      return "stopVideoRecording";
    case IsolateMessageType::frameData:
      return "frameData";
    case IsolateMessageType::frameDataForSoftwareRendering:
      return "frameDataForSoftwareRendering";
    case IsolateMessageType::error:
      return "error";
    case IsolateMessageType::stopped:
      return "stopped";
  }
  return "unknown";
}

json FrameDataMessage::toMap() const {
  json map = json::object();
  map["dataSize"] = dataSize;
  map["width"] = width;
  map["height"] = height;
  map["format"] = format;
  map["fps"] = fps;
  map["imageCaptured"] = imageCaptured;
  map["isVideoRecording"] = isVideoRecording;
  if (captureResult) map["captureResult"] = *captureResult;
  if (captureError) map["captureError"] = *captureError;
  return map;
}

StreamingConfig StreamingConfig::fromMap(const json& map) {
  StreamingConfig config;
  config.cameraId = requiredInt(map, "cameraId");
  config.handleId = requiredInt(map, "handleId");
  config.format = requiredInt(map, "format");
  config.width = requiredInt(map, "width");
  config.height = requiredInt(map, "height");
  config.isMipi = map.contains("isMipi") && map["isMipi"].is_boolean() && map["isMipi"].get<bool>();
  return config;
}

int CameraErrorCode::code() const {
  switch (value_) {
    case timeout:
      return -1;
    case occupied:
      return -2;
    case internalError:
      return -3;
    case bufferCorrupted:
      return -4;
    case captureError:
      return -99;
    case unknown:
      return -999;
  }
  return -999;
}

std::string CameraErrorCode::message() const {
  switch (value_) {
    case timeout:
      return "Camera timeout";
    case occupied:
      return "Camera occupied by other application";
    case internalError:
      return "Camera encountered an internal error";
    case bufferCorrupted:
      return "Camera buffer corrupted";
    case captureError:
      return "Image capture failed";
    case unknown:
      return "Unknown camera error";
  }
  return "Unknown camera error";
}

CameraErrorCode CameraErrorCode::fromCode(int code) {
  for (Value value : {timeout, occupied, internalError, bufferCorrupted, captureError, unknown}) {
    if (CameraErrorCode(value).code() == code) return value;
  }
  return unknown;
}

double FpsCalculator::calculateFps(TimePoint now) {
  if (!lastFrameTime_) {
    lastFrameTime_ = now;
    return 0.0;
  }
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - *lastFrameTime_).count();
  const double interval = static_cast<double>(micros) / 1000.0;
  lastFrameTime_ = now;
  if (average_ == 0) {
    average_ = interval;
  } else {
    average_ = average_ * 0.9333333333333333 + interval * 0.06666666666666667;
  }
  return currentFps();
}

void FpsCalculator::reset() {
  average_ = 0;
  lastFrameTime_.reset();
}

bool IsolateSendPort::send(IsolateMessage message) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    queue_.push_back(std::move(message));
  }
  wake_.notify_one();
  return true;
}

void IsolateSendPort::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
  }
  wake_.notify_all();
}

bool IsolateSendPort::isClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::deque<IsolateMessage> IsolateSendPort::take(std::chrono::microseconds timeout) {
  std::unique_lock lock(mutex_);
  if (queue_.empty() && !closed_ && timeout.count() > 0) {
    wake_.wait_for(lock, timeout, [this] { return closed_ || !queue_.empty(); });
  }
  std::deque<IsolateMessage> out;
  out.swap(queue_);
  return out;
}

bool ManagerPort::post(WorkerOutgoing item) {
  std::lock_guard lock(mutex_);
  if (closed_.load(std::memory_order_relaxed)) return false;
  std::ptrdiff_t* pending = nullptr;
  if (auto* message = std::get_if<IsolateMessage>(&item)) {
    if (message->type == IsolateMessageType::frameData && !message->frame()->isCaptureReply()) {
      pending = &pendingFrame_;
    } else if (message->type == IsolateMessageType::frameDataForSoftwareRendering) {
      pending = &pendingSoftwareFrame_;
    }
  }
  if (pending) {
    if (*pending >= 0) {
      // Not taken yet: the newer frame replaces it in place.
      queue_[static_cast<size_t>(*pending)] = std::move(item);
      return true;
    }
    *pending = static_cast<std::ptrdiff_t>(queue_.size());
  } else {
    // Frames sent after this message go behind it.
    pendingFrame_ = -1;
    pendingSoftwareFrame_ = -1;
  }
  queue_.push_back(std::move(item));
  if (!drainPosted_ && receiver_) {
    drainPosted_ = true;
    QCoreApplication::postEvent(receiver_, new QEvent(drainEventType()));
  }
  return true;
}

void ManagerPort::close() {
  std::deque<WorkerOutgoing> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_.store(true, std::memory_order_release);
    receiver_ = nullptr;
    dropped.swap(queue_);
    pendingFrame_ = -1;
    pendingSoftwareFrame_ = -1;
  }
}

std::deque<WorkerOutgoing> ManagerPort::takeAll() {
  std::deque<WorkerOutgoing> out;
  std::lock_guard lock(mutex_);
  out.swap(queue_);
  drainPosted_ = false;
  pendingFrame_ = -1;
  pendingSoftwareFrame_ = -1;
  return out;
}

ManagerReceivePort::ManagerReceivePort(Handler handler)
    : handler_(std::move(handler)), port_(std::make_shared<ManagerPort>()) {
  port_->receiver_ = this;
}

ManagerReceivePort::~ManagerReceivePort() { port_->close(); }

void ManagerReceivePort::close() { port_->close(); }

bool ManagerReceivePort::event(QEvent* event) {
  if (event->type() != drainEventType()) return QObject::event(event);
  auto port = port_;
  auto handler = handler_;
  auto items = port->takeAll();
  for (auto& item : items) {
    if (port->isClosed()) break;
    if (handler) handler(item);
  }
  return true;
}

std::optional<CameraImageBuffer> StreamWorkerNatives::getCameraImageBuffer(int handleId, int format, int width,
                                                                           int height) {
  return kv::getCameraImageBuffer(handleId, format, width, height);
}

CameraImageDMAResult StreamWorkerNatives::getCameraImageDMABuffer(int handleId) {
  return kv::getCameraImageDMABuffer(handleId);
}

int StreamWorkerNatives::releaseDMABuffer(int handleId, int fd) { return kv::releaseDMABuffer(handleId, fd); }

void StreamWorkerNatives::uploadFrameForCamera(int cameraId, const uint8_t* data, int byteCount, int width, int height,
                                               int format) {
  VideoOutput::uploadFrameForCamera(cameraId, data, byteCount, width, height, format);
}

void StreamWorkerNatives::uploadFrameDMABufferForCamera(int cameraId, int fd, int width, int height, int format) {
  VideoOutput::uploadFrameDMABufferForCamera(cameraId, fd, width, height, format);
}

int StreamWorkerNatives::addFrameToRecording(const uint8_t* data, int byteCount, int width, int height, int format) {
  return VideoRecord::addFrameToRecording(data, byteCount, width, height, format);
}

int StreamWorkerNatives::captureImage(const uint8_t* data, int byteCount, int width, int height, int format) {
  return ImageCapture::captureImage(data, byteCount, width, height, format);
}

std::optional<std::span<const uint8_t>> StreamWorkerNatives::convertDmaToRgba(int fd, int width, int height, int format,
                                                                              int fps) {
  return Pxpconverter::convertDmaToRgba(fd, width, height, format, fps);
}

bool StreamWorkerNatives::softwareRenderingEnabled() { return softwareRenderingSwitchOn(); }

bool StreamWorkerNatives::isElinuxBuild() { return PlatformUtils::isElinuxBuild(); }

bool StreamWorkerNatives::isRaspberryPi() { return compatibleFileNamesRaspberryPi(kCompatibleFile); }

std::chrono::steady_clock::time_point StreamWorkerNatives::now() { return std::chrono::steady_clock::now(); }

bool compatibleFileNamesRaspberryPi(const std::string& path) {
  try {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return false;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find("raspberrypi") != std::string::npos;
  } catch (...) {
    return false;
  }
}

void isolateEntryPoint(std::shared_ptr<ManagerPort> mainPort, std::shared_ptr<StreamWorkerNatives> natives) {
  try {
    IsolateHandler handler(mainPort, std::move(natives));
    handler.run();
  } catch (...) {
    // Nothing may escape a thread's body; the manager sees the worker as stopped.
    try {
      logError("Stream worker ended by an exception: " + errorText(std::current_exception()));
      mainPort->post(IsolateMessage::of(IsolateMessageType::stopped));
    } catch (...) {
    }
  }
  mainPort->markEnded();
}

std::thread startStreamWorkerThread(std::shared_ptr<ManagerPort> mainPort,
                                    std::shared_ptr<StreamWorkerNatives> natives) {
  liveThreads.fetch_add(1, std::memory_order_acq_rel);
  try {
    return std::thread([port = std::move(mainPort), natives = std::move(natives)]() mutable {
      isolateEntryPoint(std::move(port), std::move(natives));
      liveThreads.fetch_sub(1, std::memory_order_acq_rel);
    });
  } catch (...) {
    liveThreads.fetch_sub(1, std::memory_order_acq_rel);
    throw;
  }
}

int liveStreamWorkerThreads() { return liveThreads.load(std::memory_order_acquire); }

}  // namespace kv
