#include "features/camera_management/domain/entities/camera_details_entity.h"

#include "features/camera_management/domain/entities/camera_entity.h"

namespace kv {

namespace {
std::string orNull(const std::optional<std::string>& text) { return text ? *text : "null"; }
}  // namespace

std::optional<std::string> CameraDetailsEntity::displayUid() const { return displayUidOf(uid_); }

std::string CameraDetailsEntity::toString() const {
  return "CameraDetailsEntity(productName: " + orNull(productName_) + ", uid: " + orNull(displayUid()) +
         ", vendorId: " + orNull(vendorId_) + ", productId: " + orNull(productId_) +
         ", usbSpeed: " + (usbSpeed_ ? kv::toString(*usbSpeed_) : std::string("null")) +
         ", uvcModule: " + orNull(uvcModule_) + ", sensorModule: " + orNull(sensorModule_) + ")";
}

}  // namespace kv
