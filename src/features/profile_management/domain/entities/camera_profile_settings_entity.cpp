/*
 * Finds the stream format a profile asks for in a camera's format list, by turning the format text
 * into an SDK enum value and comparing that with each entry.
 */
#include "features/profile_management/domain/entities/camera_profile_settings_entity.h"

#include <algorithm>
#include <cctype>

namespace kv {

KyImageFormat imageFormatOfPixelFormat(const std::string& pixelFormat) {
  std::string upper = pixelFormat;
  // The unsigned char parameter matters, because toupper is undefined for negative char values.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // Only the text is upper-cased, so a label has to be upper-case itself to match: "mjpg" becomes
  // "MJPG" first.
  for (KyImageFormat format : kyMembers<KyImageFormat>()) {
    if (label(format) == upper) return format;
  }
  return KyImageFormat::none;
}

std::optional<int> CameraProfileSettingsEntity::findMatchingFormatIndex(
    const std::vector<CameraFormatEntity>& formatList) const {
  // Unknown text gives `none` here, which can then match only an entry whose own format is `none`.
  const KyImageFormat format = imageFormatOfPixelFormat(pixelFormat);
  for (size_t i = 0; i < formatList.size(); ++i) {
    const CameraFormatEntity& entry = formatList[i];
    if (entry.format() == format && entry.width() == width && entry.height() == height &&
        entry.framerate() == framerate) {
      return static_cast<int>(i);
    }
  }
  return std::nullopt;
}

}  // namespace kv
