#include "features/camera_management/domain/entities/preferred_stream_format.h"

#include "core/platform/text_forms.h"

namespace kv {

std::string PreferredStreamFormat::displayName() const {
  switch (value_) {
    case yuy2:
      return "YUY2";
    case uyvy:
      return "UYVY";
    case nv12:
      return "NV12";
    case mjpg:
      return "MJPEG";
  }
  return {};
}

std::string PreferredStreamFormat::name() const {
  switch (value_) {
    case yuy2:
      return "yuy2";
    case uyvy:
      return "uyvy";
    case nv12:
      return "nv12";
    case mjpg:
      return "mjpg";
  }
  return {};
}

std::string PreferredStreamFormat::toString() const { return enumText("PreferredStreamFormat", name()); }

KyImageFormat PreferredStreamFormat::imageFormat() const {
  switch (value_) {
    case yuy2:
      return KyImageFormat::yuy2;
    case uyvy:
      return KyImageFormat::uyvy;
    case nv12:
      return KyImageFormat::nv12;
    case mjpg:
      return KyImageFormat::mjpg;
  }
  return KyImageFormat::none;
}

std::optional<PreferredStreamFormat> PreferredStreamFormat::fromDisplayName(std::string_view text) {
  for (Value value : values()) {
    if (PreferredStreamFormat(value).displayName() == text) return PreferredStreamFormat(value);
  }
  return std::nullopt;
}

}  // namespace kv
