/*
 * Converts the snapshot formats and video codecs to text and finds them again by display name. The
 * lookups compare against displayName() itself, so the two directions can't drift apart, but a new
 * enumerator must be added to values() as well as to both switches.
 */
#include "features/capture_tools/domain/entities/capture_formats.h"

#include "core/platform/text_forms.h"

namespace kv {

std::string SavedImageFormat::displayName() const {
  switch (value_) {
    case bmp:
      return "BMP";
    case png:
      return "PNG";
    case jpg:
      return "JPG";
    case raw:
      // The only display name that isn't the upper-cased name(), so looking up "RAW" finds
      // nothing.
      return "Direct Buffer";
  }
  // Reached only if value_ holds a number outside the enumerators, for instance after a cast.
  return {};
}

std::string SavedImageFormat::name() const {
  switch (value_) {
    case bmp:
      return "bmp";
    case png:
      return "png";
    case jpg:
      return "jpg";
    case raw:
      return "raw";
  }
  return {};
}

std::string SavedImageFormat::toString() const { return enumText("SavedImageFormat", name()); }

std::optional<SavedImageFormat> SavedImageFormat::fromDisplayName(std::string_view text) {
  for (Value value : values()) {
    if (SavedImageFormat(value).displayName() == text) return SavedImageFormat(value);
  }
  return std::nullopt;
}

std::string VideoEncodeType::displayName() const {
  switch (value_) {
    case ffv1:
      return "FFV1";
    case h264:
      return "H264";
  }
  return {};
}

std::string VideoEncodeType::name() const {
  switch (value_) {
    case ffv1:
      return "ffv1";
    case h264:
      return "h264";
  }
  return {};
}

std::string VideoEncodeType::toString() const { return enumText("VideoEncodeType", name()); }

// "H264" finds h264, while "h264" gives no value.
std::optional<VideoEncodeType> VideoEncodeType::fromDisplayName(std::string_view text) {
  for (Value value : values()) {
    if (VideoEncodeType(value).displayName() == text) return VideoEncodeType(value);
  }
  return std::nullopt;
}

}  // namespace kv
