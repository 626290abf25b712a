/*
 * Carries camera SDK operations over a method channel to the native side and turns the JSON
 * replies into C++ values. Most methods only pack their arguments and hand them to a shared
 * coroutine, which awaits the reply, replaces a null one with a default and throws on a reply of
 * the wrong type. Firmware upgrades also register a listener in a shared registry before the call
 * and remove it afterwards; the handler set in the constructor routes native progress messages
 * there by name. The end of the file keeps the process-wide platform object, created on first use
 * unless another was set.
 */
#include "kovirasdk/method_channel_kovira_sdk.h"

#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

namespace kv {

// The open progress streams of firmware upgrades, by stream name. Each upgrade owns one entry;
// the native side handles calls one after another, so progress of a name belongs to the oldest
// upgrade of that name still in flight.
class KyProgressRegistry {
 public:
  // Held by shared pointer so that its address identifies one upgrade, even when two upgrades of
  // the same name run with equal listeners.
  struct Entry {
    // May be empty when the caller wants no progress; close() empties it too.
    KyProgressFn listener;
  };

  // Appends at the back, so the front stays the oldest upgrade of that name. The returned pointer
  // is what close() needs to find this entry again.
  std::shared_ptr<Entry> open(const std::string& name, KyProgressFn listener) {
    auto entry = std::make_shared<Entry>(Entry{std::move(listener)});
    entries_[name].push_back(entry);
    return entry;
  }

  // Removes and closes `entry` only; other upgrades' entries stay.
  void close(const std::string& name, const std::shared_ptr<Entry>& entry) {
    auto it = entries_.find(name);
    if (it == entries_.end()) return;
    auto& list = it->second;
    for (auto e = list.begin(); e != list.end(); ++e) {
      if (*e == entry) {
        // Erasing invalidates the iterator, so the loop has to end here; an entry is in the list
        // once anyway.
        list.erase(e);
        break;
      }
    }
    // Names without open upgrades are dropped, so the map holds no empty lists after a close.
    if (list.empty()) entries_.erase(it);
    // Frees whatever the listener captured, even while the upgrade coroutine still holds the
    // entry.
    entry->listener = nullptr;
  }

  // If upgrades A and B of one name are open, A gets the progress until it is closed, then B does.
  // Progress for a name with no open upgrade is dropped.
  void deliver(const std::string& name, int progress) {
    auto it = entries_.find(name);
    if (it == entries_.end() || it->second.empty()) return;
    // Works on a copy, because the listener may lead to close(), which clears the stored function
    // while it would still be running. If the oldest entry has no listener, the value is dropped
    // and not passed on to the next one.
    KyProgressFn listener = it->second.front()->listener;
    if (listener) listener(progress);
  }

  std::size_t count(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? 0 : it->second.size();
  }
  // Sums over the names: two sensor upgrades and one FX3 upgrade in flight give 3.
  std::size_t count() const {
    std::size_t total = 0;
    for (const auto& [name, list] : entries_) total += list.size();
    return total;
  }

 private:
  // There is no lock here, so open, close and deliver must not overlap on different threads.
  std::map<std::string, std::deque<std::shared_ptr<Entry>>> entries_;
};

namespace {

// A reply whose type is not the expected one, in the toolkit's cast-error wording.
std::string typeName(const json& value) {
  // Signed and unsigned integers are separate JSON types but count as one "int" here, as they do
  // in toInteger().
  switch (value.type()) {
    case json::value_t::string:
      return "String";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "int";
    case json::value_t::number_float:
      return "double";
    case json::value_t::boolean:
      return "bool";
    case json::value_t::array:
      return "List<Object?>";
    case json::value_t::object:
      return "_Map<Object?, Object?>";
    default:
      return "Null";
  }
}

// Callers put a "?" in the expected type where null is accepted. A text reply to an integer call
// reads: type 'String' is not a subtype of type 'int?' in type cast.
[[noreturn]] void wrongType(const json& value, const std::string& expected) {
  throw std::runtime_error("type '" + typeName(value) + "' is not a subtype of type '" + expected + "' in type cast");
}

// Null means no reply and gives the caller's default. Floating-point numbers are refused even when
// whole, so 3.0 throws while 3 passes.
int64_t toInteger(const json& value, int64_t missing) {
  if (value.is_null()) return missing;
  if (!value.is_number_integer()) wrongType(value, "int?");
  return value.get<int64_t>();
}

std::string toText(const json& value, const std::string& missing) {
  if (value.is_null()) return missing;
  if (!value.is_string()) wrongType(value, "String?");
  return value.get<std::string>();
}

// A null reply becomes an empty object, so callers cannot tell it from a map that was really
// empty.
json toMap(const json& value) {
  if (value.is_null()) return json::object();
  if (!value.is_object()) wrongType(value, "Map<Object?, Object?>?");
  return value;
}

// Checks the outer type only; callers check the elements themselves.
json toList(const json& value) {
  if (value.is_null()) return json::array();
  if (!value.is_array()) wrongType(value, "List<Object?>?");
  return value;
}

// Parameters are taken by value because a coroutine keeps its own copies across the suspension.
// References to the caller's temporaries or to the SDK object's channel could be dangling when the
// reply arrives.
QCoro::Task<int64_t> integerCall(MethodChannel channel, std::string method, json arguments, int64_t missing) {
  json reply = co_await channel.invokeMethod(method, std::move(arguments));
  co_return toInteger(reply, missing);
}

// An I2C register read: 0 for a missing reply, marked as missing.
QCoro::Task<KyRegisterReply<int64_t>> registerValueCall(MethodChannel channel, std::string method, json arguments) {
  json reply = co_await channel.invokeMethod(method, std::move(arguments));
  // A register that really holds 0 gives {0, false} and an absent reply gives {0, true}; the flag
  // is what separates the two.
  co_return KyRegisterReply<int64_t>{toInteger(reply, 0), reply.is_null()};
}

// For status codes and small numbers. The reply is narrowed, so it must fit an int; 64-bit handle
// ids go through integerCall() instead.
QCoro::Task<int> intCall(MethodChannel channel, std::string method, json arguments, int missing = -1) {
  json reply = co_await channel.invokeMethod(method, std::move(arguments));
  co_return static_cast<int>(toInteger(reply, missing));
}

QCoro::Task<std::string> textCall(MethodChannel channel, std::string method, json arguments, std::string missing) {
  json reply = co_await channel.invokeMethod(method, std::move(arguments));
  co_return toText(reply, missing);
}

QCoro::Task<json> mapCall(MethodChannel channel, std::string method, json arguments) {
  json reply = co_await channel.invokeMethod(method, std::move(arguments));
  co_return toMap(reply);
}

// Runs one firmware upgrade with progress. Holding the registry by shared pointer keeps it alive
// until the upgrade ends, even if the SDK object is destroyed in between.
QCoro::Task<int> upgradeCall(MethodChannel channel, std::shared_ptr<KyProgressRegistry> registry, std::string name,
                             std::string method, json arguments, KyProgressFn onProgress) {
  // Opened before the call is sent, so that the first progress message already finds its listener.
  auto entry = registry->open(name, std::move(onProgress));
  json reply;
  std::exception_ptr error;
  try {
    reply = co_await channel.invokeMethod(method, std::move(arguments));
  } catch (...) {
    // The exception is kept rather than passed on at once, so that the close below runs for
    // success and failure alike. Without that, a failed upgrade would stay at the front and take
    // the progress of the next one.
    error = std::current_exception();
  }
  registry->close(name, entry);
  if (error) std::rethrow_exception(error);
  // Converted after the close, so a reply of the wrong type throws without leaving an entry
  // behind.
  co_return static_cast<int>(toInteger(reply, -1));
}

// Sends the handle as a bare number, such as 7; listArg({handleId}) sends [7]. The two shapes are
// not interchangeable, so keep the one each method uses.
json handleArg(int64_t handleId) { return json(handleId); }

// Appends to an explicit array because the JSON library's brace syntax can turn lists of key and
// value pairs into an object.
json listArg(std::initializer_list<json> items) {
  json list = json::array();
  for (const auto& item : items) list.push_back(item);
  return list;
}

}  // namespace

// The handler captures a weak pointer and not this object, so it neither keeps the registry alive
// nor touches a destroyed SDK object. Once the SDK object and its running upgrades are gone,
// lock() gives null and messages are ignored.
MethodChannelKoviraSDK::MethodChannelKoviraSDK() : progress_(std::make_shared<KyProgressRegistry>()) {
  std::weak_ptr<KyProgressRegistry> registry = progress_;
  channel_.setMethodCallHandler([registry](const std::string& method, const json& arguments) {
    if (method != "onProgressUpdate") return;
    auto progress = registry.lock();
    if (!progress || !arguments.is_object()) return;
    std::string type;
    if (auto t = arguments.find("type"); t != arguments.end() && t->is_string()) type = t->get<std::string>();
    int value = 0;
    // A missing or non-numeric progress is still delivered, as 0. Fractions are cut off, so 41.7
    // arrives as 41.
    if (auto p = arguments.find("progress"); p != arguments.end() && p->is_number()) value = p->get<int>();
    progress->deliver(type, value);
  });
}

MethodChannelKoviraSDK::~MethodChannelKoviraSDK() = default;

// An upgrade counts from its start until its reply or error has been handled, whether or not it
// has a listener.
std::size_t MethodChannelKoviraSDK::openProgressStreams(const std::string& name) const {
  return progress_->count(name);
}
std::size_t MethodChannelKoviraSDK::openProgressStreams() const { return progress_->count(); }

QCoro::Task<std::vector<std::string>> MethodChannelKoviraSDK::discoverCameraDevices() {
  // This method is itself a coroutine and keeps only the this pointer, so the channel is copied
  // before the first suspension and no member is used after it.
  MethodChannel channel = channel_;
  json reply = co_await channel.invokeMethod("discoverCameraDevices");
  std::vector<std::string> entries;
  for (const auto& item : toList(reply)) {
    // One element of another type, null included, fails the whole call; no partial list is
    // returned.
    if (!item.is_string()) wrongType(item, "String");
    entries.push_back(item.get<std::string>());
  }
  co_return entries;
}

// Returns the new handle id in full 64 bits. An absent reply gives -1, which KyCameraHandle treats
// as invalid because ids must be greater than 0.
QCoro::Task<int64_t> MethodChannelKoviraSDK::initializeCameraDevice(int index) {
  return integerCall(channel_, "initializeCameraDevice", json(index), -1);
}
// Not a coroutine: it passes on the helper's task, which owns copies of the channel and arguments.
// The methods below that return a helper call work the same way.
QCoro::Task<int> MethodChannelKoviraSDK::openCamera(int64_t handleId) {
  return intCall(channel_, "openCamera", handleArg(handleId));
}
QCoro::Task<int> MethodChannelKoviraSDK::closeCamera(int64_t handleId) {
  return intCall(channel_, "closeCamera", handleArg(handleId));
}
QCoro::Task<int> MethodChannelKoviraSDK::releaseCameraHandle(int64_t handleId) {
  return intCall(channel_, "releaseCameraHandle", handleArg(handleId));
}
QCoro::Task<std::string> MethodChannelKoviraSDK::getDeviceName(int64_t handleId) {
  return textCall(channel_, "getDeviceName", handleArg(handleId), "Unknown Device");
}
// The default text is not one of the interface labels, so kyCameraInterfaceTypeFromString() turns
// it into unknown.
QCoro::Task<std::string> MethodChannelKoviraSDK::getDeviceInterfaceType(int64_t handleId) {
  return textCall(channel_, "getDeviceInterfaceType", handleArg(handleId), "Unknown Interface");
}
QCoro::Task<int> MethodChannelKoviraSDK::isKoviraCamera(int64_t handleId) {
  return intCall(channel_, "isKoviraCamera", handleArg(handleId));
}
// Returns the raw integer. The -1 for an absent reply matches no KyUsbDeviceSpeed member, whose
// values run from 0 to 5.
QCoro::Task<int> MethodChannelKoviraSDK::getUSBDeviceSpeed(int64_t handleId) {
  return intCall(channel_, "getUSBDeviceSpeed", handleArg(handleId));
}
QCoro::Task<std::string> MethodChannelKoviraSDK::getHardwareID(int64_t handleId) {
  return textCall(channel_, "getHardwareID", handleArg(handleId), "");
}
QCoro::Task<json> MethodChannelKoviraSDK::getBootdataHeaderV2(int64_t handleId) {
  return mapCall(channel_, "getBootdataHeaderV2", handleArg(handleId));
}
QCoro::Task<json> MethodChannelKoviraSDK::getBootdataHeaderV3(int64_t handleId) {
  return mapCall(channel_, "getBootdataHeaderV3", handleArg(handleId));
}
QCoro::Task<int> MethodChannelKoviraSDK::getHeaderVersion(int64_t handleId) {
  return intCall(channel_, "getHeaderVersion", handleArg(handleId));
}
QCoro::Task<int> MethodChannelKoviraSDK::getOSPProfileFlag(int64_t handleId) {
  return intCall(channel_, "getOSPProfileFlag", handleArg(handleId));
}
QCoro::Task<int> MethodChannelKoviraSDK::getMaxFPS(int64_t handleId) {
  return intCall(channel_, "getMaxFPS", handleArg(handleId));
}

// Each entry must be an object, but its keys are not checked here; whoever reads the formats has
// to deal with absent ones.
QCoro::Task<std::vector<json>> MethodChannelKoviraSDK::getFormatList(int64_t handleId) {
  MethodChannel channel = channel_;
  json reply = co_await channel.invokeMethod("getFormatList", handleArg(handleId));
  std::vector<json> formats;
  for (const auto& item : toList(reply)) {
    if (!item.is_object()) wrongType(item, "Map<Object?, Object?>");
    formats.push_back(item);
  }
  co_return formats;
}

// Values in a list are identified by position alone: handle 7 with format index 2 is sent as [7,
// 2]. Reordering them changes the meaning without an error on this side.
QCoro::Task<int> MethodChannelKoviraSDK::setFormat(int64_t handleId, int formatIndex) {
  return intCall(channel_, "setFormat", listArg({handleId, formatIndex}));
}
QCoro::Task<int> MethodChannelKoviraSDK::startStreaming(int64_t handleId, int format, int width, int height) {
  return intCall(channel_, "startStreaming", listArg({handleId, format, width, height}));
}
QCoro::Task<int> MethodChannelKoviraSDK::stopStreaming(int64_t handleId) {
  return intCall(channel_, "stopStreaming", handleArg(handleId));
}

// propertyId must come from KyUvcImageProperties for the UVC calls and from KyIspImageProperties
// for the ISP calls; the integers overlap, so a mix-up is not noticed here.
QCoro::Task<json> MethodChannelKoviraSDK::getUVCImageProcessing(int64_t handleId, int propertyId) {
  return mapCall(channel_, "getUVCImageProcessing", listArg({handleId, propertyId}));
}
QCoro::Task<json> MethodChannelKoviraSDK::getISPImageProcessing(int64_t handleId, int propertyId) {
  return mapCall(channel_, "getISPImageProcessing", listArg({handleId, propertyId}));
}
QCoro::Task<json> MethodChannelKoviraSDK::getUVCImageProcessingRange(int64_t handleId, int propertyId) {
  return mapCall(channel_, "getUVCImageProcessingRange", listArg({handleId, propertyId}));
}
QCoro::Task<json> MethodChannelKoviraSDK::getISPImageProcessingRange(int64_t handleId, int propertyId) {
  return mapCall(channel_, "getISPImageProcessingRange", listArg({handleId, propertyId}));
}
QCoro::Task<int> MethodChannelKoviraSDK::setUVCImageProcessing(int64_t handleId, int propertyId, int value, int flag) {
  return intCall(channel_, "setUVCImageProcessing", listArg({handleId, propertyId, value, flag}));
}
QCoro::Task<int> MethodChannelKoviraSDK::setISPImageProcessing(int64_t handleId, int propertyId, int value) {
  return intCall(channel_, "setISPImageProcessing", listArg({handleId, propertyId, value}));
}
// The handle goes in a one-element list here, as in getCurrentGain() and getCurrentExposure(),
// while resetUVC() sends it bare.
QCoro::Task<int> MethodChannelKoviraSDK::setISPImageProcessingDefault(int64_t handleId) {
  return intCall(channel_, "setISPImageProcessingDefault", listArg({handleId}));
}
QCoro::Task<int> MethodChannelKoviraSDK::resetUVC(int64_t handleId) {
  return intCall(channel_, "resetUVC", handleArg(handleId));
}
QCoro::Task<int> MethodChannelKoviraSDK::getCurrentGain(int64_t handleId) {
  return intCall(channel_, "getCurrentGain", listArg({handleId}));
}
QCoro::Task<int> MethodChannelKoviraSDK::getCurrentExposure(int64_t handleId) {
  return intCall(channel_, "getCurrentExposure", listArg({handleId}));
}

QCoro::Task<int> MethodChannelKoviraSDK::setOSPProfileFlag(int64_t handleId, int flag) {
  return intCall(channel_, "setOSPProfileFlag", listArg({handleId, flag}));
}
QCoro::Task<std::string> MethodChannelKoviraSDK::getOSPProfileConfig(int64_t handleId) {
  return textCall(channel_, "getOSPProfileConfig", handleArg(handleId), "");
}
// The profile travels as one JSON string value; it is not parsed on this side.
QCoro::Task<int> MethodChannelKoviraSDK::loadProfileConfig(int64_t handleId, std::string profileJson) {
  return intCall(channel_, "loadProfileConfig", listArg({handleId, profileJson}));
}
QCoro::Task<int> MethodChannelKoviraSDK::activateProfileImageProcessing(int64_t handleId) {
  return intCall(channel_, "activateProfileImageProcessing", handleArg(handleId));
}

QCoro::Task<std::string> MethodChannelKoviraSDK::getRAVNFirmwareVersion(int64_t handleId) {
  return textCall(channel_, "getRAVNFirmwareVersion", handleArg(handleId), "");
}
QCoro::Task<std::string> MethodChannelKoviraSDK::getSensorFirmwareVersion(int64_t handleId) {
  return textCall(channel_, "getSensorFirmwareVersion", handleArg(handleId), "");
}
QCoro::Task<std::string> MethodChannelKoviraSDK::getUSBFirmwareVersion(int64_t handleId) {
  return textCall(channel_, "getUSBFirmwareVersion", handleArg(handleId), "");
}
// Progress is matched by stream name and not by handle, so with two sensor upgrades in flight the
// earlier one receives the values first.
QCoro::Task<int> MethodChannelKoviraSDK::upgradeSensorFW(int64_t handleId, std::string filePath,
                                                         KyProgressFn onProgress) {
  return upgradeCall(channel_, progress_, kSensorUpgradeProgress, "upgradeSensorFW", listArg({handleId, filePath}),
                     std::move(onProgress));
}
QCoro::Task<int> MethodChannelKoviraSDK::cleanSensorFW(int64_t handleId) {
  return intCall(channel_, "cleanSensorFW", handleArg(handleId));
}
// Takes no handle; the list starts with a fixed 3 in its place. Its own stream name keeps this
// progress apart from that of sensor upgrades.
QCoro::Task<int> MethodChannelKoviraSDK::upgradeFX3FW(std::string filePath, KyProgressFn onProgress) {
  return upgradeCall(channel_, progress_, kFx3UpgradeProgress, "upgradeFX3FW", listArg({3, filePath}),
                     std::move(onProgress));
}
QCoro::Task<int> MethodChannelKoviraSDK::gotoFX3ProgramMode(int64_t handleId) {
  return intCall(channel_, "gotoFX3ProgramMode", handleArg(handleId));
}

// Register calls send named values instead of a list, so the keys, not the order, have to match
// what the native side reads.
QCoro::Task<int> MethodChannelKoviraSDK::ap1302I2CWrite(int64_t handleId, int64_t regAddr, int64_t data) {
  json arguments = json::object();
  arguments["handleId"] = handleId;
  arguments["regAddr"] = regAddr;
  arguments["data"] = data;
  return intCall(channel_, "ap1302I2CWrite", std::move(arguments));
}
QCoro::Task<KyRegisterReply<int64_t>> MethodChannelKoviraSDK::ap1302I2CRead(int64_t handleId, int64_t regAddr) {
  json arguments = json::object();
  arguments["handleId"] = handleId;
  arguments["regAddr"] = regAddr;
  return registerValueCall(channel_, "ap1302I2CRead", std::move(arguments));
}
QCoro::Task<int> MethodChannelKoviraSDK::sensorRegisterWrite(int64_t handleId, int64_t sid, int64_t addr,
                                                             int64_t data) {
  json arguments = json::object();
  arguments["handleId"] = handleId;
  arguments["sid"] = sid;
  arguments["addr"] = addr;
  arguments["data"] = data;
  return intCall(channel_, "sensorRegisterWrite", std::move(arguments));
}
QCoro::Task<KyRegisterReply<int64_t>> MethodChannelKoviraSDK::sensorRegisterRead(int64_t handleId, int64_t sid,
                                                                                 int64_t addr) {
  json arguments = json::object();
  arguments["handleId"] = handleId;
  arguments["sid"] = sid;
  arguments["addr"] = addr;
  return registerValueCall(channel_, "sensorRegisterRead", std::move(arguments));
}
QCoro::Task<int> MethodChannelKoviraSDK::genericI2CWrite(int64_t handleId, int64_t slvAddr, int64_t regLen,
                                                         int64_t regAddr, int64_t dataLen, std::vector<int64_t> data) {
  json arguments = json::object();
  arguments["handleId"] = handleId;
  arguments["slvAddr"] = slvAddr;
  arguments["regLen"] = regLen;
  arguments["regAddr"] = regAddr;
  arguments["dataLen"] = dataLen;
  arguments["data"] = data;
  return intCall(channel_, "genericI2CWrite", std::move(arguments));
}

QCoro::Task<KyRegisterReply<std::vector<int64_t>>> MethodChannelKoviraSDK::genericI2CRead(
    int64_t handleId, int64_t slvAddr, int64_t regLen, int64_t regAddr, int64_t dataLen) {
  json arguments = json::object();
  arguments["handleId"] = handleId;
  arguments["slvAddr"] = slvAddr;
  arguments["regLen"] = regLen;
  arguments["regAddr"] = regAddr;
  arguments["dataLen"] = dataLen;
  MethodChannel channel = channel_;
  json reply = co_await channel.invokeMethod("genericI2CRead", std::move(arguments));
  KyRegisterReply<std::vector<int64_t>> bytes;
  // Recorded before toList() turns null into an empty array. An empty array reply therefore gives
  // no bytes with missing set to false.
  bytes.missing = reply.is_null();
  for (const auto& item : toList(reply)) {
    if (!item.is_number_integer()) wrongType(item, "int");
    bytes.value.push_back(item.get<int64_t>());
  }
  co_return bytes;
}

QCoro::Task<int> MethodChannelKoviraSDK::setYamlRoutes(std::string yamlPath) {
  json arguments = json::object();
  arguments["yamlPath"] = yamlPath;
  return intCall(channel_, "setYamlRoutes", std::move(arguments));
}
// nullptr becomes a JSON null, meaning a call without arguments.
QCoro::Task<int> MethodChannelKoviraSDK::resetActiveRoutes() { return intCall(channel_, "resetActiveRoutes", nullptr); }
QCoro::Task<std::string> MethodChannelKoviraSDK::getKoviraSDKVersion() {
  return textCall(channel_, "getKoviraSDKVersion", nullptr, "Unknown");
}

// The platform instance.
namespace {
// Guards the slot below; both instance() and setInstance() take it before touching the pointer.
std::mutex platformMutex;
std::shared_ptr<KoviraSDKPlatform>& platformSlot() {
  static std::shared_ptr<KoviraSDKPlatform> slot;
  return slot;
}
}  // namespace

// The check and the creation share one lock, so simultaneous first calls get the same object. The
// caller receives its own shared pointer, which keeps that platform alive even if setInstance()
// replaces it. The default is constructed under the lock, so its constructor must not call
// instance().
std::shared_ptr<KoviraSDKPlatform> KoviraSDKPlatform::instance() {
  std::lock_guard lock(platformMutex);
  auto& slot = platformSlot();
  if (!slot) slot = std::make_shared<MethodChannelKoviraSDK>();
  return slot;
}

// Passing null clears the slot, and the next instance() call creates a fresh default. If the slot
// held the last reference, the old platform is destroyed while the lock is held, so its destructor
// must not call back into these two functions.
void KoviraSDKPlatform::setInstance(std::shared_ptr<KoviraSDKPlatform> platform) {
  std::lock_guard lock(platformMutex);
  platformSlot() = std::move(platform);
}

}  // namespace kv
