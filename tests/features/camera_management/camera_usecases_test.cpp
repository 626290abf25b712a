/*
 * Runs the camera use cases over the production repositories and data sources, with the SDK
 * channel and the streaming service replaced by fakes. Calls pass from a use case through a
 * repository and its data source to the fake channel, whose log shows which SDK methods ran and in
 * what order. The fixture's use cases share one camera repository, so a camera selected in one
 * step is cached for a later selection, close or release. Tests clear the log between such steps
 * and set replies either for good or for one call, to see what remains after a failure part way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "camera_sdk_fake.h"
#include "core/app_services/camera_handle_service.h"
#include "core/platform/service_locator.h"
#include "core/utils/camera_utils.h"
#include "features/camera_management/data/camera_management_registrations.h"
#include "features/camera_management/data/repositories/camera_format_repository_impl.h"
#include "features/camera_management/data/repositories/camera_repository_impl.h"
#include "features/camera_management/domain/usecases/camera_usecases.h"
#include "support/event_loop.h"

namespace {

using kv::CameraEntity;
using kvtest::FakeChannelHandler;
using Methods = std::vector<std::string>;

// Treats the paths in the streaming set as active streams. A stop is recorded before the failure
// check, so stops counts attempts, and a failed one leaves the path in the set as still streaming.
class FakeStreamingService : public kv::CameraStreamingService {
 public:
  bool isStreaming(const std::string& devicePath) override { return streaming.count(devicePath) != 0; }
  QCoro::Task<kv::Result<kv::Unit>> startStreaming(CameraEntity, std::function<void(int)>) override {
    co_return kv::success();
  }
  QCoro::Task<kv::Result<kv::Unit>> stopStreaming(std::string devicePath) override {
    stops.push_back(devicePath);
    if (stopFailure) co_return kv::failure<kv::Unit>(*stopFailure);
    streaming.erase(devicePath);
    co_return kv::success();
  }
  std::set<std::string> streaming;
  std::vector<std::string> stops;
  std::optional<kv::Failure> stopFailure;
};

// Adds the repositories and use cases to the SDK fake of the base fixture. The handles the tests
// see are 100 for index 0 and 101 for index 1.
class CameraUseCasesTest : public kvtest::CameraSdkTest {
 protected:
  void SetUp() override {
    CameraSdkTest::SetUp();
    // Options not initialised: the resolution order decides.
    kv::CameraUtils::setPreferredStreamFormatReader([] { return std::optional<kv::PreferredStreamFormat>(); });
  }
  // The reader is set on the class and not on an object, so it would stay in force for later tests
  // if it were not cleared.
  void TearDown() override {
    kv::CameraUtils::setPreferredStreamFormatReader({});
    CameraSdkTest::TearDown();
  }

  kv::CameraDiscoveryEntity discovery() {
    return kv::CameraDiscoveryEntity(kvtest::defaultDiscoveryEntries(), QDateTime::currentDateTime());
  }
  // Uses EXPECT because gtest's fatal ASSERT macros return without a value and do not compile in a
  // function that returns one.
  CameraEntity select(int index) {
    auto result = kvtest::run(selectUseCase.call(index, discovery()));
    EXPECT_TRUE(result.isRight()) << (result.isLeft() ? result.leftValue().message() : "");
    return result.rightValue();
  }
  // The calls made since the last clear, with the concurrent detail reads sorted.
  Methods methodsWithSortedDetails(size_t detailsFrom, size_t detailsCount) {
    Methods methods = sdk->methods();
    if (methods.size() >= detailsFrom + detailsCount) {
      std::sort(methods.begin() + static_cast<long>(detailsFrom),
                methods.begin() + static_cast<long>(detailsFrom + detailsCount));
    }
    return methods;
  }

  // Members are initialised in the order they are declared, so the repositories must stay above
  // the use cases that take them. The format side finds its handles through this same camera
  // repository, and a separate one would not know the cameras opened here.
  std::shared_ptr<kv::CameraRepositoryImpl> cameras = std::make_shared<kv::CameraRepositoryImpl>(
      std::make_shared<kv::CameraRemoteDataSourceImpl>(), std::make_shared<kv::CameraDetailsRemoteDataSourceImpl>());
  std::shared_ptr<kv::CameraFormatRepositoryImpl> formats = std::make_shared<kv::CameraFormatRepositoryImpl>(
      std::make_shared<kv::CameraFormatRemoteDataSourceImpl>(std::make_shared<kv::CameraHandleServiceImpl>(cameras)));
  std::shared_ptr<FakeStreamingService> streaming = std::make_shared<FakeStreamingService>();
  kv::SelectCameraUseCase selectUseCase{cameras, formats};
  kv::DialogCameraSelectionUseCase dialogUseCase{cameras, formats};
  kv::CloseCameraUseCase closeUseCase{cameras, streaming};
  kv::ReleaseCameraUseCase releaseUseCase{cameras};
};

const Methods kInfoReads = {"getDeviceName", "getDeviceInterfaceType", "isKoviraCamera", "getOSPProfileFlag"};
// Has to be written in the order std::sort produces, which goes by character code: getHardwareID
// stands before getHeaderVersion because a precedes e. The repeated names are separate reads, and
// each must show up.
const Methods kUsbDetailReadsSorted = {"getBootdataHeaderV3", "getBootdataHeaderV3", "getDeviceName",
                                       "getHardwareID",       "getHeaderVersion",    "getHeaderVersion",
                                       "getUSBDeviceSpeed"};

Methods concat(std::initializer_list<Methods> parts) {
  Methods all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(CameraUseCasesTest, SelectingANewCameraRunsTheWholeSequence) {
  const CameraEntity camera = select(0);
  // The four information reads are compared in their exact order; just the seven detail reads
  // after them may come in any order.
  EXPECT_EQ(methodsWithSortedDetails(6, 7),
            concat({{"initializeCameraDevice", "openCamera"}, kInfoReads, kUsbDetailReadsSorted, {"getFormatList"}}));
  EXPECT_TRUE(camera.isOpen());
  EXPECT_EQ(camera.devicePath(), "/dev/video0");
  EXPECT_EQ(camera.deviceName(), "KV-0821-C12");
  EXPECT_EQ(camera.productName(), "P12");
  EXPECT_EQ(camera.formatList().size(), 3u);
  // 1920 x 1080 comes first in the resolution order.
  EXPECT_EQ(camera.selectedFormatIndex(), 2);
  EXPECT_EQ(camera.selectedFormat()->description(), "1920 x 1080 @ 60fps (YUY2)");
  // A plain selection chooses a format in the entity but does not send it to the camera. The
  // dialog selection does.
  EXPECT_TRUE(sdk->callsOf("setFormat").empty());
  // What is cached is what came back.
  EXPECT_EQ(kvtest::run(cameras->initializeCamera(0, discovery())).rightValue(), camera);
}

TEST_F(CameraUseCasesTest, SelectingACachedOpenCameraStartsWithTheInformation) {
  select(0);
  sdk->clearCalls();
  const CameraEntity again = select(0);
  // The window starts at 4 instead of 6, because a cached open camera needs neither a new handle
  // nor another open call.
  EXPECT_EQ(methodsWithSortedDetails(4, 7), concat({kInfoReads, kUsbDetailReadsSorted, {"getFormatList"}}));
  EXPECT_EQ(again.selectedFormatIndex(), 2);
}

TEST_F(CameraUseCasesTest, SelectingAClosedCachedCameraOpensItWithoutANewHandle) {
  const CameraEntity camera = select(1);
  // Closing keeps the camera in the cache with its handle, which is what lets the next selection
  // skip initialisation. Release drops it.
  ASSERT_TRUE(kvtest::run(closeUseCase.call(camera)).isRight());
  sdk->clearCalls();
  select(1);
  EXPECT_EQ(sdk->countOf("initializeCameraDevice"), 0);
  EXPECT_EQ(sdk->methods().front(), "openCamera");
  // The handle from the first selection is used again.
  EXPECT_EQ(sdk->callsOf("openCamera").at(0).arguments, kv::json(101));
}

TEST_F(CameraUseCasesTest, SelectingAMipiCameraReadsOnlyTheHeaderDetails) {
  const CameraEntity camera = select(2);
  // A MIPI camera has four detail reads, not seven: the device name, hardware id and USB speed
  // reads are left out, and the fields checked below for vendor, speed and UVC module stay empty.
  EXPECT_EQ(methodsWithSortedDetails(6, 4),
            concat({{"initializeCameraDevice", "openCamera"},
                    kInfoReads,
                    {"getBootdataHeaderV3", "getBootdataHeaderV3", "getHeaderVersion", "getHeaderVersion"},
                    {"getFormatList"}}));
  EXPECT_EQ(camera.interfaceType(), kv::KyCameraInterfaceType::mipiCsi2);
  EXPECT_EQ(camera.vendorId(), std::nullopt);
  EXPECT_EQ(camera.usbSpeed(), std::nullopt);
  EXPECT_EQ(camera.uvcModule(), std::nullopt);
  EXPECT_EQ(camera.sensorModule(), "P12-C");
}

TEST_F(CameraUseCasesTest, ASelectionThatFailsPartWayKeepsWhatItDid) {
  // Any open result other than 0 would do; 5 is easy to find again in the message.
  sdk->once("openCamera", FakeChannelHandler::value(5));
  auto failed = kvtest::run(selectUseCase.call(0, discovery()));
  ASSERT_TRUE(failed.isLeft());
  EXPECT_EQ(failed.leftValue(), kv::CameraFailure("Exception: Failed to open camera (code: 5)"));
  // The handle was cached before the open failed and is kept, so the next attempt begins with
  // openCamera and does not initialise a second time.
  EXPECT_EQ(cameras->getCachedCameraHandle("/dev/video0"), kv::KyCameraHandle{100});
  sdk->clearCalls();
  select(0);
  EXPECT_EQ(sdk->methods().front(), "openCamera");

  // An error reply on the channel turns into a server failure, while the bad return code of
  // openCamera above became a camera failure.
  sdk->once("getFormatList", FakeChannelHandler::error("E", "busy"));
  auto noFormats = kvtest::run(selectUseCase.call(0, discovery()));
  EXPECT_EQ(noFormats.leftValue().kind(), kv::Failure::Kind::serverFailure);
  // rfind with position 0 can match at the start alone, so this checks the prefix and leaves the
  // rest of the text, which comes from the channel error, open.
  EXPECT_EQ(noFormats.leftValue().message().rfind("Exception: Failed to get format list: ", 0), 0u);
}

TEST_F(CameraUseCasesTest, EmptyFormatListSelectsNoFormat) {
  // An empty list is a valid answer: the selection succeeds and leaves both the index and the
  // format unset.
  sdk->on("getFormatList", FakeChannelHandler::value(kv::json::array()));
  const CameraEntity camera = select(1);
  EXPECT_FALSE(camera.hasFormatList());
  EXPECT_EQ(camera.selectedFormatIndex(), std::nullopt);
  EXPECT_EQ(camera.selectedFormat(), std::nullopt);
}

TEST_F(CameraUseCasesTest, DialogSelectionAlsoSetsTheFormat) {
  auto result = kvtest::run(dialogUseCase.call(1, discovery()));
  ASSERT_TRUE(result.isRight());
  EXPECT_EQ(result.rightValue().selectedFormatIndex(), 2);
  // The call carries handle 101 and format index 2, the same index that the returned camera has.
  EXPECT_EQ(sdk->callsOf("setFormat").at(0).arguments, (kv::json{101, 2}));
  EXPECT_EQ(sdk->methods().back(), "setFormat");

  sdk->once("setFormat", FakeChannelHandler::value(9));
  EXPECT_EQ(kvtest::run(dialogUseCase.call(1, discovery())).leftValue(),
            kv::ServerFailure("Exception: Failed to set format (code: 9)"));

  // With no format to set, the dialog selection fails, although a plain selection accepts the same
  // empty list.
  sdk->on("getFormatList", FakeChannelHandler::value(kv::json::array()));
  auto empty = kvtest::run(dialogUseCase.call(1, discovery()));
  ASSERT_TRUE(empty.isLeft());
  EXPECT_EQ(empty.leftValue().kind(), kv::Failure::Kind::cameraFailure);
  EXPECT_EQ(empty.leftValue().message().rfind("Unexpected error during dialog camera selection: ", 0), 0u);
}

TEST_F(CameraUseCasesTest, ClosingStopsAStreamFirst) {
  CameraEntity camera = select(0);
  sdk->clearCalls();
  EXPECT_FALSE(kvtest::run(closeUseCase.call(camera)).rightValue().isOpen());
  EXPECT_TRUE(streaming->stops.empty());
  EXPECT_EQ(sdk->methods(), Methods{"closeCamera"});

  // The camera was closed above, so it is selected again to be open for the next part.
  camera = select(0);
  streaming->streaming.insert("/dev/video0");
  streaming->stopFailure = kv::CameraFailure("Failed to stop streaming: stuck");
  sdk->clearCalls();
  EXPECT_EQ(kvtest::run(closeUseCase.call(camera)).leftValue(), kv::CameraFailure("Failed to stop streaming: stuck"));
  // A failed stop ends the close before closeCamera is sent, and the cached camera stays open.
  // Closing the device under a running stream is thereby avoided.
  EXPECT_TRUE(sdk->calls().empty());
  EXPECT_TRUE(kvtest::run(cameras->initializeCamera(0, discovery())).rightValue().isOpen());

  streaming->stopFailure.reset();
  EXPECT_FALSE(kvtest::run(closeUseCase.call(camera)).rightValue().isOpen());
  // Two entries for one path: the attempt that failed and the one that went through.
  EXPECT_EQ(streaming->stops, (std::vector<std::string>{"/dev/video0", "/dev/video0"}));
}

TEST_F(CameraUseCasesTest, ReleaseDropsTheCamera) {
  const CameraEntity camera = select(0);
  EXPECT_TRUE(kvtest::run(releaseUseCase.call(camera)).isRight());
  EXPECT_EQ(cameras->getCachedCameraHandle("/dev/video0"), std::nullopt);
  // The first release removed the camera from the cache, so the second finds nothing to release
  // and reports it as not initialised.
  EXPECT_EQ(kvtest::run(releaseUseCase.call(camera)).leftValue(),
            kv::CameraFailure("Camera not initialized. Call initializeCamera first."));
}

// A repository whose flag write throws.
class ThrowingFlagRepository : public kv::CameraRepositoryImpl {
 public:
  // The data sources are null, so just the overridden method may be used on this repository; an
  // inherited one that reaches for its data source would have nothing to call.
  ThrowingFlagRepository() : CameraRepositoryImpl(nullptr, nullptr) {}
  QCoro::Task<kv::Result<CameraEntity>> setOSPProfileFlag(CameraEntity, kv::KyOspProfileFlag) override {
    throw std::runtime_error("bus error");
    // Not reached, but the co_return makes this function a coroutine. The exception is therefore
    // kept in the task and raised when the use case awaits it, not at the call.
    co_return kv::failure<CameraEntity>(kv::CameraFailure(""));
  }
};

TEST_F(CameraUseCasesTest, OspProfileFlag) {
  kv::SetOspProfileFlagUseCase useCase(cameras);
  // Initialisation is not set in these fields, so the use case must refuse before it asks the
  // repository.
  const CameraEntity notInitialized(kv::CameraFields{.devicePath = "/dev/video0"});
  EXPECT_EQ(kvtest::run(useCase.call(notInitialized, kv::KyOspProfileFlag::enabled)).leftValue(),
            kv::CameraFailure("Camera must be initialized before setting OSP profile flag"));

  const CameraEntity camera = select(0);
  auto set = kvtest::run(useCase.call(camera, kv::KyOspProfileFlag::enabledAndSave));
  EXPECT_EQ(set.rightValue(), camera.copyWith({.ospProfileFlag = kv::KyOspProfileFlag::enabledAndSave}));
  // Handle 100 and the value 2, which is how enabledAndSave goes to the SDK.
  EXPECT_EQ(sdk->callsOf("setOSPProfileFlag").at(0).arguments, (kv::json{100, 2}));

  // Shows that an exception from the repository comes back as a failure naming the requested flag,
  // and does not escape the use case.
  kv::SetOspProfileFlagUseCase throwing(std::make_shared<ThrowingFlagRepository>());
  EXPECT_EQ(kvtest::run(throwing.call(camera, kv::KyOspProfileFlag::enabledAndSave)).leftValue(),
            kv::CameraFailure("Failed to set OSP profile flag to KyOspProfileFlag.enabledAndSave: bus error"));
}

TEST_F(CameraUseCasesTest, ControlModeCopiesKeepTheirKind) {
  kv::ToggleControlModeUseCase useCase(cameras);
  const CameraEntity camera = select(0);
  sdk->clearCalls();
  // The camera is already in this mode, so the result equals the input.
  EXPECT_EQ(useCase.setControlMode(camera, kv::ControlMode::isp).rightValue(), camera);
  const CameraEntity uvc = useCase.setControlMode(camera, kv::ControlMode::uvc).rightValue();
  EXPECT_EQ(uvc, camera.copyWith({.controlMode = kv::ControlMode::uvc}));
  EXPECT_TRUE(sdk->calls().empty());
  // The new mode lives in the returned copy only. The cached camera keeps isp, so a caller has to
  // hold on to the copy.
  EXPECT_EQ(kvtest::run(cameras->initializeCamera(0, discovery())).rightValue().controlMode(), kv::ControlMode::isp);

  // A model has to come back as a model even though the result type is the plain entity; a copy
  // made through the base fields would lose its kind.
  const kv::CameraModel model(camera.fields(), {100});
  const CameraEntity modelCopy = useCase.setControlMode(model, kv::ControlMode::uvc).rightValue();
  EXPECT_TRUE(modelCopy.isModel());
  EXPECT_EQ(modelCopy, model.copyWith({.controlMode = kv::ControlMode::uvc}));

  for (auto mode : {kv::ControlMode::uvc, kv::ControlMode::isp}) {
    EXPECT_EQ(useCase.setControlMode(CameraEntity(kv::CameraFields{}), mode).leftValue(),
              kv::CameraFailure("Camera must be initialized before changing control mode"));
  }
}

TEST_F(CameraUseCasesTest, YamlRoutesFailureTexts) {
  // This text covers -1 and an empty reply, both of which count as a file that could not be
  // loaded. The other codes below count as a loaded file whose activation failed.
  const std::string load =
      "Failed to load YAML route file \"/r.yaml\": Failed to set YAML routes (code: -1). Check if the file exists and "
      "is valid YAML.";
  const auto activation = [](const std::string& error) {
    return "Failed to activate YAML routes from \"/r.yaml\": " + error +
           ". The YAML file was loaded but activation failed.";
  };
  // A case without a message is one that must succeed.
  struct Case {
    FakeChannelHandler::Answer reply;
    std::optional<std::string> message;
  };
  const std::vector<Case> cases = {
      {FakeChannelHandler::value(0), std::nullopt},
      {FakeChannelHandler::value(-1), load},
      {FakeChannelHandler::null(), load},
      {FakeChannelHandler::value(-12), activation("Failed to set YAML routes (code: -12)")},
      {FakeChannelHandler::value(-100), activation("Failed to set YAML routes (code: -100)")},
      {FakeChannelHandler::value(-3), activation("Failed to set YAML routes (code: -3)")},
  };
  kv::SetYamlRoutesUseCase useCase;
  for (const Case& c : cases) {
    // Each reply holds for one call, so a case cannot pass on the answer of the one before it.
    sdk->once("setYamlRoutes", c.reply);
    auto result = kvtest::run(useCase.call("/r.yaml"));
    if (c.message) {
      EXPECT_EQ(result.leftValue(), kv::CameraFailure(*c.message));
    } else {
      EXPECT_TRUE(result.isRight());
    }
  }
  EXPECT_EQ(sdk->callsOf("setYamlRoutes").at(0).arguments, (kv::json{{"yamlPath", "/r.yaml"}}));

  // A channel error is worded as an activation failure as well, since it is not one of the two
  // replies that mean a failed load.
  sdk->once("setYamlRoutes", FakeChannelHandler::error("E", "bad"));
  auto raised = kvtest::run(useCase.call("/r.yaml"));
  EXPECT_EQ(raised.leftValue().message().rfind("Failed to activate YAML routes from \"/r.yaml\": Failed to set YAML "
                                               "routes: ",
                                               0),
            0u);

  sdk->clearCalls();
  sdk->once("resetActiveRoutes", FakeChannelHandler::value(2));
  EXPECT_EQ(
      kvtest::run(useCase.call("/r.yaml")).leftValue(),
      kv::CameraFailure("Failed to reset active routes before loading YAML: Failed to reset active routes (code: 2)"));
  // The active routes are reset first, and a failed reset ends the sequence: setYamlRoutes is not
  // sent.
  EXPECT_EQ(sdk->methods(), Methods{"resetActiveRoutes"});
}

TEST_F(CameraUseCasesTest, DiscoveryAndFormatListPassThrough) {
  kv::DiscoverCamerasUseCase discover(cameras);
  EXPECT_EQ(kvtest::run(discover.call()).rightValue().deviceEntries(), kvtest::defaultDiscoveryEntries());
  kv::GetFormatListUseCase list(formats);
  EXPECT_EQ(kvtest::run(list.call(select(0))).rightValue().size(), 3u);
}

TEST_F(CameraUseCasesTest, TheServiceLocatorSharesOneRepository) {
  kv::registerCameraManagement(kv::sl);
  auto repository = kv::sl.get<kv::CameraRepository>();
  // Comparing addresses proves that the interface and the concrete type lead to one object. Two
  // repositories would have separate caches, and a camera opened through one would be unknown to
  // the other.
  EXPECT_EQ(repository.get(), kv::sl.get<kv::CameraRepositoryImpl>().get());
  auto selected = kvtest::run(kv::sl.get<kv::SelectCameraUseCase>()->call(1, discovery()));
  ASSERT_TRUE(selected.isRight());
  // Both lookups find the handle that the selection cached, so the handle service reads from the
  // shared repository as well.
  EXPECT_EQ(kv::sl.get<kv::CameraHandleService>()->getCameraHandle("/dev/video2"), kv::KyCameraHandle{101});
  EXPECT_EQ(repository->getCachedCameraHandle("/dev/video2"), kv::KyCameraHandle{101});
  // The locator is global, so its registrations would otherwise carry over into later tests.
  kv::sl.reset();
}

}  // namespace
