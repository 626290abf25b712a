// The whole application in one process: the real start-up, views and stand-in native libraries
// (simulated cameras), HOME in a temporary folder. One run per process: the clean-up and the
// window service close only once.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/app_startup.h"
#include "app/app_wiring.h"
#include "app/my_app.h"
#include "app/simulation_provider_initializer.h"
#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/window_service.h"
#include "core/app_services/window_service_desktop.h"
#include "core/platform/preferences/preference_store.h"
#include "core/platform/state/provider.h"
#include "core/utils/app_logger.h"
#include "core/utils/platform_paths.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "presentation/providers/layout_provider.h"
#include "presentation/screens/home_screen.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "presentation/widgets/window/custom_title_bar.h"
#include "presentation/widgets/window/frameless_main_window.h"
#include "support/event_loop.h"

namespace kv {
namespace {

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    PreferenceStore::setInstance(nullptr);
    AppCleanupService::instance().resetForTesting();
    AppCleanupService::instance().setExitFunction([this](int code) { exitCodes.push_back(code); });
    CameraStreamManager::registerExitCleanup();
    WindowServiceFactory::setInstance(nullptr);
  }
  void TearDown() override {
    AppCleanupService::instance().resetForTesting();
    ProviderContainer::setRoot(nullptr);
    PreferenceStore::setInstance(nullptr);
    qputenv("HOME", savedHome);
  }

  // As main does: the frameless window driven by the desktop window service, the application's
  // hooks, then the start-up sequence.
  void start() {
    window = new FramelessMainWindow();
    window->setWindowTitle("KoviraViewer");
    WindowServiceDesktop::instance()->attachController(window->controller());
    installApplicationHooks();
    AppStartup::Hooks hooks;
    hooks.showRootView = [this](MyApp* root) { window->setContent(root); };
    hooks.exit = [this](int code) { exitCodes.push_back(code); };
    startup = std::make_unique<AppStartup>(hooks);
    ASSERT_TRUE(kvtest::run(startup->run()));
    ASSERT_TRUE(kvtest::waitUntil([&] { return homeScreen() && homeScreen()->firstFrameShown(); }, 10000));
    EXPECT_TRUE(window->isVisible());
  }

  HomeScreen* homeScreen() const {
    auto* root = startup ? startup->rootView() : nullptr;
    return root ? qobject_cast<HomeScreen*>(root->initializer()->homeScreen()) : nullptr;
  }

  void switchTabs() {
    auto layout = ProviderContainer::root().read(layoutProvider);
    for (TabType tab : {TabType::tools, TabType::simulation, TabType::settings}) {
      QTest::mouseClick(homeScreen()->tabButtons()->button(tab), Qt::LeftButton);
      EXPECT_EQ(homeScreen()->currentTab(), tab);
      EXPECT_EQ(layout->currentTab(), tab);
    }
  }

  // The title bar's close button: the clean-up runs, the log is flushed and the process "exits".
  void closeWithTheCloseButton() {
    QTest::mouseClick(homeScreen()->titleBar()->windowButtons()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::waitUntil([&] { return !exitCodes.empty(); }, 10000));
    kvtest::pump(50);
    EXPECT_EQ(exitCodes, std::vector<int>{0});
  }

  QString logText() const {
    QFile file(PlatformPaths::getLogDirectoryPath() + "/app.log");
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
  }

  QTemporaryDir home;
  QByteArray savedHome;
  FramelessMainWindow* window = nullptr;
  std::unique_ptr<AppStartup> startup;
  std::vector<int> exitCodes;
};

TEST_F(EndToEndTest, StartUseAndClose) {
  start();
  switchTabs();
  closeWithTheCloseButton();

  const QString log = logText();
  EXPECT_TRUE(log.contains("Dependency injection completed successfully")) << log.toStdString();
  EXPECT_TRUE(log.contains("CameraRepositoryImpl=true"));
  EXPECT_TRUE(log.contains("SimulationProviderInitializer: Providers initialized successfully"));
  EXPECT_EQ(log.count("Starting app cleanup process"), 1);
  EXPECT_TRUE(log.contains("All camera streams stopped successfully"));
  EXPECT_TRUE(log.contains("Dependency injection cleaned up successfully"));
  EXPECT_TRUE(log.contains("AppCleanup: Cleanup completed successfully"));
}

}  // namespace
}  // namespace kv
