/*
 * Puts a profile into effect on a camera. It checks the input, switches the control mode if it
 * differs, loads and activates the profile through the SDK, and then records the new format and
 * mode in the camera repository. The public call wraps apply, which runs these steps in order and
 * stops at the first failure; steps already done are not rolled back. The file-local checks return
 * an error text or nothing, and run before anything is changed.
 */
#include "features/profile_management/domain/usecases/apply_profile_use_case.h"

#include <algorithm>
#include <cctype>

#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/profile_management/data/models/profile_model.h"

namespace kv {
namespace {

const char* const kTag = "ApplyProfileUseCase";

std::string quotedName(const std::string& name) { return "\"" + name + "\""; }

// As with toupper, tolower needs the unsigned char parameter to be defined for bytes above 127.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// " (Code: <code>)" with "N/A" for a failure without code; the error text or "Unknown SDK error".
std::string sdkFailureText(const std::optional<std::string>& error, const std::optional<int>& code) {
  return error.value_or("Unknown SDK error") + " (Code: " + (code ? std::to_string(*code) : "N/A") + ")";
}

// Reports the first problem found. The order matters: the later tests dereference
// profile.settings, so the test for its presence must stay above them.
std::optional<std::string> inputProblem(const CameraEntity& camera, const ProfileEntity& profile) {
  if (!camera.isInitialized()) return "Camera must be initialized before applying profile";
  if (camera.deviceName().empty()) return "Camera device name is empty";
  if (profile.profileName.empty()) return "Profile name cannot be empty";
  if (!profile.settings) return "Profile settings are missing";
  if (profile.settings->profileVersion.empty()) return "Profile version is missing - profile may be corrupted";
  // One of the two value sets is enough; a profile may also carry both.
  if (!profile.settings->ispProfiles && !profile.settings->uvcProfiles) {
    return "Profile contains no property data (neither ISP nor UVC)";
  }
  return std::nullopt;
}

std::optional<std::string> compatibilityProblem(const CameraEntity& camera, const ProfileSettingsEntity& settings) {
  // An empty list could never match below; testing it first gives it a message of its own.
  if (camera.formatList().empty()) return "Camera has no available formats - cannot apply profile format settings";
  const CameraProfileSettingsEntity& format = settings.cameraProfile;
  // Format, width, height and rate must all be equal: a profile with 1920x1080 at 30 fps doesn't
  // fit a camera that lists this size only at 25.
  if (!format.findMatchingFormatIndex(camera.formatList())) {
    return "Profile format is not supported by this camera.\nProfile format: " + std::to_string(format.width) + "x" +
           std::to_string(format.height) + " @ " + std::to_string(format.framerate) + "fps (" + format.pixelFormat +
           ")\nAvailable formats: " + std::to_string(camera.formatList().size()) + " formats";
  }
  // Case is ignored, so "Isp" from a file passes, but the message shows the text as it was stored.
  const std::string mode = lower(settings.controlMode);
  if (mode != "isp" && mode != "uvc") return "Invalid control mode in profile: " + settings.controlMode;
  return std::nullopt;
}

}  // namespace

QCoro::Task<Result<CameraEntity>> ApplyProfileUseCase::call(CameraEntity camera, ProfileEntity profile) {
  try {
    co_return co_await apply(std::move(camera), std::move(profile));
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    devLogError("Profile application failed with unexpected error", kTag, error);
    co_return failure<CameraEntity>(ProfileFailure("Failed to apply profile: " + error));
  }
}

QCoro::Task<Result<CameraEntity>> ApplyProfileUseCase::apply(CameraEntity camera, ProfileEntity profile) {
  devLogInfo("Starting profile application", kTag,
             {{"profileName", profile.profileName}, {"cameraDevicePath", camera.devicePath()}});
  if (auto problem = inputProblem(camera, profile)) {
    devLogError("Profile application failed: Input validation error", kTag);
    co_return failure<CameraEntity>(ProfileFailure(*problem));
  }
  // A reference into `profile`, which therefore must not be moved from while the settings are in
  // use.
  const ProfileSettingsEntity& settings = *profile.settings;
  if (auto problem = compatibilityProblem(camera, settings)) co_return failure<CameraEntity>(ProfileFailure(*problem));
  // Dereferencing without a test relies on compatibilityProblem having just found a match in the
  // same list.
  const int formatIndex = *settings.cameraProfile.findMatchingFormatIndex(camera.formatList());

  // Declared outside the try block because the repository updates need it later. It is set
  // whenever control gets past the block, since the handler returns.
  std::optional<ControlMode> mode;
  try {
    mode = ControlMode::fromString(settings.controlMode);
    // The toggle is called only for a real change. The camera it returns is not used; the copy
    // made after loading carries the new mode.
    if (*mode != camera.controlMode()) {
      Result<CameraEntity> switched = toggle_->setControlMode(camera, *mode);
      if (switched.isLeft()) co_return failure<CameraEntity>(switched.leftValue());
    }
  } catch (...) {
    co_return failure<CameraEntity>(
        ProfileFailure("Failed to set control mode: " + errorText(std::current_exception())));
  }

  // Both arguments are lent by reference while this coroutine is suspended. That works because
  // they live in its frame until the result arrives.
  Result<Unit> loaded = co_await loadIntoSdk(camera, profile);
  if (loaded.isLeft()) co_return failure<CameraEntity>(loaded.leftValue());

  // Built after the SDK has taken the profile, so the repository isn't told of a format whose
  // profile failed to load.
  const CameraEntity updated = camera.copyWith({.controlMode = *mode, .selectedFormatIndex = formatIndex});
  Result<CameraEntity> formatInfo =
      co_await cameras_->updateCameraFormatInfo(updated, updated.formatList(), formatIndex);
  if (formatInfo.isLeft()) {
    devLogError("Failed to update repository format info", kTag);
    co_return failure<CameraEntity>(formatInfo.leftValue());
  }
  Result<CameraEntity> controlMode = co_await cameras_->updateCameraControlMode(updated, *mode);
  if (controlMode.isLeft()) {
    devLogError("Failed to update repository control mode", kTag);
    co_return failure<CameraEntity>(controlMode.leftValue());
  }
  devLogInfo("Profile application completed successfully", kTag,
             {{"profileName", profile.profileName},
              {"cameraDevicePath", camera.devicePath()},
              {"selectedFormatIndex", formatIndex}});
  // The repository's results are only tested for failure; the caller receives the copy built here.
  co_return success(updated);
}

// Takes references, so the caller has to await the task while both objects are alive. Problems
// come back as a failure naming the profile or the device.
QCoro::Task<Result<Unit>> ApplyProfileUseCase::loadIntoSdk(const CameraEntity& camera, const ProfileEntity& profile) {
  const std::string name = quotedName(profile.profileName);
  try {
    const auto handle = handles_->getCameraHandle(camera.devicePath());
    if (!handle) {
      co_return failure<Unit>(ProfileFailure("Failed to get camera handle for device " + camera.devicePath()));
    }
    // The camera gets the JSON form that ProfileModel writes, so a change to its keys reaches the
    // SDK as well.
    const nlohmann::ordered_json json = ProfileModel::fromEntity(profile).toJson();
    devLogInfo("Loading profile config to SDK for " + name, kTag);
    devLogInfo("profileJsonString:\n" + json.dump(2));

    // The SDK gets the compact text; the indented one is for the log.
    const KyStatusResult load = co_await KoviraSDKService::loadProfileConfig(*handle, json.dump());
    if (!load.isSuccess()) {
      devLogError("SDK loadProfileConfig failed for " + name, kTag);
      // An error without text but with code 5 ends in "Unknown SDK error (Code: 5)".
      co_return failure<Unit>(ProfileFailure("Failed to load profile " + name +
                                             " to camera: " + sdkFailureText(load.error(), load.errorCode())));
    }
    devLogInfo("Profile config loaded successfully, activating image processing", kTag);
    // Tried only after a successful load, and reported with its own message so the two SDK steps
    // can be told apart.
    const KyStatusResult activate = co_await KoviraSDKService::activateProfileImageProcessing(*handle);
    if (!activate.isSuccess()) {
      devLogError("SDK activateProfileImageProcessing failed for " + name, kTag);
      co_return failure<Unit>(ProfileFailure("Failed to activate profile " + name + " image processing: " +
                                             sdkFailureText(activate.error(), activate.errorCode())));
    }
    devLogInfo("Profile properties applied successfully via SDK for " + name, kTag);
  } catch (...) {
    // Catching here and not in call lets the message name the profile.
    co_return failure<Unit>(
        ProfileFailure("Unexpected error while applying profile " + name + ": " + errorText(std::current_exception())));
  }
  co_return success();
}

}  // namespace kv
