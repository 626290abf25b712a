/*
 * Turns each reply or exception of the platform interface into a result object. A client method
 * takes the current platform, starts one operation on it, and gives the resulting task and an
 * action phrase to one of three wrapper coroutines. The wrapper awaits the task and decides what
 * counts as success: any reply for a value, zero for a status, and any reply plus a mark for a
 * missing one in a register read. An exception from the awaited task becomes a failure with the
 * same form of text in all three. No state is kept between calls.
 */
#include "kovirasdk/kovira_sdk.h"

#include <type_traits>

#include "core/platform/text_forms.h"

namespace kv {
namespace {

// Shared by the catch blocks of the three wrappers. With the action "open camera" and the error
// text "timeout" it gives "Failed to open camera: timeout", so an action must be a phrase that
// reads on after "Failed to".
std::string raisedText(const std::string& action, const std::exception_ptr& error) {
  return "Failed to " + action + ": " + errorText(error);
}

// A value operation: any reply is a success, converted by `convert`.
template <class T, class Raw, class Convert>
QCoro::Task<KyResult<T>> valueOperation(QCoro::Task<Raw> call, std::string action, Convert convert) {
  // The conversion sits inside the try with the await, so an exception from `convert` also becomes
  // a failure result. `call` and `action` are taken by value because they must live in the
  // coroutine frame across the suspension; a reference to a caller's temporary would dangle.
  try {
    Raw raw = co_await std::move(call);
    // The reply is not judged: a number such as -1 still gives a success holding -1, so callers
    // check the value themselves where its range matters.
    co_return KyResult<T>::success(convert(std::move(raw)));
  } catch (...) {
    co_return KyResult<T>::failure(raisedText(action, std::current_exception()));
  }
}

// The case without conversion, with T deduced from the task. This is a plain function that hands
// on the other overload's task, so it adds no second coroutine frame.
template <class T>
QCoro::Task<KyResult<T>> valueOperation(QCoro::Task<T> call, std::string action) {
  // T is named because it occurs only in the return type of the three-argument overload and cannot
  // be deduced there.
  return valueOperation<T>(std::move(call), std::move(action), [](T raw) { return raw; });
}

// A register read: any reply is a success; a missing one keeps its default and is marked.
template <class T>
QCoro::Task<KyResult<T>> registerRead(QCoro::Task<KyRegisterReply<T>> call, std::string action) {
  try {
    KyRegisterReply<T> reply = co_await std::move(call);
    // Keeps a register that holds 0 apart from a read without a reply: both succeed with 0, but
    // only the second is marked. This test must come before the ordinary success, which would lose
    // the mark.
    if (reply.missing) co_return KyResult<T>::successWithoutReply(std::move(reply.value));
    co_return KyResult<T>::success(std::move(reply.value));
  } catch (...) {
    // A raised error is a failure, unlike a missing reply, so a register read has three outcomes:
    // a value, a marked default or an error.
    co_return KyResult<T>::failure(raisedText(action, std::current_exception()));
  }
}

// Chooses where a nonzero status ends up: withCode puts it in the message text, fixed keeps the
// text constant and passes the number separately. The choice has no effect when the call raises.
enum class StatusText { withCode, fixed };

// A status operation: 0 is success; another status gives "Failed to <action> (code: <s>)", or the
// fixed "Failed to <action>" with the status as error code.
QCoro::Task<KyStatusResult> statusOperation(QCoro::Task<int> call, std::string action,
                                            StatusText text = StatusText::withCode) {
  try {
    int status = co_await std::move(call);
    // Only 0 passes; a positive status fails just as a negative one does.
    if (status == 0) co_return KyStatusResult::success();
    // Status -3 for "release camera handle" gives the text "Failed to release camera handle" and
    // the error code -3.
    if (text == StatusText::fixed) co_return KyStatusResult::failure("Failed to " + action, status);
    // Status -3 for "open camera" gives "Failed to open camera (code: -3)"; the number is not
    // handed over separately, so a caller sees it only in the text.
    co_return KyStatusResult::failure("Failed to " + action + " (code: " + std::to_string(status) + ")");
  } catch (...) {
    // There is no status when the call raised, so no error code is passed here, even for `fixed`.
    co_return KyStatusResult::failure(raisedText(action, std::current_exception()));
  }
}

// The platform instance at the time of the call.
std::shared_ptr<KoviraSDKPlatform> sdkPlatform() { return KoviraSDKPlatform::instance(); }

}  // namespace

KoviraSDK& KoviraSDK::instance() {
  // Allocated once and never deleted, so the client stays usable while other static objects are
  // destroyed at exit. Initialization of a local static is thread-safe, so simultaneous first
  // calls get the same object.
  static KoviraSDK* sdk = new KoviraSDK();
  return *sdk;
}

QCoro::Task<KyResult<std::vector<std::string>>> KoviraSDK::discoverCameraDevices() {
  // The platform is fetched anew in each method, here and below, so one replaced through
  // setInstance is used from the next call on; tasks already started stay with the earlier one.
  return valueOperation(sdkPlatform()->discoverCameraDevices(), "discover camera devices");
}
QCoro::Task<KyResult<KyCameraHandle>> KoviraSDK::initializeCameraDevice(int index) {
  // The id is wrapped without a check, so a zero or negative id also counts as a success here.
  return valueOperation<KyCameraHandle>(sdkPlatform()->initializeCameraDevice(index), "initialize camera device",
                                        [](int64_t id) { return KyCameraHandle{id}; });
}
QCoro::Task<KyStatusResult> KoviraSDK::openCamera(KyCameraHandle handle) {
  // Only the id inside the handle is passed on. Whether it is stale or already open is not tested
  // here, so the platform decides what happens then.
  return statusOperation(sdkPlatform()->openCamera(handle.handleId), "open camera");
}
QCoro::Task<KyStatusResult> KoviraSDK::closeCamera(KyCameraHandle handle) {
  return statusOperation(sdkPlatform()->closeCamera(handle.handleId), "close camera");
}
QCoro::Task<KyStatusResult> KoviraSDK::releaseCameraHandle(KyCameraHandle handle) {
  // Uses the fixed text, unlike openCamera and closeCamera. Switching the style would change both
  // the message and the error code that callers see.
  return statusOperation(sdkPlatform()->releaseCameraHandle(handle.handleId), "release camera handle",
                         StatusText::fixed);
}
QCoro::Task<KyResult<std::string>> KoviraSDK::getDeviceName(KyCameraHandle handle) {
  return valueOperation(sdkPlatform()->getDeviceName(handle.handleId), "get device name");
}
QCoro::Task<KyResult<KyCameraInterfaceType>> KoviraSDK::getDeviceInterfaceType(KyCameraHandle handle) {
  // The platform replies with text. The mapping to the enum runs inside the wrapper's try, so an
  // exception from it would reach the caller as a failure result.
  return valueOperation<KyCameraInterfaceType>(
      sdkPlatform()->getDeviceInterfaceType(handle.handleId), "get device interface type",
      [](const std::string& text) { return kyCameraInterfaceTypeFromString(text); });
}
QCoro::Task<KyResult<bool>> KoviraSDK::isKoviraCamera(KyCameraHandle handle) {
  // Only a reply of exactly 1 means yes; 0, 2 or -1 each give a success that holds false.
  return valueOperation<bool>(sdkPlatform()->isKoviraCamera(handle.handleId), "check if camera is KoviraCamera",
                              [](int reply) { return reply == 1; });
}
QCoro::Task<KyResult<int>> KoviraSDK::getUSBDeviceSpeed(KyCameraHandle handle) {
  return valueOperation(sdkPlatform()->getUSBDeviceSpeed(handle.handleId), "get USB device speed");
}
QCoro::Task<KyResult<std::string>> KoviraSDK::getHardwareID(KyCameraHandle handle) {
  return valueOperation(sdkPlatform()->getHardwareID(handle.handleId), "get hardware ID");
}
QCoro::Task<KyResult<json>> KoviraSDK::getBootdataHeaderV2(KyCameraHandle handle) {
  return valueOperation(sdkPlatform()->getBootdataHeaderV2(handle.handleId), "get BootdataHeaderV2");
}
QCoro::Task<KyResult<json>> KoviraSDK::getBootdataHeaderV3(KyCameraHandle handle) {
  return valueOperation(sdkPlatform()->getBootdataHeaderV3(handle.handleId), "get BootdataHeaderV3");
}
QCoro::Task<KyResult<int>> KoviraSDK::getHeaderVersion(KyCameraHandle handle) {
  // The two header getters above do not consult this version, so the caller decides which of them
  // to call.
  return valueOperation(sdkPlatform()->getHeaderVersion(handle.handleId), "get header version");
}
QCoro::Task<KyResult<int>> KoviraSDK::getOSPProfileFlag(KyCameraHandle handle) {
  return valueOperation(sdkPlatform()->getOSPProfileFlag(handle.handleId), "get OSP profile flag");
}
QCoro::Task<KyResult<int>> KoviraSDK::getMaxFPS(KyCameraHandle handle) {
  return valueOperation(sdkPlatform()->getMaxFPS(handle.handleId), "get max FPS");
}
QCoro::Task<KyResult<std::vector<json>>> KoviraSDK::getFormatList(KyCameraHandle handle) {
  // An empty list is a success too, so callers check the list as well as the result.
  return valueOperation(sdkPlatform()->getFormatList(handle.handleId), "get format list");
}
QCoro::Task<KyStatusResult> KoviraSDK::setFormat(KyCameraHandle handle, int formatIndex) {
  return statusOperation(sdkPlatform()->setFormat(handle.handleId, formatIndex), "set format");
}
QCoro::Task<KyStatusResult> KoviraSDK::startStreaming(KyCameraHandle handle, int format, int width, int height) {
  // Format and size go on unchecked, and setFormat is not called from here; the two are
  // independent operations.
  return statusOperation(sdkPlatform()->startStreaming(handle.handleId, format, width, height), "start streaming");
}
QCoro::Task<KyStatusResult> KoviraSDK::stopStreaming(KyCameraHandle handle) {
  // Only stops the stream: closing the camera and releasing its handle remain separate calls.
  return statusOperation(sdkPlatform()->stopStreaming(handle.handleId), "stop streaming");
}

QCoro::Task<KyResult<json>> KoviraSDK::getUVCImageProcessing(KyCameraHandle handle, int propertyId) {
  // The UVC and ISP variants go to different platform operations, and the action phrase is what
  // tells them apart in a failure message.
  return valueOperation(sdkPlatform()->getUVCImageProcessing(handle.handleId, propertyId), "get UVC image processing");
}
QCoro::Task<KyResult<json>> KoviraSDK::getISPImageProcessing(KyCameraHandle handle, int propertyId) {
  return valueOperation(sdkPlatform()->getISPImageProcessing(handle.handleId, propertyId), "get ISP image processing");
}
QCoro::Task<KyResult<json>> KoviraSDK::getUVCImageProcessingRange(KyCameraHandle handle, int propertyId) {
  return valueOperation(sdkPlatform()->getUVCImageProcessingRange(handle.handleId, propertyId),
                        "get UVC image processing range");
}
QCoro::Task<KyResult<json>> KoviraSDK::getISPImageProcessingRange(KyCameraHandle handle, int propertyId) {
  return valueOperation(sdkPlatform()->getISPImageProcessingRange(handle.handleId, propertyId),
                        "get ISP image processing range");
}
QCoro::Task<KyStatusResult> KoviraSDK::setUVCImageProcessing(KyCameraHandle handle, int propertyId, int value,
                                                             int flag) {
  return statusOperation(sdkPlatform()->setUVCImageProcessing(handle.handleId, propertyId, value, flag),
                         "set UVC image processing");
}
QCoro::Task<KyStatusResult> KoviraSDK::setISPImageProcessing(KyCameraHandle handle, int propertyId, int value) {
  return statusOperation(sdkPlatform()->setISPImageProcessing(handle.handleId, propertyId, value),
                         "set ISP image processing");
}
QCoro::Task<KyStatusResult> KoviraSDK::setISPImageProcessingDefault(KyCameraHandle handle) {
  // Takes no property id, so a caller cannot pick out a single property to restore.
  return statusOperation(sdkPlatform()->setISPImageProcessingDefault(handle.handleId),
                         "set ISP image processing default");
}
QCoro::Task<KyStatusResult> KoviraSDK::resetUVC(KyCameraHandle handle) {
  return statusOperation(sdkPlatform()->resetUVC(handle.handleId), "reset UVC");
}
QCoro::Task<KyResult<int>> KoviraSDK::getCurrentGain(KyCameraHandle handle) {
  return valueOperation(sdkPlatform()->getCurrentGain(handle.handleId), "get current gain");
}
QCoro::Task<KyResult<int>> KoviraSDK::getCurrentExposure(KyCameraHandle handle) {
  return valueOperation(sdkPlatform()->getCurrentExposure(handle.handleId), "get current exposure");
}

QCoro::Task<KyStatusResult> KoviraSDK::setOSPProfileFlag(KyCameraHandle handle, int flag) {
  // A reply of 1 is a failure here but an ordinary value in getOSPProfileFlag, because the two go
  // through different wrappers.
  return statusOperation(sdkPlatform()->setOSPProfileFlag(handle.handleId, flag), "set OSP profile flag");
}
QCoro::Task<KyResult<std::string>> KoviraSDK::getOSPProfileConfig(KyCameraHandle handle) {
  return valueOperation(sdkPlatform()->getOSPProfileConfig(handle.handleId), "get OSP profile config");
}
QCoro::Task<KyStatusResult> KoviraSDK::loadProfileConfig(KyCameraHandle handle, std::string profileJson) {
  // The profile text is moved on without being parsed, so malformed text is not noticed before the
  // platform call.
  return statusOperation(sdkPlatform()->loadProfileConfig(handle.handleId, std::move(profileJson)),
                         "load profile config");
}
QCoro::Task<KyStatusResult> KoviraSDK::activateProfileImageProcessing(KyCameraHandle handle) {
  // Loading a profile does not lead here by itself: loadProfileConfig makes no call to this
  // method.
  return statusOperation(sdkPlatform()->activateProfileImageProcessing(handle.handleId),
                         "activate profile image processing");
}

QCoro::Task<KyResult<std::string>> KoviraSDK::getRAVNFirmwareVersion(KyCameraHandle handle) {
  return valueOperation(sdkPlatform()->getRAVNFirmwareVersion(handle.handleId), "get RAVN firmware version");
}
QCoro::Task<KyResult<std::string>> KoviraSDK::getSensorFirmwareVersion(KyCameraHandle handle) {
  return valueOperation(sdkPlatform()->getSensorFirmwareVersion(handle.handleId), "get sensor firmware version");
}
QCoro::Task<KyResult<std::string>> KoviraSDK::getUSBFirmwareVersion(KyCameraHandle handle) {
  return valueOperation(sdkPlatform()->getUSBFirmwareVersion(handle.handleId), "get USB firmware version");
}
QCoro::Task<KyStatusResult> KoviraSDK::upgradeSensorFW(KyCameraHandle handle, std::string filePath,
                                                       KyProgressFn onProgress) {
  // The callback is moved to the platform and not called here. Percentages do not affect the
  // result: even after 100 has been reported, a nonzero status is a failure.
  return statusOperation(sdkPlatform()->upgradeSensorFW(handle.handleId, std::move(filePath), std::move(onProgress)),
                         "upgrade sensor firmware", StatusText::fixed);
}
QCoro::Task<KyStatusResult> KoviraSDK::cleanSensorFW(KyCameraHandle handle) {
  return statusOperation(sdkPlatform()->cleanSensorFW(handle.handleId), "clean sensor firmware");
}
QCoro::Task<KyStatusResult> KoviraSDK::upgradeFX3FW(std::string filePath, KyProgressFn onProgress) {
  return statusOperation(sdkPlatform()->upgradeFX3FW(std::move(filePath), std::move(onProgress)),
                         "upgrade FX3 firmware", StatusText::fixed);
}
QCoro::Task<KyStatusResult> KoviraSDK::gotoFX3ProgramMode(KyCameraHandle handle) {
  // Puts the status in the text, unlike the upgrade above: status 5 gives "Failed to goto FX3
  // program mode (code: 5)".
  return statusOperation(sdkPlatform()->gotoFX3ProgramMode(handle.handleId), "goto FX3 program mode");
}

QCoro::Task<KyStatusResult> KoviraSDK::ap1302I2CWrite(KyCameraHandle handle, int64_t regAddr, int64_t data) {
  // Like the other two register writes, a failure has fixed text without the address or data;
  // callers that need these in a log add them.
  return statusOperation(sdkPlatform()->ap1302I2CWrite(handle.handleId, regAddr, data), "perform AP1302 I2C write",
                         StatusText::fixed);
}
QCoro::Task<KyResult<int64_t>> KoviraSDK::ap1302I2CRead(KyCameraHandle handle, int64_t regAddr) {
  // Goes through registerRead because 0 is a possible register value, and valueOperation would
  // carry no mark for a missing reply.
  return registerRead(sdkPlatform()->ap1302I2CRead(handle.handleId, regAddr), "perform AP1302 I2C read");
}
QCoro::Task<KyStatusResult> KoviraSDK::sensorRegisterWrite(KyCameraHandle handle, int64_t sid, int64_t addr,
                                                           int64_t data) {
  return statusOperation(sdkPlatform()->sensorRegisterWrite(handle.handleId, sid, addr, data),
                         "perform sensor register write", StatusText::fixed);
}
QCoro::Task<KyResult<int64_t>> KoviraSDK::sensorRegisterRead(KyCameraHandle handle, int64_t sid, int64_t addr) {
  return registerRead(sdkPlatform()->sensorRegisterRead(handle.handleId, sid, addr), "perform sensor register read");
}
QCoro::Task<KyStatusResult> KoviraSDK::genericI2CWrite(KyCameraHandle handle, int64_t slvAddr, int64_t regLen,
                                                       int64_t regAddr, int64_t dataLen, std::vector<int64_t> data) {
  return statusOperation(
      sdkPlatform()->genericI2CWrite(handle.handleId, slvAddr, regLen, regAddr, dataLen, std::move(data)),
      "perform generic I2C write", StatusText::fixed);
}
QCoro::Task<KyResult<std::vector<int64_t>>> KoviraSDK::genericI2CRead(KyCameraHandle handle, int64_t slvAddr,
                                                                      int64_t regLen, int64_t regAddr,
                                                                      int64_t dataLen) {
  // The reply's length is not compared with dataLen: asking for 4 and receiving 2 values gives a
  // success holding 2.
  return registerRead(sdkPlatform()->genericI2CRead(handle.handleId, slvAddr, regLen, regAddr, dataLen),
                      "perform generic I2C read");
}

QCoro::Task<KyStatusResult> KoviraSDK::setYamlRoutes(std::string yamlPath) {
  // Only the path is passed on; the file is not opened or checked at this level.
  return statusOperation(sdkPlatform()->setYamlRoutes(std::move(yamlPath)), "set YAML routes");
}
QCoro::Task<KyStatusResult> KoviraSDK::resetActiveRoutes() {
  return statusOperation(sdkPlatform()->resetActiveRoutes(), "reset active routes");
}
QCoro::Task<KyResult<std::string>> KoviraSDK::getKoviraSDKVersion() {
  return valueOperation(sdkPlatform()->getKoviraSDKVersion(), "get KoviraSDK version");
}

}  // namespace kv
