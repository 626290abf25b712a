#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "core/platform/state/provider.h"
#include "core/widgets/camera_frame_view.h"
#include "features/simulation/domain/entities/simulation_slot.h"

namespace kv {
class ActionButton;
class SoftwareRenderedCamera;
class TextureManager;
class TextureView;
}  // namespace kv

namespace kv::simulation_grid {

class FpsOverlay;

// The picture part of an occupied grid slot, on black: while the slot is flagged streaming the
// camera's texture (or its latest software frame) in a centred 16:9 box with the frame rate over
// it, a progress indicator until the picture exists; the edit and close buttons always.
class CameraPreviewSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFpsPollMs = 500;
  static constexpr double kButtonIconSize = 35;
  static constexpr int kFpsInset = 12;

  CameraPreviewSection(int slotIndex, std::function<void()> onEdit, std::function<void()> onRemove,
                       QWidget* parent = nullptr, int fpsPollMs = kFpsPollMs);
  ~CameraPreviewSection() override;

  // The slot's camera (its device path names the texture and the frame rate).
  void setSlot(const SimulationSlot& slot);

  bool isShowingStream() const { return streaming_; }
  // "29.9 FPS" while streaming, else empty.
  QString fpsText() const;
  const QTimer* fpsTimer() const { return fpsTimer_; }
  QRect pictureRect() const;
  TextureView* textureView() const { return frameView_->textureView(); }
  SoftwareRenderedCamera* softwareView() const { return frameView_->softwareView(); }
  QWidget* progressIndicator() const { return spinner_; }
  ActionButton* editButton() const { return edit_; }
  ActionButton* closeButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setStreaming(bool streaming);
  void refreshPicture();
  void showStatus(CameraFrameView::Status status);
  void pollFps();
  void place();
  TextureManager* textureManager() const;

  int slotIndex_;
  int fpsPollMs_;
  std::string devicePath_;
  bool streaming_ = false;
  double fps_ = 0;
  QPointer<QTimer> fpsTimer_;
  QWidget* box_ = nullptr;
  std::unique_ptr<CameraFrameView> frameView_;
  QWidget* spinner_ = nullptr;
  FpsOverlay* fpsOverlay_ = nullptr;
  ActionButton* edit_ = nullptr;
  ActionButton* close_ = nullptr;
  ProviderSubscription streamingSub_;
};

}  // namespace kv::simulation_grid
