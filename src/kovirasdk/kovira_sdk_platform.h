#pragma once

#include <qcoro/qcorotask.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kv {

using json = nlohmann::ordered_json;

// Receives the progress percentages of a firmware upgrade.
using KyProgressFn = std::function<void(int)>;

// A register read's reply after its default, and whether the native side sent none.
template <class T>
struct KyRegisterReply {
  T value{};
  bool missing = false;
};

// The platform side of the camera SDK client: one operation per "kovirasdk" channel method, each
// giving the raw reply with a missing reply replaced by its default. Operations raise when the
// channel call fails (native error, not implemented, reply of the wrong type).
class KoviraSDKPlatform {
 public:
  virtual ~KoviraSDKPlatform() = default;

  // The one implementation, created on first use as a MethodChannelKoviraSDK.
  static std::shared_ptr<KoviraSDKPlatform> instance();
  // Replaces the implementation (tests); nullptr restores the default on next use.
  static void setInstance(std::shared_ptr<KoviraSDKPlatform> platform);

  // Lifecycle, information, formats and streaming.
  virtual QCoro::Task<std::vector<std::string>> discoverCameraDevices() = 0;
  virtual QCoro::Task<int64_t> initializeCameraDevice(int index) = 0;
  virtual QCoro::Task<int> openCamera(int64_t handleId) = 0;
  virtual QCoro::Task<int> closeCamera(int64_t handleId) = 0;
  virtual QCoro::Task<int> releaseCameraHandle(int64_t handleId) = 0;
  virtual QCoro::Task<std::string> getDeviceName(int64_t handleId) = 0;
  virtual QCoro::Task<std::string> getDeviceInterfaceType(int64_t handleId) = 0;
  virtual QCoro::Task<int> isKoviraCamera(int64_t handleId) = 0;
  virtual QCoro::Task<int> getUSBDeviceSpeed(int64_t handleId) = 0;
  virtual QCoro::Task<std::string> getHardwareID(int64_t handleId) = 0;
  virtual QCoro::Task<json> getBootdataHeaderV2(int64_t handleId) = 0;
  virtual QCoro::Task<json> getBootdataHeaderV3(int64_t handleId) = 0;
  virtual QCoro::Task<int> getHeaderVersion(int64_t handleId) = 0;
  virtual QCoro::Task<int> getOSPProfileFlag(int64_t handleId) = 0;
  virtual QCoro::Task<int> getMaxFPS(int64_t handleId) = 0;
  virtual QCoro::Task<std::vector<json>> getFormatList(int64_t handleId) = 0;
  virtual QCoro::Task<int> setFormat(int64_t handleId, int formatIndex) = 0;
  virtual QCoro::Task<int> startStreaming(int64_t handleId, int format, int width, int height) = 0;
  virtual QCoro::Task<int> stopStreaming(int64_t handleId) = 0;

  // Properties, live exposure and gain.
  virtual QCoro::Task<json> getUVCImageProcessing(int64_t handleId, int propertyId) = 0;
  virtual QCoro::Task<json> getISPImageProcessing(int64_t handleId, int propertyId) = 0;
  virtual QCoro::Task<json> getUVCImageProcessingRange(int64_t handleId, int propertyId) = 0;
  virtual QCoro::Task<json> getISPImageProcessingRange(int64_t handleId, int propertyId) = 0;
  virtual QCoro::Task<int> setUVCImageProcessing(int64_t handleId, int propertyId, int value, int flag) = 0;
  virtual QCoro::Task<int> setISPImageProcessing(int64_t handleId, int propertyId, int value) = 0;
  virtual QCoro::Task<int> setISPImageProcessingDefault(int64_t handleId) = 0;
  virtual QCoro::Task<int> resetUVC(int64_t handleId) = 0;
  virtual QCoro::Task<int> getCurrentGain(int64_t handleId) = 0;
  virtual QCoro::Task<int> getCurrentExposure(int64_t handleId) = 0;

  // On-sensor profiles.
  virtual QCoro::Task<int> setOSPProfileFlag(int64_t handleId, int flag) = 0;
  virtual QCoro::Task<std::string> getOSPProfileConfig(int64_t handleId) = 0;
  virtual QCoro::Task<int> loadProfileConfig(int64_t handleId, std::string profileJson) = 0;
  virtual QCoro::Task<int> activateProfileImageProcessing(int64_t handleId) = 0;

  // Firmware.
  virtual QCoro::Task<std::string> getRAVNFirmwareVersion(int64_t handleId) = 0;
  virtual QCoro::Task<std::string> getSensorFirmwareVersion(int64_t handleId) = 0;
  virtual QCoro::Task<std::string> getUSBFirmwareVersion(int64_t handleId) = 0;
  virtual QCoro::Task<int> upgradeSensorFW(int64_t handleId, std::string filePath, KyProgressFn onProgress) = 0;
  virtual QCoro::Task<int> cleanSensorFW(int64_t handleId) = 0;
  virtual QCoro::Task<int> upgradeFX3FW(std::string filePath, KyProgressFn onProgress) = 0;
  virtual QCoro::Task<int> gotoFX3ProgramMode(int64_t handleId) = 0;

  // Register access: 64-bit values, sent as given.
  virtual QCoro::Task<int> ap1302I2CWrite(int64_t handleId, int64_t regAddr, int64_t data) = 0;
  virtual QCoro::Task<KyRegisterReply<int64_t>> ap1302I2CRead(int64_t handleId, int64_t regAddr) = 0;
  virtual QCoro::Task<int> sensorRegisterWrite(int64_t handleId, int64_t sid, int64_t addr, int64_t data) = 0;
  virtual QCoro::Task<KyRegisterReply<int64_t>> sensorRegisterRead(int64_t handleId, int64_t sid, int64_t addr) = 0;
  virtual QCoro::Task<int> genericI2CWrite(int64_t handleId, int64_t slvAddr, int64_t regLen, int64_t regAddr,
                                           int64_t dataLen, std::vector<int64_t> data) = 0;
  virtual QCoro::Task<KyRegisterReply<std::vector<int64_t>>> genericI2CRead(int64_t handleId, int64_t slvAddr,
                                                                            int64_t regLen, int64_t regAddr,
                                                                            int64_t dataLen) = 0;

  // Routing and version.
  virtual QCoro::Task<int> setYamlRoutes(std::string yamlPath) = 0;
  virtual QCoro::Task<int> resetActiveRoutes() = 0;
  virtual QCoro::Task<std::string> getKoviraSDKVersion() = 0;
};

}  // namespace kv
