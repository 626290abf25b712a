// Streams against the simulated SDK library and the texture plugin: real frame calls, uploads
// and SDK channel calls; the simulator counts every buffer and descriptor.
#include <gtest/gtest.h>

#include "core/app_services/kovira_sdk_service.h"
#include "core/managers/texture_manager.h"
#include "core/platform/channel/method_channel.h"
#include "core/platform/channel/plugin_library.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/stream_test_support.h"
#include "kv_video_output_host.h"
#include "support/sim_control.h"

namespace {

using kv::CameraStreamManager;
using kv::CameraStreamStart;
using kv::KoviraSDKService;
using kv::KyCameraHandle;
using kvtest::SimControl;

constexpr const char* kUsb = "/dev/video0";
constexpr const char* kMipi = "/dev/video2";

// The order of the entries matters: SetUp opens them by index and files index 0 under kUsb and
// index 1 under kMipi.
const char* kCameraSet = R"({"cameras": [
  {"name": "Kovira USB", "path": "/dev/video0", "interface": "USB", "maker": true,
   "formats": [{"format": 1, "width": 640, "height": 480, "framerate": 30}]},
  {"name": "Kovira MIPI", "path": "/dev/video2", "interface": "MIPI_CSI2", "maker": true,
   "formats": [{"format": 3, "width": 640, "height": 480, "framerate": 30}]}
]})";

// Runs a real stream manager on both simulated cameras, opened and given textures beforehand. The
// leak checks sit in TearDown, so each test also proves that its buffers and descriptors came
// back, even if it ended early.
class StreamStandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A handler still registered for this channel by another test would answer the SDK calls in
    // place of the simulated library.
    kv::ChannelRegistry::instance().removeHandler("kovirasdk");
    sim().reset(kCameraSet);
    sim().setUnpaced(true);
    for (int index : {0, 1}) {
      auto handle = kvtest::run(KoviraSDKService::initializeCameraDevice(index));
      ASSERT_TRUE(handle.isSuccess() && handle.data()->isValid());
      ASSERT_TRUE(kvtest::run(KoviraSDKService::openCamera(*handle.data())).isSuccess());
      handles[index == 0 ? kUsb : kMipi] = *handle.data();
    }
    // The USB camera gets its texture first, and FramesReachTheTextureOfTheUniqueId relies on that
    // when it expects unique id 1000 for it.
    for (const char* path : {kUsb, kMipi}) {
      ASSERT_TRUE(kvtest::run(textures.getTextureForCamera(path, 640, 480)).has_value());
    }
    kv::CameraStreamEnvironment environment;
    // An unknown path gives nullopt and not a default handle, so the manager can tell a missing
    // camera from an opened one. Both lookups capture the fixture, so they must not be called once
    // it is gone.
    environment.cameraHandle = [this](const std::string& path) -> std::optional<KyCameraHandle> {
      auto it = handles.find(path);
      if (it == handles.end()) return std::nullopt;
      return it->second;
    };
    environment.uniqueId = [this](const std::string& path) { return textures.getUniqueIdForDevicePath(path); };
    manager = std::make_unique<CameraStreamManager>(std::move(environment));
  }
  void TearDown() override {
    // The order counts: streams are stopped, the manager goes, and the worker threads are waited
    // for before anything is counted. A worker that is still running could hold a buffer and make
    // the counts below fail.
    kvtest::run(manager->stopAll());
    manager.reset();
    EXPECT_TRUE(kvtest::waitForWorkerThreads());
    EXPECT_EQ(sim().outstandingBuffers(), 0);
    EXPECT_EQ(sim().outstandingFds(), 0);
    EXPECT_EQ(sim().badReleases(), 0);
    sim().clearFaults();
    sim().setUnpaced(false);
    sim().reset();
  }

  static SimControl& sim() { return SimControl::instance(); }

  // Builds a start request for the single format each simulated camera has, hence formatIndex 0.
  // The caller passes the matching format value from kCameraSet: 1 for the USB camera, 3 for the
  // MIPI one.
  CameraStreamStart request(const std::string& path, int format, bool isMipi = false) {
    CameraStreamStart r;
    r.devicePath = path;
    r.format = format;
    r.formatIndex = 0;
    r.framerate = 30;
    r.width = 640;
    r.height = 480;
    r.isMipi = isMipi;
    r.onError = [this](int code) { errors.push_back(code); };
    return r;
  }
  // A state without the counter reads as 0, so waits for a growing count simply go on.
  int64_t framesServed(const std::string& path) { return sim().cameraState(path).value("framesServed", 0); }

  kvtest::ThreadLogCapture log;
  std::map<std::string, KyCameraHandle> handles;
  kv::TextureManager textures;
  std::unique_ptr<CameraStreamManager> manager;
  // Declared after the manager, so it would be destroyed first; TearDown resets the manager while
  // the error callbacks still have this vector to write to.
  std::vector<int> errors;
};

TEST_F(StreamStandInTest, ThousandStartStopCyclesGiveEveryBufferBack) {
  for (int cycle = 0; cycle < 1000; ++cycle) {
    ASSERT_TRUE(kvtest::run(manager->startCameraStream(request(kUsb, 1))).isRight()) << cycle;
    // A positive rate shows that frames have flowed in this cycle. Stopping right after the start
    // could pass without one buffer having been taken.
    ASSERT_TRUE(kvtest::waitUntil([&] { return manager->lastFps(kUsb).value_or(0) > 0; })) << cycle;
    ASSERT_TRUE(kvtest::run(manager->stopCameraStream(kUsb)).isRight()) << cycle;
  }
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(kvtest::waitForWorkerThreads());
  EXPECT_EQ(sim().outstandingBuffers(), 0);
  EXPECT_EQ(sim().badReleases(), 0);
  // The default is true, so a state without the key fails the check instead of passing it.
  EXPECT_FALSE(sim().cameraState(kUsb).value("streaming", true));
}

TEST_F(StreamStandInTest, MipiCameraStreamsByDmaAndGivesEveryDescriptorBack) {
  ASSERT_TRUE(kvtest::run(manager->startCameraStream(request(kMipi, 3, true))).isRight());
  // Taken after the start has returned, so the wait below needs at least one more frame than was
  // served by then.
  const int64_t before = framesServed(kMipi);
  // Frames come through the DMA path; how many per second depends on the machine.
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return log.contains("DMA buffer test successful") && framesServed(kMipi) > before; }, 30000));
  // The recording is not ended before the stream is stopped, so the descriptor count below covers
  // a stop during recording too.
  ASSERT_TRUE(kvtest::run(manager->startVideoRecording(kMipi)).isRight());
  kvtest::pump(20);
  ASSERT_TRUE(kvtest::run(manager->stopCameraStream(kMipi)).isRight());
  EXPECT_TRUE(kvtest::waitForWorkerThreads());
  EXPECT_EQ(sim().outstandingFds(), 0);
  EXPECT_TRUE(errors.empty());
}

TEST_F(StreamStandInTest, UnpluggedCameraEndsItsStreamWithoutTheSdkStop) {
  ASSERT_TRUE(kvtest::run(manager->startCameraStream(request(kUsb, 1))).isRight());
  ASSERT_TRUE(kvtest::waitUntil([&] { return manager->lastFps(kUsb).value_or(0) > 0; }));
  // Cleared once the stream runs, so that the final check sees just the calls that follow the
  // unplugging.
  sim().clearCallLog();
  ASSERT_TRUE(sim().unplug(kUsb));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !manager->isStreaming(kUsb) && !errors.empty(); }));
  // Comparing the whole vector also proves that the error was reported once and not once per
  // failed frame call.
  EXPECT_EQ(errors, std::vector<int>{-3});
  EXPECT_TRUE(kvtest::waitForWorkerThreads());
  EXPECT_TRUE(sim().callsOf("stopStreaming").empty());
}

TEST_F(StreamStandInTest, FramesReachTheTextureOfTheUniqueId) {
  ASSERT_TRUE(kvtest::run(manager->startCameraStream(request(kUsb, 1))).isRight());
  auto info = kv::PluginLibrary::resolveAs<KvVideoOutputFrameInfoFn>("libvideo_output_plugin.so",
                                                                     KV_VIDEO_OUTPUT_FRAME_INFO_SYMBOL);
  ASSERT_NE(info, nullptr);
  KvVideoFrame frame{};
  // Frame after frame reaches the texture; how fast depends on the machine.
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        // The id is looked up again on each poll and tested before it is dereferenced. A sequence
        // of 2 or more rules out a texture that got one frame and then stood still.
        const auto id = textures.textureIdFor(kUsb);
        return id && info(*id, &frame) == 1 && frame.sequence >= 2;
      },
      30000));
  ASSERT_TRUE(kvtest::run(manager->stopCameraStream(kUsb)).isRight());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(textures.getUniqueIdForDevicePath(kUsb), 1000);
  // The texture outlives the stream: after the stop the plugin still reports the last frame with
  // its size and sequence.
  ASSERT_EQ(info(*textures.textureIdFor(kUsb), &frame), 1);
  EXPECT_EQ(frame.width, 640);
  EXPECT_GE(frame.sequence, 2u);
}

}  // namespace
