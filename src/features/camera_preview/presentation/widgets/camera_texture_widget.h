#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "core/platform/state/provider.h"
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
  TextureView* textureView() const { return textureView_; }
  SoftwareRenderedCamera* softwareView() const { return softwareView_; }
  GridOverlay* gridOverlay() const { return grid_; }
  const std::function<void(double)>& onZoomChanged() const { return onZoomChanged_; }

  // Whether the software-rendering switch is on.
  static bool isSoftwareRendering();

 private:
  void showTexture(std::optional<std::int64_t> textureId);
  void showSoftware(std::optional<int> uniqueId);
  void showSoftwareFrame();
  void logOnce(const char* message);

  TextureManager& textureManager_;
  std::function<void(double)> onZoomChanged_;
  std::optional<CameraEntity> camera_;
  PreviewSize dimensions_;
  QWidget* box_ = nullptr;
  TextureView* textureView_ = nullptr;
  SoftwareRenderedCamera* softwareView_ = nullptr;
  std::optional<int> softwareViewId_;
  ProviderSubscription frameSub_;
  GridOverlay* grid_ = nullptr;
  const char* lastLog_ = nullptr;
  ProviderSubscription gridSub_;
  ProviderSubscription zoomSub_;
};

}  // namespace kv
