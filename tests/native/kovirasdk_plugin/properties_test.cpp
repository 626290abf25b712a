/*
 * Checks how camera settings behave when they are read, written, left to the camera, or saved, and
 * then covers raw registers and YAML routes. Settings come in two families, UVC and ISP, with
 * separate ids and different rules: UVC refuses a value outside its range, ISP pulls it to the
 * nearest limit. Most writes are therefore followed by a read, since ok does not prove that the
 * value was stored as sent. Steps within a test build on each other; a profile, for example, must
 * be loaded before it can be activated, and saving captures the live settings.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <set>

#include "sim_fixture.h"

namespace {

using kvtest::json;
using namespace kvtest;

// Ids as the application sends them.
enum Uvc { brightness = 0, hue = 2, whiteBalance = 7, gain = 9, exposure = 14, iris = 15, focus = 16 };
// Numbered separately from the UVC ids: exposure is 14 there, while exposureTime is 6 here. Both
// enums are unscoped and share one namespace, hence ispBrightness beside brightness. Some ids
// appear below as bare numbers, such as UVC 10 for pan and ISP 18 for zoom.
enum Isp {
  ispBrightness = 0,
  wbMode = 3,
  wbTemperature = 4,
  exposureMode = 5,
  exposureTime = 6,
  exposureMinTime = 7,
  exposureMaxTime = 8,
  exposureGain = 9,
  specialEffect = 13,
  jpegQuality = 20,
  ehdrMode = 22,
  ehdrRatioMax = 26,
};

// Short forms for the property calls, each packing its arguments into the array the method
// expects. The tests use the readers where an answer is due and go to errorCode with the full
// method name where a read must be refused.
class SimPropertiesTest : public SimTest {
 protected:
  json uvc(int64_t h, int id) { return value("getUVCImageProcessing", json{h, id}); }
  json isp(int64_t h, int id) { return value("getISPImageProcessing", json{h, id}); }
  json uvcRange(int64_t h, int id) { return value("getUVCImageProcessingRange", json{h, id}); }
  json ispRange(int64_t h, int id) { return value("getISPImageProcessingRange", json{h, id}); }
  // Only the UVC write carries a flag. ISP has none, because there automatic control is chosen
  // through mode properties such as exposureMode and wbMode.
  json setUvc(int64_t h, int id, int v, int flag) { return value("setUVCImageProcessing", json{h, id, v, flag}); }
  json setIsp(int64_t h, int id, int v) { return value("setISPImageProcessing", json{h, id, v}); }
};

TEST_F(SimPropertiesTest, ReadsAnswerValueAndFlagAndRangesDifferPerCamera) {
  int64_t maker = openCamera(kUsbCamera);
  int64_t plain = openCamera(kUvcCamera);
  json read = uvc(maker, brightness);
  EXPECT_EQ(read.begin().key(), "value");
  EXPECT_EQ(read, json::parse(R"({"value":0,"flag":0})"));
  EXPECT_EQ(uvcRange(maker, brightness), json::parse(R"({"min":-64,"max":64,"step":1,"default":0})"));
  // The same id has another range on another camera, so limits must be asked for per camera and
  // not reused.
  EXPECT_EQ(uvcRange(plain, brightness), json::parse(R"({"min":0,"max":255,"step":1,"default":128})"));
  EXPECT_EQ(uvc(plain, brightness)["value"], 128);
  EXPECT_EQ(uvc(maker, whiteBalance)["flag"], 1) << "white balance starts automatic";

  // What a camera lacks it says so.
  EXPECT_EQ(errorCode("getUVCImageProcessing", json{maker, iris}), "NOT_SUPPORTED");
  EXPECT_EQ(errorCode("getUVCImageProcessingRange", json{maker, focus}), "NOT_SUPPORTED");
  EXPECT_EQ(uvc(plain, focus)["flag"], 1);
  EXPECT_EQ(errorCode("getISPImageProcessing", json{plain, ispBrightness}), "NOT_SUPPORTED");
  EXPECT_EQ(value("setISPImageProcessing", json{plain, ispBrightness, 1}), notSupported);

  // eHDR controls only on the eHDR camera.
  int64_t mipi = openCamera(kMipiCamera);
  EXPECT_TRUE(isp(maker, ehdrRatioMax).contains("value"));
  EXPECT_EQ(errorCode("getISPImageProcessing", json{mipi, ehdrMode}), "NOT_SUPPORTED");
  EXPECT_NE(ispRange(maker, exposureTime)["max"], ispRange(mipi, exposureTime)["max"]);

  // A closed camera answers no property.
  EXPECT_EQ(value("closeCamera", maker), ok);
  // The handle survives the close, so the complaint is about the camera not being open. Writes
  // report the same condition as busy.
  EXPECT_EQ(errorCode("getUVCImageProcessing", json{maker, brightness}), "CAMERA_NOT_OPEN");
  EXPECT_EQ(setUvc(maker, brightness, 1, 0), busy);
}

TEST_F(SimPropertiesTest, UvcWritesChangeTheControlAndOutOfRangeOnesAreRefused) {
  int64_t h = openCamera(kUsbCamera);
  EXPECT_EQ(setUvc(h, brightness, 12, 0), ok);
  EXPECT_EQ(uvc(h, brightness), json::parse(R"({"value":12,"flag":0})"));
  // 65 and -65 lie just outside the range of -64 to 64. Reading 12 afterwards shows that a refused
  // write leaves the control as it was.
  EXPECT_EQ(setUvc(h, brightness, 65, 0), failed) << "a UVC control refuses values outside its range";
  EXPECT_EQ(setUvc(h, brightness, -65, 0), failed);
  EXPECT_EQ(uvc(h, brightness)["value"], 12);

  // Flag 1 switches auto-capable controls to automatic; on others it only sets the value.
  EXPECT_EQ(setUvc(h, exposure, 300, 0), ok);
  EXPECT_EQ(uvc(h, exposure), json::parse(R"({"value":300,"flag":0})"));
  EXPECT_EQ(setUvc(h, exposure, 300, 1), ok);
  EXPECT_EQ(uvc(h, exposure)["flag"], 1);
  EXPECT_EQ(setUvc(h, brightness, 5, 1), ok);
  EXPECT_EQ(uvc(h, brightness), json::parse(R"({"value":5,"flag":0})"));
  // Exposure is automatic at this point, so the 0 read back is a real change to manual and not a
  // leftover.
  EXPECT_EQ(setUvc(h, exposure, 300, 2), ok);
  EXPECT_EQ(uvc(h, exposure)["flag"], 0) << "a flag other than 1 is manual";

  // Steps: pan moves in 3600 steps.
  EXPECT_EQ(setUvc(h, 10, 5000, 0), ok);
  EXPECT_EQ(uvc(h, 10)["value"], 3600);
  EXPECT_EQ(setUvc(h, iris, 1, 0), notSupported);

  EXPECT_EQ(value("resetUVC", h), ok);
  EXPECT_EQ(uvc(h, brightness), json::parse(R"({"value":0,"flag":0})"));
  // The reset brings back the automatic flag along with the value.
  EXPECT_EQ(uvc(h, exposure), json::parse(R"({"value":156,"flag":1})"));
  EXPECT_EQ(uvc(h, 10)["value"], 0);
}

TEST_F(SimPropertiesTest, IspWritesAreClampedModesRefusedAndDefaultsRestored) {
  int64_t h = openCamera(kUsbCamera);
  json range = ispRange(h, ispBrightness);
  EXPECT_EQ(range, json::parse(R"({"min":0,"max":100,"step":1,"default":50})"));
  EXPECT_EQ(setIsp(h, ispBrightness, 70), ok);
  EXPECT_EQ(isp(h, ispBrightness), json::parse(R"({"value":70,"flag":0})"));
  // Both 500 and -3 are accepted and stored as the limits 100 and 0, so a caller learns the real
  // value only by reading it back.
  EXPECT_EQ(setIsp(h, ispBrightness, 500), ok) << "the ISP clamps numbers";
  EXPECT_EQ(isp(h, ispBrightness)["value"], 100);
  EXPECT_EQ(setIsp(h, ispBrightness, -3), ok);
  EXPECT_EQ(isp(h, ispBrightness)["value"], 0);
  // White balance is still automatic here, as the flag check further down shows, yet the write is
  // accepted and rounded: 5049 is 49 above 5000 and 51 below 5100.
  EXPECT_EQ(setIsp(h, wbTemperature, 5049), ok);
  EXPECT_EQ(isp(h, wbTemperature)["value"], 5000) << "to the nearest step of 100";

  // Modes are choices, not amounts. Clamping 3 would silently select a different mode, so the
  // write fails and the old mode stays.
  EXPECT_EQ(setIsp(h, exposureMode, 3), failed) << "no exposure mode 3";
  EXPECT_EQ(isp(h, exposureMode)["value"], 1);

  // The flag tells which values the camera chooses itself.
  EXPECT_EQ(isp(h, exposureTime)["flag"], 1);
  EXPECT_EQ(isp(h, exposureGain)["flag"], 1);
  // Mode 1 left both exposure time and gain to the camera, mode 2 leaves it only the gain, and
  // mode 0 below leaves it neither.
  EXPECT_EQ(setIsp(h, exposureMode, 2), ok);  // auto gain
  EXPECT_EQ(isp(h, exposureTime)["flag"], 0);
  EXPECT_EQ(isp(h, exposureGain)["flag"], 1);
  EXPECT_EQ(setIsp(h, exposureMode, 0), ok);
  EXPECT_EQ(isp(h, exposureGain)["flag"], 0);
  EXPECT_EQ(isp(h, wbTemperature)["flag"], 1);
  // White balance has its own mode, so the exposure changes above did not touch its flag.
  EXPECT_EQ(setIsp(h, wbMode, 0), ok);
  EXPECT_EQ(isp(h, wbTemperature)["flag"], 0);

  // Modes return to their defaults too, which is why the temperature is flagged automatic again.
  EXPECT_EQ(value("setISPImageProcessingDefault", json::array({h})), ok);
  EXPECT_EQ(isp(h, ispBrightness)["value"], 50);
  EXPECT_EQ(isp(h, exposureMode)["value"], 1);
  EXPECT_EQ(isp(h, wbTemperature), json::parse(R"({"value":5000,"flag":1})"));
}

TEST_F(SimPropertiesTest, LiveExposureAndGainMoveOnlyInAutoMode) {
  int64_t h = openCamera(kUsbCamera);
  // The live readings take the handle inside an array; a bare handle is refused as a bad argument.
  const json one = json::array({h});
  // These limits bound automatic exposure, so every reading in the loop must stay between 1000 and
  // 20000.
  EXPECT_EQ(setIsp(h, exposureMinTime, 1000), ok);
  EXPECT_EQ(setIsp(h, exposureMaxTime, 20000), ok);
  std::set<int> exposures, gains;
  for (int i = 0; i < 6; ++i) {
    int e = value("getCurrentExposure", one).get<int>();
    EXPECT_GE(e, 1000);
    EXPECT_LE(e, 20000);
    exposures.insert(e);
    gains.insert(value("getCurrentGain", one).get<int>());
  }
  // Six readings must give at least four different values, which tolerates a repeat or two but
  // fails if the reading stands still.
  EXPECT_GT(exposures.size(), 3u);
  EXPECT_GT(gains.size(), 3u);

  // Manual mode makes the two written values the live ones, and the repeated readings show that
  // they no longer drift.
  EXPECT_EQ(setIsp(h, exposureMode, 0), ok);
  EXPECT_EQ(setIsp(h, exposureTime, 4321), ok);
  EXPECT_EQ(setIsp(h, exposureGain, 17), ok);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(value("getCurrentExposure", one), 4321);
    EXPECT_EQ(value("getCurrentGain", one), 17);
  }

  // A UVC-only camera reports its UVC exposure in microseconds.
  int64_t plain = openCamera(kUvcCamera);
  // UVC counts exposure in units of 100 microseconds, so 200 is reported as 20000. Flag 0 makes it
  // manual and keeps the figure fixed.
  EXPECT_EQ(setUvc(plain, exposure, 200, 0), ok);
  EXPECT_EQ(value("getCurrentExposure", json::array({plain})), 20000);
  EXPECT_EQ(errorCode("getCurrentGain", json::array({987})), "INVALID_HANDLE");
}

TEST_F(SimPropertiesTest, ProfilesLoadActivateAndPersistOnTheSensor) {
  int64_t h = openCamera(kUsbCamera);
  // The maker camera ships a saved factory profile.
  EXPECT_EQ(value("getOSPProfileFlag", h), 2);
  // The profile arrives as JSON text inside a string, so it needs a second parse.
  json factory = json::parse(value("getOSPProfileConfig", h).get<std::string>());
  EXPECT_EQ(factory["ProfileName"], "Factory Default");
  EXPECT_EQ(factory["CameraProfile"]["PixelFormat"], "MJPG");
  EXPECT_EQ(factory["ISPProfiles"]["Brightness"], 50);
  EXPECT_EQ(factory["ISPProfiles"].size(), 27u) << "26 properties and MaxFPS";

  // The saved factory profile does not count as loaded; activation works on what loadProfileConfig
  // received.
  EXPECT_EQ(value("activateProfileImageProcessing", h), failed) << "nothing loaded yet";
  // Profiles use property names, not ids. ExposureMode 0 in the UVC part is what turns that
  // control to manual, seen below as flag 0 beside the value 400. Zoom is far out of range to show
  // that activation clamps as a direct ISP write does.
  json profile = {{"ProfileName", "Night"},
                  {"ISPProfiles", {{"Brightness", 80}, {"JpegQual", 60}, {"ExposureMode", 0}, {"Zoom", 9999}}},
                  {"UVCProfiles", {{"Brightness", -10}, {"ExposureMode", 0}, {"ExposureTime", 400}}}};
  EXPECT_EQ(value("loadProfileConfig", json{h, profile.dump()}), ok);
  EXPECT_EQ(isp(h, ispBrightness)["value"], 50) << "loading alone changes nothing";
  EXPECT_EQ(value("activateProfileImageProcessing", h), ok);
  EXPECT_EQ(isp(h, ispBrightness)["value"], 80);
  EXPECT_EQ(isp(h, jpegQuality)["value"], 60);
  EXPECT_EQ(isp(h, exposureMode)["value"], 0);
  EXPECT_EQ(isp(h, 18)["value"], 800) << "zoom clamped";
  EXPECT_EQ(uvc(h, brightness)["value"], -10);
  EXPECT_EQ(uvc(h, exposure), json::parse(R"({"value":400,"flag":0})"));

  EXPECT_EQ(value("setOSPProfileFlag", json{h, 3}), invalidArgument);
  // Saving stores the camera's current settings (the zoom as clamped), not the loaded text, in the
  // application's key order.
  EXPECT_EQ(value("setOSPProfileFlag", json{h, 2}), ok);
  json stored = json::parse(value("getOSPProfileConfig", h).get<std::string>());
  std::vector<std::string> keys;
  for (const auto& [key, member] : stored.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"CameraProfile", "ControlMode", "GenerateDate", "ProductName",
                                            "ProfileName", "ProfileVersion", "UID", "ISPProfiles", "UVCProfiles"}));
  EXPECT_EQ(stored["ISPProfiles"]["Brightness"], 80);
  EXPECT_EQ(stored["ISPProfiles"]["Zoom"], 800);
  EXPECT_EQ(stored["ISPProfiles"].items().begin().key(), "BacklightCompensation");
  // Stepping back from end() gives the last key. Together with the line above this fixes both ends
  // of the ISP list without spelling out all 27 names.
  EXPECT_EQ((--stored["ISPProfiles"].end()).key(), "MaxFPS");
  EXPECT_EQ(stored["UVCProfiles"]["Brightness"], -10);
  EXPECT_EQ(stored["UVCProfiles"]["ExposureTime"], 400);
  // After a reset the defaults are stored.
  EXPECT_EQ(value("setISPImageProcessingDefault", json{h}), ok);
  // The two families are reset by separate calls, and the save that follows is what carries the
  // restored values into the stored profile.
  EXPECT_EQ(value("resetUVC", h), ok);
  EXPECT_EQ(value("setOSPProfileFlag", json{h, 2}), ok);
  stored = json::parse(value("getOSPProfileConfig", h).get<std::string>());
  EXPECT_EQ(stored["ISPProfiles"]["Brightness"], 50);
  EXPECT_EQ(stored["UVCProfiles"]["Brightness"], uvcRange(h, brightness)["default"]);
  EXPECT_EQ(value("setOSPProfileFlag", json{h, 0}), ok);
  EXPECT_EQ(value("getOSPProfileFlag", h), 0);

  int64_t plain = openCamera(kUvcCamera);
  EXPECT_EQ(errorCode("getOSPProfileFlag", plain), "NOT_SUPPORTED");
  EXPECT_EQ(value("setOSPProfileFlag", json{plain, 2}), notSupported);
}

TEST_F(SimPropertiesTest, RegisterMapsKeepWhatIsWritten) {
  int64_t h = openCamera(kUsbCamera);
  json read = {{"handleId", h}, {"regAddr", 0x1000}};
  // A register nobody has written reads as 0, while some, like the chip version below, start with
  // a value.
  EXPECT_EQ(value("ap1302I2CRead", read), 0);
  EXPECT_EQ(value("ap1302I2CWrite", json{{"handleId", h}, {"regAddr", 0x1000}, {"data", 0x1234}}), ok);
  EXPECT_EQ(value("ap1302I2CRead", read), 0x1234);
  EXPECT_EQ(value("ap1302I2CRead", json{{"handleId", h}, {"regAddr", 0}}), 0x0265) << "chip version";
  EXPECT_EQ(value("ap1302I2CWrite", json{{"handleId", h}, {"regAddr", 0}, {"data", 1}}), failed) << "read-only";
  EXPECT_EQ(value("ap1302I2CWrite", json{{"handleId", h}, {"regAddr", 0x10}, {"data", -1}}), invalidArgument);

  EXPECT_EQ(value("sensorRegisterWrite", json{{"handleId", h}, {"sid", 1}, {"addr", 0x3100}, {"data", 0xBEEF}}), ok);
  EXPECT_EQ(value("sensorRegisterRead", json{{"handleId", h}, {"sid", 1}, {"addr", 0x3100}}), 0xBEEF);
  // The same address under another sid still reads 0, so sensor registers are kept per sid and
  // address.
  EXPECT_EQ(value("sensorRegisterRead", json{{"handleId", h}, {"sid", 2}, {"addr", 0x3100}}), 0);
  EXPECT_EQ(value("sensorRegisterRead", json{{"handleId", h}, {"sid", 1}, {"addr", 0x3000}}), 0x0821);

  json write = {{"handleId", h},   {"slvAddr", 0x48}, {"regLen", 1},
                {"regAddr", 0x10}, {"dataLen", 2},    {"data", {0xAB, 0xCD}}};
  // Confirms that the JSON type keeps insertion order; a sorted one would begin with data.
  EXPECT_EQ(write.begin().key(), "handleId");
  EXPECT_EQ(value("genericI2CWrite", write), ok);
  // The read starts one byte before the write. Addresses 0x0F to 0x12 therefore give 0, 0xAB, 0xCD
  // and 0, which shows where the two bytes landed and that their neighbours are untouched.
  json gr = {{"handleId", h}, {"slvAddr", 0x48}, {"regLen", 1}, {"regAddr", 0x0F}, {"dataLen", 4}};
  EXPECT_EQ(value("genericI2CRead", gr), json::array({0, 0xAB, 0xCD, 0}));
  gr["dataLen"] = 0;
  EXPECT_EQ(value("genericI2CRead", gr), json::array());
  write["dataLen"] = 3;
  EXPECT_EQ(value("genericI2CWrite", write), invalidArgument) << "dataLen must match the bytes";
  // The request is changed in place, so each field is put back before the next one is spoiled.
  // That way every refusal has a single cause.
  write["dataLen"] = 2;
  write["slvAddr"] = 0x21;
  EXPECT_EQ(value("genericI2CWrite", write), failed) << "nobody answers at 0x21";
  gr["slvAddr"] = 0x21;
  EXPECT_EQ(errorCode("genericI2CRead", gr), "I2C_ERROR");
  write["slvAddr"] = 0x48;
  // 0x1FF does not fit in a byte. Address and length are valid again, so only the content is at
  // fault.
  write["data"] = {0x1FF, 0};
  EXPECT_EQ(value("genericI2CWrite", write), invalidArgument);

  int64_t plain = openCamera(kUvcCamera);
  EXPECT_EQ(value("ap1302I2CWrite", json{{"handleId", plain}, {"regAddr", 0x1000}, {"data", 1}}), notSupported);
}

TEST_F(SimPropertiesTest, RoutesNeedAnExistingYamlFile) {
  QTemporaryDir dir;
  // The file is closed when the helper returns, which flushes the text before the simulator opens
  // it. The directory removes itself and its files at the end of the test.
  auto write = [&](const QString& name, const QByteArray& text) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return dir.filePath(name).toStdString();
  };
  const std::string good = write("routes.yaml", "links:\n  - source: csi0\n    sink: isp0\n");
  const std::string shortName = write("r.yml", "route: 1\n");
  // The content is valid YAML, so only the file extension can be the reason for refusal.
  const std::string wrongType = write("routes.txt", "links: []\n");
  const std::string empty = write("empty.yaml", "");
  // YAML forbids tabs as indentation, so this file has the right name but cannot be parsed.
  const std::string tabs = write("tabs.yaml", "links:\n\t- a\n");

  EXPECT_EQ(value("setYamlRoutes", json{{"yamlPath", good}}), ok);
  // Routes belong to the whole simulator and not to a camera, so the call takes no handle and the
  // result is read from the global state.
  EXPECT_EQ(sim().globalState()["activeRoutes"], good);
  EXPECT_EQ(value("resetActiveRoutes"), ok);
  EXPECT_TRUE(sim().globalState()["activeRoutes"].is_null());
  EXPECT_EQ(value("setYamlRoutes", json{{"yamlPath", shortName}}), ok);
  // A wrong extension is an invalid argument, whereas a properly named file that is absent, empty
  // or malformed counts as a failed operation.
  EXPECT_EQ(value("setYamlRoutes", json{{"yamlPath", wrongType}}), invalidArgument);
  EXPECT_EQ(value("setYamlRoutes", json{{"yamlPath", dir.filePath("missing.yaml").toStdString()}}), failed);
  EXPECT_EQ(value("setYamlRoutes", json{{"yamlPath", empty}}), failed);
  EXPECT_EQ(value("setYamlRoutes", json{{"yamlPath", tabs}}), failed);
  EXPECT_EQ(value("getKoviraSDKVersion"), "2.8.4");
}

}  // namespace
