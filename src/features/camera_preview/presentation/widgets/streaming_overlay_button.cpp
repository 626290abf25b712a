/*
 * Draws a round play or stop button and forwards its clicks. setState() combines the camera, its
 * stream flag and the caller's two flags into one kind, and that kind then governs the tooltip,
 * visibility, painting and which callback a click runs. The button doesn't listen to the stream
 * state itself, so its owner must call setState() after each change.
 */
#include "features/camera_preview/presentation/widgets/streaming_overlay_button.h"

#include <QPainter>

#include "core/platform/state/provider.h"
#include "core/widgets/svg_helper.h"
#include "features/camera_management/presentation/providers/camera_stream_provider.h"

namespace kv {

// The order of the tests matters. isProcessing holds back only play: with a start under way and no
// stream yet the result is none, but once the stream flag is set, showOverlay alone decides
// between stop and none.
OverlayButtonKind overlayButtonKind(bool hasCamera, bool isStreaming, bool isProcessing, bool showOverlay) {
  if (!hasCamera) return OverlayButtonKind::none;
  if (!isStreaming && !isProcessing) return OverlayButtonKind::play;
  if (isStreaming && showOverlay) return OverlayButtonKind::stop;
  return OverlayButtonKind::none;
}

StreamingOverlayButton::StreamingOverlayButton(std::function<void()> onStartStreaming,
                                               std::function<void()> onStopStreaming, QWidget* parent)
    : QAbstractButton(parent),
      onStartStreaming_(std::move(onStartStreaming)),
      onStopStreaming_(std::move(onStopStreaming)) {
  setFixedSize(kDiameter, kDiameter);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Either callback may be empty, in which case the click does nothing.
    if (kind_ == OverlayButtonKind::play && onStartStreaming_) onStartStreaming_();
    if (kind_ == OverlayButtonKind::stop && onStopStreaming_) onStopStreaming_();
  });
  hide();
}

void StreamingOverlayButton::setState(const std::optional<CameraEntity>& camera, bool isProcessing, bool showOverlay) {
  bool streaming = false;
  if (camera) {
    const auto& flags = ProviderContainer::root().read(cameraStreamProvider)->state();
    auto it = flags.find(camera->devicePath());
    // A path without an entry counts as not streaming.
    streaming = it != flags.end() && it->second;
  }
  kind_ = overlayButtonKind(camera.has_value(), streaming, isProcessing, showOverlay);
  switch (kind_) {
    case OverlayButtonKind::none:
      setToolTip({});
      break;
    case OverlayButtonKind::play:
      setToolTip("Start Streaming");
      break;
    case OverlayButtonKind::stop:
      setToolTip("Stop Streaming");
      break;
  }
  setVisible(kind_ != OverlayButtonKind::none);
  // Keeps sibling widgets, such as the picture, from covering the button.
  if (kind_ != OverlayButtonKind::none) raise();
  update();
}

void StreamingOverlayButton::paintEvent(QPaintEvent*) {
  if (kind_ == OverlayButtonKind::none) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 128));
  painter.drawEllipse(QRectF(rect()));
  const bool play = kind_ == OverlayButtonKind::play;
  auto icon =
      SvgHelper::loadSvg(play ? "play" : "stop", play ? QColor(Qt::white) : QColor(Qt::red), kIconSize, kIconSize);
  // Centres the icon: (72 - 48) / 2 leaves 12 pixels on each side.
  const QRectF iconRect((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
  icon->paint(painter, iconRect);
}

}  // namespace kv
