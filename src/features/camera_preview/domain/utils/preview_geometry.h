#pragma once

#include <optional>

namespace kv {

struct PreviewSize {
  double width = 0;
  double height = 0;
  bool operator==(const PreviewSize&) const = default;
};

// The camera area of the preview panel for the largest size the panel may take: 16:9 inside the
// panel less its border and the control rows, at least 100 x 56.
PreviewSize calculateCameraDimensions(double maxWidth, double maxHeight);

// A picture of `formatWidth` x `formatHeight` fitted into `area`, aspect kept; nothing for an
// empty format.
std::optional<PreviewSize> fittedPictureSize(int formatWidth, int formatHeight, PreviewSize area);

}  // namespace kv
