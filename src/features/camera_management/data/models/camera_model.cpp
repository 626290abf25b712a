#include "features/camera_management/data/models/camera_model.h"

namespace kv {

CameraModel CameraModel::fromSdkResponse(std::string deviceName, std::string devicePath,
                                         std::optional<std::string> displayName, KyCameraHandle handle,
                                         KyCameraInterfaceType interfaceType, bool isInitialized, bool isOpen,
                                         bool isKoviraCamera, KyOspProfileFlag ospProfileFlag, ControlMode controlMode,
                                         std::vector<CameraFormatEntity> formatList,
                                         std::optional<int> selectedFormatIndex) {
  CameraFields fields;
  fields.deviceName = std::move(deviceName);
  fields.devicePath = std::move(devicePath);
  fields.displayName = std::move(displayName);
  fields.interfaceType = interfaceType;
  fields.isKoviraCamera = isKoviraCamera;
  fields.isInitialized = isInitialized;
  fields.isOpen = isOpen;
  fields.controlMode = controlMode;
  fields.formatList = std::move(formatList);
  fields.selectedFormatIndex = selectedFormatIndex;
  fields.ospProfileFlag = ospProfileFlag;
  return CameraModel(std::move(fields), handle);
}

CameraModel CameraModel::copyWith(const CameraChanges& changes, std::optional<std::string> vendorId) const {
  CameraModel copy = *this;
  copy.apply(changes);
  if (vendorId) copy.f_.vendorId = std::move(vendorId);
  return copy;
}

}  // namespace kv
