/*
 * Builds the record that goes with a camera placed in a slot: the camera, its chosen configuration
 * and whatever firmware information could be read. Control runs straight through, with one
 * suspension at the firmware read. An inner catch turns trouble there into an empty field, while
 * the outer one turns remaining exceptions into a failure result. The configuration is passed on
 * in the result and not applied here.
 */
#include "features/simulation/domain/usecases/assign_camera_to_slot_use_case.h"

#include <exception>

#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/firmware_management/domain/usecases/get_firmware_info_usecase.h"

namespace kv {

namespace {
const char* const kTag = "AssignCameraToSlotUseCase";
}  // namespace

QCoro::Task<Result<CameraAssignmentResult>> AssignCameraToSlotUseCase::call(CameraEntity camera, CameraConfigType type,
                                                                            std::optional<std::string> profileName,
                                                                            std::optional<int> profileIndex) {
  const std::string path = camera.devicePath();
  try {
    devLogInfo("Starting camera assignment (configuration will be applied after streaming)", kTag,
               LogData{{"cameraDevicePath", path}, {"configType", displayName(type)}});
    devLogInfo("Ensuring camera " + path + " is properly selected", kTag);
    CameraEntity copy = camera;
    devLogInfo("Camera " + path + " selected successfully", kTag);
    devLogInfo("Camera properly selected", kTag, LogData{{"cameraDevicePath", path}});

    devLogInfo("Fetching firmware info for camera " + path, kTag);
    std::optional<FirmwareInfoEntity> firmware;
    // This inner block keeps a firmware exception away from the outer catch, which would turn the
    // whole call into a failure.
    try {
      // The local pointer keeps the use case alive through the await, even if this object is
      // destroyed meanwhile.
      auto reader = firmwareInfo_;
      Result<FirmwareInfoEntity> read = co_await reader->call(copy);
      if (read.isRight()) {
        devLogInfo("Successfully fetched firmware info for camera " + path + " - " + read.rightValue().toString(),
                   kTag);
        firmware = read.rightValue();
      } else {
        devLogInfo("Failed to fetch firmware info for camera " + path + ": " + read.leftValue().message(), kTag);
      }
    } catch (...) {
      devLogInfo(
          "Exception while fetching firmware info for camera " + path + ": " + errorText(std::current_exception()),
          kTag);
    }
    co_return success(CameraAssignmentResult{copy, firmware, type, profileName, profileIndex});
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    devLogError("Camera assignment failed", kTag, error, LogData{{"cameraDevicePath", path}});
    co_return failure<CameraAssignmentResult>(SimulationFailure("Failed to assign camera: " + error));
  }
}

}  // namespace kv
