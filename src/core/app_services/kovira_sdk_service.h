#pragma once

#include <qcoro/qcorotask.h>
#include <cstdint>
#include <string>
#include <vector>

#include "kovirasdk/kovira_sdk_platform.h"
#include "kovirasdk/ky_camera_handle.h"
#include "kovirasdk/ky_enums.h"
#include "kovirasdk/ky_result.h"

namespace kv {

class KoviraSDK;

// The one entry to the camera SDK for the whole application (static operations only). Every
// operation gives the client's KyResult and never raises, except the two property reads, which
// raise kv::Exception with the failure's message when the read fails.
class KoviraSDKService {
 public:
  KoviraSDKService() = delete;

  // Lifecycle, information, formats and streaming.
  static QCoro::Task<KyResult<std::vector<std::string>>> discoverCameraDevices();
  static QCoro::Task<KyResult<KyCameraHandle>> initializeCameraDevice(int index);
  static QCoro::Task<KyStatusResult> openCamera(KyCameraHandle handle);
  static QCoro::Task<KyStatusResult> closeCamera(KyCameraHandle handle);
  static QCoro::Task<KyStatusResult> releaseCameraHandle(KyCameraHandle handle);
  static QCoro::Task<KyResult<std::string>> getDeviceName(KyCameraHandle handle);
  static QCoro::Task<KyResult<KyCameraInterfaceType>> getDeviceInterfaceType(KyCameraHandle handle);
  static QCoro::Task<KyResult<bool>> isKoviraCamera(KyCameraHandle handle);
  static QCoro::Task<KyResult<int>> getUSBDeviceSpeed(KyCameraHandle handle);
  static QCoro::Task<KyResult<std::string>> getHardwareID(KyCameraHandle handle);
  static QCoro::Task<KyResult<json>> getBootdataHeaderV2(KyCameraHandle handle);
  static QCoro::Task<KyResult<json>> getBootdataHeaderV3(KyCameraHandle handle);
  static QCoro::Task<KyResult<int>> getHeaderVersion(KyCameraHandle handle);
  static QCoro::Task<KyResult<int>> getMaxFPS(KyCameraHandle handle);
  // Maps with the keys "mediatypeIdx", "width", "height", "framerate", "format".
  static QCoro::Task<KyResult<std::vector<json>>> getFormatList(KyCameraHandle handle);
  static QCoro::Task<KyStatusResult> setFormat(KyCameraHandle handle, int formatIndex);
  static QCoro::Task<KyStatusResult> startStreaming(KyCameraHandle handle, int format = 0, int width = 640,
                                                    int height = 480);
  static QCoro::Task<KyStatusResult> stopStreaming(KyCameraHandle handle);

  // On-sensor profile flag: the raw integer, and a write of a member's value.
  static QCoro::Task<KyResult<int>> getOSPProfileFlagValue(KyCameraHandle handle);
  static QCoro::Task<KyStatusResult> setOSPProfileFlag(KyCameraHandle handle, KyOspProfileFlag flag);

  // Properties: value maps {"value", "flag"}, range maps {"min", "max", "step", "default"}.
  // The reads raise on failure; the range reads give a failure.
  static QCoro::Task<KyResult<json>> getUvcProperty(KyCameraHandle handle, KyUvcImageProperties property);
  static QCoro::Task<KyResult<json>> getIspProperty(KyCameraHandle handle, KyIspImageProperties property);
  static QCoro::Task<KyStatusResult> setUvcProperty(KyCameraHandle handle, KyUvcImageProperties property, int value,
                                                    int flag);
  // Bounded: gives "Timeout: SDK did not respond within 1 seconds" when the SDK takes longer than 1 s.
  static QCoro::Task<KyStatusResult> setIspProperty(KyCameraHandle handle, KyIspImageProperties property, int value);
  static QCoro::Task<KyResult<json>> getUvcPropertyRange(KyCameraHandle handle, KyUvcImageProperties property);
  static QCoro::Task<KyResult<json>> getIspPropertyRange(KyCameraHandle handle, KyIspImageProperties property);
  static QCoro::Task<KyResult<int>> getCurrentGain(KyCameraHandle handle);
  static QCoro::Task<KyResult<int>> getCurrentExposure(KyCameraHandle handle);
  static QCoro::Task<KyStatusResult> setISPImageProcessingDefault(KyCameraHandle handle);
  static QCoro::Task<KyStatusResult> resetUVC(KyCameraHandle handle);

  // Profiles.
  static QCoro::Task<KyResult<std::string>> getOSPProfileConfig(KyCameraHandle handle);
  static QCoro::Task<KyStatusResult> loadProfileConfig(KyCameraHandle handle, std::string profileJson);
  static QCoro::Task<KyStatusResult> activateProfileImageProcessing(KyCameraHandle handle);

  // Firmware.
  static QCoro::Task<KyResult<std::string>> getRAVNFirmwareVersion(KyCameraHandle handle);
  static QCoro::Task<KyResult<std::string>> getSensorFirmwareVersion(KyCameraHandle handle);
  static QCoro::Task<KyResult<std::string>> getUSBFirmwareVersion(KyCameraHandle handle);
  static QCoro::Task<KyStatusResult> upgradeSensorFW(KyCameraHandle handle, std::string filePath,
                                                     KyProgressFn onProgress);
  static QCoro::Task<KyStatusResult> cleanSensorFW(KyCameraHandle handle);
  static QCoro::Task<KyStatusResult> upgradeFX3FW(std::string filePath, KyProgressFn onProgress);
  static QCoro::Task<KyStatusResult> gotoFX3ProgramMode(KyCameraHandle handle);

  // Register access: 64-bit values. Arguments outside the ranges of I2CArgumentCheck are refused
  // with "Invalid I2C arguments: <why>" before any channel call. A read whose reply is missing
  // succeeds with 0 (or no bytes) and says so (isReplyMissing).
  static QCoro::Task<KyStatusResult> ap1302I2CWrite(KyCameraHandle handle, int64_t regAddr, int64_t data);
  static QCoro::Task<KyResult<int64_t>> ap1302I2CRead(KyCameraHandle handle, int64_t regAddr);
  static QCoro::Task<KyStatusResult> sensorRegisterWrite(KyCameraHandle handle, int64_t sid, int64_t addr,
                                                         int64_t data);
  static QCoro::Task<KyResult<int64_t>> sensorRegisterRead(KyCameraHandle handle, int64_t sid, int64_t addr);
  static QCoro::Task<KyStatusResult> genericI2CWrite(KyCameraHandle handle, int64_t slvAddr, int64_t regLen,
                                                     int64_t regAddr, int64_t dataLen, std::vector<int64_t> data);
  static QCoro::Task<KyResult<std::vector<int64_t>>> genericI2CRead(KyCameraHandle handle, int64_t slvAddr,
                                                                    int64_t regLen, int64_t regAddr, int64_t dataLen);

  // Routing and version.
  static QCoro::Task<KyStatusResult> setYamlRoutes(std::string yamlPath);
  static QCoro::Task<KyStatusResult> resetActiveRoutes();
  static QCoro::Task<KyResult<std::string>> getKoviraSDKVersion();

  // The bound on ISP writes, 1000 ms; tests shorten it. Values <= 0 restore the default.
  static int ispWriteTimeoutMs();
  static void setIspWriteTimeoutMsForTesting(int ms);

 private:
  static KoviraSDK& sdk();
};

}  // namespace kv
