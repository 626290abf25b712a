#pragma once

#include <memory>

#include "features/firmware_management/data/models/firmware_info_model.h"
#include "features/firmware_management/domain/repositories/firmware_info_repository.h"
#include "kovirasdk/ky_camera_handle.h"

namespace kv {

class CameraHandleService;

// Reads the versions through the camera SDK: a USB camera's USB firmware and its RAVN firmware
// (the sensor firmware when the RAVN read fails), a MIPI CSI-2 camera's RAVN firmware.
class FirmwareInfoRepositoryImpl : public FirmwareInfoRepository {
 public:
  explicit FirmwareInfoRepositoryImpl(std::shared_ptr<CameraHandleService> handles) : handles_(std::move(handles)) {}

  QCoro::Task<Result<FirmwareInfoEntity>> getFirmwareInfo(CameraEntity camera) override;

 private:
  QCoro::Task<Result<FirmwareInfoModel>> readUsbCamera(KyCameraHandle handle);
  QCoro::Task<Result<FirmwareInfoModel>> readMipiCamera(KyCameraHandle handle);

  std::shared_ptr<CameraHandleService> handles_;
};

}  // namespace kv
