#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace kv {

using MediaClock = std::function<std::chrono::system_clock::time_point()>;

// The system clock.
MediaClock systemMediaClock();

// "video_2025-03-14T09-30-05" for that local time.
std::string videoFileStem(std::chrono::system_clock::time_point time);
// "capture_20250314_093005_042" for that local time.
std::string captureFileStem(std::chrono::system_clock::time_point time);

// The text after the last "." of the file name (not of the folders above it); none without a dot.
std::optional<std::string> fileNameExtension(const std::string& path);

// folder/stem.ext, or the first of folder/stem_1.ext, folder/stem_2.ext, ... that names nothing.
// Without an extension the names have no dot.
std::string firstFreeMediaPath(const std::string& folder, const std::string& stem,
                               const std::optional<std::string>& extension);

// folder + "/" + name, without a doubled separator.
std::string joinMediaPath(const std::string& folder, const std::string& name);

}  // namespace kv
