#pragma once

#include "features/camera_management/domain/entities/camera_details_entity.h"

namespace kv {

// The details as the data source reads them; the same record as the entity.
class CameraDetailsModel : public CameraDetailsEntity {
 public:
  using CameraDetailsEntity::CameraDetailsEntity;

  static CameraDetailsModel fromRawData(std::optional<std::string> productId, std::optional<std::string> productName,
                                        std::optional<std::string> sensorModule, std::optional<std::string> uid,
                                        std::optional<KyUsbDeviceSpeed> usbSpeed, std::optional<std::string> uvcModule,
                                        std::optional<std::string> vendorId) {
    return CameraDetailsModel(std::move(productName), std::move(uid), std::move(vendorId), std::move(productId),
                              usbSpeed, std::move(uvcModule), std::move(sensorModule));
  }
};

}  // namespace kv
