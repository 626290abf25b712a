#pragma once

// What the video recorder stand-in counted for the current or last recording of this process:
// the frames it was given, those it encoded and those it dropped because its encoder was behind.
// A saved video is whole when it holds every frame the recorder was given and did not drop, so
// tests compare the file with these counts instead of with a number of frames the machine must
// manage to deliver.

#include <cstdint>
#include <optional>

#include "core/platform/channel/plugin_library.h"
#include "video_record/video_record.h"

namespace kvtest {

struct RecorderCounts {
  int64_t received = 0;
  int64_t encoded = 0;
  int64_t dropped = 0;
};

// None when the recorder library is not loaded in this process or has no counts.
inline std::optional<RecorderCounts> lastRecordingCounts() {
  using StatsFn = void (*)(int64_t*, int64_t*, int64_t*, int64_t*);
  auto stats = kv::PluginLibrary::resolveAs<StatsFn>(kv::VideoRecord::kLibraryFileName, "kv_video_record_stats");
  if (!stats) return std::nullopt;
  RecorderCounts counts;
  stats(&counts.received, &counts.encoded, &counts.dropped, nullptr);
  return counts;
}

}  // namespace kvtest
