#include "features/capture_tools/presentation/widgets/capture_button.h"

#include <QHBoxLayout>
#include <QPointer>

#include "core/platform/async.h"
#include "features/capture_tools/presentation/providers/capture_camera_source.h"
#include "features/capture_tools/presentation/providers/image_capture_provider.h"
#include "presentation/widgets/buttons/action_button.h"

namespace kv {

CaptureButton::CaptureButton(QWidget* parent) : QWidget(parent), source_(CaptureCameraSource::current()) {
  auto& container = ProviderContainer::root();
  notifier_ = container.read(imageCaptureProvider);

  ActionButtonConfig config;
  config.svgName = QStringLiteral("camera_capture");
  config.iconSize = 50;
  config.isBackgroundTransparent = true;
  config.useIconColorStates = true;
  config.isCircular = true;
  config.onPressed = [notifier = notifier_] {
    if (notifier) spawn(notifier->takeSnapshot());
  };
  button_ = new ActionButton(config, this);
  button_->setObjectName(QStringLiteral("captureButton"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(button_);

  QPointer<CaptureButton> self(this);
  auto refreshLater = [self] {
    if (self) self->refresh();
  };
  captureSubscription_ = container.listen(imageCaptureProvider, refreshLater);
  cameraWatch_ = source_->watchCamera(refreshLater);
  streamWatch_ = source_->watchStreamingFlags(refreshLater);
  refresh();
}

CaptureButton::~CaptureButton() = default;

bool CaptureButton::isCameraReady() const { return source_->isCameraReady(); }

bool CaptureButton::isCapturing() const {
  if (!notifier_) return false;
  const auto& state = notifier_->state();
  return state.hasData() && state.value().isCapturing;
}

void CaptureButton::refresh() {
  const bool capturing = isCapturing();
  button_->setSvgName(capturing ? QStringLiteral("hourglass") : QStringLiteral("camera_capture"));
  button_->setIsDisabled(!isCameraReady() || capturing);
}

}  // namespace kv
