#pragma once

#include "core/widgets/camera_frame_view.h"

namespace kv {

// Shows the camera's native texture.
class TextureFrameView : public CameraFrameView {
 public:
  TextureFrameView(QWidget* parent, StatusListener listener);

  void showCamera(const TextureManager& textures, const std::string& devicePath) override;
  void clear() override;
  void fillParent() override;
  TextureView* textureView() const override { return view_; }

 private:
  QWidget* parent_;
  StatusListener listener_;
  TextureView* view_ = nullptr;
};

}  // namespace kv
