#include "core/widgets/software_frame_view.h"

#include "core/managers/texture_manager.h"
#include "core/widgets/software_rendered_camera.h"
#include "features/camera_management/presentation/providers/software_rendering_provider.h"

namespace kv {

SoftwareFrameView::SoftwareFrameView(QWidget* parent, StatusListener listener)
    : parent_(parent), listener_(std::move(listener)) {}

void SoftwareFrameView::showCamera(const TextureManager& textures, const std::string& devicePath) {
  follow(textures.getUniqueIdForDevicePath(devicePath));
  showFrame();
}

void SoftwareFrameView::clear() {
  follow(std::nullopt);
  if (view_) view_->hide();
}

void SoftwareFrameView::fillParent() {
  if (!view_) return;
  view_->setGeometry(parent_->rect());
  view_->setDisplaySize(parent_->size());
}

void SoftwareFrameView::follow(std::optional<int> cameraId) {
  if (cameraId_ == cameraId) return;
  frameSub_.close();
  cameraId_ = cameraId;
  if (!cameraId) return;
  frameSub_ = ProviderContainer::root().listen<std::optional<SoftwareRenderingFrame>>(
      softwareRenderingFrameProvider(*cameraId), [this](const std::optional<SoftwareRenderingFrame>&,
                                                        const std::optional<SoftwareRenderingFrame>&) { showFrame(); });
}

void SoftwareFrameView::showFrame() {
  std::optional<SoftwareRenderingFrame> frame;
  if (cameraId_) frame = ProviderContainer::root().read(softwareRenderingFrameProvider(*cameraId_));
  if (!frame) {
    if (view_) view_->hide();
    listener_(cameraId_ ? Status::noFrame : Status::noCameraId);
    return;
  }
  if (!view_) {
    view_ = new SoftwareRenderedCamera(parent_);
    view_->setFit(SoftwareRenderedCamera::Fit::contain);
    view_->lower();
    view_->setGeometry(parent_->rect());
  }
  view_->setDisplaySize(parent_->size());
  view_->setFrame(frame->frameData, frame->width, frame->height, frame->format);
  view_->show();
  listener_(Status::shown);
}

}  // namespace kv
