/*
 * Fetches the profile JSON held by a camera, turns it into a ProfileEntity and hands it to
 * ApplyProfileUseCase. The public call wraps activate, which checks the camera, gets its handle,
 * reads the config, parses it and applies it, returning at the first step that fails. Exceptions
 * that escape activate become a ProfileFailure.
 */
#include "features/profile_management/domain/usecases/activate_osp_profile_use_case.h"

#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/utils/bounded_json.h"
#include "features/profile_management/data/models/profile_model.h"

namespace kv {
namespace {

const char* const kTag = "ActivateOspProfileUseCase";

using Json = nlohmann::ordered_json;

}  // namespace

QCoro::Task<Result<CameraEntity>> ActivateOspProfileUseCase::call(CameraEntity camera) {
  try {
    // Awaiting inside the try block brings an exception thrown in activate to the handler below.
    co_return co_await activate(std::move(camera));
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    devLogError("OSP profile activation failed with unexpected error: " + error, kTag);
    co_return failure<CameraEntity>(ProfileFailure("Unexpected error during OSP profile activation: " + error));
  }
}

QCoro::Task<Result<CameraEntity>> ActivateOspProfileUseCase::activate(CameraEntity camera) {
  devLogInfo("Starting OSP profile activation for camera " + camera.devicePath(), kTag);
  if (!camera.isInitialized()) {
    co_return failure<CameraEntity>(ProfileFailure("Camera must be initialized before activating OSP profile"));
  }
  if (camera.deviceName().empty()) co_return failure<CameraEntity>(ProfileFailure("Camera device name is empty"));
  // Just this one flag value passes, and the test comes before the SDK is asked for the config.
  if (camera.ospProfileFlag() != KyOspProfileFlag::enabledAndSave) {
    co_return failure<CameraEntity>(ProfileFailure(
        "OSP profile flag must be EnabledAndSave to activate OSP profile, please save the profile first."));
  }
  const auto handle = handles_->getCameraHandle(camera.devicePath());
  if (!handle) {
    co_return failure<CameraEntity>(ProfileFailure("Failed to get camera handle for device " + camera.devicePath()));
  }

  devLogInfo("Getting OSP profile config from SDK", kTag);
  const KyResult<std::string> config = co_await KoviraSDKService::getOSPProfileConfig(*handle);
  if (!config.isSuccess()) {
    co_return failure<CameraEntity>(ProfileFailure("Failed to get OSP profile config: " + config.error().value_or("")));
  }
  // A success without data becomes empty text, which holds no JSON object and so ends in the parse
  // failure below.
  const std::string text = config.data().value_or("");
  // This parse serves the log alone. It gives a discarded value for bad text, so the error is left
  // to the second parse.
  const Json pretty = parseBoundedJsonOrDiscarded<Json>(text);
  if (!pretty.is_discarded()) devLogInfo("OSP profile config result:\n" + pretty.dump(2), kTag);
  devLogInfo("Retrieved OSP profile config: " + text, kTag);

  ProfileEntity profile;
  try {
    const Json json = parseBoundedJson<Json>(text);
    // Valid JSON such as 42 or a list gets this far; throwing sends it to the same handler as a
    // syntax error.
    if (!json.is_object()) throw std::runtime_error("the reply holds no JSON object");
    profile = ProfileModel::fromJson(json).toEntity();
  } catch (...) {
    devLogError("Failed to convert JSON to ProfileEntity: " + errorText(std::current_exception()), kTag);
    // The detail goes to the log, while the caller gets a fixed message.
    co_return failure<CameraEntity>(ProfileFailure("Failed to parse OSP profile config JSON"));
  }

  devLogInfo("Applying OSP profile using ApplyProfileUseCase", kTag);
  // The camera is copied because its path is logged afterwards; the profile isn't needed again and
  // is moved.
  Result<CameraEntity> applied = co_await apply_->call(camera, std::move(profile));
  if (applied.isLeft()) {
    devLogError("Failed to apply OSP profile: " + applied.leftValue().message(), kTag);
    co_return applied;
  }
  devLogInfo("OSP profile activated successfully for camera " + camera.devicePath(), kTag);
  co_return applied;
}

}  // namespace kv
