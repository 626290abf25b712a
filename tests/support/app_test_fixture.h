#pragma once

// The whole application in the test's process: the real start-up, views and simulated cameras,
// HOME in a temporary folder. One run per process: the clean-up, the logger and the window
// service start only once.

#include <gtest/gtest.h>

#include <QFile>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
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
#include "core/utils/platform_utils.h"
#include "features/camera_management/data/services/camera_stream_isolate.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/camera_management/presentation/widgets/camera_selection_button.h"
#include "features/camera_management/presentation/widgets/camera_selection_dialog.h"
#include "native_window_control_elinux/native_window_control_elinux_handler.h"
#include "presentation/screens/home_screen.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/dialogs/file_picker_dialog.h"
#include "presentation/widgets/settings_menu/app_settings_menu.h"
#include "presentation/widgets/window/custom_title_bar.h"
#include "presentation/widgets/window/frameless_main_window.h"
#include "support/event_loop.h"

namespace kvtest {

class AppTestFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHome = qgetenv("HOME");
    if (!startedByTest) {
      ASSERT_TRUE(home.isValid());
      qputenv("HOME", home.path().toUtf8());
    }
    kv::PreferenceStore::setInstance(nullptr);
    kv::AppCleanupService::instance().resetForTesting();
    if (!startedByTest)
      kv::AppCleanupService::instance().setExitFunction([this](int code) { exitCodes.push_back(code); });
    kv::CameraStreamManager::registerExitCleanup();
    kv::WindowServiceFactory::setInstance(nullptr);
  }
  void TearDown() override {
    // As closing the window would: no stream goes on, and no worker thread is still inside the
    // camera library when the process ends (the leak check stops every thread to read it).
    kvtest::run(kv::CameraStreamManager::instance().stopAll());
    EXPECT_TRUE(kvtest::waitUntil([] { return kv::liveStreamWorkerThreads() == 0; }, 10000));
    kv::AppCleanupService::instance().resetForTesting();
    kv::ProviderContainer::setRoot(nullptr);
    kv::PreferenceStore::setInstance(nullptr);
    qputenv("HOME", savedHome);
  }

  // As main does: the frameless window driven by the desktop window service, the application's
  // hooks, then the start-up sequence up to the home screen's first frame. A valid `windowSize` sizes
  // the window first.
  void start(QSize windowSize = QSize()) {
    window = new kv::FramelessMainWindow();
    window->setWindowTitle("KoviraViewer");
    if (windowSize.isValid()) window->resize(windowSize);
    // As main does: the embedded-Linux build serves the window channel from this window.
    if (kv::PlatformUtils::isElinuxBuild()) {
      window->winId();
      elinuxWindowChannel = kv::NativeWindowControlElinuxHandler::install(window->windowHandle());
    } else {
      kv::WindowServiceDesktop::instance()->attachController(window->controller());
    }
    kv::installApplicationHooks();
    if (afterApplicationHooks) afterApplicationHooks();
    kv::AppStartup::Hooks hooks;
    hooks.showRootView = [this](kv::MyApp* root) {
      window->setContent(root);
      if (!window->isVisible()) window->show();
    };
    hooks.exit = [this](int code) { exitCodes.push_back(code); };
    startup = std::make_unique<kv::AppStartup>(hooks);
    ASSERT_TRUE(kvtest::run(startup->run()));
    ASSERT_TRUE(kvtest::waitUntil([&] { return homeScreen() && homeScreen()->firstFrameShown(); }, 10000));
    EXPECT_TRUE(window->isVisible());
  }

  // Picks the camera of the start-up selection dialog's first slot.
  void chooseFirstCamera() {
    ASSERT_TRUE(kvtest::waitUntil([&] { return openSelectionDialog() != nullptr; }, 10000));
    kv::CameraSelectionDialog* dialog = openSelectionDialog();
    ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->areaContent() == "grid"; }, 10000));
    QTest::mouseClick(dialog->slot(0), Qt::LeftButton);
    ASSERT_TRUE(kvtest::waitUntil([&] { return openSelectionDialog() == nullptr; }, 10000));
  }
  // Picks the camera `cameraId` in the start-up selection dialog.
  void chooseCamera(const QString& cameraId) {
    ASSERT_TRUE(kvtest::waitUntil([&] { return openSelectionDialog() != nullptr; }, 10000));
    kv::CameraSelectionDialog* dialog = openSelectionDialog();
    ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->areaContent() == "grid"; }, 10000));
    kv::CameraSelectionButton* chosen = nullptr;
    for (auto* button : dialog->findChildren<kv::CameraSelectionButton*>()) {
      if (button->isVisible() && button->cameraId() == cameraId) chosen = button;
    }
    ASSERT_NE(chosen, nullptr) << cameraId.toStdString();
    QTest::mouseClick(chosen, Qt::LeftButton);
    ASSERT_TRUE(kvtest::waitUntil([&] { return openSelectionDialog() == nullptr; }, 10000));
  }

  // Picks `cameraId` in the start-up selection dialog and waits until it is the ready main camera.
  void chooseReadyCamera(const QString& cameraId) {
    chooseCamera(cameraId);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(kvtest::waitUntil(
        [&] {
          auto camera = mainCamera();
          return camera && camera->isInitialized();
        },
        10000));
  }
  static std::optional<kv::CameraEntity> mainCamera() {
    return kv::ProviderContainer::root().read(kv::selectedCameraProvider)->camera();
  }

  kv::HomeScreen* homeScreen() const {
    auto* root = startup ? startup->rootView() : nullptr;
    return root ? qobject_cast<kv::HomeScreen*>(root->initializer()->homeScreen()) : nullptr;
  }
  kv::CameraSelectionDialog* openSelectionDialog() const {
    for (auto* dialog : window->findChildren<kv::CameraSelectionDialog*>()) {
      if (dialog->isOpen()) return dialog;
    }
    return nullptr;
  }
  template <class W>
  W* shown() const {
    for (auto* widget : window->findChildren<W*>()) {
      if (widget->isVisible()) return widget;
    }
    return nullptr;
  }
  // Clicks `widget` (or `at` in it) through the window, as a person's click reaches it.
  void clickInWindow(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(window, at.value_or(widget->rect().center())));
  }
  // Opens the title bar's settings menu and clicks its item `label`; the menu, or none when it has
  // no such item.
  kv::AppSettingsMenu* clickSettingsMenuItem(const QString& label) {
    kv::AppSettingsMenu* menu = homeScreen()->titleBar()->settingsMenu();
    clickInWindow(menu);
    EXPECT_TRUE(menu->isMenuOpen());
    for (QWidget* item : menu->menuPanel()->items()) {
      if (static_cast<kv::SettingsMenuItem*>(item)->label() == label) {
        clickInWindow(item);
        return menu;
      }
    }
    ADD_FAILURE() << "no menu item " << label.toStdString();
    return nullptr;
  }
  // The file picker shown now, once it lists `folder`.
  kv::UnifiedFilePickerDialog* pickerListing(const QString& folder, int timeoutMs = 10000) {
    kv::UnifiedFilePickerDialog* picker = nullptr;
    const bool listed = kvtest::waitUntil(
        [&] {
          picker = nullptr;
          for (auto* open : window->findChildren<kv::UnifiedFilePickerDialog*>()) {
            if (open->isOpen()) picker = open;
          }
          return picker && !picker->initialNavigationPending() && picker->listPage() != "loading" &&
                 picker->currentFolderLabel()->text() == folder;
        },
        timeoutMs);
    EXPECT_TRUE(listed) << (picker ? picker->currentFolderLabel()->text().toStdString() : std::string("no picker"));
    return listed ? picker : nullptr;
  }

  // The application's app.log with every entry logged so far: the queued ones are written first.
  static QString logText() {
    kv::AppLogger::instance().flush();
    QFile file(kv::PlatformPaths::getLogDirectoryPath() + "/app.log");
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
  }

  std::shared_ptr<kv::NativeWindowControlElinuxHandler> elinuxWindowChannel;
  // Set before SetUp in a process a test started: it keeps the HOME it was given and really exits.
  bool startedByTest = false;
  // Runs once the application's hooks are installed, before start-up (a test may wrap them).
  std::function<void()> afterApplicationHooks;
  QTemporaryDir home;
  QByteArray savedHome;
  kv::FramelessMainWindow* window = nullptr;
  std::unique_ptr<kv::AppStartup> startup;
  std::vector<int> exitCodes;
};

}  // namespace kvtest
