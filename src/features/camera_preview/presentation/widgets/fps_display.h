#pragma once

#include <QTimer>
#include <QWidget>

#include "core/platform/state/provider.h"
#include "features/camera_preview/presentation/providers/preview_sources.h"

class QLabel;

namespace kv {

// The frame rate of the streaming camera, polled every 500 ms: "FPS: 29.9" in a box 120 pixels
// wide; an empty box of that width when no camera streams.
class FpsDisplay : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPollMs = 500;
  static constexpr int kWidth = 120;

  explicit FpsDisplay(QWidget* parent = nullptr);
  void setCameraState(PreviewCameraValue cameraState);

  // What the label shows ("" while no camera streams).
  QString text() const;
  double currentFps() const { return currentFps_; }
  bool isPolling() const { return timer_.isActive(); }
  QLabel* label() const { return label_; }

  // "FPS: " and the rate with one decimal.
  static QString formatFps(double fps);

 private:
  void refresh();
  void tick();
  std::optional<std::string> streamingPath() const;

  PreviewCameraValue cameraState_ = PreviewCameraValue::data(std::nullopt);
  double currentFps_ = 0;
  QTimer timer_;
  QLabel* label_ = nullptr;
  ProviderSubscription streamSub_;
  ProviderSubscription fpsSub_;
};

}  // namespace kv
