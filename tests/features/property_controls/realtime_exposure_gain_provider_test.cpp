/*
 * Checks the notifier that polls a camera's current exposure and gain, driving it with real timers
 * and scripted channel answers. A round reads the exposure and then the gain. The tests separate
 * errors that end the polling, such as a late read, a lost handle or a deselected camera, from
 * errors that are shown while polling goes on. Timing is shortened through a provider override,
 * and the expected number of calls is derived from those constants.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "features/firmware_management/presentation/providers/camera_handle_service_provider.h"
#include "features/property_controls/presentation/providers/realtime_exposure_gain_provider.h"
#include "property_test_fixture.h"
#include "support/log_capture.h"

namespace {

using kv::json;
using kv::RealtimeExposureGainNotifier;
using kv::RealtimeExposureGainState;
using kvtest::FakeChannelHandler;
using kvtest::propertyCamera;

// The bound is well below the period: even two reads that both run into it take 400 ms, so a round
// is over before the next one is due at 500 ms.
constexpr int kPeriodMs = 500;
constexpr int kBoundMs = 200;

// Knows /dev/video0 until told to forget it.
class SwitchableHandles : public kv::CameraHandleService {
 public:
  std::optional<kv::KyCameraHandle> getCameraHandle(const std::string& path) override {
    // With `known` off even /dev/video0 has no handle, which is how a test simulates a camera that
    // has gone away.
    if (!known || path != "/dev/video0") return std::nullopt;
    return kv::KyCameraHandle{7};
  }
  bool validateHandle(const kv::KyCameraHandle& handle) override { return handle.handleId > 0; }
  void debugCameraHandles() override {}
  bool known = true;
};

// Adds live-read answers, a switchable handle service and short timings to the property fixture.
class RealtimeExposureGainTest : public kvtest::PropertyFixture {
 protected:
  void SetUp() override {
    PropertyFixture::SetUp();
    sdk->on("getCurrentExposure", FakeChannelHandler::value(16666));
    sdk->on("getCurrentGain", FakeChannelHandler::value(8));
    // The live poll gets its own handle service, so switching `known` does not affect the handles
    // used by the property repositories.
    container->overrideProvider(kv::cameraHandleServiceProvider,
                                [this](kv::Ref&) -> std::shared_ptr<kv::CameraHandleService> { return liveHandles; });
    container->overrideProvider(kv::liveReadTimingProvider, [](kv::Ref&) {
      return kv::LiveReadTiming{kPeriodMs, kBoundMs};
    });
  }

  // The holder of `camera`, watched for the rest of the test (or until `release`).
  std::shared_ptr<RealtimeExposureGainNotifier> live(std::optional<kv::CameraEntity> camera) {
    // The member holds one subscription, so a second call replaces the one for the previous
    // camera.
    liveSubscription = container->listen(kv::realtimeExposureGainProvider(camera), [] {});
    return container->read(kv::realtimeExposureGainProvider(camera));
  }
  // A round starts with the exposure read, so these calls count the rounds that reached the
  // channel. A round stopped earlier for want of a handle is not counted.
  int polls() const { return sdk->countOf("getCurrentExposure"); }
  // The message alone is not enough: the loading flag must be cleared and the timer stopped as
  // well.
  bool stoppedAsDisconnected(const RealtimeExposureGainNotifier& holder) const {
    return holder.state().error == "Camera disconnected" && !holder.state().isLoading && !holder.isPolling();
  }

  kv::CameraEntity camera = propertyCamera("/dev/video0");
  std::shared_ptr<SwitchableHandles> liveHandles = std::make_shared<SwitchableHandles>();
  kv::ProviderSubscription liveSubscription;
};

TEST_F(RealtimeExposureGainTest, ReadsAtOnceThenEveryPeriodOneReadAfterTheOther) {
  // The 50 ms delay keeps the first read open long enough to observe the loading state and the
  // gain read that has not been sent yet.
  sdk->once("getCurrentExposure", FakeChannelHandler::value(16666, 50));
  QElapsedTimer clock;
  clock.start();
  auto holder = live(camera);
  EXPECT_EQ(polls(), 1) << "the first read goes out at once";
  EXPECT_TRUE(holder->state().isLoading);
  EXPECT_EQ(sdk->countOf("getCurrentGain"), 0) << "the gain is read after the exposure";
  ASSERT_TRUE(kvtest::waitUntil([&] { return holder->state().exposureTime.has_value(); }));
  EXPECT_EQ(sdk->methods(), (std::vector<std::string>{"getCurrentExposure", "getCurrentGain"}));
  EXPECT_EQ(holder->state(), (RealtimeExposureGainState{16666, 8, false, std::nullopt}));

  sdk->on("getCurrentExposure", FakeChannelHandler::value(20000));
  ASSERT_TRUE(kvtest::waitUntil([&] { return polls() == 2; }));
  // The clock started before the first read, so the second is expected after about 500 ms; the
  // limit of 450 ms leaves room for a timer that fires slightly early.
  EXPECT_GE(clock.elapsed(), kPeriodMs * 9 / 10);
  ASSERT_TRUE(kvtest::waitUntil([&] { return holder->state().exposureTime == 20000; }));
  EXPECT_FALSE(holder->state().isLoading) << "later polls keep the values shown";
  ASSERT_TRUE(kvtest::waitUntil([&] { return polls() == 3; }));
  EXPECT_EQ(sdk->countOf("getCurrentGain"), 3);
}

TEST_F(RealtimeExposureGainTest, AHolderWithoutCameraNeverPolls) {
  auto holder = live(std::nullopt);
  // Waits past one full period, so a timer started by mistake would have fired by now.
  kvtest::pump(kPeriodMs + 100);
  EXPECT_EQ(polls(), 0);
  EXPECT_EQ(holder->state(), RealtimeExposureGainState{});
}

// The exposure answer takes 400 ms against a bound of 200 ms, so the read is given up before it
// arrives. The round still finishes with the gain and then stops.
TEST_F(RealtimeExposureGainTest, OneLateReadStopsThePollForGood) {
  // Answered after the bound, within the test, so that nothing waits for it at the end.
  sdk->once("getCurrentExposure", FakeChannelHandler::value(16666, kBoundMs * 2));
  kvtest::LogCapture log;
  auto holder = live(camera);
  ASSERT_TRUE(kvtest::waitUntil([&] { return stoppedAsDisconnected(*holder); }));
  EXPECT_EQ(sdk->countOf("getCurrentGain"), 1) << "the gain is still read";
  EXPECT_TRUE(log.contains("RealtimeExposureGainNotifier: Camera disconnection detected in error message"));
  // Three periods would allow three more rounds and also cover the arrival of the late answer,
  // which must neither restart the poll nor fill in the exposure.
  kvtest::pump(kPeriodMs * 3);
  EXPECT_EQ(polls(), 1);
  EXPECT_EQ(holder->state().exposureTime, std::nullopt);
}

// Whether polling ends depends on the error text. A refused call and an answer of the wrong type
// are both reported in the state, but neither counts as a disconnection.
TEST_F(RealtimeExposureGainTest, AFailureWithoutAStopWordKeepsPolling) {
  struct Case {
    const char* name;
    FakeChannelHandler::Answer exposure;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"refused", FakeChannelHandler::error("7", "busy"),
       "Failed to get current values - Exposure: Failed to get current exposure: PlatformException(7, busy, null, "
       "null)"},
      {"not an integer", FakeChannelHandler::value("fast"),
       "Failed to get current values - Exposure: Failed to get current exposure: type 'String' is not a subtype of "
       "type 'int?' in type cast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the count so that the two polls awaited below belong to this case.
    sdk->clearCalls();
    sdk->on("getCurrentExposure", c.exposure);
    // The case name becomes the device name, so each case has a camera with different fields,
    // while the path remains the one that has a handle.
    auto holder = live(propertyCamera(std::string("/dev/video0"), kv::ControlMode::isp, c.name));
    ASSERT_TRUE(kvtest::waitUntil([&] { return holder->state().error.has_value(); }));
    EXPECT_EQ(holder->state().error, c.error);
    EXPECT_FALSE(holder->state().isLoading);
    ASSERT_TRUE(kvtest::waitUntil([&] { return polls() >= 2; }));
    EXPECT_TRUE(holder->isPolling());
  }
}

TEST_F(RealtimeExposureGainTest, AMissingHandleStopsThePollAndKeepsTheValues) {
  auto holder = live(camera);
  ASSERT_TRUE(kvtest::waitUntil([&] { return holder->state().gain == 8; }));
  // Taken away between two rounds. The next round looks for the handle before it reads, so the
  // channel still shows a single poll and the values from the first round stay in the state.
  liveHandles->known = false;
  ASSERT_TRUE(kvtest::waitUntil([&] { return holder->state().error.has_value(); }));
  EXPECT_TRUE(stoppedAsDisconnected(*holder));
  EXPECT_EQ(holder->state().exposureTime, 16666);
  EXPECT_EQ(polls(), 1);
}

TEST_F(RealtimeExposureGainTest, DeselectingTheCameraStopsThePollSelectingAnotherDoesNot) {
  auto holder = live(camera);
  setMainCamera(propertyCamera("/dev/video2"));
  EXPECT_TRUE(holder->isPolling());
  // Selects the original camera again before the log capture begins, so the captured lines come
  // from the deselection alone.
  setMainCamera(camera);
  kvtest::LogCapture log;
  setMainCamera(std::nullopt);
  // Checked without waiting, because the stop has to take effect during the setMainCamera call
  // itself.
  EXPECT_TRUE(stoppedAsDisconnected(*holder));
  EXPECT_EQ(log.messages("RealtimeExposureGainProvider"),
            (std::vector<std::string>{"Camera /dev/video0 disconnected, stopping timer",
                                      "RealtimeExposureGainNotifier: Handling camera disconnection"}));
}

// Closes the subscription while the first read is still pending, then offers the disposed holder a
// late answer, a deselected camera and two more periods. None of them may cause a call, a state or
// a log line.
TEST_F(RealtimeExposureGainTest, ADisposedHolderIsSilent) {
  sdk->once("getCurrentExposure", FakeChannelHandler::value(16666, 50));
  auto holder = live(camera);
  ASSERT_EQ(polls(), 1);
  liveSubscription.close();
  // Disposal does not have to happen inside close(), so the test waits for it before it starts
  // counting.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !holder->mounted(); }));
  kvtest::LogCapture log;
  int published = 0;
  holder->listen([&](const RealtimeExposureGainState&, const RealtimeExposureGainState&) { ++published; });
  setMainCamera(std::nullopt);
  kvtest::pump(kPeriodMs * 2);
  EXPECT_EQ(polls(), 1);
  EXPECT_EQ(sdk->countOf("getCurrentGain"), 0) << "the late exposure answer is dropped";
  EXPECT_EQ(published, 0);
  EXPECT_TRUE(log.messages("RealtimeExposureGainProvider").empty());
}

// The whole camera is the key here, unlike a property key, which ignores the device name. An equal
// camera built separately finds the same holder, while changing isOpen alone leads to another one.
TEST_F(RealtimeExposureGainTest, ACameraWhoseFieldsChangeGetsANewHolder) {
  auto first = container->read(kv::realtimeExposureGainProvider(camera));
  EXPECT_EQ(container->read(kv::realtimeExposureGainProvider(propertyCamera("/dev/video0"))), first);
  EXPECT_NE(container->read(kv::realtimeExposureGainProvider(camera.copyWith({.isOpen = true}))), first);
}

}  // namespace
