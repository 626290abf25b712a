#include "app/app_startup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/my_app.h"
#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/window_service.h"
#include "core/app_services/window_service_desktop.h"
#include "core/app_services/window_state_manager.h"
#include "core/platform/service_locator.h"
#include "core/platform/text_forms.h"
#include "core/utils/run_temporary_folder.h"
#include "presentation/providers/theme_provider.h"
#include "presentation/widgets/window/frameless_main_window.h"
#include "support/event_loop.h"
#include "support/log_capture.h"
#include "support/run_folders.h"

namespace kv {
namespace {

// Start-up against a window of its own, with HOME in a temporary folder, every log level kept.
class AppStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    AppLogger::instance().setMinimumLevel(LogLevel::debug);
    window = std::make_unique<FramelessMainWindow>();
    WindowServiceFactory::setInstance(std::make_shared<WindowServiceDesktop>(window->controller()));
    WindowStateManager::instance().resetForTesting();

    hooks.showRootView = [this](MyApp* root) { window->setContent(root); };
    hooks.showFatalError = [this](const QString& message, std::function<void()> done) {
      shownMessages.push_back(message);
      done();
    };
    hooks.exit = [this](int code) { exitCodes.push_back(code); };
  }
  void TearDown() override {
    window.reset();
    ProviderContainer::setRoot(nullptr);
    WindowServiceFactory::setInstance(nullptr);
    WindowStateManager::instance().resetForTesting();
    sl.reset();
    qputenv("HOME", savedHome);
  }

  // The messages of the start-up's own lines and of the steps that report themselves.
  std::vector<std::string> startupLines() const {
    static const std::set<std::string> tags = {"Main", "DI"};
    std::vector<std::string> lines;
    for (const auto& entry : log.entries()) {
      if (tags.count(entry.tag) || entry.message == "Options preferences service initialized successfully") {
        lines.push_back(entry.message);
      }
    }
    return lines;
  }

  QTemporaryDir home;
  QByteArray savedHome;
  kvtest::LogCapture log;
  std::unique_ptr<FramelessMainWindow> window;
  AppStartup::Hooks hooks;
  std::vector<QString> shownMessages;
  std::vector<int> exitCodes;
};

TEST_F(AppStartupTest, RunsEveryStepInOrderThenShowsTheRootView) {
  AppStartup startup(hooks);
  ASSERT_TRUE(kvtest::run(startup.run()));
  ASSERT_NE(startup.rootView(), nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return startup.rootView()->initializer()->isInitialized(); }));

  EXPECT_EQ(startupLines(), (std::vector<std::string>{
                                "Start-up step: log",
                                "Application starting...",
                                "Start-up step: window service",
                                "Start-up step: window state",
                                "Start-up step: service locator",
                                "Dependency injection completed successfully",
                                "Registered services",
                                "Additional registered services",
                                "Start-up step: theme",
                                "Start-up step: logo",
                                "Start-up step: options",
                                "Options preferences service initialized successfully",
                                "Application initialization completed",
                                "SimulationProviderInitializer: Providers initialized successfully",
                            }));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(startup.theme()->currentTheme().name, "Ocean Blue");
  EXPECT_EQ(ProviderContainer::root().read(themeProvider), startup.theme());
  EXPECT_TRUE(AppLogger::instance().isInitialized());
  EXPECT_TRUE(shownMessages.empty());
  EXPECT_TRUE(exitCodes.empty());
}

// The temporary folders that runs ended by force left behind go at start, off the window's thread;
// the folder of a process that runs stays.
TEST_F(AppStartupTest, StartUpRemovesTheFoldersLeftByEndedRunsAndKeepsThoseOfRunningOnes) {
  const QString ended =
      kvtest::makeRunFolder(QDir::tempPath(), "KoviraViewer-St12Uv", kvtest::ownerLineOf(kvtest::endedProcess()));
  const QString running =
      kvtest::makeRunFolder(QDir::tempPath(), "KoviraViewer-Wx34Yz", kvtest::ownerLineOfThisProcess());
  RunTemporaryFolder::remove();
  AppStartup startup(hooks);
  ASSERT_TRUE(kvtest::run(startup.run()));
  // The folder goes on a file work thread; the line is logged once the window's thread hears of it.
  const std::string removedLine = "Removed the temporary folder of an ended run: " + ended.toStdString();
  EXPECT_TRUE(kvtest::waitUntil(
      [&] { return log.contains(removedLine) || log.contains("Temporary folders of ended runs not removed"); }, 30000));
  EXPECT_TRUE(log.contains(removedLine));
  EXPECT_FALSE(QFileInfo::exists(ended));
  EXPECT_TRUE(QFileInfo::exists(running));
  QDir(running).removeRecursively();
}

// A step that fails past its own handling ends start-up: logged, shown, non-zero exit.
TEST_F(AppStartupTest, AStepThatFailsEndsStartUpWithAMessageAndAFailureExitCode) {
  for (const char* failing :
       {AppStartup::kWindowServiceStep, AppStartup::kServiceLocatorStep, AppStartup::kOptionsStep}) {
    shownMessages.clear();
    exitCodes.clear();
    log.clear();
    std::vector<std::string> ran;
    AppStartup startup(hooks);
    for (auto& step : startup.steps()) {
      const std::string name = step.name;
      const bool fails = name == failing;
      step.run = [&ran, name, fails]() -> QCoro::Task<> {
        ran.push_back(name);
        if (fails) throw Exception("broken " + name);
        co_return;
      };
    }
    EXPECT_FALSE(kvtest::run(startup.run())) << failing;
    EXPECT_EQ(ran.back(), failing);
    EXPECT_EQ(startup.rootView(), nullptr);
    EXPECT_EQ(exitCodes, std::vector<int>{AppStartup::kFailureExitCode});
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_TRUE(shownMessages[0].contains(QString("the %1 step failed").arg(failing)))
        << shownMessages[0].toStdString();
    EXPECT_TRUE(shownMessages[0].contains(QString("broken %1").arg(failing)));
    bool logged = false;
    for (const auto& entry : log.entries()) {
      logged |= entry.level == LogLevel::error && entry.tag == "Main" && entry.message == "Start-up failed";
    }
    EXPECT_TRUE(logged);
  }
}

TEST_F(AppStartupTest, ARootViewThatCannotBeMadeIsAStartUpFailureToo) {
  hooks.createRootView = [](std::shared_ptr<ThemeProvider>, std::shared_ptr<LogoProvider>) -> MyApp* {
    throw Exception("no root");
  };
  AppStartup startup(hooks);
  startup.replaceStep(AppStartup::kOptionsStep, []() -> QCoro::Task<> { co_return; });
  EXPECT_FALSE(kvtest::run(startup.run()));
  EXPECT_EQ(exitCodes, std::vector<int>{AppStartup::kFailureExitCode});
}

}  // namespace
}  // namespace kv
