/*
 * Ties a toggle button to the shared grid state and to the readiness of the selected camera. A
 * click goes to the grid provider, and changes of the camera, the stream or the grid come back
 * through refresh(). When the camera is not ready, refresh() also schedules the grid to be
 * switched off.
 */
#include "features/preview_overlay/presentation/widgets/grid_toggle_button.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

#include "core/platform/async.h"
#include "features/camera_management/presentation/providers/camera_stream_provider.h"
#include "features/camera_preview/presentation/providers/preview_sources.h"
#include "features/preview_overlay/presentation/providers/grid_provider.h"
#include "presentation/widgets/buttons/button_factory.h"

namespace kv {

GridToggleButton::GridToggleButton(QWidget* parent) : QWidget(parent) {
  auto& root = ProviderContainer::root();
  auto grid = root.read(gridProvider);
  button_ = ButtonFactory::createSvgToggleButton(
      grid->state().isEnabled, "grid",
      [](bool enabled) { spawn(ProviderContainer::root().read(gridProvider)->setEnabled(enabled)); }, "grid_selected",
      {}, this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(button_);
  // The subscriptions come after button_ is created, because refresh() uses it.
  cameraSub_ = root.listen(previewCameraProvider, [this] { refresh(); });
  streamSub_ = root.listen(cameraStreamProvider, [this] { refresh(); });
  gridSub_ = root.listen(gridProvider, [this] { refresh(); });
  refresh();
}

bool GridToggleButton::isCameraReady() const {
  auto& root = ProviderContainer::root();
  auto camera = root.read(previewCameraProvider)->camera();
  if (!camera || !camera->isInitialized() || !camera->isOpen()) return false;
  const auto& flags = root.read(cameraStreamProvider)->state();
  auto it = flags.find(camera->devicePath());
  // A device path with no entry in the stream flags counts as not streaming.
  return it != flags.end() && it->second;
}

void GridToggleButton::refresh() {
  const bool ready = isCameraReady();
  const bool enabled = ProviderContainer::root().read(gridProvider)->state().isEnabled;
  button_->setInitialState(enabled);
  button_->setIsDisabled(!ready);
  // Several providers can call refresh() in a row; the flag keeps one switch-off pending at a
  // time.
  if (!ready && enabled && isVisible() && !switchOffScheduled_) {
    switchOffScheduled_ = true;
    QPointer<GridToggleButton> self(this);
    // Waits for the next turn of the event loop, so the grid state is not changed from inside a
    // provider's notification. Readiness and visibility are checked again, as both may have
    // changed by then.
    QTimer::singleShot(0, this, [self] {
      if (!self) return;
      // Cleared before the checks, so that a later refresh can schedule again even if this one
      // does nothing.
      self->switchOffScheduled_ = false;
      if (self->isCameraReady() || !self->isVisible()) return;
      spawn(ProviderContainer::root().read(gridProvider)->setEnabled(false));
    });
  }
}

void GridToggleButton::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A camera lost while the toggle was hidden switched nothing off; this catches up.
  refresh();
}

}  // namespace kv
