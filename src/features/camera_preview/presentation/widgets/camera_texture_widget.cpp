#include "features/camera_preview/presentation/widgets/camera_texture_widget.h"

#include "core/managers/texture_manager.h"
#include "core/utils/app_log.h"
#include "core/widgets/software_rendered_camera.h"
#include "core/widgets/texture_view.h"
#include "features/camera_management/presentation/providers/software_rendering_provider.h"
#include "features/preview_overlay/presentation/providers/grid_provider.h"
#include "features/preview_overlay/presentation/providers/zoom_provider.h"
#include "features/preview_overlay/presentation/widgets/grid_overlay.h"

namespace kv {

namespace {
constexpr const char* kTag = "CameraTextureWidget";
}  // namespace

bool CameraTextureWidget::isSoftwareRendering() { return ProviderContainer::root().read(isSoftwareRenderingProvider); }

CameraTextureWidget::CameraTextureWidget(TextureManager& textureManager, std::function<void(double)> onZoomChanged,
                                         QWidget* parent)
    : QWidget(parent), textureManager_(textureManager), onZoomChanged_(std::move(onZoomChanged)) {
  box_ = new QWidget(this);
  box_->hide();
  grid_ = new GridOverlay(box_);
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
  setFixedSize(qRound(dimensions.width), qRound(dimensions.height));
  refresh();
}

QRect CameraTextureWidget::pictureRect() const { return box_->isVisibleTo(this) ? box_->geometry() : QRect(); }

void CameraTextureWidget::logOnce(const char* message) {
  if (lastLog_ == message) return;
  lastLog_ = message;
  devLogInfo(message, kTag);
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
  box_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
  box_->show();

  if (isSoftwareRendering()) {
    showTexture(std::nullopt);
    if (softwareView_) softwareView_->setGeometry(0, 0, w, h);
    auto uniqueId = textureManager_.getUniqueIdForDevicePath(camera_->devicePath());
    if (!uniqueId) logOnce("No unique ID available for software rendering");
    showSoftware(uniqueId);
  } else {
    auto textureId = textureManager_.textureIdFor(camera_->devicePath());
    if (!textureId) logOnce("No texture available");
    showTexture(textureId);
  }
  if (textureView_) textureView_->setGeometry(0, 0, w, h);
  if (softwareView_) softwareView_->setGeometry(0, 0, w, h);

  const GridState grid = ProviderContainer::root().read(gridProvider)->state();
  grid_->setGridType(grid.isEnabled ? grid.gridType : GridType::off);
  grid_->setVisible(grid.isEnabled && grid.gridType != GridType::off);
  grid_->setGeometry(0, 0, w, h);
  grid_->raise();
}

void CameraTextureWidget::showTexture(std::optional<std::int64_t> textureId) {
  if (!textureId) {
    if (textureView_) textureView_->hide();
    return;
  }
  lastLog_ = nullptr;
  if (!textureView_) {
    textureView_ = new TextureView(box_);
    textureView_->setFit(TextureView::Fit::contain);
  }
  textureView_->setTextureId(*textureId);
  textureView_->show();
}

void CameraTextureWidget::showSoftware(std::optional<int> uniqueId) {
  if (softwareViewId_ != uniqueId) {
    frameSub_.close();
    softwareViewId_ = uniqueId;
    if (uniqueId) {
      frameSub_ = ProviderContainer::root().listen<std::optional<SoftwareRenderingFrame>>(
          softwareRenderingFrameProvider(*uniqueId),
          [this](const std::optional<SoftwareRenderingFrame>&, const std::optional<SoftwareRenderingFrame>&) {
            showSoftwareFrame();
          });
    }
  }
  showSoftwareFrame();
}

void CameraTextureWidget::showSoftwareFrame() {
  std::optional<SoftwareRenderingFrame> frame;
  if (softwareViewId_) frame = ProviderContainer::root().read(softwareRenderingFrameProvider(*softwareViewId_));
  if (!frame) {
    if (softwareViewId_) logOnce("No frame data available for software rendering");
    if (softwareView_) softwareView_->hide();
    return;
  }
  lastLog_ = nullptr;
  if (!softwareView_) {
    softwareView_ = new SoftwareRenderedCamera(box_);
    softwareView_->setFit(SoftwareRenderedCamera::Fit::contain);
    softwareView_->setGeometry(0, 0, box_->width(), box_->height());
    grid_->raise();
  }
  softwareView_->setDisplaySize(box_->size());
  softwareView_->setFrame(frame->frameData, frame->width, frame->height, frame->format);
  softwareView_->show();
}

}  // namespace kv
