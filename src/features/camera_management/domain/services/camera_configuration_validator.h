#pragma once

// The rules that decide what the add and edit camera dialog may accept. No state, no effects.

#include <optional>
#include <string>
#include <vector>

#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/profile_management/domain/entities/camera_profile_entity.h"
#include "features/simulation/domain/entities/camera_config.h"

namespace kv {

struct ValidationResult {
  bool isValid = true;
  std::optional<std::string> errorMessage;
  // Never block; callers only log them.
  std::vector<std::string> warnings;

  static ValidationResult success(std::vector<std::string> warnings = std::vector<std::string>()) {
    return {true, std::nullopt, warnings};
  }
  static ValidationResult failure(std::string message, std::vector<std::string> warnings = std::vector<std::string>()) {
    return {false, std::move(message), std::move(warnings)};
  }
  // "ValidationResult(isValid: false, errorMessage: <e>, warnings: [a, b])".
  std::string toString() const;
  bool operator==(const ValidationResult&) const = default;
};

class CameraConfigurationValidator {
 public:
  static constexpr int kMaxCameraIndex = 99;

  // Labels are the dropdown's "<name> (<path>)" entries, optionally " (in use - slot <n>)".
  static ValidationResult validateCameraSelection(const std::vector<std::string>& dropdownLabels,
                                                  std::optional<int> index);
  static ValidationResult validateConfigurationType(CameraConfigType type,
                                                    const std::optional<CameraEntity>& camera = std::nullopt);
  // The compatibility check runs only when both the set and the camera are given.
  static ValidationResult validateProfileSelection(const std::vector<std::string>& profileNames,
                                                   const std::optional<CameraProfileEntity>& profileSet,
                                                   std::optional<int> index, const std::optional<CameraEntity>& camera);
  static ValidationResult validateProfileCompatibility(const CameraProfileEntity& profileSet, int index,
                                                       const CameraEntity& camera);
  // What Confirm checks: camera, then (type profile only) the profile's range.
  static ValidationResult validateConfiguration(const std::vector<std::string>& dropdownLabels,
                                                const std::vector<std::string>& profileNames,
                                                std::optional<int> cameraIndex, CameraConfigType type,
                                                std::optional<int> profileIndex);
};

}  // namespace kv
