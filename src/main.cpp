#include <QApplication>
#include <cstdio>
#include <memory>

#include "app/app_startup.h"
#include "app/app_wiring.h"
#include "app/font_configuration_load.h"
#include "app/my_app.h"
#include "core/app_services/termination_signal_handler.h"
#include "core/app_services/window_service_desktop.h"
#include "core/platform/async.h"
#include "core/platform/ending_threads.h"
#include "core/utils/platform_utils.h"
#include "native_window_control_elinux/native_window_control_elinux_handler.h"
#include "presentation/widgets/window/frameless_main_window.h"

namespace {

// Without a display Qt would abort with a terse platform-plugin error; say what to do instead.
bool displayAvailable() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QCoro::Task<> start(std::shared_ptr<kv::AppStartup> startup) { co_await startup->run(); }

// The clean-up ends the process itself; when the event loop returns instead, the threads that are
// ending get this long to end.
constexpr int kEndThreadsAtReturnMs = 2000;

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts (the font configuration's, Qt's, the thread pools', the native
  // libraries'): each inherits the block, and only the watchdog's thread receives the signals.
  kv::TerminationSignalHandler::blockInThreadsFromHere();
  if (!displayAvailable()) {
    std::fprintf(stderr,
                 "KoviraViewer needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
                 "Run it under a virtual X server:   xvfb-run -a scripts/run.sh\n"
                 "or without any window on screen:   QT_QPA_PLATFORM=offscreen scripts/run.sh\n");
    return 2;
  }
  kv::startFontConfigurationLoad();
  QApplication app(argc, argv);
  QApplication::setApplicationName("KoviraViewer");

  auto* window = new kv::FramelessMainWindow();
  window->setWindowTitle("KoviraViewer");
  window->setMinimumSize(1280, 720);
  std::shared_ptr<kv::NativeWindowControlElinuxHandler> windowChannel;
  if (kv::PlatformUtils::isElinuxBuild()) {
    window->winId();
    windowChannel = kv::NativeWindowControlElinuxHandler::install(window->windowHandle());
  } else {
    kv::WindowServiceDesktop::instance()->attachController(window->controller());
  }

  kv::installApplicationHooks();
  kv::installTerminationSignalHandlers();
  kv::AppStartup::Hooks hooks;
  hooks.showRootView = [window](kv::MyApp* root) {
    window->setContent(root);
    if (!window->isVisible()) window->show();
  };
  auto startup = std::make_shared<kv::AppStartup>(hooks);
  kv::spawn(start(startup));
  const int code = app.exec();
  kv::endThreadsBeforeExit(kEndThreadsAtReturnMs);
  return code;
}
