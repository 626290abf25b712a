#pragma once

#include <QAbstractButton>
#include <functional>
#include <optional>

#include "features/camera_management/domain/entities/camera_entity.h"

namespace kv {

enum class OverlayButtonKind { none, play, stop };

// Which button lies over the picture: play while idle, stop while streaming and the pointer
// moves over it, nothing without a camera or while a start or stop runs.
OverlayButtonKind overlayButtonKind(bool hasCamera, bool isStreaming, bool isProcessing, bool showOverlay);

// The play or stop button over the picture: a 48-pixel icon in a circle of black at 50 %.
class StreamingOverlayButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kIconSize = 48;
  static constexpr int kDiameter = 72;

  StreamingOverlayButton(std::function<void()> onStartStreaming, std::function<void()> onStopStreaming,
                         QWidget* parent = nullptr);

  // Decides the button; the streaming flag is read from the stream state of the camera's path.
  void setState(const std::optional<CameraEntity>& camera, bool isProcessing, bool showOverlay);
  OverlayButtonKind kind() const { return kind_; }
  QSize sizeHint() const override { return {kDiameter, kDiameter}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> onStartStreaming_;
  std::function<void()> onStopStreaming_;
  OverlayButtonKind kind_ = OverlayButtonKind::none;
};

}  // namespace kv
