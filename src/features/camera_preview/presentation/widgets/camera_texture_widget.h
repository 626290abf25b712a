#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/platform/state/provider.h"
#include "core/widgets/camera_frame_view.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/camera_preview/domain/utils/preview_geometry.h"

namespace kv {

class GridOverlay;
class SoftwareRenderedCamera;
class TextureManager;
class TextureView;

// The selected camera's picture in the preview area: its native texture (or, with software
// rendering, the frames painted here), fitted to the selected format's aspect ratio and
// centred, with the composition grid over it.
class CameraTextureWidget : public QWidget {
  Q_OBJECT
 public:
  CameraTextureWidget(TextureManager& textureManager, std::function<void(double scale)> onZoomChanged,
                      QWidget* parent = nullptr);

  void setCamera(std::optional<CameraEntity> camera);
  void setDimensions(PreviewSize dimensions);
  // Looks the texture up again (after a start or stop).
  void refresh();

  // Where the picture lies, in this widget's coordinates (empty without a selected format).
  QRect pictureRect() const;
  TextureView* textureView() const { return frameView_->textureView(); }
  SoftwareRenderedCamera* softwareView() const { return frameView_->softwareView(); }
  GridOverlay* gridOverlay() const { return grid_; }
  const std::function<void(double)>& onZoomChanged() const { return onZoomChanged_; }

 private:
  void logStatus(CameraFrameView::Status status);
  void logOnce(const char* message);

  TextureManager& textureManager_;
  std::function<void(double)> onZoomChanged_;
  std::optional<CameraEntity> camera_;
  PreviewSize dimensions_;
  QWidget* box_ = nullptr;
  std::unique_ptr<CameraFrameView> frameView_;
  GridOverlay* grid_ = nullptr;
  const char* lastLog_ = nullptr;
  ProviderSubscription gridSub_;
  ProviderSubscription zoomSub_;
};

}  // namespace kv
