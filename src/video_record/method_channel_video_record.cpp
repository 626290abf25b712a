/*
 * Runs the video recorder over a method channel and holds the process-wide platform object that
 * recording calls go through. Requests are awaited on the channel, and their JSON replies are
 * checked and turned into error codes, frame counts or a bool; a reply of the wrong type raises.
 * In the other direction, the constructor registers a channel callback that parses failure reports
 * and passes them to the handler set last. The platform pointer is shared state behind a mutex.
 */
#include "video_record/method_channel_video_record.h"

#include <mutex>
#include <optional>

#include "core/platform/channel/method_channel.h"
#include "core/platform/text_forms.h"

namespace kv {

namespace {
std::mutex& recordPlatformMutex() {
  static std::mutex mutex;
  return mutex;
}
// Call with recordPlatformMutex() held: it guards the pointer, which setInstance() replaces. The
// default platform is built on the first call, which also registers its channel callback.
std::shared_ptr<VideoRecordPlatform>& recordPlatformInstance() {
  static auto* instance = new std::shared_ptr<VideoRecordPlatform>(std::make_shared<MethodChannelVideoRecord>());
  return *instance;
}

// The recorder's report of a recording it ended; nothing when it is no such report.
std::optional<VideoRecordFailure> recordFailureOf(const json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  // A missing key gives null, which the string check rejects. value() returns a copy, and the
  // reference extends its life to the end of the function.
  const json& message = arguments.value("message", json());
  if (!message.is_string()) return std::nullopt;
  VideoRecordFailure failure;
  failure.message = message.get<std::string>();
  if (auto path = arguments.find("outputPath"); path != arguments.end() && path->is_string()) {
    failure.outputPath = path->get<std::string>();
  }
  if (auto kept = arguments.find("fileKept"); kept != arguments.end() && kept->is_boolean()) {
    // Needs the outputPath read above: a report with "fileKept" true but no path still gives
    // false.
    failure.fileKept = kept->get<bool>() && !failure.outputPath.empty();
  }
  return failure;
}

// The recorder's integer reply; a missing one is -1.
int codeOf(const json& reply, const char* method) {
  if (reply.is_null()) return -1;
  if (reply.is_number_integer()) return reply.get<int>();
  throw Exception(std::string("Unexpected reply to ") + method + ": " + reply.dump());
}

// A count of the stop reply; none unless it is a whole number of at least 0.
std::optional<std::int64_t> countOf(const json& reply, const char* key) {
  const auto it = reply.find(key);
  if (it == reply.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0) return std::nullopt;
  return it->get<std::int64_t>();
}

// The code alone, or {"code"} with the frame counts of the stopped recording.
VideoRecordStopResult stopResultOf(const json& reply) {
  VideoRecordStopResult result;
  // A null reply takes this branch too and becomes -1, while an object without an integer "code"
  // raises below.
  if (!reply.is_object()) {
    result.error = VideoRecordError::fromCode(codeOf(reply, "stopRecording"));
    return result;
  }
  const auto code = reply.find("code");
  if (code == reply.end() || !code->is_number_integer()) {
    throw Exception("Unexpected reply to stopRecording: " + reply.dump());
  }
  result.error = VideoRecordError::fromCode(code->get<int>());
  const std::optional<std::int64_t> received = countOf(reply, "framesReceived");
  const std::optional<std::int64_t> dropped = countOf(reply, "framesDropped");
  // The counts are set only as a consistent pair: 300 received with 4 dropped is kept, 4 received
  // with 300 dropped is left out, and the code is returned either way.
  if (received && dropped && *dropped <= *received) result.frames = VideoRecordFrameCounts{*received, *dropped};
  return result;
}
}  // namespace

std::shared_ptr<VideoRecordPlatform> VideoRecordPlatform::instance() {
  std::lock_guard lock(recordPlatformMutex());
  // Returns a copy of the pointer, so the caller's platform lives on when setInstance() swaps it.
  return recordPlatformInstance();
}

void VideoRecordPlatform::setInstance(std::shared_ptr<VideoRecordPlatform> platform) {
  std::lock_guard lock(recordPlatformMutex());
  // Null installs a new channel platform, which starts without a failure handler.
  recordPlatformInstance() = platform ? std::move(platform) : std::make_shared<MethodChannelVideoRecord>();
}

MethodChannelVideoRecord::MethodChannelVideoRecord() : failedHandler_(std::make_shared<RecordingFailedHandler>()) {
  // The callback holds the handler weakly, so once this object is gone lock() gives null and
  // reports are dropped. During a call the locked pointer keeps the handler alive.
  std::weak_ptr<RecordingFailedHandler> handler = failedHandler_;
  MethodChannel(kChannelName).setMethodCallHandler([handler](const std::string& method, const json& arguments) {
    if (method != "onRecordingFailed") return;
    auto current = handler.lock();
    std::optional<VideoRecordFailure> failure = recordFailureOf(arguments);
    if (current && *current && failure) (*current)(std::move(*failure));
  });
}

// Replaces the function inside the shared object, so the callback registered in the constructor
// finds it without being registered again.
void MethodChannelVideoRecord::setRecordingFailedHandler(RecordingFailedHandler handler) {
  *failedHandler_ = std::move(handler);
}

QCoro::Task<VideoRecordError> MethodChannelVideoRecord::startRecording(std::string outputPath, int width, int height,
                                                                       int fps) {
  json arguments = json::object();
  arguments["outputPath"] = outputPath;
  arguments["width"] = width;
  arguments["height"] = height;
  arguments["fps"] = fps;
  const MethodChannel channel(kChannelName);
  json reply = co_await channel.invokeMethod("startRecording", std::move(arguments));
  co_return VideoRecordError::fromCode(codeOf(reply, "startRecording"));
}

QCoro::Task<VideoRecordStopResult> MethodChannelVideoRecord::stopRecording() {
  const MethodChannel channel(kChannelName);
  json reply = co_await channel.invokeMethod("stopRecording");
  VideoRecordStopResult result = stopResultOf(reply);
  co_return result;
}

QCoro::Task<bool> MethodChannelVideoRecord::isRecording() {
  const MethodChannel channel(kChannelName);
  json reply = co_await channel.invokeMethod("isRecording");
  if (reply.is_null()) co_return false;
  if (!reply.is_boolean()) throw Exception("Unexpected reply to isRecording: " + reply.dump());
  co_return reply.get<bool>();
}

}  // namespace kv
