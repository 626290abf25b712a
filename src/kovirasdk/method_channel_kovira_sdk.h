#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/platform/channel/method_channel.h"
#include "kovirasdk/kovira_sdk_platform.h"

namespace kv {

// A forward declaration is enough because the registry is held only through a shared_ptr, so code
// including this header needs no definition of it.
class KyProgressRegistry;

// The platform interface over the "kovirasdk" method channel. Missing replies become -1 (integers),
// 0 (the two I2C register reads), the named text, [] or {}; replies of the wrong type raise. The
// register reads also say whether their reply was missing.
// Progress of firmware upgrades arrives as "onProgressUpdate" calls from the native side.
class MethodChannelKoviraSDK : public KoviraSDKPlatform {
 public:
  // Passed to channel_ below; the native side must register under exactly this text for calls to
  // meet their handler.
  static constexpr const char* kChannelName = "kovirasdk";
  // Differs from the FX3 name below, so that progress of the two kinds of upgrade can be told
  // apart by name.
  static constexpr const char* kSensorUpgradeProgress = "sensor_upgrade_progress";
  static constexpr const char* kFx3UpgradeProgress = "fx3_upgrade_progress";

  MethodChannelKoviraSDK();
  ~MethodChannelKoviraSDK() override;

  // Open progress streams under `name` (one per upgrade in flight).
  std::size_t openProgressStreams(const std::string& name) const;
  std::size_t openProgressStreams() const;

  // An empty list can mean that no device was found or that the reply was missing; the result
  // alone doesn't separate the two.
  QCoro::Task<std::vector<std::string>> discoverCameraDevices() override;
  // A missing reply yields -1, so check the result before passing it on as a handleId.
  QCoro::Task<int64_t> initializeCameraDevice(int index) override;
  QCoro::Task<int> openCamera(int64_t handleId) override;
  QCoro::Task<int> closeCamera(int64_t handleId) override;
  QCoro::Task<int> releaseCameraHandle(int64_t handleId) override;
  QCoro::Task<std::string> getDeviceName(int64_t handleId) override;
  QCoro::Task<std::string> getDeviceInterfaceType(int64_t handleId) override;
  QCoro::Task<int> isKoviraCamera(int64_t handleId) override;
  QCoro::Task<int> getUSBDeviceSpeed(int64_t handleId) override;
  QCoro::Task<std::string> getHardwareID(int64_t handleId) override;
  // A missing reply yields {}, so look for a key before reading it; the same holds for the other
  // calls that return a json map.
  QCoro::Task<json> getBootdataHeaderV2(int64_t handleId) override;
  QCoro::Task<json> getBootdataHeaderV3(int64_t handleId) override;
  QCoro::Task<int> getHeaderVersion(int64_t handleId) override;
  QCoro::Task<int> getOSPProfileFlag(int64_t handleId) override;
  QCoro::Task<int> getMaxFPS(int64_t handleId) override;
  QCoro::Task<std::vector<json>> getFormatList(int64_t handleId) override;
  QCoro::Task<int> setFormat(int64_t handleId, int formatIndex) override;
  QCoro::Task<int> startStreaming(int64_t handleId, int format, int width, int height) override;
  QCoro::Task<int> stopStreaming(int64_t handleId) override;

  QCoro::Task<json> getUVCImageProcessing(int64_t handleId, int propertyId) override;
  QCoro::Task<json> getISPImageProcessing(int64_t handleId, int propertyId) override;
  QCoro::Task<json> getUVCImageProcessingRange(int64_t handleId, int propertyId) override;
  QCoro::Task<json> getISPImageProcessingRange(int64_t handleId, int propertyId) override;
  QCoro::Task<int> setUVCImageProcessing(int64_t handleId, int propertyId, int value, int flag) override;
  QCoro::Task<int> setISPImageProcessing(int64_t handleId, int propertyId, int value) override;
  QCoro::Task<int> setISPImageProcessingDefault(int64_t handleId) override;
  QCoro::Task<int> resetUVC(int64_t handleId) override;
  QCoro::Task<int> getCurrentGain(int64_t handleId) override;
  QCoro::Task<int> getCurrentExposure(int64_t handleId) override;

  QCoro::Task<int> setOSPProfileFlag(int64_t handleId, int flag) override;
  QCoro::Task<std::string> getOSPProfileConfig(int64_t handleId) override;
  // Strings and vectors are taken by value in these operations, so a task can own its argument
  // while it is suspended and need not refer to the caller's variable.
  QCoro::Task<int> loadProfileConfig(int64_t handleId, std::string profileJson) override;
  QCoro::Task<int> activateProfileImageProcessing(int64_t handleId) override;

  QCoro::Task<std::string> getRAVNFirmwareVersion(int64_t handleId) override;
  QCoro::Task<std::string> getSensorFirmwareVersion(int64_t handleId) override;
  QCoro::Task<std::string> getUSBFirmwareVersion(int64_t handleId) override;
  // onProgress can run while the returned task is still pending, so whatever it captures has to
  // stay valid until the upgrade ends.
  QCoro::Task<int> upgradeSensorFW(int64_t handleId, std::string filePath, KyProgressFn onProgress) override;
  QCoro::Task<int> cleanSensorFW(int64_t handleId) override;
  // Takes no handleId, unlike the sensor upgrade, so it can be called without one.
  QCoro::Task<int> upgradeFX3FW(std::string filePath, KyProgressFn onProgress) override;
  QCoro::Task<int> gotoFX3ProgramMode(int64_t handleId) override;

  QCoro::Task<int> ap1302I2CWrite(int64_t handleId, int64_t regAddr, int64_t data) override;
  // A register holding 0 and a missing reply both carry the value 0; only the extra flag in
  // KyRegisterReply separates them.
  QCoro::Task<KyRegisterReply<int64_t>> ap1302I2CRead(int64_t handleId, int64_t regAddr) override;
  QCoro::Task<int> sensorRegisterWrite(int64_t handleId, int64_t sid, int64_t addr, int64_t data) override;
  QCoro::Task<KyRegisterReply<int64_t>> sensorRegisterRead(int64_t handleId, int64_t sid, int64_t addr) override;
  QCoro::Task<int> genericI2CWrite(int64_t handleId, int64_t slvAddr, int64_t regLen, int64_t regAddr, int64_t dataLen,
                                   std::vector<int64_t> data) override;
  // Here a missing reply carries [] instead of 0, again marked by the flag.
  QCoro::Task<KyRegisterReply<std::vector<int64_t>>> genericI2CRead(int64_t handleId, int64_t slvAddr, int64_t regLen,
                                                                    int64_t regAddr, int64_t dataLen) override;

  QCoro::Task<int> setYamlRoutes(std::string yamlPath) override;
  QCoro::Task<int> resetActiveRoutes() override;
  QCoro::Task<std::string> getKoviraSDKVersion() override;

 private:
  // Declared before progress_, so it is constructed first and destroyed last.
  MethodChannel channel_{kChannelName};
  std::shared_ptr<KyProgressRegistry> progress_;
};

}  // namespace kv
