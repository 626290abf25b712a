#include "features/camera_management/data/datasources/camera_format_remote_data_source.h"

#include <exception>

#include "core/app_services/camera_handle_service.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/text_forms.h"

namespace kv {

QCoro::Task<std::vector<CameraFormatModel>> CameraFormatRemoteDataSourceImpl::getFormatList(std::string devicePath) {
  auto handles = handles_;
  try {
    const auto handle = handles->getCameraHandle(devicePath);
    if (!handle) throw Exception("Camera handle not found for device " + devicePath);
    auto result = co_await KoviraSDKService::getFormatList(*handle);
    if (!result.isSuccess() || !result.data()) throw Exception(result.error().value_or("Failed to get format list"));
    co_return CameraFormatModel::fromMapList(*result.data());
  } catch (const Exception&) {
    throw;
  } catch (...) {
    throw Exception("Unexpected error getting format list: " + errorText(std::current_exception()));
  }
}

QCoro::Task<> CameraFormatRemoteDataSourceImpl::setFormat(std::string devicePath, int formatIndex) {
  auto handles = handles_;
  try {
    const auto handle = handles->getCameraHandle(devicePath);
    if (!handle) throw Exception("Camera handle not found for device " + devicePath);
    auto result = co_await KoviraSDKService::setFormat(*handle, formatIndex);
    if (!result.isSuccess()) throw Exception(result.error().value_or("Failed to set format"));
  } catch (const Exception&) {
    throw;
  } catch (...) {
    throw Exception("Unexpected error setting format: " + errorText(std::current_exception()));
  }
}

}  // namespace kv
