/*
 * Shows one camera's picture inside a fixed-size area, with the composition grid over it. The
 * setters and both provider subscriptions end in refresh(), which alone decides whether the
 * picture box is shown and where it lies. The box is the parent for both the frame view and the
 * grid, so hiding it hides the two together. The frame view reports back through logStatus(),
 * which keeps a repeated status from filling the log.
 */
#include "features/camera_preview/presentation/widgets/camera_texture_widget.h"

#include "core/managers/texture_manager.h"
#include "core/utils/app_log.h"
#include "features/preview_overlay/presentation/providers/grid_provider.h"
#include "features/preview_overlay/presentation/providers/zoom_provider.h"
#include "features/preview_overlay/presentation/widgets/grid_overlay.h"

namespace kv {

namespace {
constexpr const char* kTag = "CameraTextureWidget";
}  // namespace

CameraTextureWidget::CameraTextureWidget(TextureManager& textureManager, std::function<void(double)> onZoomChanged,
                                         QWidget* parent)
    : QWidget(parent), textureManager_(textureManager), onZoomChanged_(std::move(onZoomChanged)) {
  box_ = new QWidget(this);
  box_->hide();
  grid_ = new GridOverlay(box_);
  frameView_ = createCameraFrameView(box_, [this](CameraFrameView::Status status) { logStatus(status); });
  auto& root = ProviderContainer::root();
  gridSub_ = root.listen(gridProvider, [this] { refresh(); });
  // The zoom scale is followed, but the picture is drawn unscaled.
  zoomSub_ = root.listen(zoomProvider, [this] { refresh(); });
}

void CameraTextureWidget::setCamera(std::optional<CameraEntity> camera) {
  camera_ = std::move(camera);
  refresh();
}

void CameraTextureWidget::setDimensions(PreviewSize dimensions) {
  dimensions_ = dimensions;
  // The size must be set before refresh(), which centres the box by width() and height().
  setFixedSize(qRound(dimensions.width), qRound(dimensions.height));
  refresh();
}

// isVisibleTo() ignores whether the window itself is on screen, so the rectangle is already right
// before the first show.
QRect CameraTextureWidget::pictureRect() const { return box_->isVisibleTo(this) ? box_->geometry() : QRect(); }

void CameraTextureWidget::logOnce(const char* message) {
  // Compares addresses, not text, so callers must pass string literals, which also outlive the
  // stored pointer.
  if (lastLog_ == message) return;
  lastLog_ = message;
  devLogInfo(message, kTag);
}

void CameraTextureWidget::logStatus(CameraFrameView::Status status) {
  switch (status) {
    case CameraFrameView::Status::noTexture:
      logOnce("No texture available");
      break;
    case CameraFrameView::Status::noCameraId:
      logOnce("No unique ID available for software rendering");
      break;
    case CameraFrameView::Status::noFrame:
      logOnce("No frame data available for software rendering");
      break;
    case CameraFrameView::Status::shown:
      // Forgetting the last message lets the same problem be logged again if it returns after a
      // good frame.
      lastLog_ = nullptr;
      break;
  }
}

void CameraTextureWidget::refresh() {
  std::optional<PreviewSize> fitted;
  if (camera_) {
    if (auto format = camera_->selectedFormat())
      fitted = fittedPictureSize(format->width(), format->height(), dimensions_);
  }
  if (!fitted) {
    box_->hide();
    return;
  }
  const int w = qRound(fitted->width);
  const int h = qRound(fitted->height);
  // A fitted 600x450 picture in an 800x450 widget lands at x 100, y 0.
  box_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
  box_->show();

  frameView_->fillParent();
  frameView_->showCamera(textureManager_, camera_->devicePath());

  const GridState grid = ProviderContainer::root().read(gridProvider)->state();
  grid_->setGridType(grid.isEnabled ? grid.gridType : GridType::off);
  grid_->setVisible(grid.isEnabled && grid.gridType != GridType::off);
  grid_->setGeometry(0, 0, w, h);
  // The grid is created before the frame view and would otherwise be stacked beneath it.
  grid_->raise();
}

}  // namespace kv
