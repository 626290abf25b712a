#include "features/camera_management/data/repositories/camera_repository_impl.h"

#include <exception>

#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/utils/camera_utils.h"

namespace kv {

namespace {

constexpr const char* kTag = "CameraRepository";
constexpr const char* kNotInitialized = "Camera not initialized. Call initializeCamera first.";

LogData withName(const CameraEntity& camera) {
  LogData data = LogData::object();
  data["deviceName"] = camera.deviceName();
  return data;
}

std::string indexText(const std::optional<int>& index) { return index ? std::to_string(*index) : "null"; }

}  // namespace

const CameraModel* CameraModelCache::find(const std::string& key) const {
  for (const auto& [entryKey, model] : entries_) {
    if (entryKey == key) return &model;
  }
  return nullptr;
}

void CameraModelCache::put(const std::string& key, CameraModel model) {
  for (auto& entry : entries_) {
    if (entry.first == key) {
      entry.second = std::move(model);
      return;
    }
  }
  entries_.emplace_back(key, std::move(model));
}

bool CameraModelCache::remove(const std::string& key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) {
      entries_.erase(it);
      return true;
    }
  }
  return false;
}

CameraRepositoryImpl::CameraRepositoryImpl(std::shared_ptr<CameraRemoteDataSource> remote,
                                           std::shared_ptr<CameraDetailsRemoteDataSource> details)
    : state_(std::make_shared<State>(State{std::move(remote), std::move(details), {}})) {}

QCoro::Task<Result<CameraDiscoveryEntity>> CameraRepositoryImpl::discoverCameras() {
  auto state = state_;
  try {
    auto model = co_await state->remote->discoverCameras();
    co_return success(model.toEntity());
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    devLogError("Discovery failed", kTag, error);
    co_return failure<CameraDiscoveryEntity>(CameraFailure(error));
  }
}

QCoro::Task<Result<CameraEntity>> CameraRepositoryImpl::initializeCamera(
    int deviceIndex, std::optional<CameraDiscoveryEntity> discovery) {
  auto state = state_;
  LogData indexData = LogData::object();
  indexData["deviceIndex"] = deviceIndex;
  devLogInfo("Initializing camera", kTag, indexData);
  try {
    std::optional<std::string> devicePath;
    if (discovery && deviceIndex >= 0 && deviceIndex < static_cast<int>(discovery->deviceEntries().size())) {
      devicePath = CameraUtils::extractDevicePath(discovery->deviceEntries()[static_cast<size_t>(deviceIndex)]);
    } else {
      devLogWarning("No discovery data available for device index", kTag, indexData);
    }
    // Without a device path the camera has no key: nothing is asked of the SDK, nothing is cached.
    if (!devicePath) throw Exception("Device path not found for camera index " + std::to_string(deviceIndex));

    if (const CameraModel* cached = state->cache.find(*devicePath)) {
      LogData data = LogData::object();
      data["devicePath"] = *devicePath;
      devLogInfo("Camera already cached", kTag, data);
      co_return success(cached->toEntity());
    }

    CameraModel model = co_await state->remote->initializeCamera(deviceIndex);
    model = model.copyWith({.devicePath = *devicePath});
    state->cache.put(*devicePath, model);
    LogData data = indexData;
    data["cacheKey"] = *devicePath;
    devLogInfo("Camera initialized and cached successfully", kTag, data);
    debugCache(*state);
    co_return success(model.toEntity());
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    devLogError("Failed to initialize camera", kTag, error, indexData);
    co_return failure<CameraEntity>(CameraFailure(error));
  }
}

QCoro::Task<Result<CameraEntity>> CameraRepositoryImpl::openCamera(CameraEntity camera) {
  auto state = state_;
  devLogInfo("Opening camera", kTag, withName(camera));
  const CameraModel* cached = state->cache.find(camera.devicePath());
  if (!cached) co_return failure<CameraEntity>(CameraFailure(kNotInitialized));
  try {
    const CameraModel model = *cached;
    co_await state->remote->openCamera(model.handle());
    const CameraModel opened = model.copyWith({.isOpen = true});
    state->cache.put(camera.devicePath(), opened);
    devLogInfo("Camera opened successfully", kTag, withName(camera));
    co_return success(opened.toEntity());
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    devLogError("Failed to open camera", kTag, error, withName(camera));
    co_return failure<CameraEntity>(CameraFailure(error));
  }
}

QCoro::Task<Result<CameraEntity>> CameraRepositoryImpl::getCameraInfo(CameraEntity camera) {
  auto state = state_;
  devLogInfo("Getting camera info", kTag, withName(camera));
  const CameraModel* cached = state->cache.find(camera.devicePath());
  if (!cached) {
    devLogError("No cached model found for device", kTag, std::nullopt, withName(camera));
    debugCache(*state);
    co_return failure<CameraEntity>(CameraFailure(kNotInitialized));
  }
  try {
    const CameraModel model = *cached;
    const CameraModel fresh = co_await state->remote->getCameraInfo(model.handle(), camera.devicePath());
    const CameraModel merged = CameraModel::fromSdkResponse(
        fresh.deviceName(), camera.devicePath(), fresh.displayName() ? fresh.displayName() : model.displayName(),
        model.handle(), fresh.interfaceType(), model.isInitialized(), model.isOpen(), fresh.isKoviraCamera(),
        fresh.ospProfileFlag(), model.controlMode(), model.formatList(), model.selectedFormatIndex());
    state->cache.put(camera.devicePath(), merged);
    debugCache(*state);
    LogData data = LogData::object();
    data["devicePath"] = camera.devicePath();
    data["deviceName"] = merged.deviceName();
    devLogInfo("Camera info retrieved and updated in cache", kTag, data);
    co_return success(merged.toEntity());
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    devLogError("Failed to get camera info", kTag, error, withName(camera));
    co_return failure<CameraEntity>(CameraFailure(error));
  }
}

QCoro::Task<Result<CameraEntity>> CameraRepositoryImpl::getCameraDetails(CameraEntity camera) {
  auto state = state_;
  const std::string name = camera.deviceName();
  devLogInfo("Repository: Getting camera details for camera " + name, kTag);
  const CameraModel* cached = state->cache.find(camera.devicePath());
  if (!cached) co_return failure<CameraEntity>(CameraFailure(kNotInitialized));
  try {
    const CameraModel model = *cached;
    const CameraDetailsModel details =
        co_await state->details->getCameraDetails(model.handle(), camera.interfaceType());
    const CameraModel updated = model.copyWith({.productId = details.productId(),
                                                .productName = details.productName(),
                                                .sensorModule = details.sensorModule(),
                                                .uid = details.uid(),
                                                .usbSpeed = details.usbSpeed(),
                                                .uvcModule = details.uvcModule()},
                                               details.vendorId());
    state->cache.put(camera.devicePath(), updated);
    devLogInfo("Repository: Camera details retrieved and cached for camera " + name, kTag);
    co_return success(updated.toEntity());
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    devLogError("Repository: Failed to get camera details for camera " + name + " - " + error, kTag);
    co_return failure<CameraEntity>(CameraFailure(error));
  }
}

QCoro::Task<Result<CameraEntity>> CameraRepositoryImpl::updateCameraFormatInfo(
    CameraEntity camera, std::vector<CameraFormatEntity> formatList, std::optional<int> selectedIndex) {
  auto state = state_;
  const std::string name = camera.deviceName();
  devLogInfo("Repository: Updating format info for camera " + name + " with " + std::to_string(formatList.size()) +
                 " formats, selectedIndex: " + indexText(selectedIndex),
             kTag);
  const CameraModel* cached = state->cache.find(camera.devicePath());
  if (!cached) co_return failure<CameraEntity>(CameraFailure(kNotInitialized));
  try {
    const CameraModel updated = cached->copyWith({.controlMode = camera.controlMode(),
                                                  .formatList = std::move(formatList),
                                                  .ospProfileFlag = camera.ospProfileFlag(),
                                                  .selectedFormatIndex = selectedIndex});
    state->cache.put(camera.devicePath(), updated);
    devLogInfo("Repository: Format info updated successfully for camera " + name, kTag);
    co_return success(updated.toEntity());
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    devLogError("Repository: Failed to update format info for camera " + name + " - " + error, kTag);
    co_return failure<CameraEntity>(CameraFailure(error));
  }
}

QCoro::Task<Result<CameraEntity>> CameraRepositoryImpl::closeCamera(CameraEntity camera) {
  auto state = state_;
  devLogInfo("Closing camera", kTag, withName(camera));
  const CameraModel* cached = state->cache.find(camera.devicePath());
  if (!cached) co_return failure<CameraEntity>(CameraFailure(kNotInitialized));
  try {
    const CameraModel model = *cached;
    co_await state->remote->closeCamera(model.handle());
    const CameraModel closed = model.copyWith({.isOpen = false});
    state->cache.put(camera.devicePath(), closed);
    devLogInfo("Camera closed successfully", kTag, withName(camera));
    co_return success(closed.toEntity());
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    devLogError("Failed to close camera", kTag, error, withName(camera));
    co_return failure<CameraEntity>(CameraFailure(error));
  }
}

QCoro::Task<Result<Unit>> CameraRepositoryImpl::releaseCamera(CameraEntity camera) {
  auto state = state_;
  const std::string name = camera.deviceName();
  devLogInfo("Repository: Releasing camera for device " + name, kTag);
  const CameraModel* cached = state->cache.find(camera.devicePath());
  if (!cached) co_return failure<Unit>(CameraFailure(kNotInitialized));
  try {
    const KyCameraHandle handle = cached->handle();
    co_await state->remote->releaseCamera(handle);
    state->cache.remove(camera.devicePath());
    devLogInfo("Repository: Camera released successfully for device " + name, kTag);
    co_return success();
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    devLogError("Repository: Failed to release camera for device " + name + " - " + error, kTag);
    co_return failure<Unit>(CameraFailure(error));
  }
}

QCoro::Task<Result<CameraEntity>> CameraRepositoryImpl::setOSPProfileFlag(CameraEntity camera, KyOspProfileFlag flag) {
  auto state = state_;
  const std::string name = camera.deviceName();
  const std::string flagText = toString(flag);
  devLogInfo("Repository: Setting OSP profile flag to " + flagText + " for camera " + name, kTag);
  const CameraModel* cached = state->cache.find(camera.devicePath());
  if (!cached) co_return failure<CameraEntity>(CameraFailure(kNotInitialized));
  try {
    const CameraModel model = *cached;
    co_await state->remote->setOSPProfileFlag(model.handle(), flag);
    const CameraModel updated = model.copyWith({.ospProfileFlag = flag});
    state->cache.put(camera.devicePath(), updated);
    devLogInfo("Repository: OSP profile flag set successfully to " + flagText + " for camera " + name, kTag);
    co_return success(updated.toEntity());
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    devLogError("Repository: Failed to set OSP profile flag for camera " + name + " - " + error, kTag);
    co_return failure<CameraEntity>(CameraFailure(error));
  }
}

QCoro::Task<Result<CameraEntity>> CameraRepositoryImpl::updateCameraControlMode(CameraEntity camera, ControlMode mode) {
  auto state = state_;
  const std::string name = camera.deviceName();
  devLogInfo("Repository: Updating control mode to " + mode.toString() + " for camera " + name, kTag);
  const CameraModel* cached = state->cache.find(camera.devicePath());
  if (!cached) co_return failure<CameraEntity>(CameraFailure(kNotInitialized));
  try {
    const CameraModel updated = cached->copyWith({.controlMode = mode});
    state->cache.put(camera.devicePath(), updated);
    devLogInfo("Repository: Control mode updated successfully to " + mode.toString() + " for camera " + name, kTag);
    co_return success(updated.toEntity());
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    devLogError("Repository: Failed to update control mode for camera " + name + " - " + error, kTag);
    co_return failure<CameraEntity>(CameraFailure(error));
  }
}

void CameraRepositoryImpl::clearCacheByDevicePath(const std::string& devicePath) {
  if (!state_->cache.find(devicePath)) return;
  LogData data = LogData::object();
  data["devicePath"] = devicePath;
  devLogInfo("Clearing cache entry for device path", kTag, data);
  state_->cache.remove(devicePath);
}

std::optional<KyCameraHandle> CameraRepositoryImpl::getCachedCameraHandle(const std::string& devicePath) const {
  if (const CameraModel* cached = state_->cache.find(devicePath)) return cached->handle();
  return std::nullopt;
}

void CameraRepositoryImpl::debugCameraCache() const { debugCache(*state_); }

std::vector<std::string> CameraRepositoryImpl::cachedDevicePaths() const {
  std::vector<std::string> paths;
  for (const auto& entry : state_->cache.entries()) paths.push_back(entry.first);
  return paths;
}

void CameraRepositoryImpl::debugCache(const State& state) {
  devLog("Camera Cache Status", kTag, LogLevel::debug);
  if (state.cache.entries().empty()) {
    devLog("Cache is empty", kTag, LogLevel::debug);
    return;
  }
  for (const auto& [key, model] : state.cache.entries()) {
    LogData data = LogData::object();
    data["device"] = key;
    data["name"] = model.deviceName();
    data["initialized"] = model.isInitialized();
    data["open"] = model.isOpen();
    data["hasHandle"] = true;
    devLog("Cache entry", kTag, LogLevel::debug, std::nullopt, data);
  }
}

}  // namespace kv
