#include "features/camera_management/domain/usecases/camera_usecases.h"

#include <exception>
#include "core/utils/std_regex.h"

#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/text_forms.h"
#include "core/utils/camera_utils.h"

namespace kv {

namespace {

// Steps shared by the two selections. With `setFormat`, the chosen format is also set in the
// camera; a camera without formats then has none to set and throws.
QCoro::Task<Result<CameraEntity>> selectCamera(std::shared_ptr<CameraRepository> repository,
                                               std::shared_ptr<CameraFormatRepository> formats, int deviceIndex,
                                               std::optional<CameraDiscoveryEntity> discovery, bool setFormat) {
  auto initialized = co_await repository->initializeCamera(deviceIndex, std::move(discovery));
  if (initialized.isLeft()) co_return initialized;
  CameraEntity camera = initialized.rightValue();

  if (!camera.isOpen()) {
    auto opened = co_await repository->openCamera(camera);
    if (opened.isLeft()) co_return opened;
    camera = opened.rightValue();
  }

  auto info = co_await repository->getCameraInfo(camera);
  if (info.isLeft()) co_return info;
  camera = info.rightValue();

  auto details = co_await repository->getCameraDetails(camera);
  if (details.isLeft()) co_return details;
  camera = details.rightValue();

  auto list = co_await formats->getFormatList(camera);
  if (list.isLeft()) co_return failure<CameraEntity>(list.leftValue());
  std::vector<CameraFormatEntity> formatList = list.rightValue();
  std::optional<int> index;
  if (!formatList.empty()) index = CameraUtils::selectOptimalFormatIndex(formatList);

  if (setFormat) {
    if (!index) throw Exception("No format to set: the camera reports an empty format list");
    auto set = co_await formats->setFormat(camera, *index);
    if (set.isLeft()) co_return failure<CameraEntity>(set.leftValue());
  }

  co_return co_await repository->updateCameraFormatInfo(camera, std::move(formatList), index);
}

// The native status at the end of a failed status call ("... (code: -12)"), when it has one.
std::optional<int> statusCodeOf(const std::optional<int>& errorCode, const std::string& error) {
  if (errorCode) return errorCode;
  static const std::regex trailingCode(R"(\(code: (-?\d+)\)$)");
  std::smatch match;
  if (!std::regex_search(error, match, trailingCode)) return std::nullopt;
  try {
    return std::stoi(match[1].str());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

QCoro::Task<Result<CameraDiscoveryEntity>> DiscoverCamerasUseCase::call() {
  auto repository = repository_;
  co_return co_await repository->discoverCameras();
}

QCoro::Task<Result<CameraEntity>> InitializeCameraUseCase::call(int deviceIndex,
                                                                std::optional<CameraDiscoveryEntity> discovery) {
  auto repository = repository_;
  co_return co_await repository->initializeCamera(deviceIndex, std::move(discovery));
}

QCoro::Task<Result<CameraEntity>> OpenCameraUseCase::call(CameraEntity camera) {
  auto repository = repository_;
  co_return co_await repository->openCamera(std::move(camera));
}

QCoro::Task<Result<CameraEntity>> SelectCameraUseCase::call(int deviceIndex,
                                                            std::optional<CameraDiscoveryEntity> discovery) {
  auto repository = repository_;
  auto formats = formats_;
  try {
    co_return co_await selectCamera(repository, formats, deviceIndex, std::move(discovery), false);
  } catch (...) {
    co_return failure<CameraEntity>(CameraFailure(errorText(std::current_exception())));
  }
}

QCoro::Task<Result<CameraEntity>> DialogCameraSelectionUseCase::call(int deviceIndex,
                                                                     std::optional<CameraDiscoveryEntity> discovery) {
  auto repository = repository_;
  auto formats = formats_;
  try {
    co_return co_await selectCamera(repository, formats, deviceIndex, std::move(discovery), true);
  } catch (...) {
    co_return failure<CameraEntity>(
        CameraFailure("Unexpected error during dialog camera selection: " + errorText(std::current_exception())));
  }
}

QCoro::Task<Result<CameraEntity>> CloseCameraUseCase::call(CameraEntity camera) {
  auto repository = repository_;
  auto streaming = streaming_;
  try {
    if (streaming && streaming->isStreaming(camera.devicePath())) {
      auto stopped = co_await streaming->stopStreaming(camera.devicePath());
      if (stopped.isLeft()) co_return failure<CameraEntity>(stopped.leftValue());
    }
    co_return co_await repository->closeCamera(std::move(camera));
  } catch (...) {
    co_return failure<CameraEntity>(CameraFailure(errorText(std::current_exception())));
  }
}

QCoro::Task<Result<Unit>> ReleaseCameraUseCase::call(CameraEntity camera) {
  auto repository = repository_;
  co_return co_await repository->releaseCamera(std::move(camera));
}

QCoro::Task<Result<CameraEntity>> SetOspProfileFlagUseCase::call(CameraEntity camera, KyOspProfileFlag flag) {
  if (!camera.isInitialized()) {
    co_return failure<CameraEntity>(CameraFailure("Camera must be initialized before setting OSP profile flag"));
  }
  auto repository = repository_;
  try {
    co_return co_await repository->setOSPProfileFlag(std::move(camera), flag);
  } catch (...) {
    co_return failure<CameraEntity>(CameraFailure("Failed to set OSP profile flag to " + toString(flag) + ": " +
                                                  errorText(std::current_exception())));
  }
}

Result<CameraEntity> ToggleControlModeUseCase::setControlMode(const CameraEntity& camera, ControlMode mode) const {
  if (!camera.isInitialized()) {
    return failure<CameraEntity>(CameraFailure("Camera must be initialized before changing control mode"));
  }
  if (mode == camera.controlMode()) return success(camera);
  return success(camera.copyWith({.controlMode = mode}));
}

QCoro::Task<Result<Unit>> SetYamlRoutesUseCase::call(std::string yamlPath) {
  try {
    auto reset = co_await KoviraSDKService::resetActiveRoutes();
    if (!reset.isSuccess()) {
      co_return failure<Unit>(CameraFailure("Failed to reset active routes before loading YAML: " +
                                            reset.error().value_or("Unknown error")));
    }
    auto routes = co_await KoviraSDKService::setYamlRoutes(yamlPath);
    if (routes.isSuccess()) co_return success();
    const std::string error = routes.error().value_or("Unknown error");
    const std::string quoted = "\"" + yamlPath + "\"";
    if (statusCodeOf(routes.errorCode(), error) == -1) {
      co_return failure<Unit>(CameraFailure("Failed to load YAML route file " + quoted + ": " + error +
                                            ". Check if the file exists and is valid YAML."));
    }
    co_return failure<Unit>(CameraFailure("Failed to activate YAML routes from " + quoted + ": " + error +
                                          ". The YAML file was loaded but activation failed."));
  } catch (...) {
    co_return failure<Unit>(
        CameraFailure("Unexpected error while setting YAML routes: " + errorText(std::current_exception())));
  }
}

QCoro::Task<Result<std::vector<CameraFormatEntity>>> GetFormatListUseCase::call(CameraEntity camera) {
  auto formats = formats_;
  co_return co_await formats->getFormatList(std::move(camera));
}

}  // namespace kv
