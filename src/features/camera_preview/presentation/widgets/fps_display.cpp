/*
 * Shows the selected camera's frame rate as text while that camera streams. refresh() starts or
 * stops the poll timer and writes the label, while tick() fetches a new rate and then calls
 * refresh(). Changes of camera, stream flags or rates also lead to refresh(), so the timer never
 * needs starting from elsewhere.
 */
#include "features/camera_preview/presentation/widgets/fps_display.h"

#include <QHBoxLayout>
#include <QLabel>

#include "features/camera_management/presentation/providers/camera_stream_provider.h"
#include "presentation/theme/theme_colors.h"

namespace kv {

FpsDisplay::FpsDisplay(QWidget* parent) : QWidget(parent) {
  setFixedWidth(kWidth);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);
  label_ = new QLabel(this);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label_->setStyleSheet("color: white; background: transparent;");
  label_->setFont(interFont(14, 500));
  layout->addWidget(label_);
  timer_.setInterval(kPollMs);
  connect(&timer_, &QTimer::timeout, this, &FpsDisplay::tick);
  streamSub_ = ProviderContainer::root().listen(cameraStreamProvider, [this] { refresh(); });
  // A stream restarted under an unchanged flag (a format change) shows itself by its rate.
  fpsSub_ = ProviderContainer::root().listen(cameraFpsProvider, [this] {
    // While the timer runs, tick() picks up the new rate by itself, so only a stopped display has
    // to react here.
    if (!timer_.isActive()) refresh();
  });
  refresh();
}

// A rate of 29.94 gives "FPS: 29.9".
QString FpsDisplay::formatFps(double fps) { return QStringLiteral("FPS: ") + QString::number(fps, 'f', 1); }

QString FpsDisplay::text() const { return label_->text(); }

void FpsDisplay::setCameraState(PreviewCameraValue cameraState) {
  cameraState_ = std::move(cameraState);
  refresh();
}

std::optional<std::string> FpsDisplay::streamingPath() const {
  if (!cameraState_.hasData() || !cameraState_.value()) return std::nullopt;
  const std::string& path = cameraState_.value()->devicePath();
  if (!ProviderContainer::root().read(cameraStreamProvider)->isStreaming(path)) return std::nullopt;
  return path;
}

void FpsDisplay::refresh() {
  if (!streamingPath()) {
    timer_.stop();
    label_->clear();
    return;
  }
  // Starting a running timer would begin its interval anew, and frequent refreshes could then keep
  // putting off the tick.
  if (!timer_.isActive()) timer_.start();
  label_->setText(formatFps(currentFps_));
}

void FpsDisplay::tick() {
  if (auto path = streamingPath()) {
    const auto& rates = ProviderContainer::root().read(cameraFpsProvider)->state();
    auto it = rates.find(*path);
    // A streaming camera without an entry in the rates shows "FPS: 0.0".
    currentFps_ = it == rates.end() ? 0.0 : it->second;
  }
  refresh();
}

}  // namespace kv
