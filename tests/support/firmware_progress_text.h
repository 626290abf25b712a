#pragma once

// One line per firmware update event, for comparing whole runs: "header | subheader | progress",
// or "ERROR <text>" for error events.

#include <string>

#include "features/firmware_management/domain/entities/firmware_update_progress_entity.h"

namespace kvtest {

inline std::string describeProgress(const kv::FirmwareUpdateProgressEntity& event) {
  if (event.state == kv::FirmwareUpdateState::error) return "ERROR " + event.errorMessage.value_or("");
  return event.headerText + " | " + event.subheaderText.value_or("") + " | " + std::to_string(event.progress);
}

}  // namespace kvtest
