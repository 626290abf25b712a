/*
 * Keeps the preview's zoom state and publishes a new scale after clamping it. Values that leave
 * the state as it is cause neither a notification nor a log line.
 */
#include "features/preview_overlay/presentation/providers/zoom_provider.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/utils/app_log.h"

namespace kv {

// Rounds to the nearest whole percent: 1.256 gives 126.
int ZoomState::zoomPercentage() const { return static_cast<int>(std::lround(scale * 100)); }

ZoomState ZoomState::copyWith(std::optional<double> newScale, std::optional<QPointF> newPanOffset,
                              std::optional<QSizeF> newViewportSize) const {
  // An absent argument keeps the old value, so this cannot clear a viewport size once set.
  ZoomState next = *this;
  if (newScale) next.scale = *newScale;
  if (newPanOffset) next.panOffset = *newPanOffset;
  if (newViewportSize) next.viewportSize = *newViewportSize;
  return next;
}

void ZoomNotifier::setScale(double scale) {
  // NaN would pass through the clamp and differ from every scale, so it is dropped first.
  if (std::isnan(scale)) return;
  const double clamped = std::clamp(scale, ZoomState::kMinScale, ZoomState::kMaxScale);
  // Compared after clamping: at scale 10, a request for 12 publishes nothing.
  if (clamped == state().scale) return;
  setState(state().copyWith(clamped));
  devLogInfo("Zoom scale updated: " + std::to_string(state().zoomPercentage()) + "%", "ZoomProvider");
}

const NotifierProvider<ZoomNotifier> zoomProvider("zoomProvider",
                                                  [](Ref&) { return std::make_shared<ZoomNotifier>(); });

}  // namespace kv
