#pragma once

#include <QWidget>
#include <memory>

#include "core/platform/state/provider.h"

namespace kv {

class ActionButton;
class ImageCaptureNotifier;
struct CaptureCameraSource;

// The snapshot button of the Tools tab: an hourglass while a snapshot runs, else a camera in a
// circle; enabled only while the selected camera streams and no snapshot runs.
class CaptureButton : public QWidget {
  Q_OBJECT
 public:
  explicit CaptureButton(QWidget* parent = nullptr);
  ~CaptureButton() override;

  ActionButton* button() const { return button_; }
  bool isCameraReady() const;
  bool isCapturing() const;

 private:
  void refresh();

  std::shared_ptr<CaptureCameraSource> source_;
  std::shared_ptr<ImageCaptureNotifier> notifier_;
  ProviderSubscription captureSubscription_;
  std::shared_ptr<void> cameraWatch_;
  std::shared_ptr<void> streamWatch_;
  ActionButton* button_ = nullptr;
};

}  // namespace kv
