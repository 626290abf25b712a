/*
 * Checks the UVC firmware update by running it against a scripted SDK channel and comparing its
 * whole list of progress events. The fakes for streaming and handles can each be told to fail, and
 * the channel script decides the progress and the final status of the write. `update` ties these
 * together and can also cancel the run at a chosen event. The last test takes the progress queue
 * alone and checks what it delivers once it is closed.
 */
#include "features/firmware_management/domain/usecases/uvc_firmware_update_usecase.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "core/app_services/camera_handle_service.h"
#include "core/platform/channel/method_channel.h"
#include "features/camera_management/domain/services/camera_streaming_service.h"
#include "features/firmware_management/domain/usecases/firmware_progress_queue.h"
#include "kovirasdk/kovira_sdk_platform.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"
#include "support/firmware_progress_text.h"

namespace kv {
namespace {

using kvtest::FakeChannelHandler;

// Stops nothing; answers with the scripted result and counts the stops.
class FakeUvcStreaming : public CameraStreamingService {
 public:
  bool isStreaming(const std::string&) override { return false; }
  QCoro::Task<Result<Unit>> startStreaming(CameraEntity, std::function<void(int)>) override {
    co_return success(Unit{});
  }
  QCoro::Task<Result<Unit>> stopStreaming(std::string devicePath) override {
    stopped.push_back(devicePath);
    // Unlike in the sensor update, this result matters: the case with a failing stop expects the
    // run to end there.
    co_return stopFails ? failure<Unit>(CameraFailure("no stop")) : success(Unit{});
  }
  std::vector<std::string> stopped;
  bool stopFails = false;
};

// The handle of one device path, until it is gone.
class FakeUvcHandles : public CameraHandleService {
 public:
  std::optional<KyCameraHandle> getCameraHandle(const std::string& path) override {
    if (gone || path != "/dev/video0") return std::nullopt;
    return KyCameraHandle{7};
  }
  bool validateHandle(const KyCameraHandle& handle) override { return handle.handleId > 0; }
  void debugCameraHandles() override {}
  bool gone = false;
};

json progress(int percent) { return json{{"type", "fx3_upgrade_progress"}, {"progress", percent}}; }

class UvcFirmwareUpdateTest : public ::testing::Test {
 protected:
  // Scripts only the switch to program mode. The answer to the write comes from `writeReports`,
  // which a test calls before its first run.
  void SetUp() override {
    KoviraSDKPlatform::setInstance(nullptr);
    KoviraSDKPlatform::instance();  // the channel platform, listening for progress
    sdk = FakeChannelHandler::install("kovirasdk");
    sdk->on("gotoFX3ProgramMode", FakeChannelHandler::value(0));
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("image");
    // Recording stops go into the same list as stream stops, marked by a prefix, so that one
    // comparison covers both the order and the paths.
    useCase.setStopRecordingIfRunning([this](std::string path) -> QCoro::Task<> {
      streaming->stopped.push_back("recording " + path);
      co_return;
    });
  }
  void TearDown() override { ChannelRegistry::instance().removeHandler("kovirasdk"); }

  // The write reports `percents`, then answers `status`.
  void writeReports(std::vector<int> percents, int status) {
    sdk->on("upgradeFX3FW", FakeChannelHandler::computed([this, percents, status](const json&) {
              for (int percent : percents) sdk->sendToApp("onProgressUpdate", progress(percent));
              return json(status);
            }));
  }

  // Runs one update and returns its events. `cancelAt` is the number of the event, counted from 1,
  // whose callback answers false; the default of -1 matches no count, so the run is not cancelled.
  // Without a `path` the image written in `SetUp` is used.
  std::vector<std::string> update(bool rescueMode = false, std::optional<std::string> path = std::nullopt,
                                  int cancelAt = -1) {
    UvcFirmwareUpdateParams params{
        .camera = CameraEntity(CameraFields{.deviceName = "Kovira KV-0821-C12-M", .devicePath = "/dev/video0"}),
        .firmware = std::nullopt,
        .localFilePath = path.value_or(image.toStdString()),
        .firmwareType = FirmwareType::uvcWrc,
        .mode = FirmwareUpdateMode::local,
        .isRescueMode = rescueMode,
        .onSuccess = [this] { ++successCalls; }};
    std::vector<std::string> events;
    kvtest::run(useCase.call(params, [&](const FirmwareUpdateProgressEntity& event) {
      events.push_back(kvtest::describeProgress(event));
      return static_cast<int>(events.size()) != cancelAt;
    }));
    return events;
  }

  // `image` is built from `folder`, and `useCase` takes `streaming` and `handles`, so these have
  // to stay declared ahead of their users.
  QTemporaryDir folder;
  QString image = folder.path() + "/KV0821_UVC_v24.04.18.img";
  std::shared_ptr<FakeChannelHandler> sdk;
  std::shared_ptr<FakeUvcStreaming> streaming = std::make_shared<FakeUvcStreaming>();
  std::shared_ptr<FakeUvcHandles> handles = std::make_shared<FakeUvcHandles>();
  UvcFirmwareUpdateUseCase useCase{streaming, nullptr, handles};
  int successCalls = 0;
};

const std::string kUvcPreparing = "Preparing Firmware |  | 0";
const std::string kProgramMode = "Switching to program mode |  | 0";
const std::string kUvcWriting = "Updating UVC Firmware | Please wait... | 0";
const std::string kNormalMode = "Switching to normal mode |  | 100";
const std::string kUvcCongrats = "Congrats! | Updated Successfully! Please select the camera to refresh. | 100";

TEST_F(UvcFirmwareUpdateTest, ASuccessfulWriteReportsEachPercentThenSucceedsOnce) {
  writeReports({30, 60, 100}, 0);
  EXPECT_EQ(update(), (std::vector<std::string>{kUvcPreparing, kProgramMode, kUvcWriting,
                                                "Updating UVC Firmware | 30% | 30", "Updating UVC Firmware | 60% | 60",
                                                "Updating UVC Firmware | 100% | 100", kNormalMode, kUvcCongrats}));
  EXPECT_EQ(successCalls, 1);
  // A running recording is saved before the stream stops.
  EXPECT_EQ(streaming->stopped, (std::vector<std::string>{"recording /dev/video0", "/dev/video0"}));
  ASSERT_EQ(sdk->countOf("gotoFX3ProgramMode"), 1);
  EXPECT_EQ(sdk->callsOf("gotoFX3ProgramMode")[0].arguments, json(7));
  EXPECT_EQ(sdk->callsOf("upgradeFX3FW")[0].arguments, (json{3, image.toStdString()}));

  // Rescue mode leaves out the switch to program mode.
  sdk->clearCalls();
  writeReports({50}, 0);
  // The write reports no more than 50 percent and the run still succeeds, because the returned
  // status decides and not the last percentage.
  EXPECT_EQ(update(true), (std::vector<std::string>{kUvcPreparing, kUvcWriting, "Updating UVC Firmware | 50% | 50",
                                                    kNormalMode, kUvcCongrats}));
  EXPECT_EQ(sdk->countOf("gotoFX3ProgramMode"), 0);
  // The counter runs on from the first update, so 2 means exactly one success call for this run.
  EXPECT_EQ(successCalls, 2);
}

TEST_F(UvcFirmwareUpdateTest, EachFailureEndsTheRunWithItsTextAndNoSuccess) {
  const std::string resolveFailed =
      "ERROR Failed to resolve firmware file. Please check your internet connection or ensure firmware is available "
      "offline.";
  struct Case {
    const char* label;
    std::function<void()> arrange;
    std::vector<std::string> events;
    std::optional<std::string> path = std::nullopt;
  };
  // Cases in the order of the steps they break. The first three end before the SDK is called and
  // so have two events. The last one reports 100 percent and then fails, and neither the switch to
  // normal mode nor the congratulation may follow.
  const std::vector<Case> cases = {
      {"missing file", [] {}, {kUvcPreparing, resolveFailed}, folder.path().toStdString() + "/none.img"},
      {"stop fails", [this] { streaming->stopFails = true; }, {kUvcPreparing, "ERROR Failed to stop streaming"}},
      {"handle gone", [this] { handles->gone = true; }, {kUvcPreparing, "ERROR Failed to get camera handle"}},
      {"program mode refused",
       [this] { sdk->on("gotoFX3ProgramMode", FakeChannelHandler::value(-1)); },
       {kUvcPreparing, kProgramMode, "ERROR Failed to switch to program mode"}},
      {"write fails at once",
       [this] { writeReports({}, -3); },
       {kUvcPreparing, kProgramMode, kUvcWriting, "ERROR UVC firmware update failed"}},
      {"write fails after 100",
       [this] { writeReports({100}, -3); },
       {kUvcPreparing, kProgramMode, kUvcWriting, "Updating UVC Firmware | 100% | 100",
        "ERROR UVC firmware update failed"}},
  };
  for (const auto& c : cases) {
    // Undoes whatever the previous case arranged, since all of them share one fixture and one use
    // case object.
    streaming->stopFails = false;
    handles->gone = false;
    sdk->on("gotoFX3ProgramMode", FakeChannelHandler::value(0));
    writeReports({}, 0);
    sdk->clearCalls();
    c.arrange();
    EXPECT_EQ(update(false, c.path), c.events) << c.label;
    EXPECT_EQ(successCalls, 0) << c.label;
    // Two events are the preparation and the error, which means the run ended before program mode
    // was announced. The camera must not have received a call by then.
    if (c.events.size() == 2) {
      EXPECT_TRUE(sdk->calls().empty()) << c.label;
    }
  }
}

TEST_F(UvcFirmwareUpdateTest, ACancelledRunStopsBeforeItsNextStep) {
  writeReports({30}, 0);
  // The second event announces program mode, and its callback cancels. The announcement is thus in
  // the list, but the call it announces is not sent.
  EXPECT_EQ(update(false, std::nullopt, 2), (std::vector<std::string>{kUvcPreparing, kProgramMode}));
  EXPECT_TRUE(sdk->calls().empty());
  EXPECT_EQ(successCalls, 0);
}

TEST(FirmwareProgressQueueTest, ReportsLeaveInOrderUnchangedUntilTheQueueCloses) {
  FirmwareProgressQueue queue;
  auto report = queue.reporter();
  // The values are out of order and outside 0 to 100 on purpose: the queue must neither sort,
  // clamp nor drop them.
  for (int percent : {5, 3, 140, -1}) report(percent);
  queue.close();
  // A report after closing is discarded, so 50 is missing from the result. The four reports from
  // before remain readable.
  report(50);
  // The loop ends when `next` yields no value, which happens once the closed queue is drained. It
  // tests for presence and not for the number, so -1 is collected like the others.
  std::vector<int> seen;
  while (auto percent = kvtest::run(queue.next())) seen.push_back(*percent);
  EXPECT_EQ(seen, (std::vector<int>{5, 3, 140, -1}));
}

}  // namespace
}  // namespace kv
