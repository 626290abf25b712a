#include <gtest/gtest.h>

#include <QString>

#include "app/simulation_provider_initializer.h"
#include "core/app_services/first_frame_gate.h"
#include "presentation/screens/home_screen.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"

namespace kv {
namespace {

class StartupNativeOptionsTest : public kvtest::AppTestFixture {};

// The stored capture options reach the image-capture and video-record libraries on the turn
// after the home screen's first frame, not before it.
TEST_F(StartupNativeOptionsTest, CaptureOptionsReachTheLibrariesAfterTheFirstFrame) {
  bool handedOverBeforeFirstFrame = true;
  bool firstFrameSeen = false;
  afterApplicationHooks = [&] {
    // A loaded machine may paint the first frame later than the gate's one-second fallback.
    FirstFrameGate::restartFallbackForTesting(60000);
    auto& hooks = SimulationProviderInitializer::defaultHooks();
    auto create = hooks.createHomeScreen;
    hooks.createHomeScreen = [&, create](QWidget* parent) -> QWidget* {
      QWidget* screen = create(parent);
      auto* home = qobject_cast<HomeScreen*>(screen);
      EXPECT_NE(home, nullptr);
      if (home) {
        QObject::connect(home, &HomeScreen::firstFramePainted, home, [&] {
          firstFrameSeen = true;
          const QString log = logText();
          handedOverBeforeFirstFrame =
              log.contains("Image format preference set to") || log.contains("Video encoding preference set to");
        });
      }
      return screen;
    };
  };
  start();
  ASSERT_TRUE(kvtest::waitUntil([&] { return firstFrameSeen; }, 10000));
  EXPECT_FALSE(handedOverBeforeFirstFrame);
  EXPECT_TRUE(logText().contains("Options preferences service initialized successfully"));
  ASSERT_TRUE(kvtest::waitUntil(
      [] {
        const QString log = logText();
        return log.contains("Image format preference set to: JPG (index: 2)") &&
               log.contains("Video encoding preference set to: H264 (index: 1)");
      },
      10000))
      << logText().toStdString();
}

}  // namespace
}  // namespace kv
