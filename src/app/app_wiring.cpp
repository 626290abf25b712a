#include "app/app_wiring.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <QHBoxLayout>
#include <QPointer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/simulation_provider_initializer.h"
#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/first_frame_gate.h"
#include "core/app_services/termination_signal_handler.h"
#include "core/app_services/window_service.h"
#include "core/platform/async.h"
#include "core/platform/state/provider.h"
#include "core/services/preference_save_failures.h"
#include "core/utils/decimal_text.h"
#include "features/camera_management/presentation/providers/software_rendering_provider.h"
#include "features/camera_management/presentation/widgets/camera_information.h"
#include "features/camera_management/presentation/widgets/camera_selection_dialog_service.h"
#include "features/camera_management/presentation/widgets/control_mode_toggle.h"
#include "features/camera_preview/presentation/widgets/camera_preview_section.h"
#include "features/capture_tools/presentation/providers/video_recording_provider.h"
#include "features/firmware_management/presentation/widgets/firmware_view_registrations.h"
#include "features/profile_management/presentation/widgets/profile_view_registrations.h"
#include "features/property_controls/presentation/widgets/property_view_registrations.h"
#include "features/simulation/presentation/providers/simulation_provider_refactored.h"
#include "features/simulation/presentation/widgets/simulation_view_registrations.h"
#include "presentation/screens/home_screen.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/common/theme_transition.h"
#include "presentation/widgets/common/window_tool_tips.h"
#include "presentation/widgets/content/content_view_factories.h"
#include "presentation/widgets/content/developer_tool_content.h"
#include "presentation/widgets/dialogs/tool_dialog_registrations.h"
#include "presentation/widgets/layout/control_mode_default_button.h"
#include "presentation/widgets/layout/layout_view_factories.h"
#include "presentation/widgets/window/window_buffer_prefault.h"

namespace kv {

namespace {

// Milliseconds since the process started, from /proc/self/stat (start time in clock ticks since
// boot) and the monotonic boot clock.
double millisecondsSinceProcessStart() {
  QFile stat("/proc/self/stat");
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  const int close = text.lastIndexOf(')');
  if (close < 0) return -1;
  const QList<QByteArray> fields = text.mid(close + 2).split(' ');
  // Field 22 of the line is the start time; fields here start at field 3.
  if (fields.size() < 20) return -1;
  const double ticks = fields[19].toDouble();
  const double started = ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6 - started;
}

// The stack of the child that holdWindowThread waits for.
alignas(64) char g_holdingChildStack[64 * 1024];

// Shares the memory of the thread that waits for it, so it makes only system calls; it ends with
// the process.
__attribute__((no_sanitize("address"))) int holdingChildMain(void*) {
  syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  for (;;) syscall(SYS_ppoll, nullptr, 0, nullptr, nullptr, 0);
  return 0;
}

// The Control Mode title bar's row: the UVC/ISP switch, then "Default".
QWidget* createControlModeExtras(QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(new ControlModeToggle(row), 0, Qt::AlignVCenter);
  layout->addWidget(new ControlModeDefaultButton(row), 0, Qt::AlignVCenter);
  return row;
}

}  // namespace

bool exitAfterFirstFrameRequested() { return qEnvironmentVariable("KOVIRA_EXIT_AFTER_FIRST_FRAME") == "1"; }

void reportFirstFrameAndExit() {
  std::printf("KOVIRA_FIRST_FRAME %s\n", fixedDecimalText(millisecondsSinceProcessStart(), 1).c_str());
  std::fflush(stdout);
  AppCleanupService::instance().exitProcess(0);
}

bool holdAfterFirstFrameRequested() { return qEnvironmentVariable("KOVIRA_HOLD_AFTER_FIRST_FRAME") == "1"; }

void holdWindowThread() {
  std::printf("KOVIRA_HOLDING\n");
  std::fflush(stdout);
  // The thread waits in the kernel, where no signal handler runs, for a child that never ends.
  if (clone(holdingChildMain, g_holdingChildStack + sizeof(g_holdingChildStack), CLONE_VM | CLONE_VFORK | SIGCHLD,
            nullptr) >= 0) {
    return;
  }
  int never[2] = {-1, -1};
  if (pipe(never) != 0) return;
  char byte = 0;
  while (read(never[0], &byte, 1) != 0) {
  }
}

namespace {

QCoro::Task<> runStartupCameraSelection(QPointer<QWidget> screen) {
  QCoro::Task<> selection = CameraSelectionDialogService::showAtStartupIfNeeded(screen, ProviderContainer::root());
  co_await std::move(selection);
  // Wherever the dialogs left the keyboard, it goes on in the window's content.
  if (auto* home = qobject_cast<HomeScreen*>(screen.data())) home->keepKeyboardInContent();
}

}  // namespace

void installApplicationHooks() {
  auto& home = HomeScreen::defaultHooks();
  home.showCameraSelectionIfNeeded = [](QWidget* screen) { spawn(runStartupCameraSelection(screen)); };
  // The grid's streams pause while the Simulation tab is not shown.
  home.streamingSlotCount = [] {
    return ProviderContainer::root().read(simulationProviderRefactored)->state().streamingCount();
  };
  home.slotsWithCamerasCount = [] {
    return ProviderContainer::root().read(simulationProviderRefactored)->state().cameraCount();
  };
  home.pauseAllStreaming = [] {
    spawn(ProviderContainer::root().read(simulationProviderRefactored)->pauseAllStreaming());
  };
  home.resumeAllStreaming = [] {
    spawn(ProviderContainer::root().read(simulationProviderRefactored)->resumeAllStreaming());
  };

  // The exit clean-up saves a running recording before the streams stop.
  AppCleanupService::instance().setStopRecording([]() { return stopVideoRecordingForExit(ProviderContainer::root()); });

  // A change of theme recolours the application over 200 ms.
  ThemeTransition::setDurationMs(200);
  // Tooltips are drawn inside the window, so they read on an X server without a compositor.
  WindowToolTips::install();
  ContentViewFactories::setCameraPreview([](QWidget* parent) -> QWidget* { return new CameraPreviewSection(parent); });
  LayoutViewFactories::setCameraInformation([](QWidget* parent) -> QWidget* { return new CameraInformation(parent); });
  registerToolDialogs();
  LayoutViewFactories::setSectionExtras(SectionType::controlMode, createControlModeExtras);
  registerProfileViews();
  registerPropertyViews();
  registerFirmwareViews();
  registerSimulationViews();
  LayoutViewFactories::setSectionContent(SectionType::developerTool,
                                         [](QWidget* parent) -> QWidget* { return new DeveloperToolContent(parent); });

  // Work that the home screen's first frame does not need waits for it, or for a second at most,
  // should no frame be painted (a window that is never exposed).
  FirstFrameGate::hold(1000);

  auto& initializer = SimulationProviderInitializer::defaultHooks();
  // The grid holder (with its discovery watch) and the software frames exist before the home screen.
  initializer.initializeProviders = [] {
    ProviderContainer::root().read(simulationProviderRefactored);
    ProviderContainer::root().read(softwareRenderingFramesProvider);
  };
  initializer.createHomeScreen = [](QWidget* parent) -> QWidget* {
    // The home screen's first frame paints the whole window: its buffer is faulted in meanwhile.
    prefaultWindowBuffer(parent->window());
    auto* home = new HomeScreen(parent);
    QObject::connect(&PreferenceSaveFailures::instance(), &PreferenceSaveFailures::failed, home,
                     [home](const QString& message) { SnackbarService::showError(home, message); });
    QObject::connect(home, &HomeScreen::firstFramePainted, home, []() { FirstFrameGate::release(); });
    if (exitAfterFirstFrameRequested()) {
      QObject::connect(home, &HomeScreen::firstFramePainted, home, []() { reportFirstFrameAndExit(); });
    } else if (holdAfterFirstFrameRequested()) {
      QObject::connect(home, &HomeScreen::firstFramePainted, home, []() { holdWindowThread(); });
    }
    return home;
  };
}

void installTerminationSignalHandlers() {
  TerminationSignalHandler::install([](int) { spawn(WindowService::close()); });
}

}  // namespace kv
