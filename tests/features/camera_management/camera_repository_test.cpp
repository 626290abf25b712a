/*
 * Exercises the camera repository, with its real data sources over the simulated SDK, as the
 * keeper of a cache from device path to camera model. Initialising adds an entry; open, close,
 * info, details, format, mode and flag calls need that entry and update it on success; releasing
 * or clearing removes it. Callers hold copies, so the tests read the cached model by calling
 * initialize() again, which answers from the cache. A failed call gives a CameraFailure and leaves
 * the entry as it was.
 */
#include <gtest/gtest.h>

#include "camera_sdk_fake.h"
#include "features/camera_management/data/repositories/camera_repository_impl.h"
#include "support/event_loop.h"

namespace {

using kv::CameraEntity;
using kv::KyCameraHandle;
using kvtest::FakeChannelHandler;

constexpr const char* kNotInitialized = "Camera not initialized. Call initializeCamera first.";

class CameraRepositoryTest : public kvtest::CameraSdkTest {
 protected:
  kv::CameraDiscoveryEntity discovery(std::vector<std::string> entries = kvtest::defaultDiscoveryEntries()) {
    return kv::CameraDiscoveryEntity(std::move(entries), QDateTime::currentDateTime());
  }
  // Serves two purposes: the first call for an index goes to the SDK and creates the entry, a
  // later one returns the cached model and so shows what the repository has stored.
  CameraEntity initialize(int index) {
    auto result = kvtest::run(repository.initializeCamera(index, discovery()));
    // The message is read only for a left result, since a right one has no failure to ask.
    EXPECT_TRUE(result.isRight()) << (result.isLeft() ? result.leftValue().message() : "");
    return result.rightValue();
  }
  // A camera that was initialised and opened and whose information was read.
  CameraEntity ready(int index) {
    // Order matters: opening and reading the information each need the entry made by initialize(),
    // and each result replaces the local copy so that the caller ends up with the latest model.
    CameraEntity camera = initialize(index);
    camera = kvtest::run(repository.openCamera(camera)).rightValue();
    return kvtest::run(repository.getCameraInfo(camera)).rightValue();
  }
  // Joins the failure's own text and its message, so one comparison covers both.
  static std::string failureText(const kv::Failure& failure) { return failure.toString() + ": " + failure.message(); }

  kv::CameraRepositoryImpl repository{std::make_shared<kv::CameraRemoteDataSourceImpl>(),
                                      std::make_shared<kv::CameraDetailsRemoteDataSourceImpl>()};
};

TEST_F(CameraRepositoryTest, InitializeCachesTheCameraUnderItsDevicePath) {
  const CameraEntity camera = initialize(1);
  // "Cam (HD) (/dev/video2)": the device path is the final group.
  EXPECT_EQ(camera.devicePath(), "/dev/video2");
  EXPECT_TRUE(camera.isInitialized());
  EXPECT_FALSE(camera.isOpen());
  EXPECT_FALSE(camera.isModel());
  EXPECT_EQ(repository.cachedDevicePaths(), std::vector<std::string>{"/dev/video2"});
  // The fake answers 100 + index, so index 1 gives handle 101. The lookup key is the whole device
  // path; the earlier group "HD" of the same entry finds nothing.
  EXPECT_EQ(repository.getCachedCameraHandle("/dev/video2"), KyCameraHandle{101});
  EXPECT_EQ(repository.getCachedCameraHandle("HD"), std::nullopt);
}

TEST_F(CameraRepositoryTest, ACachedCameraComesBackWithoutAnSdkCall) {
  CameraEntity camera = ready(0);
  // Gives the entry an open state and a selected format, neither of which a fresh initialisation
  // would have; getting them back below proves that the model came from the cache.
  camera = kvtest::run(repository.updateCameraFormatInfo(camera, {{0, 640, 480, 30, kv::KyImageFormat::yuy2}}, 0))
               .rightValue();
  sdk->clearCalls();
  const CameraEntity again = initialize(0);
  EXPECT_TRUE(sdk->calls().empty());
  EXPECT_EQ(again, camera);
  EXPECT_TRUE(again.isOpen());
  EXPECT_EQ(again.selectedFormatIndex(), 0);
}

TEST_F(CameraRepositoryTest, ACameraWithoutDevicePathOrValidHandleIsNotCached) {
  // One refused initialisation. An empty reply leaves the fake's standing answer in place, and
  // sdkCalls tells whether the refusal came before the SDK (0) or after its answer (1).
  struct Case {
    const char* name;
    std::optional<kv::CameraDiscoveryEntity> discovery;
    int index;
    std::optional<FakeChannelHandler::Answer> reply;
    std::string message;
    int sdkCalls;
  };
  // The default discovery has entries 0 to 2, so 3 is the first index past the end. "Cam (usb-1)"
  // does end in a group, but not one that is taken as a device path. Handle 0 is as invalid as a
  // negative one, and a null reply is treated as handle -1.
  const std::vector<Case> cases = {
      {"no discovery", std::nullopt, 0, std::nullopt, "Exception: Device path not found for camera index 0", 0},
      {"index past the entries", discovery(), 3, std::nullopt, "Exception: Device path not found for camera index 3",
       0},
      {"negative index", discovery(), -1, std::nullopt, "Exception: Device path not found for camera index -1", 0},
      {"entry without a path", discovery({"Cam (usb-1)"}), 0, std::nullopt,
       "Exception: Device path not found for camera index 0", 0},
      {"handle 0", discovery(), 0, FakeChannelHandler::value(0),
       "Exception: Failed to initialize camera: invalid handle KyCameraHandle(0)", 1},
      {"missing reply", discovery(), 0, FakeChannelHandler::null(),
       "Exception: Failed to initialize camera: invalid handle KyCameraHandle(-1)", 1},
  };
  for (const Case& c : cases) {
    // Without this the call counts would add up over the cases. The repository is shared by all of
    // them on purpose: the cache must still be empty after each.
    sdk->clearCalls();
    if (c.reply) sdk->once("initializeCameraDevice", *c.reply);
    auto result = kvtest::run(repository.initializeCamera(c.index, c.discovery));
    ASSERT_TRUE(result.isLeft()) << c.name;
    EXPECT_EQ(result.leftValue(), kv::CameraFailure(c.message)) << c.name;
    EXPECT_EQ(sdk->countOf("initializeCameraDevice"), c.sdkCalls) << c.name;
    EXPECT_TRUE(repository.cachedDevicePaths().empty()) << c.name;
  }
  // An entry stored under an empty path would show up here, as would one made for a camera whose
  // path could not be found.
  EXPECT_EQ(repository.getCachedCameraHandle(""), std::nullopt);
}

TEST_F(CameraRepositoryTest, EveryCameraOperationNeedsAnInitializedCamera) {
  // Built by hand and never passed to initializeCamera, so the cache has no entry for its path.
  // Every operation below must notice this before it talks to the SDK.
  const CameraEntity unknown(kv::CameraFields{.deviceName = "Ghost", .devicePath = "/dev/video9"});
  const auto expected = kv::CameraFailure(kNotInitialized);
  EXPECT_EQ(kvtest::run(repository.openCamera(unknown)).leftValue(), expected);
  EXPECT_EQ(kvtest::run(repository.getCameraInfo(unknown)).leftValue(), expected);
  EXPECT_EQ(kvtest::run(repository.getCameraDetails(unknown)).leftValue(), expected);
  EXPECT_EQ(kvtest::run(repository.updateCameraFormatInfo(unknown, {}, 0)).leftValue(), expected);
  EXPECT_EQ(kvtest::run(repository.closeCamera(unknown)).leftValue(), expected);
  EXPECT_EQ(kvtest::run(repository.releaseCamera(unknown)).leftValue(), expected);
  EXPECT_EQ(kvtest::run(repository.setOSPProfileFlag(unknown, kv::KyOspProfileFlag::enabled)).leftValue(), expected);
  EXPECT_EQ(kvtest::run(repository.updateCameraControlMode(unknown, kv::ControlMode::uvc)).leftValue(), expected);
  EXPECT_TRUE(sdk->calls().empty());
}

TEST_F(CameraRepositoryTest, FailedSdkCallsKeepThePreviousModel) {
  CameraEntity camera = ready(0);
  // Set with on(), this answer stays in force for the rest of the test, unlike once(), which
  // covers a single call.
  sdk->on("closeCamera", FakeChannelHandler::value(5));
  auto closed = kvtest::run(repository.closeCamera(camera));
  EXPECT_EQ(failureText(closed.leftValue()), "CameraFailure: Exception: Failed to close camera (code: 5)");
  // Answered from the cache: the model stored by the earlier open is still there, so the failed
  // close wrote nothing.
  EXPECT_TRUE(initialize(0).isOpen());

  sdk->on("setOSPProfileFlag", FakeChannelHandler::error("E", "refused"));
  auto flag = kvtest::run(repository.setOSPProfileFlag(camera, kv::KyOspProfileFlag::disabled));
  EXPECT_EQ(flag.leftValue().message().rfind("Exception: Failed to set OSP profile flag: ", 0), 0u);
  // The refused value was disabled; the cached flag still has its earlier value.
  EXPECT_EQ(initialize(0).ospProfileFlag(), kv::KyOspProfileFlag::enabled);

  sdk->on("releaseCameraHandle", FakeChannelHandler::value(2));
  auto released = kvtest::run(repository.releaseCamera(camera));
  EXPECT_EQ(released.leftValue(), kv::CameraFailure("Exception: Failed to release camera handle"));
  // A failed release must keep the entry, or the handle that the SDK still holds could no longer
  // be reached.
  EXPECT_EQ(repository.getCachedCameraHandle("/dev/video0"), KyCameraHandle{100});
}

TEST_F(CameraRepositoryTest, OpenCloseAndReleaseMoveTheEntry) {
  CameraEntity camera = initialize(0);
  // The first open fails with status 7 and the second gets the standing answer 0, so one camera
  // shows both outcomes.
  sdk->once("openCamera", FakeChannelHandler::value(7));
  EXPECT_EQ(kvtest::run(repository.openCamera(camera)).leftValue(),
            kv::CameraFailure("Exception: Failed to open camera (code: 7)"));
  EXPECT_FALSE(initialize(0).isOpen());

  camera = kvtest::run(repository.openCamera(camera)).rightValue();
  EXPECT_TRUE(camera.isOpen());
  camera = kvtest::run(repository.closeCamera(camera)).rightValue();
  EXPECT_FALSE(camera.isOpen());
  // Closing keeps the handle cached, so the camera can be opened again without a new
  // initialisation. Releasing is what drops it.
  EXPECT_EQ(repository.getCachedCameraHandle("/dev/video0"), KyCameraHandle{100});

  EXPECT_TRUE(kvtest::run(repository.releaseCamera(camera)).isRight());
  EXPECT_EQ(sdk->callsOf("releaseCameraHandle").at(0).arguments, kv::json(100));
  EXPECT_EQ(repository.getCachedCameraHandle("/dev/video0"), std::nullopt);
  // The local copy still looks initialised, but the cache entry is gone, and the cache decides.
  EXPECT_EQ(kvtest::run(repository.openCamera(camera)).leftValue(), kv::CameraFailure(kNotInitialized));
}

TEST_F(CameraRepositoryTest, InfoMergesWithTheCacheAndDropsTheDetails) {
  CameraEntity camera = ready(0);
  camera = kvtest::run(repository.updateCameraFormatInfo(camera, {{0, 640, 480, 30, kv::KyImageFormat::yuy2}}, 0))
               .rightValue();
  // The details come from several SDK answers: the product name from the boot data header, the
  // vendor id "3407" cut out of "vid_3407&pid_0a2b".
  camera = kvtest::run(repository.getCameraDetails(camera)).rightValue();
  EXPECT_EQ(camera.productName(), "P12");
  EXPECT_EQ(camera.vendorId(), "3407");
  EXPECT_EQ(camera.sensorModule(), "P12-C");

  // Reading the information again builds a new model: open state and formats are carried over from
  // the cached one, while the details just read are not.
  camera = kvtest::run(repository.getCameraInfo(camera)).rightValue();
  EXPECT_EQ(camera.deviceName(), "KV-0821-C12");
  EXPECT_EQ(camera.displayName(), "KV-0821-C12 (/dev/video0)");
  EXPECT_TRUE(camera.isOpen());
  EXPECT_EQ(camera.selectedFormatIndex(), 0);
  EXPECT_EQ(camera.formatList().size(), 1u);
  for (const auto& detail : {camera.productName(), camera.uid(), camera.vendorId(), camera.productId(),
                             camera.uvcModule(), camera.sensorModule()}) {
    EXPECT_EQ(detail, std::nullopt);
  }
  EXPECT_EQ(camera.usbSpeed(), std::nullopt);
}

TEST_F(CameraRepositoryTest, FormatInfoControlModeAndFlagUpdates) {
  CameraEntity camera = ready(0);
  const std::vector<kv::CameraFormatEntity> formats = {{0, 640, 480, 30, kv::KyImageFormat::yuy2},
                                                       {1, 1280, 720, 30, kv::KyImageFormat::mjpg}};
  camera = kvtest::run(repository.updateCameraFormatInfo(camera, formats, 1)).rightValue();
  // An absent index keeps the cached one; mode and flag come from the given camera.
  const CameraEntity edited =
      camera.copyWith({.controlMode = kv::ControlMode::uvc, .ospProfileFlag = kv::KyOspProfileFlag::enabledAndSave});
  // The new mode and flag travel in the given entity and end up in the result. The index was left
  // out, so the cached 1 survives.
  camera = kvtest::run(repository.updateCameraFormatInfo(edited, formats, std::nullopt)).rightValue();
  EXPECT_EQ(camera.selectedFormatIndex(), 1);
  EXPECT_EQ(camera.controlMode(), kv::ControlMode::uvc);
  EXPECT_EQ(camera.ospProfileFlag(), kv::KyOspProfileFlag::enabledAndSave);
  // Storing a flag through the format update changes the model alone; the device hears of it only
  // through setOSPProfileFlag below.
  EXPECT_TRUE(sdk->callsOf("setOSPProfileFlag").empty());

  camera = kvtest::run(repository.updateCameraControlMode(camera, kv::ControlMode::isp)).rightValue();
  EXPECT_EQ(initialize(0).controlMode(), kv::ControlMode::isp);

  camera = kvtest::run(repository.setOSPProfileFlag(camera, kv::KyOspProfileFlag::enabledAndSave)).rightValue();
  // The arguments are the handle, 100 for index 0, then 2 for enabledAndSave.
  EXPECT_EQ(sdk->callsOf("setOSPProfileFlag").at(0).arguments, (kv::json{100, 2}));
  EXPECT_EQ(initialize(0).ospProfileFlag(), kv::KyOspProfileFlag::enabledAndSave);
}

TEST_F(CameraRepositoryTest, ClearingTheCacheMakesNoSdkCall) {
  initialize(0);
  initialize(1);
  sdk->clearCalls();
  // A path that is not cached is accepted and changes nothing; the next call removes one of the
  // two entries and leaves the other.
  repository.clearCacheByDevicePath("/dev/video7");
  repository.clearCacheByDevicePath("/dev/video0");
  EXPECT_EQ(repository.cachedDevicePaths(), std::vector<std::string>{"/dev/video2"});
  EXPECT_TRUE(sdk->calls().empty());
  repository.debugCameraCache();
}

TEST_F(CameraRepositoryTest, DiscoveryFailureIsACameraFailure) {
  EXPECT_EQ(kvtest::run(repository.discoverCameras()).rightValue().deviceEntries(), kvtest::defaultDiscoveryEntries());
  sdk->once("discoverCameraDevices", FakeChannelHandler::error("E", "no bus"));
  auto result = kvtest::run(repository.discoverCameras());
  ASSERT_TRUE(result.isLeft());
  EXPECT_EQ(result.leftValue().kind(), kv::Failure::Kind::cameraFailure);
  // Prefix test: the text after the colon comes from the channel error and is not fixed here.
  EXPECT_EQ(result.leftValue().message().rfind("Exception: Failed to discover camera devices: ", 0), 0u);
}

}  // namespace
