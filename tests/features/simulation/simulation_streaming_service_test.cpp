// The grid's streaming service over a scripted stream holder and a texture manager whose native
// side is faked.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/managers/texture_manager.h"
#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "features/simulation/data/services/simulation_streaming_service.h"
#include "features/simulation/simulation_test_support.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace {

using kv::SimulationStreamingException;
using kv::SimulationStreamingService;
using kv::TextureManager;
using kvtest::gridCamera;

// The stream state holder as the service sees it: starts and stops are recorded and may fail.
struct FakeStreams {
  std::vector<std::string> calls;
  std::set<std::string> failingStarts;
  std::map<std::string, bool> running;
  std::map<std::string, std::function<void(int)>> errorHandlers;

  SimulationStreamingService::StreamPort port() {
    SimulationStreamingService::StreamPort p;
    p.startStreaming = [this](kv::CameraEntity camera, std::function<void(int)> onError) {
      return start(this, std::move(camera), std::move(onError));
    };
    p.stopStreaming = [this](std::string path) { return stop(this, std::move(path)); };
    p.syncState = [this](const std::string& path) { calls.push_back("sync " + path); };
    p.isStreaming = [this](const std::string& path) { return running[path]; };
    return p;
  }
  static QCoro::Task<> start(FakeStreams* self, kv::CameraEntity camera, std::function<void(int)> onError) {
    co_await kv::delay(0);
    self->calls.push_back("start " + camera.devicePath());
    if (!camera.selectedFormat()) throw kv::Exception("No format selected for camera");
    if (self->failingStarts.count(camera.devicePath())) throw kv::Exception("start refused");
    self->running[camera.devicePath()] = true;
    self->errorHandlers[camera.devicePath()] = std::move(onError);
  }
  static QCoro::Task<> stop(FakeStreams* self, std::string path) {
    co_await kv::delay(0);
    self->calls.push_back("stop " + path);
    self->running[path] = false;
  }
};

struct FakeTextures {
  struct Creation {
    int width;
    int height;
  };
  std::vector<Creation> creations;
  bool fail = false;
  std::int64_t nextId = 7;
  TextureManager::Backend backend() {
    return {[]() -> QCoro::Task<> { co_return; },
            [this](int, int w, int h) -> QCoro::Task<std::int64_t> {
              creations.push_back({w, h});
              if (fail) throw kv::Exception("no texture");
              co_return nextId++;
            },
            {}};
  }
};

kv::CameraEntity withFormat(const std::string& path, int width, int height) {
  return gridCamera(path).copyWith({.formatList = std::vector<kv::CameraFormatEntity>{kv::CameraFormatEntity(
                                        0, width, height, 30, kv::KyImageFormat::yuy2)},
                                    .selectedFormatIndex = 0});
}

std::string failureOf(QCoro::Task<>&& task) {
  try {
    kvtest::run(std::move(task));
  } catch (const SimulationStreamingException& e) {
    return e.message();
  }
  return "";
}

class SimulationStreamingServiceTest : public ::testing::Test {
 protected:
  kvtest::LogCapture log;
  FakeStreams streams;
  FakeTextures plugin;
  std::shared_ptr<TextureManager> textures = std::make_shared<TextureManager>(plugin.backend());
  SimulationStreamingService service{streams.port(), textures, SimulationStreamingService::testCameraNameRule()};
};

TEST_F(SimulationStreamingServiceTest, TextureOfTheSelectedFormatAndStreamErrorsReachTheHandler) {
  std::vector<int> errors;
  kvtest::run(service.startStreaming(3, withFormat("/dev/video0", 1920, 1080), [&](int c) { errors.push_back(c); }));
  ASSERT_EQ(plugin.creations.size(), 1u);
  EXPECT_EQ(plugin.creations[0].width, 1920);
  EXPECT_EQ(plugin.creations[0].height, 1080);
  EXPECT_EQ(streams.calls, (std::vector<std::string>{"start /dev/video0", "sync /dev/video0"}));
  EXPECT_TRUE(service.isStreaming("/dev/video0"));
  EXPECT_EQ(textures->refCount("/dev/video0"), 1);
  streams.errorHandlers["/dev/video0"](-1);
  EXPECT_EQ(errors, std::vector<int>{-1});
  EXPECT_TRUE(log.contains("Streaming error for slot 3: -1"));
}

TEST_F(SimulationStreamingServiceTest, FailedStartsGiveTheTextureBack) {
  EXPECT_EQ(failureOf(service.startStreaming(2, gridCamera("/dev/video1"), {})),
            "Failed to start streaming for slot 2: Exception: No format selected for camera");
  ASSERT_EQ(plugin.creations.size(), 1u);
  EXPECT_EQ(plugin.creations[0].width, 640);
  EXPECT_EQ(plugin.creations[0].height, 480);
  EXPECT_EQ(textures->refCount("/dev/video1"), 0);
  EXPECT_TRUE(textures->isOrphaned("/dev/video1"));
  EXPECT_FALSE(service.holdsTexture("/dev/video1"));

  plugin.fail = true;
  EXPECT_EQ(failureOf(service.startStreaming(4, withFormat("/dev/video2", 640, 480), {})),
            "Failed to start streaming for slot 4: Exception: Failed to create texture for slot 4");
  EXPECT_EQ(failureOf(service.resumeStreaming(4, withFormat("/dev/video2", 640, 480))),
            "Failed to resume streaming for slot 4: Exception: Failed to get/create texture for slot 4 during resume");
  EXPECT_TRUE(log.contains("Failed to start streaming for slot 4"));
}

TEST_F(SimulationStreamingServiceTest, PauseAndResumeKeepOneTextureUntilTheStop) {
  const auto camera = withFormat("/dev/video0", 640, 480);
  kvtest::run(service.startStreaming(0, camera, {}));
  const auto id = textures->textureIdFor("/dev/video0");
  for (int cycle = 0; cycle < 5; ++cycle) {
    kvtest::run(service.pauseStreaming(0, "/dev/video0"));
    EXPECT_FALSE(service.isStreaming("/dev/video0"));
    EXPECT_EQ(textures->refCount("/dev/video0"), 1) << cycle;
    kvtest::run(service.resumeStreaming(0, camera));
    EXPECT_TRUE(service.isStreaming("/dev/video0"));
    EXPECT_EQ(textures->textureIdFor("/dev/video0"), id) << cycle;
    EXPECT_EQ(textures->refCount("/dev/video0"), 1) << cycle;
  }
  kvtest::run(service.stopStreamingForCamera(0, camera));
  EXPECT_EQ(textures->refCount("/dev/video0"), 0);
  EXPECT_TRUE(textures->isOrphaned("/dev/video0"));
  EXPECT_EQ(plugin.creations.size(), 1u);
  EXPECT_EQ(streams.calls.back(), "sync /dev/video0");

  // A failed resume without a held texture gives back the one it took.
  streams.failingStarts.insert("/dev/video0");
  EXPECT_EQ(failureOf(service.resumeStreaming(5, camera)),
            "Failed to resume streaming for slot 5: Exception: start refused");
  EXPECT_EQ(textures->refCount("/dev/video0"), 0);
}

TEST_F(SimulationStreamingServiceTest, RestartStopsARunningStreamFirst) {
  const auto camera = withFormat("/dev/video0", 640, 480);
  kvtest::run(service.restartStreaming(1, camera, {}));
  kvtest::run(service.restartStreaming(1, camera, {}));
  EXPECT_EQ(streams.calls, (std::vector<std::string>{"start /dev/video0", "sync /dev/video0", "stop /dev/video0",
                                                     "sync /dev/video0", "start /dev/video0", "sync /dev/video0"}));
  EXPECT_EQ(textures->refCount("/dev/video0"), 1);
}

TEST_F(SimulationStreamingServiceTest, MockCamerasOnlyFlipTheirEntry) {
  const auto camera = gridCamera("/dev/mock0", true, true, "Test Camera 1");
  kvtest::run(service.startStreaming(0, camera, {}));
  EXPECT_TRUE(service.isStreaming("/dev/mock0"));
  kvtest::run(service.pauseStreaming(0, "/dev/mock0"));
  EXPECT_FALSE(service.isStreaming("/dev/mock0"));
  kvtest::run(service.resumeStreaming(0, camera));
  EXPECT_TRUE(service.isStreaming("/dev/mock0"));
  kvtest::run(service.stopStreamingForCamera(0, camera));
  EXPECT_FALSE(service.isStreaming("/dev/mock0"));
  EXPECT_TRUE(streams.calls.empty());
  EXPECT_TRUE(plugin.creations.empty());
  EXPECT_TRUE(log.contains("Using mock streaming for test camera /dev/mock0"));

  // Without the rule, such a name is a camera like any other.
  SimulationStreamingService plain{streams.port(), textures};
  EXPECT_FALSE(plain.isMockCamera(camera));
}

}  // namespace
