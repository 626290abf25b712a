#include "features/camera_management/presentation/widgets/camera_selection_dialog_service.h"

#include <QPointer>
#include <QWidget>

#include "core/platform/async.h"
#include "core/platform/state/provider.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/presentation/widgets/camera_selection_dialog.h"
#include "features/camera_management/presentation/widgets/no_camera_dialog.h"
#include "features/capture_tools/presentation/providers/camera_selection_dialog_provider.h"

namespace kv {

namespace {

constexpr const char* kTag = "CameraSelectionDialogService";

CameraSelectionDialogService::Wait& installedWait() {
  static CameraSelectionDialogService::Wait wait;
  return wait;
}

QCoro::Task<> waitFor(int ms) {
  if (installedWait()) {
    QCoro::Task<> wait = installedWait()(ms);
    co_await std::move(wait);
  } else {
    co_await delay(ms);
  }
}

QCoro::Task<> showSelectionDialog(QPointer<QWidget> context, std::shared_ptr<CameraSelectionSource> source) {
  try {
    if (!context) co_return;
    QCoro::Task<> shown = CameraSelectionDialog::showModal(context, source);
    co_await std::move(shown);
    devLogInfo("Camera selection dialog closed", kTag);
  } catch (...) {
    devLogError("Error showing main camera selection dialog: " + errorText(std::current_exception()), kTag);
  }
}

QCoro::Task<> showNoCameraDialog(QPointer<QWidget> context, std::shared_ptr<CameraSelectionSource> source) {
  try {
    if (!context) co_return;
    QCoro::Task<> shown = NoCameraDialog::show(context, source);
    co_await std::move(shown);
    devLogInfo("No camera dialog closed", kTag);
  } catch (...) {
    devLogError("Error showing no camera dialog: " + errorText(std::current_exception()), kTag);
  }
}

}  // namespace

void CameraSelectionDialogService::setWaitForTesting(Wait wait) { installedWait() = std::move(wait); }

QCoro::Task<> CameraSelectionDialogService::showAtStartupIfNeeded(QWidget* context, ProviderContainer& ref) {
  QPointer<QWidget> view(context);
  try {
    devLogInfo("Checking if camera selection dialog should be shown", kTag);
    auto holder = ref.read(cameraSelectionDialogProvider);
    if (!holder->state().isInitialized) {
      devLogInfo("Dialog provider not initialized, waiting...", kTag);
      co_await waitFor(kInitializationWaitMs);
    }
    if (!ref.read(shouldShowCameraSelectionDialogProvider)) {
      devLogInfo("Dialog disabled by user preference", kTag);
      co_return;
    }
    devLogInfo("Showing camera selection dialog at startup", kTag);
    if (!view || !view->isVisible()) co_return;
    co_await runSelectionFlow(view);
  } catch (...) {
    devLogError("Error showing camera selection dialog at startup: " + errorText(std::current_exception()), kTag);
  }
}

QCoro::Task<> CameraSelectionDialogService::runSelectionFlow(QWidget* context) {
  QPointer<QWidget> view(context);
  try {
    auto source = CameraSelectionSource::fromRoot();
    devLogInfo("Starting camera discovery for dialog", kTag);
    QCoro::Task<> discovery = source->discoverCameras();
    co_await std::move(discovery);
    if (!view) co_return;
    const CameraDiscoveryState state = source->discoveryState();
    if (state.isLoading()) {
      devLogInfo("Camera discovery still loading", kTag);
      co_await showSelectionDialog(view, source);
    } else if (state.hasError()) {
      devLogError("Camera discovery failed: " + state.errorText(), kTag);
      co_await showNoCameraDialog(view, source);
    } else if (state.value() && !state.value()->deviceEntries().empty()) {
      devLogInfo(
          "Found " + std::to_string(state.value()->deviceEntries().size()) + " cameras, showing selection dialog",
          kTag);
      co_await showSelectionDialog(view, source);
    } else {
      devLogInfo("No cameras found, showing no camera dialog", kTag);
      co_await showNoCameraDialog(view, source);
    }
  } catch (...) {
    devLogError("Error in camera selection flow: " + errorText(std::current_exception()), kTag);
  }
}

QCoro::Task<> CameraSelectionDialogService::enableDialog(ProviderContainer& ref) {
  try {
    devLogInfo("Enabling camera selection dialog", kTag);
    auto holder = ref.read(cameraSelectionDialogProvider);
    co_await holder->enableDialog();
  } catch (...) {
    devLogError("Error enabling camera selection dialog: " + errorText(std::current_exception()), kTag);
  }
}

QCoro::Task<> CameraSelectionDialogService::disableDialog(ProviderContainer& ref) {
  try {
    devLogInfo("Disabling camera selection dialog", kTag);
    auto holder = ref.read(cameraSelectionDialogProvider);
    co_await holder->disableDialog();
  } catch (...) {
    devLogError("Error disabling camera selection dialog: " + errorText(std::current_exception()), kTag);
  }
}

}  // namespace kv
