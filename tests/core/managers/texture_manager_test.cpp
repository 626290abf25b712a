// Texture manager with a scripted texture plugin.
#include "core/managers/texture_manager.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace {

using kv::TextureManager;

// The texture plugin: every creation is logged and may fail or wait for the test.
struct FakePlugin {
  struct Creation {
    int uniqueId;
    int width;
    int height;
  };
  std::vector<Creation> creations;
  int initializations = 0;
  std::int64_t nextTextureId = 1;
  bool failNext = false;
  // While set, a creation waits on it until the test completes it. It stays completed afterwards,
  // so later creations pass straight through.
  std::optional<kv::Completer<void>> hold;

  // The lambdas keep a pointer to this plugin, so the plugin must stay where it is and outlive the
  // manager that takes the backend.
  TextureManager::Backend backend() {
    return {[this]() { return initialize(this); }, [this](int id, int w, int h) { return create(this, id, w, h); }, {}};
  }
  static QCoro::Task<> initialize(FakePlugin* plugin) {
    ++plugin->initializations;
    co_return;
  }
  // Static with the plugin as an argument, so the pointer is kept in the coroutine's own frame and
  // a suspended creation does not need the lambda that started it.
  static QCoro::Task<std::int64_t> create(FakePlugin* plugin, int uniqueId, int width, int height) {
    plugin->creations.push_back({uniqueId, width, height});
    if (plugin->hold) {
      // Copies of a Completer share one state: the test completes the original and this copy wakes
      // up.
      kv::Completer<void> wait = *plugin->hold;
      co_await wait;
    }
    // Looked at after the wait and cleared before the throw, so each setting fails one creation. A
    // failed one uses up no texture id, and the next success still gets the number it would have
    // had.
    if (plugin->failNext) {
      plugin->failNext = false;
      throw kv::Exception("Failed to create texture for camera " + std::to_string(uniqueId));
    }
    co_return plugin->nextTextureId++;
  }
};

class TextureManagerTest : public ::testing::Test {
 protected:
  std::optional<std::int64_t> get(const std::string& path, int width = 640, int height = 480) {
    return kvtest::run(textures.getTextureForCamera(path, width, height));
  }

  kvtest::LogCapture log;
  FakePlugin plugin;
  // Declared after the plugin it points to, so it is destroyed first.
  TextureManager textures{plugin.backend()};
};

TEST_F(TextureManagerTest, UniqueIdsStartAt1000AndStayWithTheirPath) {
  // Asking for a unique id gives none out; the first texture request does.
  EXPECT_FALSE(textures.getUniqueIdForDevicePath("/dev/video0").has_value());
  EXPECT_EQ(get("/dev/video0"), 1);
  EXPECT_EQ(get("/dev/video2"), 2);
  EXPECT_EQ(textures.getUniqueIdForDevicePath("/dev/video0"), 1000);
  EXPECT_EQ(textures.getUniqueIdForDevicePath("/dev/video2"), 1001);
  ASSERT_EQ(plugin.creations.size(), 2u);
  EXPECT_EQ(plugin.creations[0].uniqueId, 1000);
  EXPECT_EQ(plugin.creations[1].uniqueId, 1001);
  // The backend is initialized for each creation, not once per manager.
  EXPECT_EQ(plugin.initializations, 2);

  // Asking again for the first path reuses its texture and its unique id.
  EXPECT_EQ(get("/dev/video0"), 1);
  EXPECT_EQ(textures.refCount("/dev/video0"), 2);
  EXPECT_EQ(plugin.creations.size(), 2u);
  EXPECT_TRUE(log.contains("Reusing existing texture 1 for device path /dev/video0 (refs: 2)"));
  EXPECT_TRUE(log.contains("Assigned unique ID 1000 to device path /dev/video0"));
  EXPECT_TRUE(log.contains("Successfully created texture ID 2 for device path /dev/video2 (unique ID: 1001)"));
}

TEST_F(TextureManagerTest, ConcurrentRequestsShareOneCreation) {
  plugin.hold = kv::Completer<void>();
  std::optional<std::int64_t> first;
  std::optional<std::int64_t> second;
  int finished = 0;
  // The coroutine reaches its captures through this lambda object, so ask has to live until both
  // calls have finished.
  auto ask = [this, &finished](std::optional<std::int64_t>* out) -> QCoro::Task<> {
    *out = co_await textures.getTextureForCamera("/dev/video0", 1920, 1080);
    ++finished;
  };
  auto a = ask(&first);
  // The first call is suspended in the plugin, so this one finds a pending creation and waits for
  // it. One creation then serves both, and each caller holds a reference: count 2.
  auto b = ask(&second);
  kvtest::pump(30);
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(textures.isCreationPending("/dev/video0"));
  plugin.hold->complete();
  ASSERT_TRUE(kvtest::waitUntil([&] { return finished == 2; }));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(plugin.creations.size(), 1u);
  EXPECT_EQ(textures.refCount("/dev/video0"), 2);
  EXPECT_TRUE(log.contains("Texture creation already pending for device path /dev/video0, waiting..."));
}

TEST_F(TextureManagerTest, ReleasedTextureIsReusedForThePathAtAnySize) {
  ASSERT_EQ(get("/dev/video0", 640, 480), 1);
  textures.releaseTexture("/dev/video0");
  EXPECT_TRUE(textures.isOrphaned("/dev/video0"));
  EXPECT_FALSE(textures.textureIdFor("/dev/video0").has_value());
  EXPECT_TRUE(log.contains("Released texture reference for device path /dev/video0 (refs: 1 -> 0)"));
  EXPECT_TRUE(log.contains("Texture ID 1 for device path /dev/video0 marked as orphaned (native texture preserved)"));

  // The new size does not matter: the orphan made at 640x480 comes back for 1920x1080 with the
  // same id, and counting starts again at 1.
  EXPECT_EQ(get("/dev/video0", 1920, 1080), 1);
  EXPECT_EQ(textures.refCount("/dev/video0"), 1);
  EXPECT_EQ(plugin.creations.size(), 1u) << "no native call for a reused texture";
  EXPECT_EQ(plugin.initializations, 1);
  EXPECT_TRUE(log.contains("Reusing orphaned texture ID 1 for device path /dev/video0 to prevent UI freeze"));
  EXPECT_EQ(textures.textures().at("/dev/video0"), 1);
}

TEST_F(TextureManagerTest, CountsGoDownPerReleaseAndNeverBelowZero) {
  get("/dev/video0");
  get("/dev/video0");
  // Two requests made the count 2; this release leaves 1 and the texture in place, the second
  // orphans it, and a third only logs.
  textures.releaseTexture("/dev/video0");
  EXPECT_EQ(textures.refCount("/dev/video0"), 1);
  EXPECT_EQ(textures.textureIdFor("/dev/video0"), 1);
  textures.releaseTexture("/dev/video0");
  EXPECT_FALSE(textures.textureIdFor("/dev/video0").has_value());
  // Cleared so that the exact comparison below sees the third release alone.
  log.clear();
  textures.releaseTexture("/dev/video0");
  EXPECT_EQ(log.messages("TextureManager"),
            std::vector<std::string>{"No texture to release for device path /dev/video0"});
  textures.releaseTexture("/dev/unknown");
  EXPECT_TRUE(log.contains("No texture to release for device path /dev/unknown"));
}

TEST_F(TextureManagerTest, FailedCreationGivesNothingAndTheNextRequestTriesAgainWithTheSameId) {
  plugin.failNext = true;
  EXPECT_FALSE(get("/dev/video0").has_value());
  EXPECT_FALSE(textures.textureIdFor("/dev/video0").has_value());
  EXPECT_FALSE(textures.isCreationPending("/dev/video0"));
  EXPECT_TRUE(log.contains(
      "Error creating texture for device path /dev/video0: Exception: Failed to create texture for camera 1000"));
  EXPECT_EQ(textures.getUniqueIdForDevicePath("/dev/video0"), 1000) << "the unique id stays given";

  EXPECT_EQ(get("/dev/video0"), 1);
  ASSERT_EQ(plugin.creations.size(), 2u);
  EXPECT_EQ(plugin.creations[1].uniqueId, 1000);
  // The failed attempt used up no extra id: the next path gets 1001, not 1002.
  EXPECT_EQ(get("/dev/video2"), 2);
  EXPECT_EQ(textures.getUniqueIdForDevicePath("/dev/video2"), 1001);
}

TEST_F(TextureManagerTest, WaitersOfAFailedCreationTryThemselves) {
  plugin.hold = kv::Completer<void>();
  plugin.failNext = true;
  // Starting at -1 tells a call that wrote nothing apart from one that got no texture.
  std::optional<std::int64_t> first{-1};
  std::optional<std::int64_t> second{-1};
  int finished = 0;
  auto ask = [this, &finished](std::optional<std::int64_t>* out) -> QCoro::Task<> {
    *out = co_await textures.getTextureForCamera("/dev/video0", 640, 480);
    ++finished;
  };
  auto a = ask(&first);
  auto b = ask(&second);
  kvtest::pump(20);
  // The first call now fails and clears failNext. The second wakes up, finds no texture and starts
  // its own creation, which passes the completed hold and gets texture 1. Hence two creations but
  // one reference.
  plugin.hold->complete();
  ASSERT_TRUE(kvtest::waitUntil([&] { return finished == 2; }));
  EXPECT_FALSE(first.has_value());
  EXPECT_EQ(second, 1);
  EXPECT_EQ(plugin.creations.size(), 2u);
  EXPECT_EQ(textures.refCount("/dev/video0"), 1);
}

TEST(TextureManagerInstanceTest, SharedPointsAtTheProcessWideInstance) {
  EXPECT_EQ(TextureManager::shared().get(), &TextureManager::instance());
}

}  // namespace
