#pragma once

#include <optional>
#include <string>

#include "kovirasdk/ky_enums.h"

namespace kv {

// The identification details read from a camera's boot-data header and USB descriptors.
class CameraDetailsEntity {
 public:
  CameraDetailsEntity() = default;
  CameraDetailsEntity(std::optional<std::string> productName, std::optional<std::string> uid,
                      std::optional<std::string> vendorId, std::optional<std::string> productId,
                      std::optional<KyUsbDeviceSpeed> usbSpeed, std::optional<std::string> uvcModule,
                      std::optional<std::string> sensorModule)
      : productName_(std::move(productName)),
        uid_(std::move(uid)),
        vendorId_(std::move(vendorId)),
        productId_(std::move(productId)),
        usbSpeed_(usbSpeed),
        uvcModule_(std::move(uvcModule)),
        sensorModule_(std::move(sensorModule)) {}

  const std::optional<std::string>& productName() const { return productName_; }
  const std::optional<std::string>& uid() const { return uid_; }
  const std::optional<std::string>& vendorId() const { return vendorId_; }
  const std::optional<std::string>& productId() const { return productId_; }
  const std::optional<KyUsbDeviceSpeed>& usbSpeed() const { return usbSpeed_; }
  const std::optional<std::string>& uvcModule() const { return uvcModule_; }
  const std::optional<std::string>& sensorModule() const { return sensorModule_; }
  std::optional<std::string> displayUid() const;

  // "CameraDetailsEntity(productName: P, uid: U, vendorId: V, productId: I, usbSpeed: S, uvcModule: M,
  // sensorModule: N)", U being the display uid and "null" standing for an absent value.
  std::string toString() const;

  bool operator==(const CameraDetailsEntity&) const = default;

 private:
  std::optional<std::string> productName_;
  std::optional<std::string> uid_;
  std::optional<std::string> vendorId_;
  std::optional<std::string> productId_;
  std::optional<KyUsbDeviceSpeed> usbSpeed_;
  std::optional<std::string> uvcModule_;
  std::optional<std::string> sensorModule_;
};

}  // namespace kv
