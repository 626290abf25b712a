/*
 * Saves a camera's current settings over a stored profile and compares the resulting JSON with
 * what a fake SDK answered. A save passes through the real ISP and UVC use cases, repositories and
 * data sources to the fake channel handler, and then through the profile repository into the store
 * file. The fake derives its answers from the property ids, so a value in the file shows which
 * property was read. The store must already hold the camera and the profile name, because saving
 * does not create them.
 */
#include "features/profile_management/domain/usecases/save_current_camera_settings.h"

#include <gtest/gtest.h>

#include "features/profile_management/data/models/profile_model.h"
#include "features/property_controls/data/datasources/property_remote_data_sources.h"
#include "features/property_controls/data/repositories/property_repositories.h"
#include "features/property_controls/property_test_fixture.h"
#include "profile_test_support.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"

namespace {

using kv::CameraEntity;
using kv::CameraFormatEntity;
using kv::KyImageFormat;
using kvtest::FakeChannelHandler;
using kvtest::Json;
using json = kv::json;
using kvtest::run;

// The fake SDK answers a property read with 100 + id (ISP) or 200 + id (UVC); the UVC exposure
// (id 14) reads as auto.
class SaveCurrentCameraSettingsTest : public kvtest::ProfileStoreFixture {
 protected:
  void SetUp() override {
    ProfileStoreFixture::SetUp();
    installSdk();
    auto handles = std::make_shared<kvtest::FakePropertyHandles>();
    auto uvcRepository = std::make_shared<kv::UvcPropertyRepositoryImpl>(
        std::make_shared<kv::UvcPropertyRemoteDataSourceImpl>(), handles);
    auto ispRepository = std::make_shared<kv::IspPropertyRepositoryImpl>(
        std::make_shared<kv::IspPropertyRemoteDataSourceImpl>(), handles);
    // The clock is fixed so that the whole document can be compared. Its last argument, 5000
    // microseconds, appears as .005 in GenerateDate.
    save = std::make_unique<kv::SaveCurrentCameraSettings>(
        repository,
        std::make_shared<kv::BulkIspPropertyUseCase>(std::make_shared<kv::SetIspPropertyUseCase>(ispRepository),
                                                     std::make_shared<kv::GetIspPropertyUseCase>(ispRepository)),
        std::make_shared<kv::BulkUvcPropertyUseCase>(std::make_shared<kv::SetUvcPropertyUseCase>(uvcRepository),
                                                     std::make_shared<kv::GetUvcPropertyUseCase>(uvcRepository)),
        std::make_shared<kv::IspProfilePropertyConverter>(), std::make_shared<kv::UvcProfilePropertyConverter>(),
        handles, [] { return kv::makeProfileDateTime(2025, 6, 1, 12, 0, 0, 5000); });
    // The profiles start with names only, so settings found later come from a save. B is selected,
    // which lets a test notice if saving A moves the selection.
    writeFile(R"({"KV-0821-C12": {"DefaultProfile": 1, "profiles": [{"ProfileName": "A"}, {"ProfileName": "B"}]}})");
  }
  // The channel registry is shared by the whole process, so a handler left behind would answer
  // calls made by later tests.
  void TearDown() override { kv::ChannelRegistry::instance().removeHandler("kovirasdk"); }

  // A fresh fake SDK with the answers above and no calls yet.
  void installSdk() {
    // Installing a new handler also drops changed answers and recorded calls, which is why the
    // table test does it for each case.
    sdk = FakeChannelHandler::install("kovirasdk");
    sdk->on("getISPImageProcessing", FakeChannelHandler::computed([](const json& args) {
              // The second argument is the property id; id 12, for example, answers 112.
              return json{{"value", 100 + args[1].get<int>()}, {"flag", 0}};
            }));
    sdk->on("getUVCImageProcessing", FakeChannelHandler::computed([](const json& args) {
              const int id = args[1].get<int>();
              // For the UVC exposure the flag is 1 and the value is 214; the save turns these into
              // ExposureMode 1 and ExposureTime 214.
              return json{{"value", 200 + id}, {"flag", id == 14 ? 1 : 0}};
            }));
    sdk->on("getMaxFPS", FakeChannelHandler::value(60));
  }

  // With the default selection of 1 the camera uses the second format, 1280 by 720 at 60 frames in
  // NV12. An empty or too large selection makes the save fall back to fixed values.
  static CameraEntity camera(kv::ControlMode mode = kv::ControlMode::isp, std::string name = "KV-0821-C12",
                             std::optional<int> selected = 1) {
    return CameraEntity(kv::CameraFields{
        .deviceName = std::move(name),
        .devicePath = "/dev/video0",
        .isInitialized = true,
        .controlMode = mode,
        .formatList = {{0, 640, 480, 30, KyImageFormat::yuy2}, {1, 1280, 720, 60, KyImageFormat::nv12}},
        .selectedFormatIndex = selected});
  }
  // The saved profile "A" as the file holds it.
  Json savedA(const CameraEntity& cam) {
    auto result = run(save->call(cam, "A"));
    // The function returns a value, so ASSERT cannot be used here; a failed save is reported and
    // the file is read anyway.
    EXPECT_TRUE(result.isRight()) << (result.isLeft() ? result.leftValue().message() : "");
    // Reads position 0, so a test that prepares its own store has to put A first.
    return Json::parse(fileBytes().toStdString())[cam.deviceName()]["profiles"][0];
  }

  std::shared_ptr<FakeChannelHandler> sdk;
  std::unique_ptr<kv::SaveCurrentCameraSettings> save;
};

TEST_F(SaveCurrentCameraSettingsTest, CapturesEverySettingInTheFileOrder) {
  const Json profile = savedA(camera());
  // The comparison is on text, so it covers key order as well as values. Brightness 100 is 100
  // plus id 0, and UVC Zoom 213 is 200 plus id 13. The two UVC mode fields come from flags: 1 for
  // exposure and 0 for white balance.
  EXPECT_EQ(profile.dump(),
            R"({"CameraProfile":{"Framerate":60,"Height":720,"PixelFormat":"NV12","Width":1280},)"
            R"("ControlMode":"ISP","GenerateDate":"2025-06-01T12:00:00.005","ProductName":"KV-0821-C12",)"
            R"("ProfileName":"A","ProfileVersion":"2","UID":"",)"
            R"("ISPProfiles":{"BacklightCompensation":112,"Brightness":100,"Contrast":101,"Denoise":114,)"
            R"("ExposureGain":109,"ExposureMaxTime":108,"ExposureMinTime":107,"ExposureMode":105,"ExposureTime":106,)"
            R"("FlickMode":119,"FlipMode":115,"Gamma":110,"JpegQual":120,"Pan":116,"Saturation":102,"Sharpness":111,)"
            R"("SpecialEffectMode":113,"Tilt":117,"WhiteBalanceMode":103,"WhiteBalanceTemperature":104,"Zoom":118,)"
            R"("eHDRMode":122,"eHDRExposureMinNumber":123,"eHDRExposureMaxNumber":124,"eHDRRatioMin":125,)"
            R"("eHDRRatioMax":126,"MaxFPS":60},)"
            R"("UVCProfiles":{"BacklightCompensation":208,"Brightness":200,"Contrast":201,"ExposureGain":209,)"
            R"("ExposureMode":1,"ExposureTime":214,"Gamma":205,"Pan":210,"Saturation":203,"Sharpness":204,)"
            R"("Tilt":211,"WhiteBalanceMode":0,"WhiteBalanceTemperature":207,"Zoom":213}})");

  // ISP reads one after another, then the frame rate, then the UVC reads.
  std::vector<std::string> methods = sdk->methods();
  // The 26 ISP reads are 21 common properties plus 5 for eHDR. The 12 UVC reads fill 14 fields,
  // because the exposure and white balance reads each give a mode as well as a value.
  std::vector<std::string> expected(26, "getISPImageProcessing");
  expected.push_back("getMaxFPS");
  expected.insert(expected.end(), 12, "getUVCImageProcessing");
  EXPECT_EQ(methods, expected);
  EXPECT_EQ(sdk->callsOf("getMaxFPS").at(0).arguments, json(7));

  // A second repository over the same data source reads the result, so the check does not rest on
  // anything the saving repository might hold.
  const auto set = run(kv::ProfileRepositoryImpl(dataSource).getProfilesForCamera("KV-0821-C12")).rightValue();
  EXPECT_EQ(set->defaultProfileIndex, 1) << "saving keeps the selection";
}

// Each case varies the camera or the SDK's answers and looks only at the fields affected. The save
// succeeds in all of them, even when reads fail.
TEST_F(SaveCurrentCameraSettingsTest, WhatEachKindOfCameraSaves) {
  struct Case {
    const char* name;
    CameraEntity camera;
    // Runs after the fresh SDK is installed, so it replaces single answers for this case only.
    std::function<void()> sdkSetUp;
    std::function<void(const Json&)> check;
  };
  // UVC mode changes ControlMode, but the ISP values are saved all the same: 26 properties and
  // MaxFPS make 27. For the frame rate, an error is saved as 0 and an empty reply as -1, so the
  // two remain distinguishable in the file.
  const Case cases[] = {
      {"UVC mode", camera(kv::ControlMode::uvc), [] {},
       [](const Json& p) {
         EXPECT_EQ(p["ControlMode"], "UVC");
         EXPECT_EQ(p["ISPProfiles"].size(), 27u);
       }},
      {"no eHDR", camera(kv::ControlMode::isp, "KV-0234-C2"), [] {},
       [&](const Json& p) {
         EXPECT_EQ(p["ISPProfiles"].size(), 27u);
         for (const char* key :
              {"eHDRMode", "eHDRExposureMinNumber", "eHDRExposureMaxNumber", "eHDRRatioMin", "eHDRRatioMax"}) {
           // The keys stay in the file with 0, so the layout is the same for cameras without eHDR.
           EXPECT_EQ(p["ISPProfiles"][key], 0) << key;
         }
         // The five eHDR properties are not even asked for: 26 less 5 leaves 21 reads.
         EXPECT_EQ(sdk->countOf("getISPImageProcessing"), 21);
       }},
      {"frame rate fails", camera(), [&] { sdk->on("getMaxFPS", FakeChannelHandler::error("E", "busy")); },
       [](const Json& p) { EXPECT_EQ(p["ISPProfiles"]["MaxFPS"], 0); }},
      {"frame rate without reply", camera(), [&] { sdk->on("getMaxFPS", FakeChannelHandler::null()); },
       [](const Json& p) { EXPECT_EQ(p["ISPProfiles"]["MaxFPS"], -1); }},
      {"no selected format", camera(kv::ControlMode::isp, "KV-0821-C12", std::nullopt), [] {},
       [](const Json& p) {
         // Without a selected format the save writes 1920 by 1080 at 30 in MJPG, although the
         // camera lists other formats. The next case gets the same width with index 5, which lies
         // beyond the two formats.
         EXPECT_EQ(p["CameraProfile"].dump(), R"({"Framerate":30,"Height":1080,"PixelFormat":"MJPG","Width":1920})");
       }},
      {"index out of range", camera(kv::ControlMode::isp, "KV-0821-C12", 5), [] {},
       [](const Json& p) { EXPECT_EQ(p["CameraProfile"]["Width"], 1920); }},
      {"failed reads", camera(),
       [&] {
         // Errors and unimplemented methods both end as 0 in the file. MaxFPS keeps its 60, since
         // that call still answers.
         sdk->on("getISPImageProcessing", FakeChannelHandler::error("E", "no"));
         sdk->on("getUVCImageProcessing", FakeChannelHandler::notImplemented());
       },
       [](const Json& p) {
         EXPECT_EQ(p["ISPProfiles"]["Brightness"], 0);
         EXPECT_EQ(p["ISPProfiles"]["MaxFPS"], 60);
         EXPECT_EQ(p["UVCProfiles"].size(), 14u);
         EXPECT_EQ(p["UVCProfiles"]["Zoom"], 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    installSdk();
    // The store is rebuilt under the case's own camera name with a single bare profile A, because
    // saving to an unknown camera or profile is refused.
    writeFile(
        QByteArray::fromStdString(Json{{c.camera.deviceName(), {{"profiles", {{{"ProfileName", "A"}}}}}}}.dump()));
    c.sdkSetUp();
    c.check(savedA(c.camera));
  }
}

// A missing profile and a missing camera give different messages, and neither changes the file.
// Saving twice over B must replace its settings and leave A alone.
TEST_F(SaveCurrentCameraSettingsTest, SavesOnlyOverAnExistingProfile) {
  const QByteArray before = fileBytes();
  EXPECT_EQ(run(save->call(camera(), "C")).leftValue(),
            kv::ProfileFailure("Profile C not found for camera KV-0821-C12"));
  EXPECT_EQ(run(save->call(camera(kv::ControlMode::isp, "Other"), "A")).leftValue(),
            kv::ProfileFailure("Camera Other not found"));
  EXPECT_EQ(fileBytes(), before);

  ASSERT_TRUE(run(save->call(camera(), "B")).isRight());
  // From here each ISP read answers 7, so a brightness of 7 proves that the second save replaced
  // the 100 of the first.
  sdk->on("getISPImageProcessing", FakeChannelHandler::value(json{{"value", 7}, {"flag", 0}}));
  const auto again = run(save->call(camera(), "B")).rightValue();
  EXPECT_EQ(again.profiles[1].settings->ispProfiles->brightness, 7);
  // A still has no settings, so the save touched only the profile it named.
  EXPECT_FALSE(again.profiles[0].settings);
  EXPECT_EQ(again.defaultProfileIndex, 1);
}

}  // namespace
