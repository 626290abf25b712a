#include "features/camera_management/domain/entities/camera_entity.h"

#include <algorithm>

namespace kv {

std::optional<std::string> displayUidOf(const std::optional<std::string>& uid) {
  if (!uid || uid->empty()) return std::nullopt;
  if (uid->size() <= 16) return *uid;
  return uid->substr(uid->size() - 16);
}

std::optional<CameraFormatEntity> CameraEntity::selectedFormat() const {
  if (!f_.selectedFormatIndex) return std::nullopt;
  const int index = *f_.selectedFormatIndex;
  if (index < 0 || index >= static_cast<int>(f_.formatList.size())) return std::nullopt;
  return f_.formatList[static_cast<size_t>(index)];
}

bool CameraEntity::isSupportEHDR() const {
  return f_.deviceName.find("0821") != std::string::npos || f_.deviceName.find("0822") != std::string::npos;
}

std::string CameraEntity::simplifiedDeviceName() const {
  const auto position = [this](const char* marker) -> long {
    const size_t found = f_.deviceName.rfind(marker);
    return found == std::string::npos ? -1 : static_cast<long>(found);
  };
  const long last = std::max(position("-C"), position("-M"));
  if (last < 0) return f_.deviceName;
  return f_.deviceName.substr(0, static_cast<size_t>(last) + 2);
}

void CameraEntity::apply(const CameraChanges& c) {
  if (c.controlMode) f_.controlMode = *c.controlMode;
  if (c.devicePath) f_.devicePath = *c.devicePath;
  if (c.formatList) f_.formatList = *c.formatList;
  if (c.isOnSimulation) f_.isOnSimulation = *c.isOnSimulation;
  if (c.isOpen) f_.isOpen = *c.isOpen;
  if (c.ospProfileFlag) f_.ospProfileFlag = *c.ospProfileFlag;
  if (c.productId) f_.productId = c.productId;
  if (c.productName) f_.productName = c.productName;
  if (c.selectedFormatIndex) f_.selectedFormatIndex = c.selectedFormatIndex;
  if (c.sensorModule) f_.sensorModule = c.sensorModule;
  if (c.uid) f_.uid = c.uid;
  if (c.usbSpeed) f_.usbSpeed = c.usbSpeed;
  if (c.uvcModule) f_.uvcModule = c.uvcModule;
}

CameraEntity CameraEntity::copyWith(const CameraChanges& changes) const {
  CameraEntity copy = *this;
  copy.apply(changes);
  return copy;
}

}  // namespace kv
