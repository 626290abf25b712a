/*
 * Front end of the recorder: control calls go to the current VideoRecordPlatform, while frames and
 * the encoding choice go straight to functions in the plugin library. Control replies come back as
 * awaited results, and the native calls return their status as a plain int. Platform and symbol
 * are asked for at each call, so a replaced platform or library name takes effect from the next
 * one.
 */
#include "video_record/video_record.h"

#include "video_output/plugin_symbol.h"
#include "video_record/video_record_platform.h"

namespace kv {

namespace {
using AddVideoFrameBufferFn = std::int32_t (*)(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t,
                                               std::int32_t);
using SetVideoEncodingPreferenceFn = std::int32_t (*)(std::int32_t);

PluginSymbol<AddVideoFrameBufferFn>& addVideoFrameBuffer() {
  static auto* symbol = new PluginSymbol<AddVideoFrameBufferFn>(VideoRecord::library(), "addVideoFrameBuffer");
  return *symbol;
}
PluginSymbol<SetVideoEncodingPreferenceFn>& setVideoEncodingPreferenceSymbol() {
  static auto* symbol =
      new PluginSymbol<SetVideoEncodingPreferenceFn>(VideoRecord::library(), "setVideoEncodingPreference");
  return *symbol;
}
}  // namespace

PluginLibraryName& VideoRecord::library() {
  static auto* name = new PluginLibraryName(kLibraryFileName);
  return *name;
}

QCoro::Task<VideoRecordError> VideoRecord::startRecording(std::string outputPath, int width, int height,
                                                          int fps) const {
  // Held in the coroutine frame, so the platform outlives the await even if it is replaced
  // meanwhile; returning the inner task without awaiting it would lose that.
  auto platform = VideoRecordPlatform::instance();
  co_return co_await platform->startRecording(std::move(outputPath), width, height, fps);
}

QCoro::Task<VideoRecordStopResult> VideoRecord::stopRecording() const {
  auto platform = VideoRecordPlatform::instance();
  co_return co_await platform->stopRecording();
}

QCoro::Task<bool> VideoRecord::isRecording() const {
  auto platform = VideoRecordPlatform::instance();
  co_return co_await platform->isRecording();
}

void VideoRecord::setRecordingFailedHandler(std::function<void(VideoRecordFailure)> handler) const {
  // The handler goes to the platform that is current now; one installed later does not receive it.
  VideoRecordPlatform::instance()->setRecordingFailedHandler(std::move(handler));
}

int VideoRecord::addFrameToRecording(const std::uint8_t* data, int byteCount, int width, int height, int format) {
  return addVideoFrameBuffer().require()(data, byteCount, width, height, format);
}

int VideoRecord::setVideoEncodingPreference(int encoding) {
  return setVideoEncodingPreferenceSymbol().require()(encoding);
}

}  // namespace kv
