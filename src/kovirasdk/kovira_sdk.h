/*
 * Declares the asynchronous client for camera operations, used as one shared object. Each
 * operation returns a QCoro task that yields a KyResult, or a KyStatusResult when there is only a
 * status to report, so callers await it and test the result before using a value. The handle from
 * initializeCameraDevice is passed to the per-camera operations; the class keeps no record of it
 * and enforces no order of calls. Strings, vectors and callbacks are taken by value so that they
 * can be moved into the platform call.
 */
#pragma once

#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

#include "kovirasdk/kovira_sdk_platform.h"
#include "kovirasdk/ky_camera_handle.h"
#include "kovirasdk/ky_enums.h"
#include "kovirasdk/ky_result.h"

namespace kv {

// The camera SDK client: one method per native operation over the platform interface. Every
// method gives a KyResult and never raises. Application code goes through KoviraSDKService.
class KoviraSDK {
 public:
  // Gives the same object for the life of the program, so a reference to it may be kept.
  static KoviraSDK& instance();

  QCoro::Task<KyResult<std::vector<std::string>>> discoverCameraDevices();
  // The caller keeps the handle for the per-camera methods and gives it back through
  // releaseCameraHandle.
  QCoro::Task<KyResult<KyCameraHandle>> initializeCameraDevice(int index);
  QCoro::Task<KyStatusResult> openCamera(KyCameraHandle handle);
  QCoro::Task<KyStatusResult> closeCamera(KyCameraHandle handle);
  // Independent of closeCamera: neither calls the other, so a caller that needs both makes both
  // calls.
  QCoro::Task<KyStatusResult> releaseCameraHandle(KyCameraHandle handle);
  QCoro::Task<KyResult<std::string>> getDeviceName(KyCameraHandle handle);
  QCoro::Task<KyResult<KyCameraInterfaceType>> getDeviceInterfaceType(KyCameraHandle handle);
  // A success may hold false, so test the result first and then its value.
  QCoro::Task<KyResult<bool>> isKoviraCamera(KyCameraHandle handle);
  QCoro::Task<KyResult<int>> getUSBDeviceSpeed(KyCameraHandle handle);
  QCoro::Task<KyResult<std::string>> getHardwareID(KyCameraHandle handle);
  QCoro::Task<KyResult<json>> getBootdataHeaderV2(KyCameraHandle handle);
  QCoro::Task<KyResult<json>> getBootdataHeaderV3(KyCameraHandle handle);
  QCoro::Task<KyResult<int>> getHeaderVersion(KyCameraHandle handle);
  QCoro::Task<KyResult<int>> getOSPProfileFlag(KyCameraHandle handle);
  QCoro::Task<KyResult<int>> getMaxFPS(KyCameraHandle handle);
  // Maps with the keys "mediatypeIdx", "width", "height", "framerate", "format".
  QCoro::Task<KyResult<std::vector<json>>> getFormatList(KyCameraHandle handle);
  // The index is forwarded as given, without a check against getFormatList.
  QCoro::Task<KyStatusResult> setFormat(KyCameraHandle handle, int formatIndex);
  QCoro::Task<KyStatusResult> startStreaming(KyCameraHandle handle, int format, int width, int height);
  QCoro::Task<KyStatusResult> stopStreaming(KyCameraHandle handle);

  // Property value maps {"value", "flag"}; range maps {"min", "max", "step", "default"}.
  QCoro::Task<KyResult<json>> getUVCImageProcessing(KyCameraHandle handle, int propertyId);
  QCoro::Task<KyResult<json>> getISPImageProcessing(KyCameraHandle handle, int propertyId);
  QCoro::Task<KyResult<json>> getUVCImageProcessingRange(KyCameraHandle handle, int propertyId);
  QCoro::Task<KyResult<json>> getISPImageProcessingRange(KyCameraHandle handle, int propertyId);
  // Takes a flag besides the value, while the ISP setter takes only the value. Neither looks up
  // the range first, so a caller that wants a value limited does it beforehand.
  QCoro::Task<KyStatusResult> setUVCImageProcessing(KyCameraHandle handle, int propertyId, int value, int flag);
  QCoro::Task<KyStatusResult> setISPImageProcessing(KyCameraHandle handle, int propertyId, int value);
  QCoro::Task<KyStatusResult> setISPImageProcessingDefault(KyCameraHandle handle);
  QCoro::Task<KyStatusResult> resetUVC(KyCameraHandle handle);
  QCoro::Task<KyResult<int>> getCurrentGain(KyCameraHandle handle);
  QCoro::Task<KyResult<int>> getCurrentExposure(KyCameraHandle handle);

  QCoro::Task<KyStatusResult> setOSPProfileFlag(KyCameraHandle handle, int flag);
  QCoro::Task<KyResult<std::string>> getOSPProfileConfig(KyCameraHandle handle);
  QCoro::Task<KyStatusResult> loadProfileConfig(KyCameraHandle handle, std::string profileJson);
  QCoro::Task<KyStatusResult> activateProfileImageProcessing(KyCameraHandle handle);

  QCoro::Task<KyResult<std::string>> getRAVNFirmwareVersion(KyCameraHandle handle);
  QCoro::Task<KyResult<std::string>> getSensorFirmwareVersion(KyCameraHandle handle);
  QCoro::Task<KyResult<std::string>> getUSBFirmwareVersion(KyCameraHandle handle);
  // The callback may be called until the task finishes, so whatever it captures must live at least
  // that long.
  QCoro::Task<KyStatusResult> upgradeSensorFW(KyCameraHandle handle, std::string filePath, KyProgressFn onProgress);
  QCoro::Task<KyStatusResult> cleanSensorFW(KyCameraHandle handle);
  QCoro::Task<KyStatusResult> upgradeFX3FW(std::string filePath, KyProgressFn onProgress);
  QCoro::Task<KyStatusResult> gotoFX3ProgramMode(KyCameraHandle handle);

  // Register access: 64-bit values, sent as given. A read whose reply is missing succeeds with
  // 0 (or no bytes) and says so (isReplyMissing).
  QCoro::Task<KyStatusResult> ap1302I2CWrite(KyCameraHandle handle, int64_t regAddr, int64_t data);
  QCoro::Task<KyResult<int64_t>> ap1302I2CRead(KyCameraHandle handle, int64_t regAddr);
  QCoro::Task<KyStatusResult> sensorRegisterWrite(KyCameraHandle handle, int64_t sid, int64_t addr, int64_t data);
  QCoro::Task<KyResult<int64_t>> sensorRegisterRead(KyCameraHandle handle, int64_t sid, int64_t addr);
  // The caller makes dataLen agree with the size of `data`; the two are passed on separately and
  // neither is derived from the other.
  QCoro::Task<KyStatusResult> genericI2CWrite(KyCameraHandle handle, int64_t slvAddr, int64_t regLen, int64_t regAddr,
                                              int64_t dataLen, std::vector<int64_t> data);
  // Check the size before indexing, since a success can hold fewer values than dataLen.
  QCoro::Task<KyResult<std::vector<int64_t>>> genericI2CRead(KyCameraHandle handle, int64_t slvAddr, int64_t regLen,
                                                             int64_t regAddr, int64_t dataLen);

  QCoro::Task<KyStatusResult> setYamlRoutes(std::string yamlPath);
  QCoro::Task<KyStatusResult> resetActiveRoutes();
  QCoro::Task<KyResult<std::string>> getKoviraSDKVersion();

 private:
  // Private, so that the client is obtained through instance(); there are no fields to set up.
  KoviraSDK() = default;
};

}  // namespace kv
