#pragma once

#include <string>

#include "kovirasdk/ky_enums.h"

namespace kv {

// One stream format of a camera, as the SDK lists it.
class CameraFormatEntity {
 public:
  CameraFormatEntity() = default;
  CameraFormatEntity(int mediatypeIdx, int width, int height, int framerate, KyImageFormat format)
      : mediatypeIdx_(mediatypeIdx), width_(width), height_(height), framerate_(framerate), format_(format) {}

  int mediatypeIdx() const { return mediatypeIdx_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int framerate() const { return framerate_; }
  KyImageFormat format() const { return format_; }

  // "1920 x 1080".
  std::string resolutionString() const;
  // The image format's name in upper case: "MJPG", "YUY2".
  std::string formatDisplayName() const;
  // "1280 x 720 @ 30fps (MJPG)".
  std::string description() const;
  // "CameraFormatEntity(<description>)".
  std::string toString() const;

  bool operator==(const CameraFormatEntity&) const = default;

 private:
  int mediatypeIdx_ = 0;
  int width_ = 0;
  int height_ = 0;
  int framerate_ = 0;
  KyImageFormat format_ = KyImageFormat::none;
};

}  // namespace kv
