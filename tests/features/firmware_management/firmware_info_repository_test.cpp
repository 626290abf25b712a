/*
 * Checks which firmware versions are read for each camera interface, in what order, and which
 * failure comes back when a read can't be made. The use case runs over the real repository, with a
 * stub supplying the camera handle and a fake channel handler answering and recording the SDK
 * calls. USB cameras read the UVC version, then RAVN, and the sensor only if RAVN fails; MIPI
 * cameras read RAVN alone. The last test drops the fake handler and reads from the simulated
 * camera, which has to be initialized and opened first.
 */
#include "features/firmware_management/data/repositories/firmware_info_repository_impl.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/app_services/camera_handle_service.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/channel/method_channel.h"
#include "features/firmware_management/domain/usecases/get_firmware_info_usecase.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"
#include "support/sim_control.h"

namespace kv {
namespace {

using kvtest::FakeChannelHandler;

// One handle for one device path.
class SingleHandle : public CameraHandleService {
 public:
  SingleHandle(std::string path, int64_t id) : path_(std::move(path)), id_(id) {}
  // Any path other than the one given at construction has no handle, which is how the tests reach
  // the "Camera handle not available" failure.
  std::optional<KyCameraHandle> getCameraHandle(const std::string& path) override {
    if (path != path_) return std::nullopt;
    return KyCameraHandle{id_};
  }
  bool validateHandle(const KyCameraHandle& handle) override { return handle.handleId > 0; }
  void debugCameraHandles() override {}

 private:
  std::string path_;
  int64_t id_;
};

// Sets the flags that a read needs, so a test for an unusable camera has to switch off just the
// one it is about.
CameraEntity openCamera(KyCameraInterfaceType type, const std::string& path = "/dev/video0") {
  return CameraEntity(CameraFields{.deviceName = "Kovira KV-0821-C12-M",
                                   .devicePath = path,
                                   .interfaceType = type,
                                   .isKoviraCamera = true,
                                   .isInitialized = true,
                                   .isOpen = true});
}

class FirmwareInfoRepositoryTest : public ::testing::Test {
 protected:
  // Every version read succeeds by default. A test that needs another answer registers it again
  // under the same method name.
  void SetUp() override {
    sdk = FakeChannelHandler::install("kovirasdk");
    sdk->on("getUSBFirmwareVersion", FakeChannelHandler::value("24.03.11"));
    sdk->on("getRAVNFirmwareVersion", FakeChannelHandler::value("3.2.0"));
    sdk->on("getSensorFirmwareVersion", FakeChannelHandler::value("1.6.2"));
  }
  // The registry is shared by the whole process, so a handler left in it would also answer later
  // tests.
  void TearDown() override { ChannelRegistry::instance().removeHandler("kovirasdk"); }

  Result<FirmwareInfoEntity> read(const CameraEntity& camera) { return kvtest::run(useCase.call(camera)); }

  std::shared_ptr<FakeChannelHandler> sdk;
  // Built with the fixture, before SetUp installs the handler. Handle id 7 is the number the tests
  // expect to find in the SDK call's arguments.
  GetFirmwareInfoUseCase useCase{
      std::make_shared<FirmwareInfoRepositoryImpl>(std::make_shared<SingleHandle>("/dev/video0", 7))};
};

TEST_F(FirmwareInfoRepositoryTest, UsbCamerasReadTheSensorFirmwareOnlyWhenTheRavnReadFails) {
  // The failed RAVN read isn't reported: its field stays empty and the sensor version "1.6.2" is
  // filled in instead.
  sdk->on("getRAVNFirmwareVersion", FakeChannelHandler::error("NOT_SUPPORTED", "no RAVN processor"));
  EXPECT_EQ(read(openCamera(KyCameraInterfaceType::usb)).rightValue(),
            (FirmwareInfoEntity{"24.03.11", "", "1.6.2", KyCameraInterfaceType::usb}));
  EXPECT_EQ(sdk->methods(),
            (std::vector<std::string>{"getUSBFirmwareVersion", "getRAVNFirmwareVersion", "getSensorFirmwareVersion"}));
  // The handle travels as a bare number, not wrapped in an object.
  EXPECT_EQ(sdk->callsOf("getUSBFirmwareVersion")[0].arguments, json(7));

  // An empty RAVN answer is a successful read: it is kept and the sensor is not asked.
  sdk->clearCalls();
  sdk->on("getRAVNFirmwareVersion", FakeChannelHandler::value(""));
  EXPECT_EQ(read(openCamera(KyCameraInterfaceType::usb)).rightValue(),
            (FirmwareInfoEntity{"24.03.11", "", "", KyCameraInterfaceType::usb}));
  // Counts from clearCalls() on; without that call the sensor read of the first half would make
  // this 1.
  EXPECT_EQ(sdk->countOf("getSensorFirmwareVersion"), 0);
}

TEST_F(FirmwareInfoRepositoryTest, MipiCamerasReadOnlyTheRavnFirmware) {
  const auto info = read(openCamera(KyCameraInterfaceType::mipiCsi2)).rightValue();
  EXPECT_EQ(info, (FirmwareInfoEntity{"", "3.2.0", "", KyCameraInterfaceType::mipiCsi2}));
  // The RAVN read alone is enough here: the UVC and sensor fields are empty because they were
  // never asked for, not because a read failed.
  EXPECT_EQ(sdk->methods(), (std::vector<std::string>{"getRAVNFirmwareVersion"}));
  EXPECT_EQ(info.toString(),
            "FirmwareInfoEntity(uvcFirmwareVersion: , ravnFirmwareVersion: 3.2.0, sensorFirmwareVersion: , "
            "interfaceType: KyCameraInterfaceType.mipiCsi2)");
}

TEST_F(FirmwareInfoRepositoryTest, UnusableCamerasAndFailedReadsGiveCameraFailures) {
  CameraEntity closed = openCamera(KyCameraInterfaceType::usb).copyWith({.isOpen = false});
  EXPECT_EQ(read(closed).leftValue(), CameraFailure("Camera must be initialized and open to get firmware info"));
  // A closed camera is turned down before the SDK is called.
  EXPECT_TRUE(sdk->calls().empty());
  // The stub knows only /dev/video0, so this camera is open but has no handle.
  EXPECT_EQ(read(openCamera(KyCameraInterfaceType::usb, "/dev/video9")).leftValue(),
            CameraFailure("Camera handle not available"));
  EXPECT_EQ(read(openCamera(KyCameraInterfaceType::ethernet)).leftValue(),
            CameraFailure("Unsupported interface type: KyCameraInterfaceType.ethernet"));
  // Still empty after the missing handle and the unsupported interface, so neither of them reached
  // the SDK.
  EXPECT_TRUE(sdk->calls().empty());

  // With both reads failing, the sensor's error is the one returned, since the RAVN error only
  // leads on to the sensor read. The UVC read still gives its default answer.
  sdk->on("getRAVNFirmwareVersion", FakeChannelHandler::error("E", "ravn"));
  sdk->on("getSensorFirmwareVersion", FakeChannelHandler::error("E", "sensor"));
  const auto sensor = read(openCamera(KyCameraInterfaceType::usb));
  ASSERT_TRUE(sensor.isLeft());
  // rfind with position 0 matches only at the start, so it works as a prefix test; the rest of the
  // message comes from the channel error.
  EXPECT_EQ(sensor.leftValue().message().rfind("Failed to get sensor firmware version: ", 0), 0u)
      << sensor.leftValue().message();

  // RAVN and sensor still fail from above, yet the UVC error wins because that read comes first
  // and ends the attempt.
  sdk->on("getUSBFirmwareVersion", FakeChannelHandler::error("E", "usb"));
  EXPECT_EQ(read(openCamera(KyCameraInterfaceType::usb))
                .leftValue()
                .message()
                .rfind("Failed to get UVC firmware version: ", 0),
            0u);
  // On MIPI the same RAVN error is final: no sensor read follows to replace it.
  EXPECT_EQ(read(openCamera(KyCameraInterfaceType::mipiCsi2))
                .leftValue()
                .message()
                .rfind("Failed to get RAVN firmware version: ", 0),
            0u);
}

TEST(FirmwareInfoStandInTest, TheSimulatedMakerUsbCameraReportsItsVersions) {
  // With no fake handler registered, the SDK calls reach the simulated camera instead of canned
  // answers.
  ChannelRegistry::instance().removeHandler("kovirasdk");
  auto& sim = kvtest::SimControl::instance();
  sim.reset();
  auto initialized = kvtest::run(KoviraSDKService::initializeCameraDevice(0));
  // Has to hold before the handle is taken out of data() on the next line.
  ASSERT_TRUE(initialized.isSuccess());
  const KyCameraHandle handle = *initialized.data();
  ASSERT_TRUE(kvtest::run(KoviraSDKService::openCamera(handle)).isSuccess());

  // The stub passes on the id that the simulator gave out, so the reads address the camera opened
  // above.
  GetFirmwareInfoUseCase useCase(
      std::make_shared<FirmwareInfoRepositoryImpl>(std::make_shared<SingleHandle>("/dev/video0", handle.handleId)));
  const auto info = kvtest::run(useCase.call(openCamera(KyCameraInterfaceType::usb)));
  ASSERT_TRUE(info.isRight()) << info.leftValue().message();
  EXPECT_EQ(info.rightValue().uvcFirmwareVersion, "24.03.11");
  // The sensor is asked only after a failed RAVN read, so a version here also shows that the
  // simulated USB camera gives no RAVN version.
  EXPECT_EQ(info.rightValue().sensorFirmwareVersion, "1.6.2");

  // Undone in reverse order, close before release. The simulator is a shared instance, so it is
  // reset again for the tests that follow.
  kvtest::run(KoviraSDKService::closeCamera(handle));
  kvtest::run(KoviraSDKService::releaseCameraHandle(handle));
  sim.reset();
}

}  // namespace
}  // namespace kv
