#include "core/widgets/texture_frame_view.h"

#include "core/managers/texture_manager.h"
#include "core/widgets/texture_view.h"

namespace kv {

TextureFrameView::TextureFrameView(QWidget* parent, StatusListener listener)
    : parent_(parent), listener_(std::move(listener)) {}

void TextureFrameView::showCamera(const TextureManager& textures, const std::string& devicePath) {
  const std::optional<std::int64_t> textureId = textures.textureIdFor(devicePath);
  if (!textureId) {
    clear();
    listener_(Status::noTexture);
    return;
  }
  if (!view_) {
    view_ = new TextureView(parent_);
    view_->setFit(TextureView::Fit::contain);
    view_->lower();
    fillParent();
  }
  view_->setTextureId(*textureId);
  view_->show();
  listener_(Status::shown);
}

void TextureFrameView::clear() {
  if (view_) view_->hide();
}

void TextureFrameView::fillParent() {
  if (view_) view_->setGeometry(parent_->rect());
}

}  // namespace kv
