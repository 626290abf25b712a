// The control-mode state and the format change of the main camera.
#include <gtest/gtest.h>

#include "connection_test_support.h"

namespace {

using kv::CameraEntity;
using kvtest::FakeChannelHandler;

// Tag expected with the property refresh that follows a format change made during streaming.
constexpr const char* kFormatTag = "CameraFormatProvider";

// Adds a recorder for property refreshes to the connection fixture. The provider override sends
// each refresh request to refresh(), which notes the camera and the tag, so a test can tell
// whether a format change asked for one and with which camera state.
class CameraControlAndFormatTest : public kvtest::ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    container.overrideProvider(kv::formatChangePropertyRefreshProvider, [this](kv::Ref&) {
      return kv::FormatChangePropertyRefresh(
          [this](kv::ProviderContainer&, CameraEntity camera, std::string tag) { return refresh(camera, tag); });
    });
  }
  // Takes its arguments by value so that the coroutine frame owns them. There is nothing to await;
  // co_return is what makes the function a coroutine.
  QCoro::Task<> refresh(CameraEntity camera, std::string tag) {
    refreshed.push_back(camera);
    refreshTags.push_back(tag);
    co_return;
  }
  std::shared_ptr<kv::CameraFormatNotifier> formatHolder() { return container.read(kv::cameraFormatProvider); }
  // Reduces the SDK log to the three calls whose order matters here. Arguments are kept just for
  // setFormat, so a change to index 0 reads "setFormat([100,0])" while the streaming calls appear
  // as bare names.
  std::vector<std::string> formatCalls() const {
    std::vector<std::string> out;
    for (const auto& call : sdk->calls()) {
      if (call.method == "setFormat" || call.method == "startStreaming" || call.method == "stopStreaming") {
        out.push_back(call.method + (call.method == "setFormat" ? "(" + call.arguments.dump() + ")" : ""));
      }
    }
    return out;
  }

  std::vector<CameraEntity> refreshed;
  std::vector<std::string> refreshTags;
  // Receiver for the signal connections made in the tests; Qt drops them when it is destroyed with
  // the fixture.
  QObject context;
};

// The control mode lives in the selected camera's state: changing it publishes once, and it
// reaches neither the SDK nor the camera that the repository hands out.
TEST_F(CameraControlAndFormatTest, ControlModeChangesOnlyTheSelectedCameraState) {
  auto selected = facade();
  auto control = container.read(kv::cameraControlProvider);
  int published = 0;
  QObject::connect(selected.get(), &kv::NotifierBase::changed, &context, [&]() { ++published; });

  control->setControlMode(kv::ControlMode::uvc);
  EXPECT_EQ(published, 0) << "no camera selected";
  EXPECT_FALSE(control->state().value().has_value());

  const CameraEntity camera = select(0);
  ASSERT_EQ(camera.controlMode(), kv::ControlMode::isp);
  // Discards whatever the selection itself published, so the counts below belong to setControlMode
  // alone.
  published = 0;
  sdk->clearCalls();
  selected->setControlMode(kv::ControlMode::isp);
  EXPECT_EQ(published, 0) << "the camera's own mode";

  selected->setControlMode(kv::ControlMode::uvc);
  EXPECT_EQ(published, 1);
  // Comparing with a copy that differs in one field proves that the rest of the camera is
  // unchanged.
  EXPECT_EQ(*selected->camera(), camera.copyWith({.controlMode = kv::ControlMode::uvc}));
  EXPECT_EQ(control->state().value(), selected->camera());
  EXPECT_TRUE(sdk->calls().empty());
  EXPECT_EQ(kvtest::run(repository->initializeCamera(0, discovery()->discovery())).rightValue().controlMode(),
            kv::ControlMode::isp)
      << "the cache keeps its mode";
}

TEST_F(CameraControlAndFormatTest, OspProfileFlagChangesReachTheCameraOrOnlyTheLog) {
  auto selected = facade();
  select(0);
  ASSERT_EQ(selected->camera()->ospProfileFlag(), kv::KyOspProfileFlag::enabled);

  // The refusal applies to the next call only, so the same request further down meets the fake's
  // usual answer and succeeds.
  sdk->once("setOSPProfileFlag", FakeChannelHandler::value(-7));
  kvtest::run(selected->setOspProfileFlag(kv::KyOspProfileFlag::disabled));
  // The state follows the SDK's reply, not the request, so a refused change leaves the old flag in
  // place.
  EXPECT_EQ(selected->camera()->ospProfileFlag(), kv::KyOspProfileFlag::enabled);
  EXPECT_TRUE(log.contains("CameraControl: OSP profile flag setting failed - "));

  kvtest::run(selected->setOspProfileFlag(kv::KyOspProfileFlag::disabled));
  EXPECT_EQ(selected->camera()->ospProfileFlag(), kv::KyOspProfileFlag::disabled);
  EXPECT_TRUE(log.contains("CameraControl: OSP profile flag set successfully to " +
                           kv::toString(kv::KyOspProfileFlag::disabled)));
}

TEST_F(CameraControlAndFormatTest, OspProfileFlagDuringASelectionDoesNothing) {
  auto selected = facade();
  // A delayed open reply keeps the selection unfinished while the flag is being set.
  sdk->on("openCamera", FakeChannelHandler::value(0, 20));
  bool done = false;
  auto selecting = [&]() -> QCoro::Task<> {
    co_await selected->selectCamera(0);
    done = true;
  };
  // Started without waiting; the next line therefore runs while no camera is selected yet.
  kv::spawn(selecting());
  kvtest::run(selected->setOspProfileFlag(kv::KyOspProfileFlag::disabled));
  EXPECT_EQ(log.levelOf("Cannot set OSP profile flag - no camera selected"), kv::LogLevel::error);
  // The selection must finish before the test returns, because its coroutine refers to locals of
  // this function.
  ASSERT_TRUE(kvtest::waitUntil([&] { return done; }));
  EXPECT_EQ(countOf("setOSPProfileFlag"), 0);
}

TEST_F(CameraControlAndFormatTest, InvalidFormatIndexesAreRefused) {
  auto selected = facade();
  kvtest::run(selected->setFormat(0));
  EXPECT_EQ(log.levelOf("Cannot set format - no camera selected"), kv::LogLevel::error);

  const CameraEntity camera = select(0);
  ASSERT_EQ(camera.formatList().size(), 3u);
  // With three formats the valid indexes are 0 to 2, so these are the nearest values outside on
  // either side.
  for (int index : {3, -1}) {
    kvtest::run(selected->setFormat(index));
    EXPECT_TRUE(log.contains("CameraFormat: Invalid format index " + std::to_string(index) + " (available: 0-2)"));
  }
  EXPECT_EQ(countOf("setFormat"), 0);
  // A refused index is not an error state: the notifier still holds its empty initial data.
  EXPECT_EQ(formatHolder()->state(), kv::AsyncValue<std::optional<CameraEntity>>::data(std::nullopt));

  struct Case {
    CameraEntity camera;
    int index;
    std::string message;
  };
  // The upper bound in the message is the list size minus one. An empty list gives 0 - 1 = -1,
  // hence the odd looking "0--1".
  const std::vector<Case> cases = {
      {camera, 3, "Invalid format index 3 (available: 0-2)"},
      {camera.copyWith({.formatList = std::vector<kv::CameraFormatEntity>{}}), 0,
       "Invalid format index 0 (available: 0--1)"},
  };
  for (const auto& c : cases) {
    auto result = kvtest::run(setFormatUseCase->call(c.camera, c.index));
    ASSERT_TRUE(result.isLeft());
    EXPECT_EQ(result.leftValue(), kv::ValidationFailure(c.message));
  }
}

// The stream has to stop before the format is set and start again afterwards, and the new index
// must be visible everywhere before it resumes.
TEST_F(CameraControlAndFormatTest, AFormatChangeWhileStreamingPausesTheStream) {
  auto selected = facade();
  const CameraEntity camera = select(0);
  ASSERT_EQ(camera.selectedFormatIndex(), 2);
  startStreaming(camera);
  sdk->clearCalls();

  kvtest::run(selected->setFormat(0));
  EXPECT_EQ(formatCalls(),
            (std::vector<std::string>{"stopStreaming", "setFormat([100,0])", "setFormat([100,0])", "startStreaming"}));
  EXPECT_EQ(delays, (std::vector<int>{100}));
  EXPECT_TRUE(manager->isStreaming("/dev/video0"));
  EXPECT_EQ(selected->camera()->selectedFormatIndex(), 0);
  EXPECT_EQ(connection()->selectedCamera()->selectedFormatIndex(), 0);
  EXPECT_EQ(formatHolder()->state().value()->selectedFormatIndex(), 0);
  // Unlike the control mode, the format index is carried into the repository's camera, so
  // initializing it again returns the new one.
  EXPECT_EQ(kvtest::run(repository->initializeCamera(0, discovery()->discovery())).rightValue().selectedFormatIndex(),
            0);
  ASSERT_EQ(refreshed.size(), 1u);
  EXPECT_EQ(refreshed[0].selectedFormatIndex(), 0);
  EXPECT_EQ(refreshTags[0], kFormatTag);
  // The flag marks changes made while idle; this one was applied to a running stream.
  EXPECT_FALSE(formatHolder()->hasFormatChangedWhileNotStreaming("/dev/video0"));
  EXPECT_TRUE(log.contains("CameraFormat: Provider state updated before streaming resumes"));
}

TEST_F(CameraControlAndFormatTest, ARefusedRestartReachesWhoStartedTheStream) {
  auto selected = facade();
  const CameraEntity camera = select(0);
  startStreaming(camera);
  auto streams = container.read(kv::cameraStreamProvider);
  ASSERT_TRUE(streams->state().at("/dev/video0"));
  // Set after the first start has succeeded, so the refusal hits the restart inside the format
  // change.
  sdk->once("startStreaming", FakeChannelHandler::value(-5));

  kvtest::run(selected->setFormat(0));
  EXPECT_FALSE(manager->isStreaming("/dev/video0"));
  EXPECT_TRUE(formatHolder()->state().hasError());
  // The start's own error callback hears of it, and the flag that the views watch follows.
  EXPECT_EQ(streamErrors, std::vector<int>{-1});
  EXPECT_FALSE(streams->state().at("/dev/video0"));
  EXPECT_TRUE(log.contains("CameraFormat: Streaming error during format change: -1"));
}

TEST_F(CameraControlAndFormatTest, AFormatChangeWhileIdleSetsTheFlag) {
  auto selected = facade();
  select(0);
  sdk->clearCalls();
  kvtest::run(selected->setFormat(1));
  EXPECT_EQ(formatCalls(), (std::vector<std::string>{"setFormat([100,1])"}));
  EXPECT_TRUE(delays.empty());
  EXPECT_TRUE(refreshed.empty());
  EXPECT_EQ(selected->camera()->selectedFormatIndex(), 1);
  EXPECT_TRUE(formatHolder()->hasFormatChangedWhileNotStreaming("/dev/video0"));
  // The flag stays set until it is reset for that device path.
  formatHolder()->resetFormatChangeFlag("/dev/video0");
  EXPECT_FALSE(formatHolder()->hasFormatChangedWhileNotStreaming("/dev/video0"));
  EXPECT_TRUE(log.contains("Format change flag reset for /dev/video0"));
}

TEST_F(CameraControlAndFormatTest, AFailedFormatChangeKeepsTheSelectedCamera) {
  auto selected = facade();
  const CameraEntity camera = select(0);
  sdk->once("setFormat", FakeChannelHandler::value(-4));
  kvtest::run(selected->setFormat(1));
  EXPECT_TRUE(formatHolder()->state().hasError());
  EXPECT_EQ(formatHolder()->state().errorText(), "ServerFailure");
  EXPECT_EQ(selected->camera(), camera);
}

// A recording state that stops its recording when asked.
struct FakeRecording {
  bool recording = true;
  // Makes the stop throw, leaving the recording running.
  bool fails = false;
  std::vector<std::string> stops;
  // SDK calls already logged when the stop ran; 0 after clearCalls() means that it came before any
  // streaming call.
  size_t sdkCallsAtStop = 0;
};

// Notes the path before it may throw, so a failed attempt is still visible in stops. The recording
// is held by pointer and must outlive the task.
QCoro::Task<> stopFakeRecording(FakeRecording* recording, std::shared_ptr<FakeChannelHandler> sdk, std::string path) {
  recording->stops.push_back(path);
  recording->sdkCallsAtStop = sdk->calls().size();
  if (recording->fails) throw kv::Exception("recorder busy");
  recording->recording = false;
  co_return;
}

TEST_F(CameraControlAndFormatTest, AFormatChangeStopsARunningRecordingFirst) {
  FakeRecording recording;
  // The lambda merely forwards to a free coroutine, whose frame holds its own copies of the
  // arguments instead of relying on the lambda's captures.
  setFormatUseCase->setStopRecordingIfRunning(
      [&recording, this](std::string path) { return stopFakeRecording(&recording, sdk, path); });
  auto selected = facade();
  const CameraEntity camera = select(0);
  startStreaming(camera);
  sdk->clearCalls();

  kvtest::run(selected->setFormat(0));
  EXPECT_EQ(recording.stops, (std::vector<std::string>{"/dev/video0"}));
  EXPECT_EQ(recording.sdkCallsAtStop, 0u) << "the recording stops before the stream";
  EXPECT_FALSE(recording.recording);
  EXPECT_EQ(selected->camera()->selectedFormatIndex(), 0);
  EXPECT_TRUE(manager->isStreaming("/dev/video0"));
}

TEST_F(CameraControlAndFormatTest, ARecordingThatCannotStopKeepsTheFormat) {
  FakeRecording recording;
  recording.fails = true;
  setFormatUseCase->setStopRecordingIfRunning(
      [&recording, this](std::string path) { return stopFakeRecording(&recording, sdk, path); });
  auto selected = facade();
  const CameraEntity camera = select(0);
  startStreaming(camera);
  sdk->clearCalls();

  kvtest::run(selected->setFormat(0));
  // The recording is stopped first, so its failure ends the change before stopStreaming or
  // setFormat is sent.
  EXPECT_TRUE(formatCalls().empty()) << "neither the stream nor the format is touched";
  EXPECT_TRUE(formatHolder()->state().hasError());
  EXPECT_EQ(selected->camera()->selectedFormatIndex(), 2);
  EXPECT_TRUE(manager->isStreaming("/dev/video0"));
  EXPECT_TRUE(log.contains("Failed to stop recording before format change"));
}

}  // namespace
