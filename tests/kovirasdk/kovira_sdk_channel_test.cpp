// Every "kovirasdk" channel method: the arguments sent, the reply decoded, the default for a
// missing reply and the failure texts, through the client and through the service.
#include <gtest/gtest.h>

#include <functional>

#include "core/app_services/kovira_sdk_service.h"
#include "kovirasdk/kovira_sdk.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"

namespace {

using kv::json;
using kv::KyCameraHandle;
using kv::KyResult;
using kvtest::FakeChannelHandler;

// The expected arguments repeat its number: 7 on its own, 7 as the first list element, or 7 under
// "handleId". Changing it here means changing those rows.
const KyCameraHandle kChannelHandle{7};

// A KyResult reduced to comparable parts; the data as JSON.
struct Outcome {
  // success() and failure() fill these fields by position, so their order has to stay as it is.
  bool ok = false;
  json data;
  std::optional<std::string> error;
  std::optional<int> code;
  // Compares all four fields. A failure therefore matches only if the code is present or absent as
  // expected, not just when the text agrees.
  bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Outcome. Failed comparisons then print readable text and not raw bytes.
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << (o.ok ? "success " : "failure ") << o.data.dump() << " error=" << o.error.value_or("<none>")
      << " code=" << (o.code ? std::to_string(*o.code) : std::string("<none>"));
}

// One overload per result type, so that results of different types end up in a common form the
// table can hold. The exact overloads decide the representation for each type before json's own
// implicit conversions come into play.
json toJson(const std::string& v) { return v; }
json toJson(int v) { return v; }
json toJson(int64_t v) { return v; }
json toJson(bool v) { return v; }
json toJson(const json& v) { return v; }
// A handle is reduced to its number, so a row can expect a plain 5 where the client returns a
// handle object.
json toJson(const KyCameraHandle& v) { return v.handleId; }
// Uses the enum's member name, which differs from the text on the channel: the reply "mipi_csi2"
// is expected as "mipiCsi2".
json toJson(kv::KyCameraInterfaceType v) { return kv::memberName(v); }
// Operations without data become null, which is what success() holds by default.
json toJson(const kv::Unit&) { return nullptr; }
// Has to come after the overloads above. For elements such as int64_t or std::string,
// argument-dependent lookup does not search this namespace, so only functions already declared are
// found.
template <class T>
json toJson(const std::vector<T>& items) {
  // Starting from an explicit array makes an empty list come out as [] and not as null, which the
  // rows with an empty default rely on.
  json list = json::array();
  for (const auto& item : items) list.push_back(toJson(item));
  return list;
}

// Erases the result type: whatever T is, the caller gets a task of Outcome, so operations of every
// type fit the same std::function in a row. The task is taken by value and so lives in this
// coroutine's frame until it has been awaited.
template <class T>
QCoro::Task<Outcome> outcomeOf(QCoro::Task<KyResult<T>> task) {
  KyResult<T> result = co_await std::move(task);
  Outcome outcome;
  outcome.ok = result.isSuccess();
  // A failed result has no data, and the field then stays null as failure() expects.
  if (result.data()) outcome.data = toJson(*result.data());
  outcome.error = result.error();
  outcome.code = result.errorCode();
  co_return outcome;
}

// Says how a reply is judged. For value the reply is decoded into data. For status a non-zero
// reply ends up in the text, "Failed to open camera (code: 5)". For fixedStatus the text stays
// "Failed to release camera handle" and the 5 goes into the separate code field.
enum class Kind { value, status, fixedStatus };

struct Row {
  // Also serves as the name of the generated test, so it must be unique in the table and consist
  // of characters GoogleTest accepts there.
  std::string method;
  // The words that follow "Failed to " in the failure texts of this method.
  std::string action;
  Kind kind;
  json arguments;  // exactly as sent
  // Held as functions and not as finished tasks, because a task can be awaited once while a test
  // may call the same operation several times.
  std::function<QCoro::Task<Outcome>()> client;
  std::function<QCoro::Task<Outcome>()> service;
  // The default of 0 is the success status, which is why status rows can end after their two
  // callables.
  json reply = 0;          // a good reply
  json data = nullptr;     // its decoded data (value operations)
  json missing = nullptr;  // the data for a missing reply (value operations)
};

using S = kv::KoviraSDKService;
// The client is a single shared instance. What it talks to is decided by the handler installed on
// the channel, so the tests need no client of their own.
kv::KoviraSDK& sdk() { return kv::KoviraSDK::instance(); }

// Builds an array explicitly. Brace initialisation of json is ambiguous: a list of pairs that
// start with a string turns into an object, and a single element may be copied rather than
// wrapped.
json list(std::initializer_list<json> items) {
  json l = json::array();
  for (const auto& i : items) l.push_back(i);
  return l;
}
// Inserts the members in the order given. The argument check compares dumped text, so that order
// is part of what the rows expect.
json ordered(std::initializer_list<std::pair<std::string, json>> members) {
  json m = json::object();
  for (const auto& [k, v] : members) m[k] = v;
  return m;
}

// The table behind the parameterised tests below: adding a row puts a method through all five of
// them. It is built when the tests are registered, so the lambdas only describe calls and nothing
// is sent here.
std::vector<Row> rows() {
  // These maps serve both as the reply and as the decoded data, because the client is expected to
  // pass their members through unchanged.
  const json format = ordered({{"mediatypeIdx", 0}, {"width", 640}, {"height", 480}, {"framerate", 30}, {"format", 1}});
  const json valueMap = ordered({{"value", 120}, {"flag", 1}});
  const json rangeMap = ordered({{"min", 0}, {"max", 255}, {"step", 1}, {"default", 128}});
  const json header = ordered({{"productName", "KV-CAM"}, {"sensorType", "AR0234"}, {"sensorFuseId", "F1"}});
  const json i2cRead = ordered({{"handleId", 7}, {"slvAddr", 60}, {"regLen", 2}, {"regAddr", 12288}, {"dataLen", 2}});
  json i2cWrite = i2cRead;
  // Appended to a copy of the read arguments, so "data" comes last, after "dataLen", which is the
  // order expected on the channel.
  i2cWrite["data"] = list({1, 2});
  // The upgrade calls require a callback. The lambdas below copy it, since they are run long after
  // this function has returned.
  auto noop = [](int) {};
  using Ui = kv::KyUvcImageProperties;
  using Ii = kv::KyIspImageProperties;

  // A row reads: method, action, kind, arguments, client call, service call, then reply, decoded
  // data and default for value rows. Argument shapes are not uniform: resetUVC sends a bare 7,
  // getCurrentGain a list holding 7, and the register calls a map with names. upgradeFX3FW takes
  // no handle, so the leading 3 in its list is added by the client. Service rows may pass an enum
  // where the client takes a number, and both must produce the same arguments.
  return {
      // Lifecycle, information, formats and streaming.
      {"discoverCameraDevices", "discover camera devices", Kind::value, nullptr,
       [] { return outcomeOf(sdk().discoverCameraDevices()); }, [] { return outcomeOf(S::discoverCameraDevices()); },
       list({"Cam A (/dev/video0)"}), list({"Cam A (/dev/video0)"}), json::array()},
      {"initializeCameraDevice", "initialize camera device", Kind::value, 2,
       [] { return outcomeOf(sdk().initializeCameraDevice(2)); },
       [] { return outcomeOf(S::initializeCameraDevice(2)); }, 5, 5, -1},
      {"openCamera", "open camera", Kind::status, 7, [] { return outcomeOf(sdk().openCamera(kChannelHandle)); },
       [] { return outcomeOf(S::openCamera(kChannelHandle)); }},
      {"closeCamera", "close camera", Kind::status, 7, [] { return outcomeOf(sdk().closeCamera(kChannelHandle)); },
       [] { return outcomeOf(S::closeCamera(kChannelHandle)); }},
      {"releaseCameraHandle", "release camera handle", Kind::fixedStatus, 7,
       [] { return outcomeOf(sdk().releaseCameraHandle(kChannelHandle)); },
       [] { return outcomeOf(S::releaseCameraHandle(kChannelHandle)); }},
      {"getDeviceName", "get device name", Kind::value, 7,
       [] { return outcomeOf(sdk().getDeviceName(kChannelHandle)); },
       [] { return outcomeOf(S::getDeviceName(kChannelHandle)); }, "KV Cam", "KV Cam", "Unknown Device"},
      {"getDeviceInterfaceType", "get device interface type", Kind::value, 7,
       [] { return outcomeOf(sdk().getDeviceInterfaceType(kChannelHandle)); },
       [] { return outcomeOf(S::getDeviceInterfaceType(kChannelHandle)); }, "mipi_csi2", "mipiCsi2", "unknown"},
      {"isKoviraCamera", "check if camera is KoviraCamera", Kind::value, 7,
       [] { return outcomeOf(sdk().isKoviraCamera(kChannelHandle)); },
       [] { return outcomeOf(S::isKoviraCamera(kChannelHandle)); }, 1, true, false},
      {"getUSBDeviceSpeed", "get USB device speed", Kind::value, 7,
       [] { return outcomeOf(sdk().getUSBDeviceSpeed(kChannelHandle)); },
       [] { return outcomeOf(S::getUSBDeviceSpeed(kChannelHandle)); }, 3, 3, -1},
      {"getHardwareID", "get hardware ID", Kind::value, 7,
       [] { return outcomeOf(sdk().getHardwareID(kChannelHandle)); },
       [] { return outcomeOf(S::getHardwareID(kChannelHandle)); }, "HW-1", "HW-1", ""},
      {"getBootdataHeaderV2", "get BootdataHeaderV2", Kind::value, 7,
       [] { return outcomeOf(sdk().getBootdataHeaderV2(kChannelHandle)); },
       [] { return outcomeOf(S::getBootdataHeaderV2(kChannelHandle)); }, header, header, json::object()},
      {"getBootdataHeaderV3", "get BootdataHeaderV3", Kind::value, 7,
       [] { return outcomeOf(sdk().getBootdataHeaderV3(kChannelHandle)); },
       [] { return outcomeOf(S::getBootdataHeaderV3(kChannelHandle)); }, header, header, json::object()},
      {"getHeaderVersion", "get header version", Kind::value, 7,
       [] { return outcomeOf(sdk().getHeaderVersion(kChannelHandle)); },
       [] { return outcomeOf(S::getHeaderVersion(kChannelHandle)); }, 3, 3, -1},
      {"getOSPProfileFlag", "get OSP profile flag", Kind::value, 7,
       [] { return outcomeOf(sdk().getOSPProfileFlag(kChannelHandle)); },
       [] { return outcomeOf(S::getOSPProfileFlagValue(kChannelHandle)); }, 2, 2, -1},
      {"getMaxFPS", "get max FPS", Kind::value, 7, [] { return outcomeOf(sdk().getMaxFPS(kChannelHandle)); },
       [] { return outcomeOf(S::getMaxFPS(kChannelHandle)); }, 60, 60, -1},
      {"getFormatList", "get format list", Kind::value, 7,
       [] { return outcomeOf(sdk().getFormatList(kChannelHandle)); },
       [] { return outcomeOf(S::getFormatList(kChannelHandle)); }, list({format}), list({format}), json::array()},
      {"setFormat", "set format", Kind::status, list({7, 2}),
       [] { return outcomeOf(sdk().setFormat(kChannelHandle, 2)); },
       [] { return outcomeOf(S::setFormat(kChannelHandle, 2)); }},
      {"startStreaming", "start streaming", Kind::status, list({7, 1, 1920, 1080}),
       [] { return outcomeOf(sdk().startStreaming(kChannelHandle, 1, 1920, 1080)); },
       [] { return outcomeOf(S::startStreaming(kChannelHandle, 1, 1920, 1080)); }},
      {"stopStreaming", "stop streaming", Kind::status, 7,
       [] { return outcomeOf(sdk().stopStreaming(kChannelHandle)); },
       [] { return outcomeOf(S::stopStreaming(kChannelHandle)); }},

      // Properties, live exposure and gain.
      {"getUVCImageProcessing", "get UVC image processing", Kind::value, list({7, 14}),
       [] { return outcomeOf(sdk().getUVCImageProcessing(kChannelHandle, 14)); },
       [] { return outcomeOf(S::getUvcProperty(kChannelHandle, Ui::exposure)); }, valueMap, valueMap, json::object()},
      {"getISPImageProcessing", "get ISP image processing", Kind::value, list({7, 6}),
       [] { return outcomeOf(sdk().getISPImageProcessing(kChannelHandle, 6)); },
       [] { return outcomeOf(S::getIspProperty(kChannelHandle, Ii::exposureTime)); }, valueMap, valueMap,
       json::object()},
      {"getUVCImageProcessingRange", "get UVC image processing range", Kind::value, list({7, 9}),
       [] { return outcomeOf(sdk().getUVCImageProcessingRange(kChannelHandle, 9)); },
       [] { return outcomeOf(S::getUvcPropertyRange(kChannelHandle, Ui::gain)); }, rangeMap, rangeMap, json::object()},
      {"getISPImageProcessingRange", "get ISP image processing range", Kind::value, list({7, 28}),
       [] { return outcomeOf(sdk().getISPImageProcessingRange(kChannelHandle, 28)); },
       [] { return outcomeOf(S::getIspPropertyRange(kChannelHandle, Ii::ehdrAtmMax)); }, rangeMap, rangeMap,
       json::object()},
      {"setUVCImageProcessing", "set UVC image processing", Kind::status, list({7, 9, 50, 1}),
       [] { return outcomeOf(sdk().setUVCImageProcessing(kChannelHandle, 9, 50, 1)); },
       [] { return outcomeOf(S::setUvcProperty(kChannelHandle, Ui::gain, 50, 1)); }},
      {"setISPImageProcessing", "set ISP image processing", Kind::status, list({7, 6, 3000}),
       [] { return outcomeOf(sdk().setISPImageProcessing(kChannelHandle, 6, 3000)); },
       [] { return outcomeOf(S::setIspProperty(kChannelHandle, Ii::exposureTime, 3000)); }},
      {"setISPImageProcessingDefault", "set ISP image processing default", Kind::status, list({7}),
       [] { return outcomeOf(sdk().setISPImageProcessingDefault(kChannelHandle)); },
       [] { return outcomeOf(S::setISPImageProcessingDefault(kChannelHandle)); }},
      {"resetUVC", "reset UVC", Kind::status, 7, [] { return outcomeOf(sdk().resetUVC(kChannelHandle)); },
       [] { return outcomeOf(S::resetUVC(kChannelHandle)); }},
      {"getCurrentGain", "get current gain", Kind::value, list({7}),
       [] { return outcomeOf(sdk().getCurrentGain(kChannelHandle)); },
       [] { return outcomeOf(S::getCurrentGain(kChannelHandle)); }, 16, 16, -1},
      {"getCurrentExposure", "get current exposure", Kind::value, list({7}),
       [] { return outcomeOf(sdk().getCurrentExposure(kChannelHandle)); },
       [] { return outcomeOf(S::getCurrentExposure(kChannelHandle)); }, 10000, 10000, -1},

      // On-sensor profiles.
      {"setOSPProfileFlag", "set OSP profile flag", Kind::status, list({7, 2}),
       [] { return outcomeOf(sdk().setOSPProfileFlag(kChannelHandle, 2)); },
       [] { return outcomeOf(S::setOSPProfileFlag(kChannelHandle, kv::KyOspProfileFlag::enabledAndSave)); }},
      {"getOSPProfileConfig", "get OSP profile config", Kind::value, 7,
       [] { return outcomeOf(sdk().getOSPProfileConfig(kChannelHandle)); },
       [] { return outcomeOf(S::getOSPProfileConfig(kChannelHandle)); }, "{\"profiles\":[]}", "{\"profiles\":[]}", ""},
      {"loadProfileConfig", "load profile config", Kind::status, list({7, "{\"a\":1}"}),
       [] { return outcomeOf(sdk().loadProfileConfig(kChannelHandle, "{\"a\":1}")); },
       [] { return outcomeOf(S::loadProfileConfig(kChannelHandle, "{\"a\":1}")); }},
      {"activateProfileImageProcessing", "activate profile image processing", Kind::status, 7,
       [] { return outcomeOf(sdk().activateProfileImageProcessing(kChannelHandle)); },
       [] { return outcomeOf(S::activateProfileImageProcessing(kChannelHandle)); }},

      // Firmware.
      {"getRAVNFirmwareVersion", "get RAVN firmware version", Kind::value, 7,
       [] { return outcomeOf(sdk().getRAVNFirmwareVersion(kChannelHandle)); },
       [] { return outcomeOf(S::getRAVNFirmwareVersion(kChannelHandle)); }, "R1.2", "R1.2", ""},
      {"getSensorFirmwareVersion", "get sensor firmware version", Kind::value, 7,
       [] { return outcomeOf(sdk().getSensorFirmwareVersion(kChannelHandle)); },
       [] { return outcomeOf(S::getSensorFirmwareVersion(kChannelHandle)); }, "S3.4", "S3.4", ""},
      {"getUSBFirmwareVersion", "get USB firmware version", Kind::value, 7,
       [] { return outcomeOf(sdk().getUSBFirmwareVersion(kChannelHandle)); },
       [] { return outcomeOf(S::getUSBFirmwareVersion(kChannelHandle)); }, "U5.6", "U5.6", ""},
      {"upgradeSensorFW", "upgrade sensor firmware", Kind::fixedStatus, list({7, "/tmp/sensor.bin"}),
       [noop] { return outcomeOf(sdk().upgradeSensorFW(kChannelHandle, "/tmp/sensor.bin", noop)); },
       [noop] { return outcomeOf(S::upgradeSensorFW(kChannelHandle, "/tmp/sensor.bin", noop)); }},
      {"cleanSensorFW", "clean sensor firmware", Kind::status, 7,
       [] { return outcomeOf(sdk().cleanSensorFW(kChannelHandle)); },
       [] { return outcomeOf(S::cleanSensorFW(kChannelHandle)); }},
      {"upgradeFX3FW", "upgrade FX3 firmware", Kind::fixedStatus, list({3, "/tmp/fx3.img"}),
       [noop] { return outcomeOf(sdk().upgradeFX3FW("/tmp/fx3.img", noop)); },
       [noop] { return outcomeOf(S::upgradeFX3FW("/tmp/fx3.img", noop)); }},
      {"gotoFX3ProgramMode", "goto FX3 program mode", Kind::status, 7,
       [] { return outcomeOf(sdk().gotoFX3ProgramMode(kChannelHandle)); },
       [] { return outcomeOf(S::gotoFX3ProgramMode(kChannelHandle)); }},

      // Register access.
      {"ap1302I2CWrite", "perform AP1302 I2C write", Kind::fixedStatus,
       ordered({{"handleId", 7}, {"regAddr", 4096}, {"data", 255}}),
       [] { return outcomeOf(sdk().ap1302I2CWrite(kChannelHandle, 4096, 255)); },
       [] { return outcomeOf(S::ap1302I2CWrite(kChannelHandle, 4096, 255)); }},
      {"ap1302I2CRead", "perform AP1302 I2C read", Kind::value, ordered({{"handleId", 7}, {"regAddr", 4096}}),
       [] { return outcomeOf(sdk().ap1302I2CRead(kChannelHandle, 4096)); },
       [] { return outcomeOf(S::ap1302I2CRead(kChannelHandle, 4096)); }, 171, 171, 0},
      {"sensorRegisterWrite", "perform sensor register write", Kind::fixedStatus,
       ordered({{"handleId", 7}, {"sid", 1}, {"addr", 2}, {"data", 3}}),
       [] { return outcomeOf(sdk().sensorRegisterWrite(kChannelHandle, 1, 2, 3)); },
       [] { return outcomeOf(S::sensorRegisterWrite(kChannelHandle, 1, 2, 3)); }},
      {"sensorRegisterRead", "perform sensor register read", Kind::value,
       ordered({{"handleId", 7}, {"sid", 1}, {"addr", 2}}),
       [] { return outcomeOf(sdk().sensorRegisterRead(kChannelHandle, 1, 2)); },
       [] { return outcomeOf(S::sensorRegisterRead(kChannelHandle, 1, 2)); }, 9, 9, 0},
      {"genericI2CWrite", "perform generic I2C write", Kind::fixedStatus, i2cWrite,
       [] {
         // The two values have to arrive as the list under "data", with the 2 before them sent as
         // "dataLen".
         return outcomeOf(sdk().genericI2CWrite(kChannelHandle, 60, 2, 12288, 2, {1, 2}));
       },
       [] {
         // Takes the same values as the client call, so both must produce identical arguments.
         return outcomeOf(S::genericI2CWrite(kChannelHandle, 60, 2, 12288, 2, {1, 2}));
       }},
      {"genericI2CRead", "perform generic I2C read", Kind::value, i2cRead,
       [] { return outcomeOf(sdk().genericI2CRead(kChannelHandle, 60, 2, 12288, 2)); },
       [] { return outcomeOf(S::genericI2CRead(kChannelHandle, 60, 2, 12288, 2)); }, list({171, 205}), list({171, 205}),
       json::array()},

      // Routing and version.
      {"setYamlRoutes", "set YAML routes", Kind::status, ordered({{"yamlPath", "/tmp/routes.yaml"}}),
       [] { return outcomeOf(sdk().setYamlRoutes("/tmp/routes.yaml")); },
       [] { return outcomeOf(S::setYamlRoutes("/tmp/routes.yaml")); }},
      {"resetActiveRoutes", "reset active routes", Kind::status, nullptr,
       [] { return outcomeOf(sdk().resetActiveRoutes()); }, [] { return outcomeOf(S::resetActiveRoutes()); }},
      {"getKoviraSDKVersion", "get KoviraSDK version", Kind::value, nullptr,
       [] { return outcomeOf(sdk().getKoviraSDKVersion()); }, [] { return outcomeOf(S::getKoviraSDKVersion()); },
       "2.4.0", "2.4.0", "Unknown"},
  };
}

// Called without data it describes a successful status operation, whose result is null.
Outcome success(json data = nullptr) { return {true, std::move(data), std::nullopt, std::nullopt}; }
// A code is passed only for fixedStatus operations. Elsewhere the number is part of the message or
// there is none.
Outcome failure(std::string message, std::optional<int> code = std::nullopt) {
  return {false, nullptr, std::move(message), code};
}

// Each test in this suite runs once for every row, with GetParam() giving the row.
class KoviraSDKChannelTest : public ::testing::TestWithParam<Row> {
 protected:
  // A new fake per test starts with no recorded calls, which is why the tests can refer to
  // calls()[0] and calls()[1].
  void SetUp() override { fake = FakeChannelHandler::install("kovirasdk"); }
  // Other tests use a channel of the same name with the real library behind it, so the fake must
  // not outlive the test.
  void TearDown() override { kv::ChannelRegistry::instance().removeHandler("kovirasdk"); }

  // Starts a new task on each use, so a test can call it again after changing the reply.
  Outcome callClient() { return kvtest::run(GetParam().client()); }
  // The expected outcome of a native status reply.
  Outcome statusOutcome(int status) const {
    const Row& row = GetParam();
    // Zero is success for both status kinds. For 5 on closeCamera the result is "Failed to close
    // camera (code: 5)" with no code field, while a fixedStatus row keeps the number out of the
    // text and puts it in the field.
    if (status == 0) return success();
    if (row.kind == Kind::fixedStatus) return failure("Failed to " + row.action, status);
    return failure("Failed to " + row.action + " (code: " + std::to_string(status) + ")");
  }

  std::shared_ptr<FakeChannelHandler> fake;
};

TEST_P(KoviraSDKChannelTest, SendsExactlyTheArgumentShape) {
  const Row& row = GetParam();
  fake->on(row.method, FakeChannelHandler::value(row.reply));
  // The outcome is ignored here; the test is about what was sent.
  callClient();
  // Comparing the whole list also shows that the call caused no extra channel traffic. ASSERT
  // keeps the access to the first call valid.
  ASSERT_EQ(fake->methods(), std::vector<std::string>{row.method});
  const json& sent = fake->calls()[0].arguments;
  // Compared as text because json equality is more lenient: it treats 7 and 7.0 as equal.
  EXPECT_EQ(sent.dump(), row.arguments.dump());  // types, list order and key order
}

TEST_P(KoviraSDKChannelTest, DecodesTheReply) {
  const Row& row = GetParam();
  if (row.kind == Kind::value) {
    fake->on(row.method, FakeChannelHandler::value(row.reply));
    EXPECT_EQ(callClient(), success(row.data));
  } else {
    // Covers success, a positive and a negative status. Setting the reply again replaces the one
    // from the pass before.
    for (int status : {0, 5, -3}) {
      fake->on(row.method, FakeChannelHandler::value(status));
      EXPECT_EQ(callClient(), statusOutcome(status)) << "status " << status;
    }
  }
}

TEST_P(KoviraSDKChannelTest, MissingReplyGivesTheDefault) {
  const Row& row = GetParam();
  // A null reply is an answer without content, which is different from an unimplemented method.
  // Value operations succeed with their default, while status operations treat it as -1 and
  // therefore fail.
  fake->on(row.method, FakeChannelHandler::null());
  if (row.kind == Kind::value) {
    EXPECT_EQ(callClient(), success(row.missing));
  } else {
    EXPECT_EQ(callClient(), statusOutcome(-1));
  }
}

// Three kinds of channel trouble must all come back as failed results with the same prefix, and
// none may escape as an exception: an error reply, a method nobody implements, and a reply of the
// wrong type.
TEST_P(KoviraSDKChannelTest, RaisedChannelErrorsNameTheActionAndTheError) {
  const Row& row = GetParam();
  const std::string prefix = "Failed to " + row.action + ": ";

  fake->on(row.method, FakeChannelHandler::error("E_SDK", "device busy"));
  EXPECT_EQ(callClient(), failure(prefix + "PlatformException(E_SDK, device busy, null, null)"));

  fake->on(row.method, FakeChannelHandler::notImplemented());
  EXPECT_EQ(callClient(), failure(prefix + "MissingPluginException(No implementation found for method " + row.method +
                                  " on channel kovirasdk)"));

  // Picks a type the row cannot accept: a number where text is expected, and text everywhere else.
  const json wrong = row.reply.is_string() ? json(5) : json("five");
  fake->on(row.method, FakeChannelHandler::value(wrong));
  Outcome outcome = callClient();
  EXPECT_FALSE(outcome.ok);
  // The code field is reserved for native statuses, so a decoding error leaves it empty.
  EXPECT_FALSE(outcome.code.has_value());
  // The rest of the message names types that differ from row to row, so only its beginning is
  // compared. rfind with position 0 returns 0 exactly when the text starts with the given prefix.
  EXPECT_EQ(outcome.error.value_or("").rfind(prefix + "type '", 0), 0u) << outcome.error.value_or("");
}

// Calls the client first and then the service with the same canned reply. Equal outcomes and equal
// arguments show that the service adds nothing of its own to either.
TEST_P(KoviraSDKChannelTest, ServiceForwardsTheSameCallAndResult) {
  const Row& row = GetParam();
  fake->on(row.method, FakeChannelHandler::value(row.reply));
  Outcome viaClient = callClient();
  Outcome viaService = kvtest::run(row.service());
  EXPECT_EQ(viaService, viaClient);
  // Two calls must have been recorded before the second, the one from the service, can be looked
  // at.
  ASSERT_EQ(fake->countOf(row.method), 2);
  EXPECT_EQ(fake->calls()[1].arguments.dump(), row.arguments.dump());
}

// Names each generated test after its method, so a failing case shows up as ".../openCamera" and
// not as a bare index.
INSTANTIATE_TEST_SUITE_P(EveryMethod, KoviraSDKChannelTest, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.method; });

// Reply decoding beyond the table.
class KoviraSDKReplyTest : public ::testing::Test {
 protected:
  void SetUp() override { fake = FakeChannelHandler::install("kovirasdk"); }
  void TearDown() override { kv::ChannelRegistry::instance().removeHandler("kovirasdk"); }
  std::shared_ptr<FakeChannelHandler> fake;
};

TEST_F(KoviraSDKReplyTest, OnlyOneMeansAKoviraCamera) {
  // The reply is compared with 1 and not tested for being non-zero, so 2 counts as no.
  fake->on("isKoviraCamera", FakeChannelHandler::value(2));
  EXPECT_EQ(kvtest::run(sdk().isKoviraCamera(kChannelHandle)).data(), std::optional<bool>(false));
}

// A missing reply is reported as success with the handle -1. Checking isSuccess() alone is
// therefore not enough; callers also have to ask isValid().
TEST_F(KoviraSDKReplyTest, MissingHandleIsInvalid) {
  fake->on("initializeCameraDevice", FakeChannelHandler::null());
  auto result = kvtest::run(sdk().initializeCameraDevice(0));
  ASSERT_TRUE(result.isSuccess());
  EXPECT_EQ(result.data()->handleId, -1);
  EXPECT_FALSE(result.data()->isValid());
}

TEST_F(KoviraSDKReplyTest, ListElementsOfTheWrongTypeFail) {
  // The first element is fine and the second is not. The whole call fails, and the valid name is
  // not returned as a partial list.
  fake->on("discoverCameraDevices", FakeChannelHandler::value(list({"Cam (/dev/video0)", 3})));
  auto devices = kvtest::run(sdk().discoverCameraDevices());
  EXPECT_FALSE(devices.isSuccess());
  EXPECT_EQ(devices.error(),
            "Failed to discover camera devices: type 'int' is not a subtype of type 'String' in type cast");

  // A text where a format map is expected fails the call in the same way, and so does a text among
  // the bytes below.
  fake->on("getFormatList", FakeChannelHandler::value(list({"YUY2"})));
  EXPECT_FALSE(kvtest::run(sdk().getFormatList(kChannelHandle)).isSuccess());
  fake->on("genericI2CRead", FakeChannelHandler::value(list({1, "x"})));
  EXPECT_FALSE(kvtest::run(sdk().genericI2CRead(kChannelHandle, 1, 1, 1, 2)).isSuccess());
}

// The default for a missing register value is 0, which is also a legitimate register content.
// isReplyMissing() is what tells the two apart.
TEST_F(KoviraSDKReplyTest, RegisterReadsSayWhenTheReplyWasMissing) {
  fake->on("sensorRegisterRead", FakeChannelHandler::null());
  fake->on("ap1302I2CRead", FakeChannelHandler::value(0));
  fake->on("genericI2CRead", FakeChannelHandler::null());
  const auto missing = kvtest::run(sdk().sensorRegisterRead(kChannelHandle, 1, 2));
  EXPECT_TRUE(missing.isSuccess());
  EXPECT_EQ(missing.data(), std::optional<int64_t>(0));
  EXPECT_TRUE(missing.isReplyMissing());
  EXPECT_FALSE(kvtest::run(sdk().ap1302I2CRead(kChannelHandle, 1)).isReplyMissing()) << "a real 0";
  // The same distinction for lists: null and [] both decode to an empty list, but only null counts
  // as missing.
  const auto noBytes = kvtest::run(sdk().genericI2CRead(kChannelHandle, 1, 1, 1, 0));
  EXPECT_TRUE(noBytes.isReplyMissing());
  EXPECT_EQ(noBytes.data(), std::optional<std::vector<int64_t>>(std::vector<int64_t>{}));
  fake->on("genericI2CRead", FakeChannelHandler::value(json::array()));
  EXPECT_FALSE(kvtest::run(sdk().genericI2CRead(kChannelHandle, 1, 1, 1, 0)).isReplyMissing());
}

TEST_F(KoviraSDKReplyTest, RegisterValuesTravelWhole) {
  fake->on("ap1302I2CWrite", FakeChannelHandler::value(0));
  // 0xFFFFFFFF is 4294967295, above the largest signed 32-bit value of 2147483647. Passing through
  // an int would turn it into -1.
  kvtest::run(sdk().ap1302I2CWrite(kChannelHandle, 0x1000, 0xFFFFFFFF));
  EXPECT_EQ(fake->callsOf("ap1302I2CWrite")[0].arguments["data"], json(4294967295));
  // This value needs 33 bits, so it shows that replies are not cut to 32 bits either.
  fake->on("sensorRegisterRead", FakeChannelHandler::value(0x1FFFFFFFF));
  EXPECT_EQ(kvtest::run(sdk().sensorRegisterRead(kChannelHandle, 1, 2)).data(), std::optional<int64_t>(0x1FFFFFFFF));
  // 0x1FF is 511 and does not fit a byte. The client passes it on without masking, so range checks
  // are left to whoever uses the bytes.
  fake->on("genericI2CRead", FakeChannelHandler::value(list({0x1FF})));
  EXPECT_EQ(kvtest::run(sdk().genericI2CRead(kChannelHandle, 1, 1, 1, 1)).data()->front(), 0x1FF)
      << "checked by the caller";
}

TEST_F(KoviraSDKReplyTest, ALargeHandleIdTravelsWhole) {
  // Larger than 32 bits can hold: cut to that width it would become 705032704 and address a
  // different handle. The id must survive both decoding the reply and being sent back as an
  // argument.
  const int64_t big = 5'000'000'000;
  fake->on("initializeCameraDevice", FakeChannelHandler::value(big));
  auto result = kvtest::run(sdk().initializeCameraDevice(0));
  EXPECT_EQ(result.data()->handleId, big);
  fake->on("openCamera", FakeChannelHandler::value(0));
  kvtest::run(sdk().openCamera(*result.data()));
  EXPECT_EQ(fake->callsOf("openCamera")[0].arguments, json(big));
}

}  // namespace
