#pragma once

#include <optional>
#include <string>
#include <vector>

#include "features/camera_management/domain/entities/camera_format_entity.h"
#include "features/camera_management/domain/entities/control_mode.h"
#include "kovirasdk/ky_camera_handle.h"
#include "kovirasdk/ky_enums.h"

namespace kv {

// Every field of a camera record, in comparison order.
struct CameraFields {
  std::string deviceName{};
  // The camera key (such as /dev/video0).
  std::string devicePath{};
  std::optional<std::string> displayName{};
  KyCameraInterfaceType interfaceType = KyCameraInterfaceType::unknown;
  bool isKoviraCamera = false;
  bool isInitialized = false;
  bool isOpen = false;
  ControlMode controlMode = ControlMode::isp;
  std::vector<CameraFormatEntity> formatList{};
  std::optional<int> selectedFormatIndex{};
  KyOspProfileFlag ospProfileFlag = KyOspProfileFlag::disabled;
  std::optional<std::string> productName{};
  std::optional<std::string> uid{};
  std::optional<std::string> vendorId{};
  std::optional<std::string> productId{};
  std::optional<KyUsbDeviceSpeed> usbSpeed{};
  std::optional<std::string> uvcModule{};
  std::optional<std::string> sensorModule{};
  bool isOnSimulation = false;

  bool operator==(const CameraFields&) const = default;
};

// The fields a copy may replace; an absent member keeps the old value.
struct CameraChanges {
  std::optional<ControlMode> controlMode = std::nullopt;
  std::optional<std::string> devicePath = std::nullopt;
  std::optional<std::vector<CameraFormatEntity>> formatList = std::nullopt;
  std::optional<bool> isOnSimulation = std::nullopt;
  std::optional<bool> isOpen = std::nullopt;
  std::optional<KyOspProfileFlag> ospProfileFlag = std::nullopt;
  std::optional<std::string> productId = std::nullopt;
  std::optional<std::string> productName = std::nullopt;
  std::optional<int> selectedFormatIndex = std::nullopt;
  std::optional<std::string> sensorModule = std::nullopt;
  std::optional<std::string> uid = std::nullopt;
  std::optional<KyUsbDeviceSpeed> usbSpeed = std::nullopt;
  std::optional<std::string> uvcModule = std::nullopt;
};

// Absent for an absent or empty uid, else at most its last 16 characters.
std::optional<std::string> displayUidOf(const std::optional<std::string>& uid);

// One camera of the system. A CameraModel (data layer) is the same record plus its SDK handle; a
// copy of either keeps its kind, and a model never equals a plain entity.
class CameraEntity {
 public:
  explicit CameraEntity(CameraFields fields) : f_(std::move(fields)) {}

  const CameraFields& fields() const { return f_; }
  const std::string& deviceName() const { return f_.deviceName; }
  const std::string& devicePath() const { return f_.devicePath; }
  const std::optional<std::string>& displayName() const { return f_.displayName; }
  KyCameraInterfaceType interfaceType() const { return f_.interfaceType; }
  bool isKoviraCamera() const { return f_.isKoviraCamera; }
  bool isInitialized() const { return f_.isInitialized; }
  bool isOpen() const { return f_.isOpen; }
  ControlMode controlMode() const { return f_.controlMode; }
  const std::vector<CameraFormatEntity>& formatList() const { return f_.formatList; }
  const std::optional<int>& selectedFormatIndex() const { return f_.selectedFormatIndex; }
  KyOspProfileFlag ospProfileFlag() const { return f_.ospProfileFlag; }
  const std::optional<std::string>& productName() const { return f_.productName; }
  const std::optional<std::string>& uid() const { return f_.uid; }
  const std::optional<std::string>& vendorId() const { return f_.vendorId; }
  const std::optional<std::string>& productId() const { return f_.productId; }
  const std::optional<KyUsbDeviceSpeed>& usbSpeed() const { return f_.usbSpeed; }
  const std::optional<std::string>& uvcModule() const { return f_.uvcModule; }
  const std::optional<std::string>& sensorModule() const { return f_.sensorModule; }
  bool isOnSimulation() const { return f_.isOnSimulation; }

  // The format at selectedFormatIndex when that index lies within the list.
  std::optional<CameraFormatEntity> selectedFormat() const;
  bool hasFormatList() const { return !f_.formatList.empty(); }
  bool isIspMode() const { return f_.controlMode == ControlMode::isp; }
  bool isUvcMode() const { return f_.controlMode == ControlMode::uvc; }
  // The device name marks an eHDR-capable sensor ("0821" or "0822").
  bool isSupportEHDR() const;
  std::optional<std::string> displayUid() const { return displayUidOf(f_.uid); }
  // The device name cut just after the later of its last "-C" and last "-M".
  std::string simplifiedDeviceName() const;

  // True for a CameraModel (or a copy of one): the record carries an SDK handle.
  bool isModel() const { return handle_.has_value(); }

  CameraEntity copyWith(const CameraChanges& changes) const;

  bool operator==(const CameraEntity&) const = default;

 protected:
  CameraEntity(CameraFields fields, KyCameraHandle handle) : f_(std::move(fields)), handle_(handle) {}
  void apply(const CameraChanges& changes);

  CameraFields f_;
  std::optional<KyCameraHandle> handle_;
};

}  // namespace kv
