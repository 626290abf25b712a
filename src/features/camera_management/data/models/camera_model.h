#pragma once

#include <optional>
#include <string>
#include <vector>

#include "features/camera_management/domain/entities/camera_entity.h"

namespace kv {

// The data-layer camera: the camera record plus the SDK handle. Only the camera repository keeps
// models; whatever leaves it is turned into a plain entity.
class CameraModel : public CameraEntity {
 public:
  CameraModel(CameraFields fields, KyCameraHandle handle) : CameraEntity(std::move(fields), handle) {}

  // No detail fields, not on simulation.
  static CameraModel fromSdkResponse(std::string deviceName, std::string devicePath,
                                     std::optional<std::string> displayName, KyCameraHandle handle,
                                     KyCameraInterfaceType interfaceType, bool isInitialized, bool isOpen,
                                     bool isKoviraCamera, KyOspProfileFlag ospProfileFlag,
                                     ControlMode controlMode = ControlMode::isp,
                                     std::vector<CameraFormatEntity> formatList = std::vector<CameraFormatEntity>(),
                                     std::optional<int> selectedFormatIndex = std::nullopt);

  const KyCameraHandle& handle() const { return *handle_; }

  // As the entity's copy, plus the vendor id; the handle is kept.
  CameraModel copyWith(const CameraChanges& changes, std::optional<std::string> vendorId = std::nullopt) const;

  // The same 19 fields without the handle.
  CameraEntity toEntity() const { return CameraEntity(f_); }
};

}  // namespace kv
