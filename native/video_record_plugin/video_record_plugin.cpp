// libvideo_record_plugin.so: channel "video_record" (startRecording, stopRecording, isRecording;
// it calls the application's "onRecordingFailed" when a recording ends by itself) and the
// per-frame symbols addVideoFrameBuffer and setVideoEncodingPreference. "stopRecording" answers
// {"code": status} and, for a recording it stopped, "framesReceived" and "framesDropped" (the
// frames left out because the encoder could not keep up).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "kv_channel_server.h"
#include "recorder.h"
#include "video_encoder.h"

namespace {

using kvnative::json;
using kvnative::Reply;

bool isInt32(const json& value) {
  if (!value.is_number_integer()) return false;
  auto number = value.get<int64_t>();
  return number >= INT32_MIN && number <= INT32_MAX;
}

void startRecording(const json& args, const Reply& reply) {
  auto& recorder = kv::Recorder::instance();
  if (recorder.isRecording()) {
    reply.value(kv::kRecordAlreadyRecording);
    return;
  }
  if (!args.is_object() || !args.value("outputPath", json()).is_string() || !isInt32(args.value("width", json())) ||
      !isInt32(args.value("height", json())) || !isInt32(args.value("fps", json()))) {
    reply.value(kv::kRecordInvalidArguments);
    return;
  }
  reply.value(recorder.start(args["outputPath"].get<std::string>(), args["width"].get<int>(), args["height"].get<int>(),
                             args["fps"].get<int>()));
}

void stopRecording(const json&, const Reply& reply) {
  kv::RecordingStats stats;
  const int32_t status = kv::Recorder::instance().stop(&stats);
  json answer = json::object();
  answer["code"] = status;
  if (status != kv::kRecordNotRecording) {
    answer["framesReceived"] = stats.framesReceived;
    answer["framesDropped"] = stats.framesDropped;
  }
  reply.value(answer);
}

constexpr auto kEncoderPreloadDelay = std::chrono::milliseconds(1500);

// The encoder library is large; it is loaded in the background a moment after start-up (a
// recording that starts earlier loads it itself). The process's exit ends the wait, or waits for
// the load under way, so that the thread does not end while the process does.
class EncoderPreload {
 public:
  EncoderPreload() : thread_([this] { run(); }) {}
  ~EncoderPreload() {
    {
      std::lock_guard lock(mutex_);
      exiting_ = true;
    }
    exitingChanged_.notify_all();
    thread_.join();
  }

 private:
  void run() {
    {
      std::unique_lock lock(mutex_);
      if (exitingChanged_.wait_for(lock, kEncoderPreloadDelay, [&] { return exiting_; })) return;
    }
    kv::VideoEncoder::preload();
  }

  std::mutex mutex_;
  std::condition_variable exitingChanged_;
  bool exiting_ = false;
  std::thread thread_;
};

// The server lives as long as the process; this pointer keeps it reachable.
struct Init {
  kvnative::ChannelServer* server;
  Init() {
    server = new kvnative::ChannelServer("video_record");
    server->on("startRecording", startRecording);
    server->on("stopRecording", stopRecording);
    server->on("isRecording",
               [](const json&, const Reply& reply) { reply.value(kv::Recorder::instance().isRecording()); });
    kvnative::addServer(server);
    // A frame that could not be written (a full disk) ended the recording; its file is closed.
    kv::Recorder::instance().setFailureListener([channel = server](const kv::RecordingFailure& failure) {
      channel->invokeApplication(
          "onRecordingFailed",
          {{"outputPath", failure.outputPath}, {"message", failure.message}, {"fileKept", failure.fileKept}});
    });
  }
} init;

EncoderPreload encoderPreload;

}  // namespace

KV_EXPORT_CHANNEL_ENTRY_POINTS()

KV_EXPORT int32_t addVideoFrameBuffer(const uint8_t* data, int32_t byteCount, int32_t width, int32_t height,
                                      int32_t format) {
  return kv::Recorder::instance().addFrame(data, byteCount, width, height, format);
}

KV_EXPORT int32_t setVideoEncodingPreference(int32_t encoding) {
  return kv::Recorder::instance().setEncoding(encoding);
}

// Diagnostics: the encoder of the current or last recording ("libx264", "ffv1", ...), copied
// with a terminating zero into `out`; returns its length.
KV_EXPORT size_t kv_video_record_encoder_name(char* out, size_t capacity) {
  std::string name = kv::Recorder::instance().lastEncoderName();
  if (out && capacity > 0) {
    size_t n = std::min(name.size(), capacity - 1);
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
  }
  return name.size();
}

// Counts of the current or last recording: frames received, encoded, dropped because the encoder
// was behind, and the microseconds spent encoding. Any pointer may be null.
KV_EXPORT void kv_video_record_stats(int64_t* framesReceived, int64_t* framesEncoded, int64_t* framesDropped,
                                     int64_t* encodeMicros) {
  const kv::RecordingStats stats = kv::Recorder::instance().lastStats();
  if (framesReceived) *framesReceived = stats.framesReceived;
  if (framesEncoded) *framesEncoded = stats.framesEncoded;
  if (framesDropped) *framesDropped = stats.framesDropped;
  if (encodeMicros) *encodeMicros = stats.encodeMicros;
}

// Diagnostics: when the first frame of the current or last recording arrived, in microseconds of
// the recorder's clock (the steady clock unless a test set another); -1 before any frame.
KV_EXPORT int64_t kv_video_record_first_frame_micros() { return kv::Recorder::instance().lastStats().firstFrameMicros; }

// Diagnostics: the longest time between two frames that the current or last recording received
// (kept or dropped), in microseconds of the recorder's clock; 0 before a second frame.
KV_EXPORT int64_t kv_video_record_largest_arrival_gap_micros() {
  return kv::Recorder::instance().lastStats().largestArrivalGapMicros;
}

// Test control, for the recordings started afterwards: the queue's limits in bytes and frames
// (0: the default), the clock that stamps arriving frames in microseconds (null: the steady
// clock), holding the encoder (1) so that it takes no frame until released (0), the bytes a
// file may take before the disk seems full, so that later writes fail with ENOSPC (0: no limit),
// and the microseconds each frame of the recordings started afterwards takes to encode, as the
// recorder counts it whatever the machine took (an encoder of that pace; 0: as fast as it is).
KV_EXPORT void kv_video_record_set_queue_limits(int64_t maxBytes, int32_t maxFrames) {
  kv::Recorder::instance().setQueueLimits(size_t(std::max<int64_t>(maxBytes, 0)), size_t(std::max(maxFrames, 0)));
}

KV_EXPORT void kv_video_record_set_clock(int64_t (*clockMicros)()) { kv::Recorder::instance().setClock(clockMicros); }

KV_EXPORT void kv_video_record_hold_encoder(int32_t held) { kv::Recorder::instance().holdEncoder(held != 0); }

KV_EXPORT void kv_video_record_limit_file_bytes(int64_t maxBytes) {
  kv::Recorder::instance().setFileByteLimit(std::max<int64_t>(maxBytes, 0));
}

KV_EXPORT void kv_video_record_set_encode_delay(int64_t delayUs) { kv::Recorder::instance().setEncodeDelay(delayUs); }
