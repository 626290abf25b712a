#pragma once

// The moving test pattern of the simulated cameras: colour bars that scroll sideways, a box that
// bounces and a grey ramp, rendered in YUY2, UYVY, NV12 or as JPEG. The pattern repeats every
// kPatternPeriod frames, so JPEG frames are encoded once per phase and then reused.

#include <cstdint>
#include <memory>
#include <vector>

namespace kv::sim {

constexpr int kPatternPeriod = 60;

// How the image settings of a camera change the picture.
struct FrameLook {
  int yOffset = 0;
  bool grayscale = false;
  bool negative = false;
  bool operator==(const FrameLook&) const = default;
};

// Writes one raw frame (YUY2, UYVY or NV12; rawFrameSize bytes) of pattern frame `index`.
void renderRaw(int format, int width, int height, int64_t index, const FrameLook& look, uint8_t* out);

// The JPEG of pattern frame `index`; nullptr when encoding fails.
std::shared_ptr<const std::vector<uint8_t>> renderJpeg(int width, int height, int64_t index, int quality,
                                                       const FrameLook& look);

}  // namespace kv::sim
