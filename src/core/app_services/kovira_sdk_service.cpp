/*
 * Passes camera operations to the one SDK object, which sdk() fetches on first use. Many methods
 * hand back the SDK's own task unchanged; the others are coroutines that add something around the
 * call. Property reads and writes add log lines, the ISP write adds a time limit and catches
 * exceptions, and register calls are checked by I2CArgumentCheck before the SDK is reached. The
 * only state that changes here is the ISP write limit, which setIspProperty reads at each call.
 */
#include "core/app_services/kovira_sdk_service.h"

#include <atomic>

#include "core/app_services/i2c_argument_check.h"
#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "kovirasdk/kovira_sdk.h"
#include "kovirasdk/kovira_sdk_log.h"

namespace kv {
namespace {

constexpr int kDefaultIspWriteTimeoutMs = 1000;
// Atomic, so it may be set on one thread while a write reads it on another. Each write reads it
// once when its wait starts, so a change affects later writes only.
std::atomic<int> ispWriteTimeout{kDefaultIspWriteTimeoutMs};

// A register call refused before it reaches the channel.
template <class T>
KyResult<T> refusedI2C(const std::string& why) {
  // T is the value type of the refused call, and void gives the status result of a write. The
  // reason from the check is appended unchanged, for example "Invalid I2C arguments: regAddr 65536
  // is outside 0 to 0xFFFF".
  return KyResult<T>::failure("Invalid I2C arguments: " + why);
}

void logInfo(const std::string& message, const LogData& data) {
  kovirasdkLog(LogLevel::info, message, std::nullopt, data);
}

// The ISP write, with anything it raises turned into a failure.
QCoro::Task<KyStatusResult> guardedIspWrite(KoviraSDK& sdk, KyCameraHandle handle, int id, int value) {
  try {
    // Awaited inside the try: returning the task unawaited would let an exception raised later
    // pass by the catch.
    co_return co_await sdk.setISPImageProcessing(handle, id, value);
  } catch (...) {
    // With exceptions turned into a result here, the time limit in setIspProperty has just two
    // outcomes to tell apart: an answer or none.
    co_return KyStatusResult::failure("Exception during setIspProperty: " + errorText(std::current_exception()));
  }
}

// Range reads of both kinds; `kind` is "ISP" or "UVC".
QCoro::Task<KyResult<json>> rangeRead(QCoro::Task<KyResult<json>> call, std::string kind, std::string name, int id) {
  // The strings are parameters by value because the callers return this task without awaiting it.
  // References would point at temporaries that die with the caller's return statement, before the
  // log lines after the await read them.
  json startData = json::object();
  startData["propertyName"] = name;
  startData["propertyValue"] = id;
  logInfo("Getting " + kind + " property range", startData);

  // The SDK call was created by the caller as an argument, so it exists before the first log line
  // is written. A QCoro task can be moved but not copied, hence the move.
  KyResult<json> result = co_await std::move(call);

  json resultData = json::object();
  resultData["isSuccess"] = result.isSuccess();
  resultData["error"] = result.error() ? json(*result.error()) : json(nullptr);
  // Error and data are tested before they are dereferenced, so whichever is absent is logged as
  // null.
  resultData["rawData"] = result.data() ? *result.data() : json(nullptr);
  // This key appears on success only. A failed read logs isSuccess false, its error and a null
  // rawData, with no dataOrThrow entry.
  if (result.isSuccess()) resultData["dataOrThrow"] = *result.data();
  logInfo(kind + " property range result", resultData);

  if (result.isSuccess()) {
    json successData = json::object();
    successData["returnData"] = *result.data();
    logInfo(kind + " property range success", successData);
    co_return KyResult<json>::success(*result.data());
  }
  const std::string fallback = "Failed to get " + kind + " property range";
  kovirasdkLog(LogLevel::error, fallback, result.error());
  // The SDK's message goes to the caller when there is one; otherwise the caller gets the fixed
  // text, such as "Failed to get UVC property range". A failure is returned here, not raised as in
  // getUvcProperty and getIspProperty.
  co_return KyResult<json>::failure(result.error().value_or(fallback));
}

}  // namespace

KoviraSDK& KoviraSDKService::sdk() {
  // KoviraSDK::instance() is called once, on first use. C++ makes the initialisation of a local
  // static safe across threads, and later calls return the same reference.
  static KoviraSDK& facade = KoviraSDK::instance();
  return facade;
}

int KoviraSDKService::ispWriteTimeoutMs() { return ispWriteTimeout.load(); }
void KoviraSDKService::setIspWriteTimeoutMsForTesting(int ms) {
  // A value of 50 sets 50 ms, while 0 or -5 puts back 1000 ms, so a test can undo its change
  // without knowing the default.
  ispWriteTimeout.store(ms > 0 ? ms : kDefaultIspWriteTimeoutMs);
}

QCoro::Task<KyResult<std::vector<std::string>>> KoviraSDKService::discoverCameraDevices() {
  // No coroutine is made here: the SDK's task itself is returned, so its result reaches the caller
  // as it is. The other methods with a plain return of an sdk() call work the same way.
  return sdk().discoverCameraDevices();
}
QCoro::Task<KyResult<KyCameraHandle>> KoviraSDKService::initializeCameraDevice(int index) {
  return sdk().initializeCameraDevice(index);
}
QCoro::Task<KyStatusResult> KoviraSDKService::openCamera(KyCameraHandle handle) { return sdk().openCamera(handle); }
QCoro::Task<KyStatusResult> KoviraSDKService::closeCamera(KyCameraHandle handle) { return sdk().closeCamera(handle); }
QCoro::Task<KyStatusResult> KoviraSDKService::releaseCameraHandle(KyCameraHandle handle) {
  return sdk().releaseCameraHandle(handle);
}
QCoro::Task<KyResult<std::string>> KoviraSDKService::getDeviceName(KyCameraHandle handle) {
  return sdk().getDeviceName(handle);
}
QCoro::Task<KyResult<KyCameraInterfaceType>> KoviraSDKService::getDeviceInterfaceType(KyCameraHandle handle) {
  return sdk().getDeviceInterfaceType(handle);
}
QCoro::Task<KyResult<bool>> KoviraSDKService::isKoviraCamera(KyCameraHandle handle) {
  return sdk().isKoviraCamera(handle);
}
QCoro::Task<KyResult<int>> KoviraSDKService::getUSBDeviceSpeed(KyCameraHandle handle) {
  return sdk().getUSBDeviceSpeed(handle);
}
QCoro::Task<KyResult<std::string>> KoviraSDKService::getHardwareID(KyCameraHandle handle) {
  return sdk().getHardwareID(handle);
}
QCoro::Task<KyResult<json>> KoviraSDKService::getBootdataHeaderV2(KyCameraHandle handle) {
  return sdk().getBootdataHeaderV2(handle);
}
QCoro::Task<KyResult<json>> KoviraSDKService::getBootdataHeaderV3(KyCameraHandle handle) {
  return sdk().getBootdataHeaderV3(handle);
}
QCoro::Task<KyResult<int>> KoviraSDKService::getHeaderVersion(KyCameraHandle handle) {
  return sdk().getHeaderVersion(handle);
}
QCoro::Task<KyResult<int>> KoviraSDKService::getMaxFPS(KyCameraHandle handle) { return sdk().getMaxFPS(handle); }
QCoro::Task<KyResult<std::vector<json>>> KoviraSDKService::getFormatList(KyCameraHandle handle) {
  return sdk().getFormatList(handle);
}
QCoro::Task<KyStatusResult> KoviraSDKService::setFormat(KyCameraHandle handle, int formatIndex) {
  return sdk().setFormat(handle, formatIndex);
}
QCoro::Task<KyStatusResult> KoviraSDKService::startStreaming(KyCameraHandle handle, int format, int width, int height) {
  return sdk().startStreaming(handle, format, width, height);
}
QCoro::Task<KyStatusResult> KoviraSDKService::stopStreaming(KyCameraHandle handle) {
  return sdk().stopStreaming(handle);
}

QCoro::Task<KyResult<int>> KoviraSDKService::getOSPProfileFlagValue(KyCameraHandle handle) {
  return sdk().getOSPProfileFlag(handle);
}
QCoro::Task<KyStatusResult> KoviraSDKService::setOSPProfileFlag(KyCameraHandle handle, KyOspProfileFlag flag) {
  // value(flag) turns the enum member into the integer that the SDK call takes. The read above
  // gives the raw integer back without mapping it to a member.
  return sdk().setOSPProfileFlag(handle, value(flag));
}

QCoro::Task<KyResult<json>> KoviraSDKService::getUvcProperty(KyCameraHandle handle, KyUvcImageProperties property) {
  const int id = propertyId(property);
  KyResult<json> result = co_await sdk().getUVCImageProcessing(handle, id);
  // The raise is needed for control flow too: the lines below dereference data(), which holds
  // something only on success. The coroutine stores the exception in its task, so it comes out
  // where the caller awaits.
  if (!result.isSuccess()) {
    result.dataOrThrow();  // raises with the failure's message
  }
  json data = json::object();
  data["propertyName"] = memberName(property);
  data["propId"] = id;
  data["rawData"] = *result.data();
  data["dataOrThrow"] = *result.data();
  // Written after the read, so this line appears only for reads that succeeded; a failed one has
  // already left through the exception.
  logInfo("Getting UVC property", data);
  co_return KyResult<json>::success(*result.data());
}

QCoro::Task<KyResult<json>> KoviraSDKService::getIspProperty(KyCameraHandle handle, KyIspImageProperties property) {
  KyResult<json> result = co_await sdk().getISPImageProcessing(handle, propertyId(property));
  // Same rule as in getUvcProperty: a failed result must leave here, before data() is
  // dereferenced.
  if (!result.isSuccess()) {
    result.dataOrThrow();  // raises with the failure's message
  }
  json data = json::object();
  data["propertyName"] = memberName(property);
  data["rawData"] = *result.data();
  data["dataOrThrow"] = *result.data();
  logInfo("Getting ISP property", data);
  co_return KyResult<json>::success(*result.data());
}

QCoro::Task<KyStatusResult> KoviraSDKService::setUvcProperty(KyCameraHandle handle, KyUvcImageProperties property,
                                                             int value, int flag) {
  json data = json::object();
  data["propertyName"] = memberName(property);
  data["value"] = value;
  data["flag"] = flag;
  // Logged before the write, so the line is there even when the write fails. The SDK's result is
  // then passed on as it is, with no time limit added here, unlike in setIspProperty.
  logInfo("Setting UVC property", data);
  co_return co_await sdk().setUVCImageProcessing(handle, propertyId(property), value, flag);
}

QCoro::Task<KyStatusResult> KoviraSDKService::setIspProperty(KyCameraHandle handle, KyIspImageProperties property,
                                                             int value) {
  // Kept in a local because the timeout branch needs it again after the wait.
  const std::string name = memberName(property);
  json data = json::object();
  data["propertyName"] = name;
  data["value"] = value;
  logInfo("Setting ISP property", data);
  // An empty optional means that the limit passed first. With the default limit, a write answered
  // after 300 ms gives the SDK's own result, and one still unanswered after 1000 ms gives the
  // timeout failure. An exception from the SDK arrives as a failure inside the optional, not as an
  // empty one.
  std::optional<KyStatusResult> result =
      co_await withTimeout(guardedIspWrite(sdk(), handle, propertyId(property), value), ispWriteTimeoutMs());
  if (!result) {
    json timeoutData = json::object();
    timeoutData["propertyName"] = name;
    kovirasdkLog(LogLevel::error, "Timeout setting ISP property - SDK did not respond within 1 second", std::nullopt,
                 timeoutData);
    co_return KyStatusResult::failure("Timeout: SDK did not respond within 1 seconds");
  }
  co_return std::move(*result);
}

QCoro::Task<KyResult<json>> KoviraSDKService::getUvcPropertyRange(KyCameraHandle handle,
                                                                  KyUvcImageProperties property) {
  const int id = propertyId(property);
  // The same id goes to the SDK call and to the log data. This method only builds the task;
  // rangeRead awaits it and produces the result.
  return rangeRead(sdk().getUVCImageProcessingRange(handle, id), "UVC", memberName(property), id);
}
QCoro::Task<KyResult<json>> KoviraSDKService::getIspPropertyRange(KyCameraHandle handle,
                                                                  KyIspImageProperties property) {
  const int id = propertyId(property);
  return rangeRead(sdk().getISPImageProcessingRange(handle, id), "ISP", memberName(property), id);
}
QCoro::Task<KyResult<int>> KoviraSDKService::getCurrentGain(KyCameraHandle handle) {
  return sdk().getCurrentGain(handle);
}
QCoro::Task<KyResult<int>> KoviraSDKService::getCurrentExposure(KyCameraHandle handle) {
  return sdk().getCurrentExposure(handle);
}
QCoro::Task<KyStatusResult> KoviraSDKService::setISPImageProcessingDefault(KyCameraHandle handle) {
  return sdk().setISPImageProcessingDefault(handle);
}
QCoro::Task<KyStatusResult> KoviraSDKService::resetUVC(KyCameraHandle handle) { return sdk().resetUVC(handle); }

QCoro::Task<KyResult<std::string>> KoviraSDKService::getOSPProfileConfig(KyCameraHandle handle) {
  return sdk().getOSPProfileConfig(handle);
}
QCoro::Task<KyStatusResult> KoviraSDKService::loadProfileConfig(KyCameraHandle handle, std::string profileJson) {
  return sdk().loadProfileConfig(handle, std::move(profileJson));
}
QCoro::Task<KyStatusResult> KoviraSDKService::activateProfileImageProcessing(KyCameraHandle handle) {
  return sdk().activateProfileImageProcessing(handle);
}

QCoro::Task<KyResult<std::string>> KoviraSDKService::getRAVNFirmwareVersion(KyCameraHandle handle) {
  return sdk().getRAVNFirmwareVersion(handle);
}
QCoro::Task<KyResult<std::string>> KoviraSDKService::getSensorFirmwareVersion(KyCameraHandle handle) {
  return sdk().getSensorFirmwareVersion(handle);
}
QCoro::Task<KyResult<std::string>> KoviraSDKService::getUSBFirmwareVersion(KyCameraHandle handle) {
  return sdk().getUSBFirmwareVersion(handle);
}
QCoro::Task<KyStatusResult> KoviraSDKService::upgradeSensorFW(KyCameraHandle handle, std::string filePath,
                                                              KyProgressFn onProgress) {
  // The path and the callback are this method's own copies, so they are moved on to the SDK call.
  return sdk().upgradeSensorFW(handle, std::move(filePath), std::move(onProgress));
}
QCoro::Task<KyStatusResult> KoviraSDKService::cleanSensorFW(KyCameraHandle handle) {
  return sdk().cleanSensorFW(handle);
}
QCoro::Task<KyStatusResult> KoviraSDKService::upgradeFX3FW(std::string filePath, KyProgressFn onProgress) {
  // No camera handle is passed, only the file and the progress callback, whereas upgradeSensorFW
  // names its camera.
  return sdk().upgradeFX3FW(std::move(filePath), std::move(onProgress));
}
QCoro::Task<KyStatusResult> KoviraSDKService::gotoFX3ProgramMode(KyCameraHandle handle) {
  return sdk().gotoFX3ProgramMode(handle);
}

QCoro::Task<KyStatusResult> KoviraSDKService::ap1302I2CWrite(KyCameraHandle handle, int64_t regAddr, int64_t data) {
  // The register calls are coroutines so that a refusal can be returned as a finished result
  // without calling the SDK.
  if (auto why = I2CArgumentCheck::ap1302Write(regAddr, data)) co_return refusedI2C<void>(*why);
  co_return co_await sdk().ap1302I2CWrite(handle, regAddr, data);
}
QCoro::Task<KyResult<int64_t>> KoviraSDKService::ap1302I2CRead(KyCameraHandle handle, int64_t regAddr) {
  if (auto why = I2CArgumentCheck::ap1302Read(regAddr)) co_return refusedI2C<int64_t>(*why);
  co_return co_await sdk().ap1302I2CRead(handle, regAddr);
}
QCoro::Task<KyStatusResult> KoviraSDKService::sensorRegisterWrite(KyCameraHandle handle, int64_t sid, int64_t addr,
                                                                  int64_t data) {
  // Data stops at 0xFFFF here but at 0xFFFFFFFF in ap1302I2CWrite: 65536 is refused by this call
  // and accepted by that one.
  if (auto why = I2CArgumentCheck::sensorWrite(sid, addr, data)) co_return refusedI2C<void>(*why);
  co_return co_await sdk().sensorRegisterWrite(handle, sid, addr, data);
}
QCoro::Task<KyResult<int64_t>> KoviraSDKService::sensorRegisterRead(KyCameraHandle handle, int64_t sid, int64_t addr) {
  if (auto why = I2CArgumentCheck::sensorRead(sid, addr)) co_return refusedI2C<int64_t>(*why);
  co_return co_await sdk().sensorRegisterRead(handle, sid, addr);
}
QCoro::Task<KyStatusResult> KoviraSDKService::genericI2CWrite(KyCameraHandle handle, int64_t slvAddr, int64_t regLen,
                                                              int64_t regAddr, int64_t dataLen,
                                                              std::vector<int64_t> data) {
  // The check only reads the vector, and it must come before the move below, which gives the
  // values away. A dataLen of 2 with three values is refused with "dataLen 2 does not match the 3
  // data values".
  if (auto why = I2CArgumentCheck::genericWrite(slvAddr, regLen, regAddr, dataLen, data))
    co_return refusedI2C<void>(*why);
  co_return co_await sdk().genericI2CWrite(handle, slvAddr, regLen, regAddr, dataLen, std::move(data));
}
QCoro::Task<KyResult<std::vector<int64_t>>> KoviraSDKService::genericI2CRead(KyCameraHandle handle, int64_t slvAddr,
                                                                             int64_t regLen, int64_t regAddr,
                                                                             int64_t dataLen) {
  // A dataLen of 0 passes for a read, while genericI2CWrite needs at least 1.
  if (auto why = I2CArgumentCheck::genericRead(slvAddr, regLen, regAddr, dataLen))
    co_return refusedI2C<std::vector<int64_t>>(*why);
  co_return co_await sdk().genericI2CRead(handle, slvAddr, regLen, regAddr, dataLen);
}

QCoro::Task<KyStatusResult> KoviraSDKService::setYamlRoutes(std::string yamlPath) {
  // Routes and the version are handled for the SDK as a whole: none of these last calls takes a
  // camera handle.
  return sdk().setYamlRoutes(std::move(yamlPath));
}
QCoro::Task<KyStatusResult> KoviraSDKService::resetActiveRoutes() { return sdk().resetActiveRoutes(); }
QCoro::Task<KyResult<std::string>> KoviraSDKService::getKoviraSDKVersion() { return sdk().getKoviraSDKVersion(); }

}  // namespace kv
