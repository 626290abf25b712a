#pragma once

#include <QPointF>
#include <QSizeF>
#include <optional>

#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"

namespace kv {

// The preview's zoom: a scale between fixed bounds; not persisted.
struct ZoomState {
  static constexpr double kMinScale = 1.0;
  static constexpr double kMaxScale = 10.0;

  double scale = 1.0;
  QPointF panOffset{};
  std::optional<QSizeF> viewportSize{};

  double minScale() const { return kMinScale; }
  double maxScale() const { return kMaxScale; }
  // The scale in percent, rounded.
  int zoomPercentage() const;

  ZoomState copyWith(std::optional<double> scale = std::nullopt, std::optional<QPointF> panOffset = std::nullopt,
                     std::optional<QSizeF> viewportSize = std::nullopt) const;
  bool operator==(const ZoomState& other) const {
    return scale == other.scale && panOffset == other.panOffset && viewportSize == other.viewportSize;
  }
};

class ZoomNotifier : public StateNotifier<ZoomState> {
  Q_OBJECT
 public:
  ZoomNotifier() : StateNotifier(ZoomState{}) {}
  // Clamped to the bounds; a change is published and logged.
  void setScale(double scale);
};

extern const NotifierProvider<ZoomNotifier> zoomProvider;

}  // namespace kv
