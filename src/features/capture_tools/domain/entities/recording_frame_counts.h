#pragma once

#include <cstdint>
#include <string>

namespace kv {

// The frames a stopped recording was given and those it left out because the encoder could not
// keep up.
struct RecordingFrameCounts {
  std::int64_t received = 0;
  std::int64_t dropped = 0;

  bool operator==(const RecordingFrameCounts&) const = default;
};

// "<dropped> of <received> frames were dropped: the encoder could not keep up".
inline std::string droppedFramesWarning(const RecordingFrameCounts& counts) {
  return std::to_string(counts.dropped) + " of " + std::to_string(counts.received) +
         " frames were dropped: the encoder could not keep up";
}

}  // namespace kv
