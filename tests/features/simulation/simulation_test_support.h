#pragma once

// Cameras of the grid tests.

#include <string>

#include "features/camera_management/data/models/camera_model.h"
#include "features/camera_management/domain/entities/camera_entity.h"

namespace kvtest {

inline kv::CameraEntity gridCamera(const std::string& devicePath, bool initialized = true, bool open = true,
                                   const std::string& name = "Kovira Cam") {
  kv::CameraFields fields;
  fields.deviceName = name;
  fields.devicePath = devicePath;
  fields.isInitialized = initialized;
  fields.isOpen = open;
  fields.isKoviraCamera = true;
  return kv::CameraEntity(fields);
}

inline kv::CameraModel gridCameraModel(const std::string& devicePath, int handleId) {
  kv::CameraFields fields;
  fields.deviceName = "Kovira Cam";
  fields.devicePath = devicePath;
  fields.isInitialized = true;
  fields.isOpen = true;
  return kv::CameraModel(fields, kv::KyCameraHandle{handleId});
}

}  // namespace kvtest
