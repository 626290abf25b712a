/*
 * Runs the sensor firmware update use case against two back ends and compares the progress texts
 * and SDK calls it produces. The first fixture answers the SDK channel from a script, so a test
 * can refuse one step and see which calls clean up after it. The second drives the simulated SDK
 * and reads the versions back after the write. In both, `update` builds the parameters, runs the
 * coroutine to its end and returns the events as text. The last two tests check the format choice
 * and a failure text without a camera.
 */
#include "features/firmware_management/domain/usecases/sensor_firmware_update_usecase.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "core/app_services/camera_handle_service.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/channel/method_channel.h"
#include "core/utils/asset_paths.h"
#include "features/camera_management/domain/repositories/camera_repository.h"
#include "features/camera_management/domain/services/camera_streaming_service.h"
#include "features/camera_management/domain/usecases/camera_usecases.h"
#include "features/firmware_management/data/repositories/firmware_info_repository_impl.h"
#include "features/firmware_management/domain/usecases/get_firmware_info_usecase.h"
#include "kovirasdk/kovira_sdk_platform.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"
#include "support/firmware_progress_text.h"
#include "support/recorded_delays.h"
#include "support/sim_control.h"

namespace kv {
namespace {

using kvtest::FakeChannelHandler;

// Writes the flags it is given; every other operation is out of scope here.
class FlagRepository : public CameraRepository {
 public:
  QCoro::Task<Result<CameraDiscoveryEntity>> discoverCameras() override { co_return unused<CameraDiscoveryEntity>(); }
  QCoro::Task<Result<CameraEntity>> initializeCamera(int, std::optional<CameraDiscoveryEntity>) override {
    co_return unused<CameraEntity>();
  }
  QCoro::Task<Result<CameraEntity>> openCamera(CameraEntity) override { co_return unused<CameraEntity>(); }
  QCoro::Task<Result<CameraEntity>> getCameraInfo(CameraEntity) override { co_return unused<CameraEntity>(); }
  QCoro::Task<Result<CameraEntity>> getCameraDetails(CameraEntity) override { co_return unused<CameraEntity>(); }
  QCoro::Task<Result<CameraEntity>> updateCameraFormatInfo(CameraEntity, std::vector<CameraFormatEntity>,
                                                           std::optional<int>) override {
    co_return unused<CameraEntity>();
  }
  QCoro::Task<Result<CameraEntity>> closeCamera(CameraEntity) override { co_return unused<CameraEntity>(); }
  QCoro::Task<Result<Unit>> releaseCamera(CameraEntity) override { co_return unused<Unit>(); }
  // Records the flag before answering, so `flags` keeps the order of the writes. The returned copy
  // carries the new flag, as a caller would expect from a successful write.
  QCoro::Task<Result<CameraEntity>> setOSPProfileFlag(CameraEntity camera, KyOspProfileFlag flag) override {
    flags.push_back(flag);
    co_return success(camera.copyWith({.ospProfileFlag = flag}));
  }
  QCoro::Task<Result<CameraEntity>> updateCameraControlMode(CameraEntity, ControlMode) override {
    co_return unused<CameraEntity>();
  }
  void clearCacheByDevicePath(const std::string&) override {}
  std::optional<KyCameraHandle> getCachedCameraHandle(const std::string&) const override { return std::nullopt; }
  void debugCameraCache() const override {}

  // Answers with a failure rather than a made-up success, so a run that strays into an operation
  // outside this test gets a failed result instead of plausible data.
  template <class T>
  static Result<T> unused() {
    return failure<T>(CameraFailure("unused"));
  }
  std::vector<KyOspProfileFlag> flags;
};

// Notes the preview stop in a list it shares with the fixture, where the recording hook writes
// too; one list is what makes the order of the two checkable. The list is held by reference and
// has to outlive this object.
class FakeSensorStreaming : public CameraStreamingService {
 public:
  explicit FakeSensorStreaming(std::vector<std::string>& order) : order_(order) {}
  bool isStreaming(const std::string&) override { return false; }
  QCoro::Task<Result<Unit>> startStreaming(CameraEntity, std::function<void(int)>) override {
    co_return success(Unit{});
  }
  QCoro::Task<Result<Unit>> stopStreaming(std::string) override {
    order_.push_back("stop preview");
    // The stop fails on purpose. The successful runs below still reach their last event, which
    // shows that the sensor update goes on whatever this result is.
    co_return failure<Unit>(CameraFailure("not examined"));
  }

 private:
  std::vector<std::string>& order_;
};

// Hands out handle 7 until its lookups are used up, then answers as if the camera had gone. With
// `lookupsLeft` at 1 the run can start, but its next lookup finds nothing, so the loss falls in
// the middle of the update.
class FakeSensorHandles : public CameraHandleService {
 public:
  std::optional<KyCameraHandle> getCameraHandle(const std::string&) override {
    if (lookupsLeft == 0) return std::nullopt;
    --lookupsLeft;
    return KyCameraHandle{7};
  }
  bool validateHandle(const KyCameraHandle&) override { return true; }
  void debugCameraHandles() override {}
  int lookupsLeft = 100;
};

// Only the pixel format and the size vary between test formats, since these decide which format
// the update picks.
CameraFormatEntity format(KyImageFormat kind, int width, int height) { return {0, width, height, 30, kind}; }

// Expected events in the form `describeProgress` gives them: parts parted by bars, with the
// percentage last. An empty middle part leaves two spaces between the bars, and these must stay
// for the comparison to hold.
const std::string kSensorPreparing = "Preparing Firmware |  | 0";
const std::string kStart = "Start update sensor firmware |  | 0";
const std::string kCleaning = "Cleaning ISP bootdata ... |  | 0";
const std::string kSensorWriting = "Updating... |  | 0";
const std::string kFlag = "Setting OSP profile flag | Please wait ... | 0";
const std::string kReset = "Reset UVC | Please wait ... | 0";
const std::string kSensorCongrats = "Congrats! | Updated Successfully! | 100";

// Fixture over the scripted channel. Unless a test changes the script, each SDK call answers 0 and
// the write reports 50 and 100 percent, so a test only has to arrange what differs from a
// successful run.
class SensorFirmwareUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Dropping the old platform instance first makes the next line create a fresh one, so no state
    // of an earlier test's instance carries over.
    KoviraSDKPlatform::setInstance(nullptr);
    KoviraSDKPlatform::instance();
    sdk = FakeChannelHandler::install("kovirasdk");
    // The answer for methods without a script of their own. A later `on` for one method takes
    // precedence, which is how the failure cases refuse a single step.
    sdk->otherwise(FakeChannelHandler::value(0));
    writeReports({50, 100}, 0);
    // The file is a local object, so it is closed and its content flushed when this function
    // returns, before a test starts an update that needs it.
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("image");
    // Waits go through the recorder, which lets a test check how long the use case wanted to wait
    // and whether it waited at all.
    useCase.setDelay(delays.function());
    useCase.setStopRecordingIfRunning([this](std::string) -> QCoro::Task<> {
      order.push_back("stop recording");
      co_return;
    });
  }
  // The scripted answers capture this fixture, so the handler has to leave the registry before the
  // fixture is destroyed.
  void TearDown() override { ChannelRegistry::instance().removeHandler("kovirasdk"); }

  // Scripts the write so that its progress messages are sent from inside the call, before the
  // status is returned. Percentages and status are independent: `{100}` with -1 is a write that
  // reports completion and then fails.
  void writeReports(std::vector<int> percents, int status) {
    sdk->on("upgradeSensorFW", FakeChannelHandler::computed([this, percents, status](const json&) {
              for (int percent : percents)
                sdk->sendToApp("onProgressUpdate", json{{"type", "sensor_upgrade_progress"}, {"progress", percent}});
              return json(status);
            }));
  }

  // Runs one update and returns its events in order. The camera starts in format 0, yuy2 at
  // 1920x1080, while its smallest mjpg format is index 2 at 640x480. A run should therefore switch
  // with `setFormat [7,2]` and go back with `setFormat [7,0]`. `release` decides whether a
  // firmware entry accompanies the file or the file counts as picked by hand.
  std::vector<std::string> update(KyCameraInterfaceType interface, std::string uvcVersion, bool release = true) {
    SensorFirmwareUpdateParams params{
        .camera = CameraEntity(
            CameraFields{.deviceName = "Kovira KV-0821-C12-M",
                         .devicePath = "/dev/video0",
                         .interfaceType = interface,
                         .isInitialized = true,
                         .formatList = {format(KyImageFormat::yuy2, 1920, 1080), format(KyImageFormat::mjpg, 1280, 720),
                                        format(KyImageFormat::mjpg, 640, 480)},
                         .selectedFormatIndex = 0}),
        .firmware = std::nullopt,
        .localFilePath = image.toStdString(),
        .firmwareType = FirmwareType::sensor,
        .mode = FirmwareUpdateMode::local,
        .currentUvcVersion = std::move(uvcVersion),
        .onOspProfileFlagSet = [this](const CameraEntity& camera) {
          publishedFlags.push_back(camera.ospProfileFlag());
        }};
    if (release) {
      // A release run takes the local file through the offline assets; keep it local but mark a release.
      params.firmware =
          FirmwareItemEntity{"1.7.0", "https://example.invalid/KV0821_ISP_v1.7.0.bin", "d", {}, std::nullopt, false};
    }
    std::vector<std::string> events;
    kvtest::run(useCase.call(params, [&](const FirmwareUpdateProgressEntity& event) {
      events.push_back(kvtest::describeProgress(event));
      // Returning true lets the run continue; no test of this fixture cancels.
      return true;
    }));
    return events;
  }

  // Lists the calls since the last `clearCalls`, each as the method name, a space and its
  // arguments as JSON. A list of arguments reads `setFormat [7,2]`, a single one `resetUVC 7`.
  std::vector<std::string> sdkMethods() const {
    std::vector<std::string> methods;
    for (const auto& call : sdk->calls()) methods.push_back(call.method + " " + call.arguments.dump());
    return methods;
  }

  // Members are initialized in the order of declaration: `image` needs `folder`, and `useCase`
  // takes `order`, `repository` and `handles`. Moving `useCase` above any of these would hand it
  // objects that do not exist yet.
  QTemporaryDir folder;
  QString image = folder.path() + "/KV0821_ISP_v1.7.0.bin";
  std::shared_ptr<FakeChannelHandler> sdk;
  std::vector<std::string> order;
  std::shared_ptr<FlagRepository> repository = std::make_shared<FlagRepository>();
  std::shared_ptr<FakeSensorHandles> handles = std::make_shared<FakeSensorHandles>();
  kvtest::RecordedDelays delays;
  SensorFirmwareUpdateUseCase useCase{std::make_shared<FakeSensorStreaming>(order), nullptr,
                                      std::make_shared<SetOspProfileFlagUseCase>(repository), handles};
  // Flags as seen by the `onOspProfileFlagSet` callback, to be compared with those that reached
  // the repository.
  std::vector<KyOspProfileFlag> publishedFlags;
};

TEST_F(SensorFirmwareUpdateTest, AUsbRunWritesSetsTheFlagResetsAndLeavesTheCameraIdleInItsFormat) {
  // The events common to all three USB runs of this test. The runs differ only in what follows the
  // flag step: a reset with its own event, or straight to the congratulation.
  const std::vector<std::string> written = {
      kSensorPreparing, kStart, kCleaning, kSensorWriting, "Updating... | 50% | 50", "Updating... | 100% | 100", kFlag};
  auto expected = written;
  expected.insert(expected.end(), {kReset, kSensorCongrats});
  EXPECT_EQ(update(KyCameraInterfaceType::usb, ""), expected);
  EXPECT_EQ(delays.recorded(), std::vector<int64_t>{3000});
  // Checked after the first run only, because the list grows with each further run.
  EXPECT_EQ(order, (std::vector<std::string>{"stop recording", "stop preview"}));
  // The stream runs at the size of the chosen format, 640x480, and stays up through cleaning,
  // writing and reset. It is stopped before the original format is set again, the reverse of the
  // order in which both were changed.
  EXPECT_EQ(sdkMethods(),
            (std::vector<std::string>{"setFormat [7,2]", "startStreaming [7,0,640,480]", "cleanSensorFW 7",
                                      "upgradeSensorFW [7,\"" + image.toStdString() + "\"]", "resetUVC 7",
                                      "stopStreaming 7", "setFormat [7,0]"}));
  // The flag is written twice, first enabled and saved, then disabled, and the callback has to see
  // both writes in the same order.
  EXPECT_EQ(repository->flags,
            (std::vector<KyOspProfileFlag>{KyOspProfileFlag::enabledAndSave, KyOspProfileFlag::disabled}));
  EXPECT_EQ(publishedFlags, repository->flags);

  // The version after which no reset is needed; a failed reset still succeeds.
  sdk->clearCalls();
  expected = written;
  expected.push_back(kSensorCongrats);
  EXPECT_EQ(update(KyCameraInterfaceType::usb, "23.12.01"), expected);
  EXPECT_EQ(sdk->countOf("resetUVC"), 0);
  sdk->on("resetUVC", FakeChannelHandler::value(-1));
  expected = written;
  expected.insert(expected.end(), {kReset, kSensorCongrats});
  EXPECT_EQ(update(KyCameraInterfaceType::usb, "24.04.18"), expected);
  // The recorder is not emptied between runs, so the single 3000 is still that of the first run.
  // Neither the run without a reset nor the one whose reset failed added a wait.
  EXPECT_EQ(delays.recorded(), std::vector<int64_t>{3000}) << "no wait after a failed reset";
}

TEST_F(SensorFirmwareUpdateTest, AMipiRunSetsTheFormatButStreamsNothingAndLeavesFlagAndUvcAlone) {
  // The flag event is reported on MIPI too, although no flag is written. Its presence in the list
  // therefore says nothing about the repository, which is checked separately below.
  EXPECT_EQ(update(KyCameraInterfaceType::mipiCsi2, ""),
            (std::vector<std::string>{kSensorPreparing, kStart, kCleaning, kSensorWriting, "Updating... | 50% | 50",
                                      "Updating... | 100% | 100", kFlag, kSensorCongrats}));
  EXPECT_EQ(sdkMethods(),
            (std::vector<std::string>{"setFormat [7,2]", "cleanSensorFW 7",
                                      "upgradeSensorFW [7,\"" + image.toStdString() + "\"]", "setFormat [7,0]"}));
  EXPECT_TRUE(repository->flags.empty());

  // A picked file on a USB camera changes no flag either.
  sdk->clearCalls();
  // Together with the MIPI run above, this shows that the flag needs both a USB camera and a
  // release. The reset depends on neither the flag nor the release, so it still happens once.
  update(KyCameraInterfaceType::usb, "", false);
  EXPECT_TRUE(repository->flags.empty());
  EXPECT_EQ(sdk->countOf("resetUVC"), 1);
}

TEST_F(SensorFirmwareUpdateTest, EachFailureEndsTheRunWithItsTextAfterLeavingTheCameraIdle) {
  // One way for a run to fail. `lastCalls` holds only the end of the SDK calls, the part that
  // shows how much was undone.
  struct Case {
    const char* label;
    std::function<void()> arrange;
    std::string lastEvent;
    std::vector<std::string> lastCalls;
  };
  const std::string restore = "setFormat [7,0]";
  // What is undone depends on how far the run came. A refused format leaves nothing to restore, a
  // refused stream restores the format without a stop, and later failures stop the stream first
  // and then restore. When the handle is gone, both cleanup calls still carry 7, although the fake
  // gives out no second handle.
  const std::vector<Case> cases = {
      {"format refused",
       [this] { sdk->on("setFormat", FakeChannelHandler::value(-1)); },
       "ERROR Failed to set camera format",
       {"setFormat [7,2]"}},
      {"stream refused",
       [this] { sdk->on("startStreaming", FakeChannelHandler::value(-1)); },
       "ERROR Failed to start streaming",
       {"startStreaming [7,0,640,480]", restore}},
      {"handle gone",
       [this] { handles->lookupsLeft = 1; },
       "ERROR Camera handle not available",
       {"stopStreaming 7", restore}},
      {"clean refused",
       [this] { sdk->on("cleanSensorFW", FakeChannelHandler::value(-2)); },
       "ERROR Clean ISP bootdata failed: Failed to clean sensor firmware (code: -2)",
       {"stopStreaming 7", restore}},
      {"write refused",
       [this] { writeReports({100}, -1); },
       "ERROR Can't receive ISP bootdata",
       {"stopStreaming 7", restore}},
  };
  for (const auto& c : cases) {
    // All cases share one fixture, so each script and the lookup count are put back before the
    // next case is arranged. Otherwise an earlier refusal would end the later runs too soon.
    sdk->otherwise(FakeChannelHandler::value(0));
    for (const char* method : {"setFormat", "startStreaming", "cleanSensorFW"})
      sdk->on(method, FakeChannelHandler::value(0));
    writeReports({}, 0);
    handles->lookupsLeft = 100;
    sdk->clearCalls();
    c.arrange();
    const auto events = update(KyCameraInterfaceType::usb, "");
    ASSERT_FALSE(events.empty()) << c.label;
    EXPECT_EQ(events.back(), c.lastEvent) << c.label;
    const auto methods = sdkMethods();
    // The comparison below steps back from the end of the list, which is only valid if the list is
    // at least as long as the expected tail.
    ASSERT_GE(methods.size(), c.lastCalls.size()) << c.label;
    EXPECT_EQ(std::vector<std::string>(methods.end() - static_cast<long>(c.lastCalls.size()), methods.end()),
              c.lastCalls)
        << c.label;
    EXPECT_EQ(sdk->countOf("resetUVC"), 0) << c.label;
  }

  // No file and no formats end the run before the camera is touched.
  sdk->clearCalls();
  QFile::remove(image);
  EXPECT_EQ(update(KyCameraInterfaceType::usb, "").back(),
            "ERROR Failed to resolve firmware file. Please check your internet connection or ensure firmware is "
            "available offline.");
  EXPECT_TRUE(sdk->calls().empty());
}

// The handle of one opened camera of the simulated SDK.
class OneHandle : public CameraHandleService {
 public:
  // Answers with the same handle whatever path is asked for, which suits a fixture with a single
  // opened camera.
  explicit OneHandle(KyCameraHandle handle) : handle_(handle) {}
  std::optional<KyCameraHandle> getCameraHandle(const std::string&) override { return handle_; }
  bool validateHandle(const KyCameraHandle& handle) override { return handle.handleId > 0; }
  void debugCameraHandles() override {}

 private:
  KyCameraHandle handle_;
};

// The use case over the simulated SDK: the maker's MIPI camera takes a RAVN image and then
// reports it, and bytes that are no image end the run with the SDK's refusal.
class SensorFirmwareStandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Takes away a scripted handler that may still be registered and drops the platform instance,
    // so that the calls below do not meet leftovers of another fixture.
    ChannelRegistry::instance().removeHandler("kovirasdk");
    KoviraSDKPlatform::setInstance(nullptr);
    sim.reset();
    sim.setOption("upgradeStepMs", 1);
    // Index 1 is expected to be the camera at `/dev/video2`; the last assertion on the camera
    // state confirms it by comparing handles. Initializing has to come first, since opening needs
    // the handle it returns.
    auto initialized = kvtest::run(KoviraSDKService::initializeCameraDevice(1));
    ASSERT_TRUE(initialized.isSuccess());
    handle = *initialized.data();
    ASSERT_TRUE(kvtest::run(KoviraSDKService::openCamera(handle)).isSuccess());
    ASSERT_EQ(sim.cameraState("/dev/video2")["handle"], handle.handleId) << "the MIPI camera";
    handles = std::make_shared<OneHandle>(handle);
    useCase =
        std::make_unique<SensorFirmwareUpdateUseCase>(std::make_shared<FakeSensorStreaming>(order), nullptr,
                                                      std::make_shared<SetOspProfileFlagUseCase>(repository), handles);
    useCase->setDelay(delays.function());
  }
  // Closes the camera before giving up its handle, and resets the simulation last, while nothing
  // is open any more. The reset also discards a version written by the test.
  void TearDown() override {
    kvtest::run(KoviraSDKService::closeCamera(handle));
    kvtest::run(KoviraSDKService::releaseCameraHandle(handle));
    sim.reset();
  }

  // Same run as in the scripted fixture, but on the MIPI camera and without a firmware entry, so
  // the file counts as picked by hand.
  std::vector<std::string> update(const QString& file) {
    SensorFirmwareUpdateParams params{
        .camera = CameraEntity(
            CameraFields{.deviceName = "Kovira KV-0234-C2-M",
                         .devicePath = "/dev/video2",
                         .interfaceType = KyCameraInterfaceType::mipiCsi2,
                         .isKoviraCamera = true,
                         .isInitialized = true,
                         .isOpen = true,
                         .formatList = {format(KyImageFormat::yuy2, 1920, 1080), format(KyImageFormat::mjpg, 640, 480)},
                         .selectedFormatIndex = 0}),
        .firmware = std::nullopt,
        .localFilePath = file.toStdString(),
        .firmwareType = FirmwareType::sensor,
        .mode = FirmwareUpdateMode::local,
        .currentUvcVersion = "",
        .onOspProfileFlagSet = {}};
    std::vector<std::string> events;
    kvtest::run(useCase->call(params, [&](const FirmwareUpdateProgressEntity& event) {
      events.push_back(kvtest::describeProgress(event));
      return true;
    }));
    return events;
  }
  // Reads the versions through the real repository implementation, so a test sees what the SDK
  // reports and not what the update claims.
  FirmwareInfoEntity firmwareInfo() {
    GetFirmwareInfoUseCase read(std::make_shared<FirmwareInfoRepositoryImpl>(handles));
    auto info = kvtest::run(read.call(CameraEntity(CameraFields{.deviceName = "Kovira KV-0234-C2-M",
                                                                .devicePath = "/dev/video2",
                                                                .interfaceType = KyCameraInterfaceType::mipiCsi2,
                                                                .isKoviraCamera = true,
                                                                .isInitialized = true,
                                                                .isOpen = true})));
    // A fatal assertion cannot be used in a function that returns a value. A failed read is
    // therefore recorded here, and an empty entity lets the caller's own comparison fail as well.
    EXPECT_TRUE(info.isRight());
    return info.isRight() ? info.rightValue() : FirmwareInfoEntity{};
  }

  kvtest::SimControl& sim = kvtest::SimControl::instance();
  // Stays 0 until the camera is initialized, an id that `OneHandle` does not accept as valid.
  KyCameraHandle handle{0};
  std::vector<std::string> order;
  std::shared_ptr<FlagRepository> repository = std::make_shared<FlagRepository>();
  std::shared_ptr<OneHandle> handles;
  kvtest::RecordedDelays delays;
  // Created in `SetUp` and not here, because the handle service it takes needs a handle that
  // exists only once the camera is initialized.
  std::unique_ptr<SensorFirmwareUpdateUseCase> useCase;
};

TEST_F(SensorFirmwareStandInTest, TheRavnAssetWrittenToTheMipiCameraIsReportedAsItsRavnVersion) {
  // Pins the version before the write. Without it, the 3.3.0 read afterwards would not prove that
  // the update changed anything.
  ASSERT_EQ(firmwareInfo().ravnFirmwareVersion, "3.2.0");
  const auto events = update(AssetPaths::filePath("assets/firmware/isp_firmware/KV0234/KV0234_RAVN_v3.3.0.bin"));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), kSensorCongrats);
  EXPECT_EQ(firmwareInfo().ravnFirmwareVersion, "3.3.0");
  EXPECT_EQ(sim.cameraState("/dev/video2")["firmware"]["sensor"], "2.1.0") << "the sensor image is another one";
}

TEST_F(SensorFirmwareStandInTest, BytesThatAreNoImageEndTheRunWithTheSdksRefusalAndKeepTheVersions) {
  QTemporaryDir folder;
  // The name is that of the valid asset in the test above, so the refusal has to come from the
  // content and not from the file name.
  const QString file = folder.filePath("KV0234_RAVN_v3.3.0.bin");
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  QByteArray bytes(300000, '\0');
  for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919 + 13) % 251);
  out.write(bytes);
  // The file object lives until the end of the test, so it has to be closed by hand to flush its
  // buffer before the update reads the file.
  out.close();
  const auto events = update(file);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "ERROR Can't receive ISP bootdata");
  EXPECT_EQ(std::count(events.begin(), events.end(), kSensorCongrats), 0);
  EXPECT_EQ(firmwareInfo().ravnFirmwareVersion, "3.2.0");
}

TEST(SensorFirmwareFormatChoiceTest, TheSmallestMjpgFormatWinsElseTheSmallestOfAll) {
  using K = KyImageFormat;
  struct Case {
    std::vector<CameraFormatEntity> formats;
    std::optional<int> index;
  };
  // No formats give no index. A 1920x1080 mjpg beats a 320x240 yuy2, as the format kind counts
  // before the size. Without mjpg the smallest size wins, and of two equal ones the first, index 1
  // and not 2. In the last case the 160x120 yuy2 is passed over, and of the two 640x480 mjpg
  // entries at 2 and 5 the first is taken.
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{format(K::yuy2, 320, 240), format(K::mjpg, 1920, 1080)}, 1},
      {{format(K::yuy2, 1920, 1080), format(K::nv12, 320, 240), format(K::yuy2, 320, 240)}, 1},
      {{format(K::yuy2, 320, 240), format(K::yuy2, 320, 240), format(K::mjpg, 640, 480), format(K::mjpg, 1280, 720),
        format(K::yuy2, 160, 120), format(K::mjpg, 640, 480)},
       2},
  };
  for (const auto& c : cases) EXPECT_EQ(SensorFirmwareUpdateUseCase::smallestFormatIndex(c.formats), c.index);
}

TEST(SensorFirmwareCleanTextTest, AFailureWithoutTextReadsUnknownError) {
  EXPECT_EQ(SensorFirmwareUpdateUseCase::cleanFailedText(std::nullopt), "Clean ISP bootdata failed: Unknown error");
  EXPECT_EQ(SensorFirmwareUpdateUseCase::cleanFailedText(""), "Clean ISP bootdata failed: Unknown error");
  // A given text follows the prefix unchanged, as the SDK's message does in the refused cleaning
  // case above.
  EXPECT_EQ(SensorFirmwareUpdateUseCase::cleanFailedText("busy"), "Clean ISP bootdata failed: busy");
}

}  // namespace
}  // namespace kv
