#pragma once

#include <optional>
#include <string>

namespace kv {

// A recording that the recorder ended by itself because a frame could not be written (a full
// disk): why, and the video that holds the frames written before, unless none was kept.
struct RecorderFailure {
  std::string message;
  std::optional<std::string> savedVideoPath;

  bool operator==(const RecorderFailure&) const = default;
};

}  // namespace kv
