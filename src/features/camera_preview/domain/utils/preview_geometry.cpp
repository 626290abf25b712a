/*
 * Sizes the 16:9 camera area from the panel's outer size, then fits a picture of any aspect into
 * such an area.
 */
#include "features/camera_preview/domain/utils/preview_geometry.h"

#include <algorithm>

namespace kv {

namespace {
constexpr double kAspect = 16.0 / 9.0;
constexpr double kMinWidth = 100;
constexpr double kMinHeight = 56;
constexpr double kBorder = 4;
constexpr double kControls = 56;
}  // namespace

PreviewSize calculateCameraDimensions(double maxWidth, double maxHeight) {
  const double aw = std::max(0.0, maxWidth - kBorder);
  const double ah = std::max(0.0, maxHeight - kControls - kBorder);
  if (aw < kMinWidth || ah < kMinHeight) return {kMinWidth, kMinHeight};
  // The tighter side decides: 1004 x 560 leaves 1000 x 500, whose ratio 2 exceeds 16:9, so the
  // height rules and the area is about 889 x 500.
  const double w = aw / ah > kAspect ? ah * kAspect : aw;
  const double h = std::max(kMinHeight, w / kAspect);
  return {std::max(kMinWidth, w), h};
}

std::optional<PreviewSize> fittedPictureSize(int formatWidth, int formatHeight, PreviewSize area) {
  if (formatWidth <= 0 || formatHeight <= 0 || area.width <= 0 || area.height <= 0) return std::nullopt;
  const double r = double(formatWidth) / double(formatHeight);
  if (r > area.width / area.height) return PreviewSize{area.width, area.width / r};
  return PreviewSize{area.height * r, area.height};
}

}  // namespace kv
