#pragma once

// Reading the file of a camera set (KOVIRA_SIM_CONFIG) without ever blocking on it.

#include <cstddef>
#include <string>

#include "kvsim_control.h"

namespace kv::sim {

// The largest camera set file read; far above any real set.
inline constexpr size_t kMaxCameraSetFileBytes = KVSIM_MAX_CAMERA_SET_FILE_BYTES;

// The whole content of the regular file at `path`. False, with the reason in `error`, for a
// missing or unreadable file, anything but a regular file (a FIFO, a device, a folder) and a file
// above kMaxCameraSetFileBytes; such a file is never read, and a FIFO is never waited for.
bool readCameraSetFile(const char* path, std::string* text, std::string* error);

}  // namespace kv::sim
