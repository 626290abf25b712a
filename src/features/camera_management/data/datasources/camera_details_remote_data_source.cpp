#include "features/camera_management/data/datasources/camera_details_remote_data_source.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/domain/utils/sensor_type_utils.h"

namespace kv {

namespace {

constexpr const char* kTag = "CameraDetailsRemoteDatasource";
constexpr const char* kSourceTag = "CameraDetailsDataSource";

std::string errorOf(const std::optional<std::string>& error) { return error.value_or("null"); }
std::string detailOrNull(const std::optional<std::string>& text) { return text.value_or("null"); }

struct ProductInfo {
  std::optional<std::string> productName;
  std::optional<int64_t> sensorType;
};

struct HardwareIds {
  std::optional<std::string> vendorId;
  std::optional<std::string> productId;
};

// The boot-data header of the camera's header version 3 or 2; absent for another version or a
// failed read (both logged, `suffix` naming the caller's purpose).
QCoro::Task<std::optional<json>> readHeader(KyCameraHandle handle, std::string suffix) {
  auto version = co_await KoviraSDKService::getHeaderVersion(handle);
  if (!version.isSuccess() || !version.data()) {
    devLogError("DataSource: Failed to get header version" + suffix + ": " + errorOf(version.error()), kTag);
    co_return std::nullopt;
  }
  const int v = *version.data();
  if (v != 3 && v != 2) {
    devLogInfo("DataSource: Unsupported header version " + std::to_string(v) + suffix + ", returning null", kTag);
    co_return std::nullopt;
  }
  KyResult<json> header = KyResult<json>::failure(std::nullopt);
  if (v == 3) {
    header = co_await KoviraSDKService::getBootdataHeaderV3(handle);
  } else {
    header = co_await KoviraSDKService::getBootdataHeaderV2(handle);
  }
  if (!header.isSuccess()) {
    devLogError(std::string("DataSource: Failed to get bootdata header ") + (v == 3 ? "V3" : "V2") + suffix + ": " +
                    errorOf(header.error()),
                kTag);
    co_return std::nullopt;
  }
  co_return header.data().value_or(json());
}

std::optional<std::string> optionalHeaderText(const json& map, const char* key) {
  if (!map.is_object()) return std::nullopt;
  const auto found = map.find(key);
  if (found == map.end() || found->is_null()) return std::nullopt;
  return found->get<std::string>();  // throws on another type
}

QCoro::Task<ProductInfo> getProductNameAndSensorType(KyCameraHandle handle) {
  try {
    devLogInfo("DataSource: Getting product name and sensor type for camera handle", kSourceTag);
    auto header = co_await readHeader(handle, "");
    if (!header) co_return ProductInfo{};
    ProductInfo info;
    info.productName = optionalHeaderText(*header, "productName");
    if (header->is_object()) {
      const auto found = header->find("sensorType");
      if (found != header->end() && !found->is_null()) {
        if (!found->is_number_integer()) throw std::invalid_argument("sensorType is not an integer: " + found->dump());
        info.sensorType = found->get<int64_t>();
      }
    }
    devLogInfo("DataSource: Product name and sensor type retrieved: " + detailOrNull(info.productName) +
                   ", sensorType: " + (info.sensorType ? std::to_string(*info.sensorType) : std::string("null")),
               kTag);
    co_return info;
  } catch (...) {
    devLogInfo("DataSource: Exception getting product name and sensor type - " + errorText(std::current_exception()),
               kTag);
    co_return ProductInfo{};
  }
}

QCoro::Task<std::optional<std::string>> getUid(KyCameraHandle handle) {
  try {
    auto header = co_await readHeader(handle, " for UID");
    if (!header || !header->is_object()) co_return std::nullopt;
    const auto found = header->find("sensorFuseId");
    if (found == header->end() || found->is_null()) co_return std::nullopt;
    std::string uid = found->is_string() ? found->get<std::string>() : found->dump();
    for (char& c : uid) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    co_return uid;
  } catch (...) {
    devLogInfo("DataSource: Exception getting UID - " + errorText(std::current_exception()), kTag);
    co_return std::nullopt;
  }
}

QCoro::Task<HardwareIds> getHardwareIds(KyCameraHandle handle) {
  try {
    auto result = co_await KoviraSDKService::getHardwareID(handle);
    if (!result.isSuccess()) {
      devLogError("DataSource: Failed to get hardware ID: " + errorOf(result.error()), kTag);
      co_return HardwareIds{};
    }
    const std::string id = result.data().value_or("");
    devLogInfo("DataSource: Hardware ID retrieved: " + id, kSourceTag);
    HardwareIds ids;
    size_t start = 0;
    while (!id.empty() && start <= id.size()) {
      const size_t end = std::min(id.find('&', start), id.size());
      const std::string part = id.substr(start, end - start);
      if (part.rfind("vid_", 0) == 0) {
        ids.vendorId = part.substr(4);
      } else if (part.rfind("pid_", 0) == 0) {
        ids.productId = part.substr(4);
      }
      start = end + 1;
    }
    co_return ids;
  } catch (...) {
    devLogInfo("DataSource: Exception getting hardware IDs - " + errorText(std::current_exception()), kTag);
    co_return HardwareIds{};
  }
}

QCoro::Task<std::optional<KyUsbDeviceSpeed>> getUsbSpeed(KyCameraHandle handle) {
  try {
    auto result = co_await KoviraSDKService::getUSBDeviceSpeed(handle);
    if (!result.isSuccess() || !result.data()) {
      devLogError("DataSource: Failed to get USB device speed: " + errorOf(result.error()), kTag);
      co_return std::nullopt;
    }
    const int reply = *result.data();
    for (KyUsbDeviceSpeed speed : kyMembers<KyUsbDeviceSpeed>()) {
      if (value(speed) == reply) co_return speed;
    }
    devLogInfo("DataSource: Unknown USB speed value " + std::to_string(reply) + ", returning unknown", kSourceTag);
    co_return KyUsbDeviceSpeed::unknown;
  } catch (...) {
    devLogInfo("DataSource: Exception getting USB speed - " + errorText(std::current_exception()), kTag);
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<std::string>> getDeviceName(KyCameraHandle handle) {
  try {
    auto result = co_await KoviraSDKService::getDeviceName(handle);
    if (!result.isSuccess()) {
      devLogError("DataSource: Failed to get device name: " + errorOf(result.error()), kTag);
      co_return std::nullopt;
    }
    co_return result.data();
  } catch (...) {
    devLogInfo("DataSource: Exception getting device name - " + errorText(std::current_exception()), kTag);
    co_return std::nullopt;
  }
}

std::optional<std::string> buildSensorModuleName(const std::optional<std::string>& productName,
                                                 const std::optional<int64_t>& sensorType) {
  if (!productName || !sensorType) return std::nullopt;
  try {
    return SensorTypeUtils::buildSensorModuleName(*productName,
                                                  SensorTypeUtils::getSensorTypeFromHeaderValue(*sensorType));
  } catch (...) {
    devLogError("DataSource: Failed to build sensor module name - " + errorText(std::current_exception()), kTag);
    return std::nullopt;
  }
}

}  // namespace

QCoro::Task<CameraDetailsModel> CameraDetailsRemoteDataSourceImpl::getCameraDetails(
    KyCameraHandle handle, KyCameraInterfaceType interfaceType) {
  devLogInfo("DataSource: Getting camera details for camera handle (interfaceType: " + toString(interfaceType) + ")",
             kSourceTag);
  const bool isMipi = interfaceType == KyCameraInterfaceType::mipiCsi2;
  const bool isUsb = interfaceType == KyCameraInterfaceType::usb;

  // Started at once (tasks run eagerly up to their first wait), then awaited together.
  auto productTask = getProductNameAndSensorType(handle);
  auto uidTask = getUid(handle);
  std::optional<QCoro::Task<HardwareIds>> idsTask;
  std::optional<QCoro::Task<std::optional<KyUsbDeviceSpeed>>> speedTask;
  std::optional<QCoro::Task<std::optional<std::string>>> nameTask;
  if (!isMipi) {
    idsTask.emplace(getHardwareIds(handle));
    speedTask.emplace(getUsbSpeed(handle));
  }
  if (isUsb) nameTask.emplace(getDeviceName(handle));

  const ProductInfo product = co_await std::move(productTask);
  const std::optional<std::string> uid = co_await std::move(uidTask);
  HardwareIds ids;
  std::optional<KyUsbDeviceSpeed> usbSpeed;
  std::optional<std::string> deviceName;
  if (idsTask) ids = co_await std::move(*idsTask);
  if (speedTask) usbSpeed = co_await std::move(*speedTask);
  if (nameTask) deviceName = co_await std::move(*nameTask);

  try {
    std::optional<std::string> uvcModule;
    if (isUsb && deviceName && !deviceName->empty()) uvcModule = deviceName;
    const std::optional<std::string> sensorModule = buildSensorModuleName(product.productName, product.sensorType);
    devLogInfo("DataSource: Camera details retrieved - Product: " + detailOrNull(product.productName) +
                   ", UID: " + detailOrNull(uid) + ", VendorID: " + detailOrNull(ids.vendorId) +
                   ", UVC Module: " + detailOrNull(uvcModule) + ", Sensor Module: " + detailOrNull(sensorModule),
               kTag);
    co_return CameraDetailsModel::fromRawData(ids.productId, product.productName, sensorModule, uid, usbSpeed,
                                              uvcModule, ids.vendorId);
  } catch (...) {
    devLogError("DataSource: Failed to get camera details - " + errorText(std::current_exception()), kTag);
    throw;
  }
}

}  // namespace kv
