#pragma once

// Holds on to byte frames of the camera SDK library (kv_shared_frame_buffer.h), so that an
// upload can keep the SDK's bytes instead of copying them. Thread-safe.
#include <cstddef>
#include <cstdint>

namespace kv {

enum class FrameHold {
  kept,       // held: release it once with releaseSharedFrame
  notShared,  // not an SDK frame the application holds now: copy it
  tooShort,   // an SDK frame with fewer bytes than claimed: do not read it
};

// Adds this library as a holder of an SDK frame that the caller holds now.
FrameHold retainSharedFrame(const uint8_t* data, size_t byteCount);
void releaseSharedFrame(const uint8_t* data);

}  // namespace kv
