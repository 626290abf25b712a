#include "core/widgets/camera_frame_view.h"

#include "core/platform/state/provider.h"
#include "core/widgets/software_frame_view.h"
#include "core/widgets/texture_frame_view.h"
#include "features/camera_management/presentation/providers/software_rendering_provider.h"

namespace kv {

std::unique_ptr<CameraFrameView> createCameraFrameView(QWidget* parent, CameraFrameView::StatusListener listener) {
  if (ProviderContainer::root().read(isSoftwareRenderingProvider)) {
    return std::make_unique<SoftwareFrameView>(parent, std::move(listener));
  }
  return std::make_unique<TextureFrameView>(parent, std::move(listener));
}

}  // namespace kv
