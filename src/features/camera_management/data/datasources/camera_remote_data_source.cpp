#include "features/camera_management/data/datasources/camera_remote_data_source.h"

#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {

constexpr const char* kServiceTag = "CameraService";
constexpr const char* kTag = "CameraRemoteDataSource";

// The SDK's error text, or `fallback` when the failure carries none.
template <class T>
std::string errorOf(const KyResult<T>& result, const char* fallback) {
  return result.error().value_or(fallback);
}

// Throws the failure's text unless the status result succeeded.
void check(const KyStatusResult& result, const char* fallback) {
  if (!result.isSuccess()) throw Exception(errorOf(result, fallback));
}

}  // namespace

QCoro::Task<CameraDiscoveryModel> CameraRemoteDataSourceImpl::discoverCameras() {
  auto result = co_await KoviraSDKService::discoverCameraDevices();
  if (!result.isSuccess() || !result.data()) throw Exception(errorOf(result, "Failed to discover cameras"));
  co_return CameraDiscoveryModel::fromSdkResponse(*result.data());
}

QCoro::Task<CameraModel> CameraRemoteDataSourceImpl::initializeCamera(int deviceIndex) {
  devLogInfo("Initializing camera device: " + std::to_string(deviceIndex), kServiceTag);
  auto result = co_await KoviraSDKService::initializeCameraDevice(deviceIndex);
  if (!result.isSuccess() || !result.data()) {
    const std::string error = errorOf(result, "Failed to initialize camera");
    devLogError("Failed to initialize camera", kServiceTag, error);
    throw Exception(error);
  }
  const KyCameraHandle handle = *result.data();
  // An id of 0 or below (also the -1 of a missing reply) is no handle: nothing to use or release.
  if (!handle.isValid()) {
    const std::string error = "Failed to initialize camera: invalid handle " + handle.toString();
    devLogError("Failed to initialize camera", kServiceTag, error);
    throw Exception(error);
  }
  devLogInfo("Camera initialized successfully", kServiceTag);
  co_return CameraModel::fromSdkResponse("", "", std::nullopt, handle, KyCameraInterfaceType::usb, true, false, false,
                                         KyOspProfileFlag::disabled);
}

QCoro::Task<> CameraRemoteDataSourceImpl::openCamera(KyCameraHandle handle) {
  check(co_await KoviraSDKService::openCamera(handle), "Failed to open camera");
}

QCoro::Task<> CameraRemoteDataSourceImpl::closeCamera(KyCameraHandle handle) {
  check(co_await KoviraSDKService::closeCamera(handle), "Failed to close camera");
}

QCoro::Task<> CameraRemoteDataSourceImpl::releaseCamera(KyCameraHandle handle) {
  check(co_await KoviraSDKService::releaseCameraHandle(handle), "Failed to release camera handle");
}

QCoro::Task<> CameraRemoteDataSourceImpl::setOSPProfileFlag(KyCameraHandle handle, KyOspProfileFlag flag) {
  check(co_await KoviraSDKService::setOSPProfileFlag(handle, flag), "Failed to set OSP profile flag");
}

QCoro::Task<CameraModel> CameraRemoteDataSourceImpl::getCameraInfo(KyCameraHandle handle, std::string devicePath) {
  auto name = co_await KoviraSDKService::getDeviceName(handle);
  if (!name.isSuccess() || !name.data()) throw Exception(errorOf(name, "Failed to get device name"));
  auto interfaceType = co_await KoviraSDKService::getDeviceInterfaceType(handle);
  if (!interfaceType.isSuccess() || !interfaceType.data()) {
    throw Exception(errorOf(interfaceType, "Failed to get interface type"));
  }
  auto maker = co_await KoviraSDKService::isKoviraCamera(handle);
  if (!maker.isSuccess() || !maker.data()) throw Exception(errorOf(maker, "Failed to check if KoviraCamera"));

  KyOspProfileFlag flag = KyOspProfileFlag::disabled;
  auto flagValue = co_await KoviraSDKService::getOSPProfileFlagValue(handle);
  if (flagValue.isSuccess() && flagValue.data()) {
    flag = kyOspProfileFlagFromValue(*flagValue.data());
  } else {
    devLogError("Failed to get OSP profile flag value", kTag, flagValue.error());
  }

  const std::string& deviceName = *name.data();
  co_return CameraModel::fromSdkResponse(deviceName, devicePath, deviceName + " (" + devicePath + ")", handle,
                                         *interfaceType.data(), true, false, *maker.data(), flag);
}

}  // namespace kv
