/*
 * Checks the holder that receives software frames through the stream manager's callback and
 * publishes the latest one per camera id, and the environment variable that switches software
 * rendering on. No worker runs: deliver() calls the manager's callback directly, as a worker's
 * frame would. Reading the frames provider is what installs that callback, so a test must do so
 * before it delivers anything.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/presentation/providers/software_rendering_provider.h"

namespace {

using kv::CameraStreamManager;
using kv::ProviderContainer;
using kv::SoftwareRenderingFrame;
using kv::SoftwareRenderingFramesNotifier;

class SoftwareRenderingProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    container = std::make_unique<ProviderContainer>();
    container->overrideProvider(kv::softwareRenderingFramesProvider, [this](kv::Ref& ref) {
      return SoftwareRenderingFramesNotifier::create(ref, &manager);
    });
  }
  // The holder keeps a plain pointer to manager and clears the callback there when it goes, so the
  // container must be gone before the manager is.
  void TearDown() override { container.reset(); }

  // What a worker's software frame does in the manager.
  void deliver(int cameraId, const QByteArray& bytes, int width = 2, int height = 1, int format = 1) {
    // A failed assertion leaves only this helper and the test continues, but the empty callback is
    // not called.
    ASSERT_TRUE(manager.softwareFrameCallback);
    manager.softwareFrameCallback(cameraId, bytes, width, height, format, 30.0);
  }

  CameraStreamManager manager;
  std::unique_ptr<ProviderContainer> container;
};

TEST_F(SoftwareRenderingProviderTest, KeepsTheLatestFrameOfEveryCameraId) {
  auto holder = container->read(kv::softwareRenderingFramesProvider);
  EXPECT_TRUE(holder->state().empty());
  EXPECT_FALSE(container->read(kv::softwareRenderingFrameProvider(1000)).has_value());

  // The frames arrive for 1000, 1001 and 1000 again, so the first listener must count 2 changes
  // and the second 1.
  int ownChanges = 0, otherChanges = 0;
  auto own = container->listen<std::optional<SoftwareRenderingFrame>>(kv::softwareRenderingFrameProvider(1000),
                                                                      [&](const auto&, const auto&) { ++ownChanges; });
  auto other = container->listen<std::optional<SoftwareRenderingFrame>>(
      kv::softwareRenderingFrameProvider(1001), [&](const auto&, const auto&) { ++otherChanges; });

  const QByteArray first("abcd"), second("efghijkl"), third("mnop");
  deliver(1000, first);
  deliver(1001, third, 1, 1, 3);
  deliver(1000, second, 4, 1, 2);

  // Three deliveries under two ids leave two entries, because the second frame of camera 1000
  // replaces its first.
  ASSERT_EQ(holder->state().size(), 2u);
  auto frame = container->read(kv::softwareRenderingFrameProvider(1000));
  ASSERT_TRUE(frame.has_value());
  // The bytes are handed on, not copied.
  EXPECT_EQ(frame->frameData.constData(), second.constData());
  EXPECT_EQ((std::array{frame->width, frame->height, frame->format}), (std::array{4, 1, 2}));
  EXPECT_EQ(container->read(kv::softwareRenderingFrameProvider(1001))->format, 3);
  // Each camera's value changes only with its own frames.
  EXPECT_EQ(ownChanges, 2);
  EXPECT_EQ(otherChanges, 1);
}

TEST_F(SoftwareRenderingProviderTest, DisposalClearsOnlyItsOwnCallback) {
  auto holder = container->read(kv::softwareRenderingFramesProvider);
  ASSERT_TRUE(manager.softwareFrameCallback);
  // Empties the callback first, so the second half starts without an owner.
  holder->dispose();
  EXPECT_FALSE(manager.softwareFrameCallback);

  // A newer holder has taken the callback: the older one's going leaves it in place.
  auto older = std::make_shared<SoftwareRenderingFramesNotifier>(&manager);
  // Constructing a holder installs its callback over the one already there, so from here on older
  // no longer owns it.
  auto newer = std::make_shared<SoftwareRenderingFramesNotifier>(&manager);
  older.reset();
  // The frame must reach newer, which shows that the callback left in place is still connected to
  // it.
  deliver(7, QByteArray("xyzw"));
  EXPECT_EQ(newer->state().count(7), 1u);
  newer.reset();
  EXPECT_FALSE(manager.softwareFrameCallback);
}

TEST_F(SoftwareRenderingProviderTest, DisposedHolderIgnoresLateFrames) {
  auto holder = container->read(kv::softwareRenderingFramesProvider);
  // A copy acts as a frame already under way: disposal empties the manager's member but cannot
  // take back a callback that was copied before.
  auto callback = manager.softwareFrameCallback;
  container->disposeAll();
  EXPECT_FALSE(manager.softwareFrameCallback);
  callback(1000, QByteArray("abcd"), 2, 1, 1, 30.0);
  EXPECT_TRUE(holder->state().empty());
}

TEST(SoftwareRenderingSwitchTest, OnExactlyForOne) {
  const char* previous = std::getenv("KOVIRA_SOFTWARE_RENDERING");
  // The text is copied because setenv and unsetenv may invalidate the pointer that getenv
  // returned.
  const std::string saved = previous ? previous : "";
  struct Case {
    const char* value;
    bool on;
  };
  // Only the exact text "1" switches it on. A leading space, the word true, an empty value and an
  // unset variable all leave it off.
  for (const Case& c : {Case{"1", true}, Case{"0", false}, Case{"true", false}, Case{" 1", false}, Case{"", false},
                        Case{nullptr, false}}) {
    if (c.value) {
      setenv("KOVIRA_SOFTWARE_RENDERING", c.value, 1);
    } else {
      unsetenv("KOVIRA_SOFTWARE_RENDERING");
    }
    // A new container for each case makes the provider read the variable again.
    ProviderContainer container;
    EXPECT_EQ(container.read(kv::isSoftwareRenderingProvider), c.on) << (c.value ? c.value : "unset");
  }
  // Unset and empty are different states of the environment, so the pointer decides which is
  // restored and not the saved text. Later tests in the process see what is left here.
  if (previous) {
    setenv("KOVIRA_SOFTWARE_RENDERING", saved.c_str(), 1);
  } else {
    unsetenv("KOVIRA_SOFTWARE_RENDERING");
  }
}

}  // namespace
