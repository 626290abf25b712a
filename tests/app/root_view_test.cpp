/*
 * Checks how MyApp brings up its root view: a busy page first, then the providers, then the home
 * screen, even when the providers fail. The fixture replaces both start-up hooks with small ones
 * that write to `events`, so the order can be read back without the real screens. Hooks and
 * overrides reach MyApp through `options` when show() constructs it, so a test has to change them
 * before that call. Log lines captured under "Main" show how the start-up ended.
 */
#include "app/my_app.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QStackedLayout>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform/state/provider.h"
#include "core/services/options_preferences_service.h"
#include "presentation/providers/logo_provider.h"
#include "presentation/providers/theme_provider.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace kv {
namespace {

class RootViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options.initializerHooks.initializeProviders = [this]() {
      // `home` is still null when the order is right, so a home screen created too early shows up
      // in the recorded text.
      events.push_back(home ? "providers after home" : "providers");
      if (providersFail) throw std::runtime_error("grid unavailable");
    };
    options.initializerHooks.createHomeScreen = [this](QWidget* parent) -> QWidget* {
      events.push_back("home");
      home = new QLabel("home", parent);
      return home;
    };
  }
  // `events` is declared after `app` and would be destroyed before it, so the application ends
  // here, while what the hooks write to still exists.
  void TearDown() override { app.reset(); }

  MyApp* show() {
    app = std::make_unique<MyApp>(theme, logo, options);
    app->resize(1280, 720);
    app->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    return app.get();
  }

  kvtest::LogCapture log;
  std::shared_ptr<ThemeProvider> theme = std::make_shared<ThemeProvider>();
  std::shared_ptr<LogoProvider> logo = std::make_shared<LogoProvider>();
  MyApp::Options options;
  std::unique_ptr<MyApp> app;
  QWidget* home = nullptr;
  bool providersFail = false;
  std::vector<std::string> events;
};

TEST_F(RootViewTest, BusyPageFirstThenTheHoldersThenTheHomeScreen) {
  show();
  auto* initializer = app->initializer();
  // Start-up may already be over by the time show() has waited for the window, and then the busy
  // page is rightly gone.
  EXPECT_TRUE(initializer->busyPage()->isVisible() || initializer->isInitialized());
  ASSERT_TRUE(kvtest::waitUntil([&] { return initializer->isInitialized(); }));
  EXPECT_EQ(events, (std::vector<std::string>{"providers", "home"}));
  EXPECT_TRUE(home->isVisible());
  EXPECT_FALSE(initializer->busyPage()->isVisible());
  EXPECT_EQ(log.messages("Main"),
            std::vector<std::string>{"SimulationProviderInitializer: Providers initialized successfully"});
}

TEST_F(RootViewTest, FailingHoldersAreLoggedOnceAndTheHomeScreenStillShows) {
  providersFail = true;
  show();
  ASSERT_TRUE(kvtest::waitUntil([&] { return app->initializer()->isInitialized(); }));
  EXPECT_TRUE(home->isVisible());
  const auto lines = log.messages("Main");
  ASSERT_EQ(lines.size(), 1u);
  // rfind() from position 0 matches only at the start of the line, so this is a prefix check.
  EXPECT_EQ(lines[0].rfind("SimulationProviderInitializer: Error initializing providers: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("grid unavailable"), std::string::npos);
}

TEST_F(RootViewTest, InstallsTheRootScopeWithItsHoldersAndOverrides) {
  auto optionsService = std::make_shared<OptionsPreferencesService>();
  options.overrides.push_back({"optionsPreferencesServiceProvider", [optionsService](ProviderContainer& container) {
                                 container.overrideProvider(optionsPreferencesServiceProvider,
                                                            [optionsService](Ref&) { return optionsService; });
                               }});
  show();
  EXPECT_EQ(&ProviderContainer::root(), &app->container());
  // Shared pointers compare by address, so the container must hand out the very objects given to
  // MyApp, not equal ones.
  EXPECT_EQ(ProviderContainer::root().read(themeProvider), theme);
  EXPECT_EQ(ProviderContainer::root().read(logoProvider), logo);
  EXPECT_EQ(ProviderContainer::root().read(optionsPreferencesServiceProvider), optionsService);
  EXPECT_EQ(app->windowFrame(), nullptr);
  EXPECT_EQ(app->windowTitle(), "KoviraViewer");
  app.reset();
  EXPECT_NE(&ProviderContainer::root(), nullptr);
}

}  // namespace
}  // namespace kv
