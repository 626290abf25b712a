#pragma once

#include <optional>
#include <string>

#include "features/firmware_management/domain/entities/firmware_update_enums.h"

namespace kv {

// One event of an update run, and the state the update dialog shows.
struct FirmwareUpdateProgressEntity {
  FirmwareUpdateState state = FirmwareUpdateState::initial;
  // Set on updating events, empty on success and error events.
  std::optional<FirmwareUpdateStep> step{};
  // Percent, 0 to 100.
  int progress = 0;
  std::optional<std::string> errorMessage{};
  std::string headerText{};
  std::optional<std::string> subheaderText{};
  // True while a write reports percentages.
  bool isDeterminate = false;

  static FirmwareUpdateProgressEntity updating(std::string headerText, int progress, bool isDeterminate,
                                               FirmwareUpdateStep step,
                                               std::optional<std::string> subheaderText = std::nullopt);
  // Progress 0, the message, header "Error", subheader "Update Failed", not determinate.
  static FirmwareUpdateProgressEntity error(std::string message);

  bool operator==(const FirmwareUpdateProgressEntity&) const = default;
};

}  // namespace kv
