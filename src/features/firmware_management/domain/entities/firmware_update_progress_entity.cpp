/*
 * Builds the events of an update run, so that fields which do not apply to a state are left empty
 * in one place.
 */
#include "features/firmware_management/domain/entities/firmware_update_progress_entity.h"

namespace kv {

FirmwareUpdateProgressEntity FirmwareUpdateProgressEntity::updating(std::string headerText, int progress,
                                                                    bool isDeterminate, FirmwareUpdateStep step,
                                                                    std::optional<std::string> subheaderText) {
  // The values follow the struct's field order, not the parameter order: state, step, progress,
  // error message, header, subheader, isDeterminate.
  return {FirmwareUpdateState::updating, step,         progress, std::nullopt, std::move(headerText),
          std::move(subheaderText),      isDeterminate};
}

FirmwareUpdateProgressEntity FirmwareUpdateProgressEntity::error(std::string message) {
  return {FirmwareUpdateState::error, std::nullopt, 0, std::move(message), "Error", "Update Failed", false};
}

}  // namespace kv
