#pragma once

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace kv {

class SoftwareRenderedCamera;
class TextureManager;
class TextureView;

// One camera's picture over the whole of a parent widget: its native texture, or with software
// rendering its latest frame copies painted here. The picture's widget is made on first use,
// below the parent's other children.
class CameraFrameView {
 public:
  enum class Status {
    noTexture,   // the camera has no native texture (yet)
    noCameraId,  // the camera has no id for its frame copies (yet)
    noFrame,     // no frame copy of the camera has arrived yet
    shown,       // a frame is shown
  };
  using StatusListener = std::function<void(Status)>;

  virtual ~CameraFrameView() = default;

  // Shows the camera at `devicePath`, found in `textures`; the listener hears the status now and,
  // for frame copies, again after each new one.
  virtual void showCamera(const TextureManager& textures, const std::string& devicePath) = 0;
  // Hides the picture and stops following the camera.
  virtual void clear() = 0;
  // Lays the picture over the parent again (after a resize of the parent).
  virtual void fillParent() = 0;

  // The widget that shows the picture, once made; nullptr for the other kind.
  virtual TextureView* textureView() const { return nullptr; }
  virtual SoftwareRenderedCamera* softwareView() const { return nullptr; }
};

// The software view when the software-rendering switch is on, else the texture view.
std::unique_ptr<CameraFrameView> createCameraFrameView(QWidget* parent, CameraFrameView::StatusListener listener);

}  // namespace kv
