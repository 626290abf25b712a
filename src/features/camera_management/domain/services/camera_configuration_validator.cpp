#include "features/camera_management/domain/services/camera_configuration_validator.h"

namespace kv {

namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

ValidationResult withEarlierWarnings(ValidationResult result, const std::vector<std::string>& earlier) {
  result.warnings.insert(result.warnings.begin(), earlier.begin(), earlier.end());
  return result;
}

}  // namespace

std::string ValidationResult::toString() const {
  std::string list;
  for (const auto& warning : warnings) list += (list.empty() ? "" : ", ") + warning;
  return std::string("ValidationResult(isValid: ") + (isValid ? "true" : "false") +
         ", errorMessage: " + errorMessage.value_or("null") + ", warnings: [" + list + "])";
}

ValidationResult CameraConfigurationValidator::validateCameraSelection(const std::vector<std::string>& dropdownLabels,
                                                                       std::optional<int> index) {
  if (!index) return ValidationResult::failure("Please select a camera");
  if (*index < 0 || *index > kMaxCameraIndex) return ValidationResult::failure("Camera index out of valid range");
  if (*index >= static_cast<int>(dropdownLabels.size())) {
    return ValidationResult::failure("Selected camera is no longer available");
  }
  const std::string& label = dropdownLabels[static_cast<size_t>(*index)];
  std::vector<std::string> warnings;
  if (contains(label, "(in use")) warnings.push_back("Selected camera is currently in use by another slot");
  if (contains(label, "(unavailable")) {
    return ValidationResult::failure("Selected camera is currently unavailable", warnings);
  }
  return ValidationResult::success(warnings);
}

ValidationResult CameraConfigurationValidator::validateConfigurationType(CameraConfigType type,
                                                                         const std::optional<CameraEntity>& camera) {
  if (camera && type == CameraConfigType::ospProfile && !camera->isKoviraCamera()) {
    return ValidationResult::success({"OSP Profile may not be available for non-Kovira cameras"});
  }
  return ValidationResult::success();
}

ValidationResult CameraConfigurationValidator::validateProfileSelection(
    const std::vector<std::string>& profileNames, const std::optional<CameraProfileEntity>& profileSet,
    std::optional<int> index, const std::optional<CameraEntity>& camera) {
  if (!index) return ValidationResult::failure("Please select a profile");
  if (*index < 0) return ValidationResult::failure("Profile index out of valid range");
  if (*index >= static_cast<int>(profileNames.size())) {
    return ValidationResult::failure("Selected profile is no longer available");
  }
  std::vector<std::string> warnings;
  if (profileSet && camera) {
    auto compatibility = validateProfileCompatibility(*profileSet, *index, *camera);
    if (!compatibility.isValid) return compatibility;
    warnings = compatibility.warnings;
  }
  return ValidationResult::success(warnings);
}

ValidationResult CameraConfigurationValidator::validateProfileCompatibility(const CameraProfileEntity& profileSet,
                                                                            int index, const CameraEntity& camera) {
  if (index < 0 || index >= static_cast<int>(profileSet.profiles.size())) {
    return ValidationResult::failure("Profile index exceeds available profiles");
  }
  const auto& settings = profileSet.profiles[static_cast<size_t>(index)].settings;
  if (!settings) return ValidationResult::failure("Selected profile has no configuration settings");
  if (settings->productName == camera.deviceName()) return ValidationResult::success();
  return ValidationResult::failure("Profile is not compatible with current camera.\nProfile: " + settings->productName +
                                   "\nCamera: " + camera.deviceName());
}

ValidationResult CameraConfigurationValidator::validateConfiguration(const std::vector<std::string>& dropdownLabels,
                                                                     const std::vector<std::string>& profileNames,
                                                                     std::optional<int> cameraIndex,
                                                                     CameraConfigType type,
                                                                     std::optional<int> profileIndex) {
  auto camera = validateCameraSelection(dropdownLabels, cameraIndex);
  if (!camera.isValid) return camera;
  std::vector<std::string> warnings = camera.warnings;
  auto typeResult = validateConfigurationType(type);
  warnings.insert(warnings.end(), typeResult.warnings.begin(), typeResult.warnings.end());
  if (type == CameraConfigType::profile) {
    auto profile = validateProfileSelection(profileNames, std::nullopt, profileIndex, std::nullopt);
    if (!profile.isValid) return withEarlierWarnings(std::move(profile), warnings);
    warnings.insert(warnings.end(), profile.warnings.begin(), profile.warnings.end());
  }
  return ValidationResult::success(warnings);
}

}  // namespace kv
