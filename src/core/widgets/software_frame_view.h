#pragma once

#include <optional>

#include "core/platform/state/provider.h"
#include "core/widgets/camera_frame_view.h"

namespace kv {

// Paints the camera's latest frame copy (the software-rendering frames of its texture id).
class SoftwareFrameView : public CameraFrameView {
 public:
  SoftwareFrameView(QWidget* parent, StatusListener listener);

  void showCamera(const TextureManager& textures, const std::string& devicePath) override;
  void clear() override;
  void fillParent() override;
  SoftwareRenderedCamera* softwareView() const override { return view_; }

 private:
  void follow(std::optional<int> cameraId);
  void showFrame();

  QWidget* parent_;
  StatusListener listener_;
  SoftwareRenderedCamera* view_ = nullptr;
  std::optional<int> cameraId_;
  ProviderSubscription frameSub_;
};

}  // namespace kv
