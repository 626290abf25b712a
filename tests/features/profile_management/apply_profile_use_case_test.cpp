/*
 * Runs the use cases that apply a profile to a camera, with the real repository and handle service
 * over a fake SDK. Applying first checks camera and profile, then sends the profile as JSON text,
 * activates it, and only then records the new format and control mode in the repository.
 * Activating an OSP profile reads the JSON from the camera and passes the parsed profile to that
 * same apply use case. The tests watch both ends: the calls that reached the SDK and the camera
 * the repository keeps afterwards. The fixtures share one repository among the use cases, so a
 * change made by one is seen through the others.
 */
#include "features/profile_management/domain/usecases/apply_profile_use_case.h"

#include <gtest/gtest.h>

#include "core/app_services/camera_handle_service.h"
#include "features/camera_management/camera_sdk_fake.h"
#include "features/camera_management/data/models/camera_model.h"
#include "features/camera_management/data/repositories/camera_repository_impl.h"
#include "features/profile_management/data/models/profile_model.h"
#include "features/profile_management/domain/usecases/activate_osp_profile_use_case.h"
#include "profile_test_support.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace {

using kv::CameraEntity;
using kv::ControlMode;
using kv::KyImageFormat;
using kv::ProfileEntity;
using kv::ProfileFailure;
using kvtest::FakeChannelHandler;
using kvtest::Json;
using json = kv::json;
using kvtest::run;

// Formats 1 and 2 differ only in their index, which lets a test show that the first match wins.
// Format 0 matches nothing in the saved profile, so a new selection is visible.
const std::vector<kv::CameraFormatEntity> kFormats = {{0, 640, 480, 30, KyImageFormat::yuy2},
                                                      {1, 1280, 720, 30, KyImageFormat::mjpg},
                                                      {2, 1280, 720, 30, KyImageFormat::mjpg}};

// The real camera repository and handle service over the fake SDK; /dev/video0 is the initialised
// and opened camera "KV-0821-C12" with handle 100, in ISP mode, format 0 selected.
class ApplyProfileTest : public kvtest::CameraSdkTest {
 protected:
  void SetUp() override {
    CameraSdkTest::SetUp();
    // The value 0 is the SDK's success code; any other number makes the step fail, as the failure
    // cases below show with 5 and 3.
    sdk->on("loadProfileConfig", FakeChannelHandler::value(0));
    sdk->on("activateProfileImageProcessing", FakeChannelHandler::value(0));
    kv::CameraDiscoveryEntity discovery(kvtest::defaultDiscoveryEntries(), QDateTime::currentDateTime());
    // Each step takes the entity returned by the one before, so the order is fixed: initialise,
    // open, read the details, then set the formats.
    CameraEntity ready = run(cameras->initializeCamera(0, discovery)).rightValue();
    ready = run(cameras->openCamera(ready)).rightValue();
    ready = run(cameras->getCameraInfo(ready)).rightValue();
    camera = run(cameras->updateCameraFormatInfo(ready, kFormats, 0)).rightValue();
    ASSERT_EQ(camera.deviceName(), "KV-0821-C12");
    // Drops the calls made while preparing the camera, so the tests can compare the call list
    // exactly and expect it to be empty after a refusal.
    sdk->clearCalls();
  }
  // The camera as the repository now keeps it.
  CameraEntity cached() {
    // Initialising a device the repository already knows returns the entity it keeps, with its
    // current mode and format, and not a fresh one. The tests use this to look into the
    // repository.
    kv::CameraDiscoveryEntity discovery(kvtest::defaultDiscoveryEntries(), QDateTime::currentDateTime());
    return run(cameras->initializeCamera(0, discovery)).rightValue();
  }
  kv::Result<CameraEntity> apply(const CameraEntity& cam, const ProfileEntity& profile) {
    return run(useCase.call(cam, profile));
  }

  // The declaration order matters: members are initialised from top to bottom, and the handle
  // service and use case are built from the repository above them, while useCase refers to the
  // object held by apply_.
  std::shared_ptr<kv::CameraRepositoryImpl> cameras = std::make_shared<kv::CameraRepositoryImpl>(
      std::make_shared<kv::CameraRemoteDataSourceImpl>(), std::make_shared<kv::CameraDetailsRemoteDataSourceImpl>());
  std::shared_ptr<kv::CameraHandleServiceImpl> handles = std::make_shared<kv::CameraHandleServiceImpl>(cameras);
  std::shared_ptr<kv::ApplyProfileUseCase> apply_ = std::make_shared<kv::ApplyProfileUseCase>(
      handles, std::make_shared<kv::ToggleControlModeUseCase>(cameras), cameras);
  kv::ApplyProfileUseCase& useCase = *apply_;
  CameraEntity camera{kv::CameraFields{}};
  kvtest::LogCapture log;
};

TEST_F(ApplyProfileTest, HandsTheWholeProfileToTheSdkAndSelectsTheMatchingFormat) {
  const ProfileEntity profile = kvtest::savedProfile("P");
  auto result = apply(camera, profile);
  ASSERT_TRUE(result.isRight()) << result.leftValue().message();

  EXPECT_EQ(sdk->methods(), (std::vector<std::string>{"loadProfileConfig", "activateProfileImageProcessing"}));
  const std::string text = kv::ProfileModel::fromEntity(profile).toJson().dump();
  // The profile travels as a single string beside the handle 100, not as nested JSON, so the exact
  // text matters.
  EXPECT_EQ(sdk->callsOf("loadProfileConfig").at(0).arguments, (json{100, text}));
  EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos) << "compact text";
  // Pins the start of the text: keys in alphabetical order and the pixel format in capitals.
  EXPECT_EQ(text.rfind(R"({"CameraProfile":{"Framerate":30,"Height":720,"PixelFormat":"MJPG","Width":1280},)", 0), 0u);
  EXPECT_EQ(sdk->callsOf("activateProfileImageProcessing").at(0).arguments, json(100));

  // The first of the two equal formats; nothing else of the camera changes.
  EXPECT_EQ(result.rightValue(), camera.copyWith({.selectedFormatIndex = 1}));
  // The returned entity and the repository's copy must agree, or the next caller would work with
  // the old format.
  EXPECT_EQ(cached().selectedFormatIndex(), 1);
  EXPECT_EQ(cached().controlMode(), ControlMode::isp);
  EXPECT_TRUE(log.contains("Starting profile application"));
  EXPECT_TRUE(log.contains("Loading profile config to SDK for \"P\""));
  EXPECT_TRUE(log.contains("Profile properties applied successfully via SDK for \"P\""));
  EXPECT_EQ(log.messages("ApplyProfileUseCase").back(), "Profile application completed successfully");
}

TEST_F(ApplyProfileTest, SwitchesTheControlModeInAnyCase) {
  // The modes alternate and each round starts from the camera as the last one left it, so starting
  // from ISP each of the four cases is a real switch.
  const std::pair<const char*, ControlMode> cases[] = {
      {"UVC", ControlMode::uvc}, {"Isp", ControlMode::isp}, {"uvc", ControlMode::uvc}, {"isp", ControlMode::isp}};
  for (const auto& [mode, expected] : cases) {
    SCOPED_TRACE(mode);
    ProfileEntity profile = kvtest::savedProfile("P");
    profile.settings->controlMode = mode;
    auto result = apply(cached(), profile);
    ASSERT_TRUE(result.isRight()) << result.leftValue().message();
    EXPECT_EQ(result.rightValue().controlMode(), expected);
    EXPECT_EQ(cached().controlMode(), expected);
  }
}

TEST_F(ApplyProfileTest, ACameraModelStaysOneWithItsHandle) {
  // Built directly, without the repository, but with the same path and handle as the camera opened
  // in SetUp, so the handle lookup by path succeeds.
  const kv::CameraModel model = kv::CameraModel::fromSdkResponse(
      "KV-0821-C12", "/dev/video0", std::nullopt, kv::KyCameraHandle{100}, kv::KyCameraInterfaceType::usb, true, true,
      true, kv::KyOspProfileFlag::enabled, ControlMode::isp, kFormats, 0);
  ProfileEntity profile = kvtest::savedProfile("P");
  profile.settings->controlMode = "UVC";
  auto result = apply(model, profile);
  ASSERT_TRUE(result.isRight()) << result.leftValue().message();
  EXPECT_TRUE(result.rightValue().isModel());
  // The result keeps the model's own data and differs only in mode and format, so applying must
  // not rebuild it as a plain entity.
  EXPECT_EQ(result.rightValue(), model.copyWith({.controlMode = ControlMode::uvc, .selectedFormatIndex = 1}));
}

TEST_F(ApplyProfileTest, RefusesWhatCannotBeAppliedWithoutCallingTheSdk) {
  using Edit = std::function<void(CameraEntity&, ProfileEntity&)>;
  // Each edit spoils one thing in an otherwise good camera and profile, and the message tells
  // which check stopped it.
  struct Case {
    Edit edit;
    std::string message;
  };
  const Case cases[] = {
      {[](CameraEntity& c, ProfileEntity&) {
         c = CameraEntity(kv::CameraFields{.deviceName = "KV", .devicePath = "/dev/video0"});
       },
       "Camera must be initialized before applying profile"},
      {[](CameraEntity& c, ProfileEntity&) {
         // Initialised and with formats, so the missing name is what gets reported.
         c = CameraEntity(kv::CameraFields{.devicePath = "/dev/video0", .isInitialized = true, .formatList = kFormats});
       },
       "Camera device name is empty"},
      {[](CameraEntity&, ProfileEntity& p) { p.profileName = ""; }, "Profile name cannot be empty"},
      {[](CameraEntity&, ProfileEntity& p) { p.settings.reset(); }, "Profile settings are missing"},
      {[](CameraEntity&, ProfileEntity& p) { p.settings->profileVersion = ""; },
       "Profile version is missing - profile may be corrupted"},
      {[](CameraEntity&, ProfileEntity& p) { p.settings->ispProfiles.reset(), p.settings->uvcProfiles.reset(); },
       "Profile contains no property data (neither ISP nor UVC)"},
      {[](CameraEntity& c, ProfileEntity&) { c = c.copyWith({.formatList = std::vector<kv::CameraFormatEntity>{}}); },
       "Camera has no available formats - cannot apply profile format settings"},
      {[](CameraEntity& c, ProfileEntity& p) {
         // Keeps two of the three formats, which is where the "2 formats" in the message comes
         // from.
         c = c.copyWith({.formatList = std::vector<kv::CameraFormatEntity>(kFormats.begin(), kFormats.begin() + 2)});
         // The fields are in the order frame rate, height, pixel format, width, so this asks for
         // 1920x1080 at 30 fps.
         p.settings->cameraProfile = {30, 1080, "mjpg", 1920};
       },
       "Profile format is not supported by this camera.\nProfile format: 1920x1080 @ 30fps (mjpg)\nAvailable "
       "formats: 2 formats"},
      {[](CameraEntity&, ProfileEntity& p) { p.settings->controlMode = "auto"; },
       "Invalid control mode in profile: auto"},
      {[](CameraEntity& c, ProfileEntity&) { c = c.copyWith({.devicePath = std::string("/dev/video9")}); },
       "Failed to get camera handle for device /dev/video9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Fresh copies for each case, so an edit does not carry over into the next one.
    CameraEntity cam = camera;
    ProfileEntity profile = kvtest::savedProfile("P");
    c.edit(cam, profile);
    EXPECT_EQ(apply(cam, profile).leftValue(), ProfileFailure(c.message));
    // The list is not cleared between cases, so a call made by an earlier refusal would still show
    // up here.
    EXPECT_TRUE(sdk->calls().empty());
  }
  // A profile with UVC values alone and ISP mode is fine: the SDK gets no "ISPProfiles".
  ProfileEntity uvcOnly = kvtest::savedProfile("P");
  uvcOnly.settings->ispProfiles.reset();
  ASSERT_TRUE(apply(camera, uvcOnly).isRight());
  // The argument is a string holding JSON, so it has to be parsed before its keys can be looked
  // up.
  EXPECT_EQ(
      Json::parse(sdk->callsOf("loadProfileConfig").at(0).arguments[1].get<std::string>()).contains("ISPProfiles"),
      false);
}

TEST_F(ApplyProfileTest, SdkFailuresLeaveTheCachedCameraAsItWas) {
  struct Case {
    const char* method;
    FakeChannelHandler::Answer answer;
    std::string start;  // the message starts with this and ends with " (Code: N/A)"
    // The number of SDK calls before the use case gives up: 1 when loading fails, since activation
    // is then skipped, and 2 when activation itself fails.
    int calls;
  };
  const Case cases[] = {
      {"loadProfileConfig", FakeChannelHandler::value(5),
       "Failed to load profile \"P\" to camera: Failed to load profile config (code: 5)", 1},
      {"loadProfileConfig", FakeChannelHandler::error("BUSY", "busy"),
       "Failed to load profile \"P\" to camera: Failed to load profile config: ", 1},
      {"activateProfileImageProcessing", FakeChannelHandler::value(3),
       "Failed to activate profile \"P\" image processing: Failed to activate profile image processing (code: 3)", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    sdk->clearCalls();
    // The prepared answer serves one call; later calls get the success set in SetUp. That is how
    // the third case gets past loading and fails at activation.
    sdk->once(c.method, c.answer);
    ProfileEntity profile = kvtest::savedProfile("P");
    // Asks for a mode other than the cached ISP, so a change stored too early would be noticed
    // below.
    profile.settings->controlMode = "UVC";
    const auto result = apply(camera, profile);
    ASSERT_TRUE(result.isLeft());
    const std::string message = result.leftValue().message();
    EXPECT_EQ(message.rfind(c.start, 0), 0u) << message;
    EXPECT_TRUE(message.ends_with(" (Code: N/A)")) << message;
    // A start ending in ": " is followed by the text of the SDK error, which is not pinned; the
    // other messages are compared in full.
    if (!c.start.ends_with(": ")) {
      EXPECT_EQ(message, c.start + " (Code: N/A)");
    }
    EXPECT_EQ(static_cast<int>(sdk->calls().size()), c.calls);
    // Neither mode nor format may change after a failure, even when loading succeeded and only
    // activation failed.
    EXPECT_EQ(cached().controlMode(), ControlMode::isp);
    EXPECT_EQ(cached().selectedFormatIndex(), 0);
  }
}

// Inherits the prepared camera and fake SDK. The base members are constructed first, so osp can
// take the handle service and apply use case from them.
class ActivateOspProfileTest : public ApplyProfileTest {
 protected:
  kv::Result<CameraEntity> activate(const CameraEntity& cam) { return run(osp.call(cam)); }
  // Only the flag enabledAndSave lets activation go on; SetUp does not leave the camera in that
  // state, so the tests set it on a copy.
  CameraEntity saved() const { return camera.copyWith({.ospProfileFlag = kv::KyOspProfileFlag::enabledAndSave}); }
  kv::ActivateOspProfileUseCase osp{handles, apply_};
};

TEST_F(ActivateOspProfileTest, AppliesTheStoredProfile) {
  const std::string stored = kv::ProfileModel::fromEntity(kvtest::savedProfile("On sensor")).toJson().dump();
  sdk->on("getOSPProfileConfig", FakeChannelHandler::value(stored));
  auto result = activate(saved());
  ASSERT_TRUE(result.isRight()) << result.leftValue().message();
  EXPECT_EQ(result.rightValue().selectedFormatIndex(), 1);
  EXPECT_EQ(sdk->methods(),
            (std::vector<std::string>{"getOSPProfileConfig", "loadProfileConfig", "activateProfileImageProcessing"}));
  EXPECT_EQ(sdk->callsOf("getOSPProfileConfig").at(0).arguments, json(100));
  // The stored text is parsed and written out again on the way. It comes back identical because
  // the same model class produced it.
  EXPECT_EQ(sdk->callsOf("loadProfileConfig").at(0).arguments, (json{100, stored}));
  EXPECT_EQ(log.messages("ActivateOspProfileUseCase").back(),
            "OSP profile activated successfully for camera /dev/video0");
}

TEST_F(ActivateOspProfileTest, RefusalsAndBadReplies) {
  const std::string flagText =
      "OSP profile flag must be EnabledAndSave to activate OSP profile, please save the profile first.";
  EXPECT_EQ(activate(camera.copyWith({.ospProfileFlag = kv::KyOspProfileFlag::enabled})).leftValue(),
            ProfileFailure(flagText));
  EXPECT_EQ(activate(CameraEntity(kv::CameraFields{.deviceName = "KV", .devicePath = "/dev/video0"})).leftValue(),
            ProfileFailure("Camera must be initialized before activating OSP profile"));
  EXPECT_EQ(activate(saved().copyWith({.devicePath = std::string("/dev/video9")})).leftValue(),
            ProfileFailure("Failed to get camera handle for device /dev/video9"));
  // These three refusals come before the profile is read, so the SDK sees no call.
  EXPECT_TRUE(sdk->calls().empty());

  // Empty text, null, an array, cut-off JSON and a field of the wrong type end in the same
  // failure, so callers need not tell them apart.
  for (const FakeChannelHandler::Answer& reply :
       {FakeChannelHandler::value(""), FakeChannelHandler::null(), FakeChannelHandler::value("[1, 2]"),
        FakeChannelHandler::value("{\"ProfileName\":"), FakeChannelHandler::value("{\"CameraProfile\": 3}")}) {
    SCOPED_TRACE(reply.value.dump());
    sdk->once("getOSPProfileConfig", reply);
    EXPECT_EQ(activate(saved()).leftValue(), ProfileFailure("Failed to parse OSP profile config JSON"));
  }
  // No bad reply got as far as being applied.
  EXPECT_EQ(sdk->countOf("loadProfileConfig"), 0);

  sdk->once("getOSPProfileConfig", FakeChannelHandler::error("IO", "gone"));
  const std::string failed = activate(saved()).leftValue().message();
  // The words are expected twice: once as the prefix of this step and once within the message it
  // wraps.
  EXPECT_EQ(failed.rfind("Failed to get OSP profile config: Failed to get OSP profile config: ", 0), 0u) << failed;

  // What the camera omits takes the defaults, and the apply checks decide.
  sdk->once("getOSPProfileConfig", FakeChannelHandler::value(R"({"CameraProfile": {"Width": 1280, "Height": 720}})"));
  // The reply parses although it has no name, so the refusal comes from the apply use case and not
  // from the parser.
  EXPECT_EQ(activate(saved()).leftValue(), ProfileFailure("Profile name cannot be empty"));
  sdk->once("getOSPProfileConfig", FakeChannelHandler::value(R"({"ProfileName": "X", "UVCProfiles": {}})"));
  // An empty "UVCProfiles" object does not count as settings, so a name alone is not enough.
  EXPECT_EQ(activate(saved()).leftValue(), ProfileFailure("Profile settings are missing"));
}

}  // namespace
