/*
 * Runs the real format repository, data source and handle service against the simulated SDK
 * channel. A camera is first initialised through the camera repository, whose cache lets the
 * handle service turn a device path into an SDK handle; the format calls then send that handle on.
 * A test therefore needs initialize() before any format call that should reach the SDK. Success
 * arrives on the right side of the result and a failure on the left, its kind telling which layer
 * refused.
 */
#include <gtest/gtest.h>

#include "camera_sdk_fake.h"
#include "core/app_services/camera_handle_service.h"
#include "features/camera_management/data/repositories/camera_format_repository_impl.h"
#include "features/camera_management/data/repositories/camera_repository_impl.h"
#include "support/event_loop.h"

namespace {

using kvtest::FakeChannelHandler;

class CameraFormatRepositoryTest : public kvtest::CameraSdkTest {
 protected:
  // Fills the cache of the shared camera repository as a side effect; without that entry the
  // format calls find no handle, even for an entity whose flag says initialised.
  kv::CameraEntity initialize(int index) {
    kv::CameraDiscoveryEntity discovery(kvtest::defaultDiscoveryEntries(), QDateTime::currentDateTime());
    return kvtest::run(cameras->initializeCamera(index, discovery)).rightValue();
  }

  // Must stay declared before formats: members are initialised in declaration order, and the
  // initialiser of formats passes this pointer to the handle service.
  std::shared_ptr<kv::CameraRepositoryImpl> cameras = std::make_shared<kv::CameraRepositoryImpl>(
      std::make_shared<kv::CameraRemoteDataSourceImpl>(), std::make_shared<kv::CameraDetailsRemoteDataSourceImpl>());
  kv::CameraFormatRepositoryImpl formats{
      std::make_shared<kv::CameraFormatRemoteDataSourceImpl>(std::make_shared<kv::CameraHandleServiceImpl>(cameras))};
};

TEST_F(CameraFormatRepositoryTest, ListsTheFormatsInSdkOrder) {
  const kv::CameraEntity camera = initialize(0);
  auto result = kvtest::run(formats.getFormatList(camera));
  ASSERT_TRUE(result.isRight());
  std::vector<std::string> descriptions;
  for (const auto& format : result.rightValue()) descriptions.push_back(format.description());
  EXPECT_EQ(descriptions, (std::vector<std::string>{"640 x 480 @ 30fps (YUY2)", "1280 x 720 @ 30fps (MJPG)",
                                                    "1920 x 1080 @ 60fps (YUY2)"}));
  // The SDK gets the handle, not the index or the path: index 0 was given handle 100 + 0.
  EXPECT_EQ(sdk->callsOf("getFormatList").at(0).arguments, kv::json(100));
}

TEST_F(CameraFormatRepositoryTest, RefusesBeforeAnySdkCall) {
  const kv::CameraEntity notInitialized(kv::CameraFields{.deviceName = "Cam B", .devicePath = "/dev/video0"});
  const auto expected = kv::CameraFailure("Camera Cam B is not initialized");
  EXPECT_EQ(kvtest::run(formats.getFormatList(notInitialized)).leftValue(), expected);
  EXPECT_EQ(kvtest::run(formats.setFormat(notInitialized, 0)).leftValue(), expected);

  const kv::CameraEntity camera = initialize(0);
  // Initialising has itself called the SDK, so the log is emptied to make the check below speak
  // for setFormat alone.
  sdk->clearCalls();
  EXPECT_EQ(kvtest::run(formats.setFormat(camera, -1)).leftValue(),
            kv::ValidationFailure("Format index must be non-negative"));
  EXPECT_TRUE(sdk->calls().empty());
}

TEST_F(CameraFormatRepositoryTest, SetsAFormatByIndexUnchecked) {
  const kv::CameraEntity camera = initialize(1);
  // Index 17 is far past the three listed formats, yet it goes to the SDK as given; the only index
  // refused here is a negative one.
  EXPECT_TRUE(kvtest::run(formats.setFormat(camera, 17)).isRight());
  EXPECT_EQ(sdk->callsOf("setFormat").at(0).arguments, (kv::json{101, 17}));
}

TEST_F(CameraFormatRepositoryTest, DataSourceErrorsBecomeServerFailures) {
  const kv::CameraEntity camera = initialize(0);
  sdk->once("setFormat", FakeChannelHandler::value(4));
  EXPECT_EQ(kvtest::run(formats.setFormat(camera, 1)).leftValue(),
            kv::ServerFailure("Exception: Failed to set format (code: 4)"));

  // A text where the width should be a number makes the conversion of the list fail, not the SDK
  // call.
  sdk->once("getFormatList", FakeChannelHandler::value(kv::json::array({kv::json{{"width", "wide"}}})));
  auto badMap = kvtest::run(formats.getFormatList(camera));
  EXPECT_EQ(badMap.leftValue().kind(), kv::Failure::Kind::serverFailure);
  // rfind with start position 0 is a prefix test; the rest of the message is the wording of the
  // conversion error and is left open.
  EXPECT_EQ(badMap.leftValue().message().rfind("Exception: Unexpected error getting format list: ", 0), 0u);

  // Initialised by its flag but unknown to the cache: no handle.
  const kv::CameraEntity stray = camera.copyWith({.devicePath = "/dev/video9"});
  EXPECT_EQ(kvtest::run(formats.getFormatList(stray)).leftValue(),
            kv::ServerFailure("Exception: Camera handle not found for device /dev/video9"));
  EXPECT_EQ(kvtest::run(formats.setFormat(stray, 0)).leftValue(),
            kv::ServerFailure("Exception: Camera handle not found for device /dev/video9"));
}

}  // namespace
