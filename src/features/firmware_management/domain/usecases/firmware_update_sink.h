#pragma once

#include <functional>

#include "features/firmware_management/domain/entities/firmware_update_progress_entity.h"

namespace kv {

// Receives the events of one update run in order. Returning false cancels the run: it sends
// nothing more and stops before its next step.
using FirmwareUpdateSink = std::function<bool(const FirmwareUpdateProgressEntity&)>;

}  // namespace kv
