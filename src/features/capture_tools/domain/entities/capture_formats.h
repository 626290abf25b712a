#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The file format of saved snapshots. The index is the code the image-capture library takes.
class SavedImageFormat {
 public:
  enum Value { bmp, png, jpg, raw };

  constexpr SavedImageFormat(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  constexpr operator Value() const { return value_; }         // NOLINT(google-explicit-constructor)

  // bmp 0, png 1, jpg 2, raw 3.
  constexpr int index() const { return static_cast<int>(value_); }
  // "BMP", "PNG", "JPG", "Direct Buffer".
  std::string displayName() const;
  // "bmp", "png", "jpg", "raw".
  std::string name() const;
  // "SavedImageFormat.<name>".
  std::string toString() const;

  static constexpr std::array<Value, 4> values() { return {bmp, png, jpg, raw}; }
  // The value whose display name is exactly `text` (case matters), or none.
  static std::optional<SavedImageFormat> fromDisplayName(std::string_view text);

 private:
  Value value_;
};

// The codec of recorded videos. The index is the code the video-record library takes.
class VideoEncodeType {
 public:
  enum Value { ffv1, h264 };

  constexpr VideoEncodeType(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  constexpr operator Value() const { return value_; }        // NOLINT(google-explicit-constructor)

  // ffv1 0, h264 1.
  constexpr int index() const { return static_cast<int>(value_); }
  // "FFV1", "H264".
  std::string displayName() const;
  // "ffv1", "h264".
  std::string name() const;
  // "VideoEncodeType.<name>".
  std::string toString() const;

  static constexpr std::array<Value, 2> values() { return {ffv1, h264}; }
  // The value whose display name is exactly `text` (case matters), or none.
  static std::optional<VideoEncodeType> fromDisplayName(std::string_view text);

 private:
  Value value_;
};

}  // namespace kv
