#pragma once

// One AVI file being written: frames converted with libswscale and encoded with libavcodec.
// The FFmpeg side lives in libvideo_record_encoder.so beside this plugin and is loaded at the
// first recording (or ahead of it by preload), so loading the plugin stays cheap.
// Not thread-safe: one thread feeds an encoder.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kv {

enum class VideoCodec { ffv1 = 0, h264 = 1 };

class VideoEncoder {
 public:
  // Opens the codec for the new, empty file `fd` at `path` (the encoder owns the descriptor from
  // here on) and writes the file header; loads the encoder library first when it is not loaded.
  // Nothing (and `error` says why) on failure; the file is then removed. H.264 uses the first
  // encoder that opens (libx264, then libopenh264); without one the file is FFV1. FFV1 encodes a
  // blank frame, not kept, while opening: its first frame costs far more than the others (its
  // output buffer, about 150 bytes a pixel, is cleared), hundreds of milliseconds at 1080p; the
  // buffer's pages are then given back, so that FFV1 holds a few megabytes while it records.
  // `maxFileBytes` > 0 makes the disk seem full beyond that many bytes of the file (tests).
  static std::unique_ptr<VideoEncoder> open(int fd, const std::string& path, int width, int height, int fps,
                                            VideoCodec codec, int64_t maxFileBytes, std::string* error);
  // Loads the encoder library now (once; any thread). False, with `error`, when it cannot be loaded.
  static bool preload(std::string* error = nullptr);
  // False, with `error`, when open would find no encoder library: the process is exiting, or
  // loading the library failed before.
  static bool mayOpen(std::string* error);

  virtual ~VideoEncoder() = default;

  enum class Outcome { encoded, badFrame, failed };
  // Converts and encodes one frame of any camera format and size (scaled to the file's size) at
  // presentation time `pts` in units of 1 / fps, each later than the one before; the file holds
  // no frame in the slots skipped.
  // `data` must be readable for `size` bytes plus kInputPadding. A frame that cannot be converted
  // is skipped (badFrame); a codec or write error (failed) takes no further frame: the file ends
  // with the frames written before it. A write fails when the disk has no room for the frame and
  // for closing the file after it; `error` then reads "Cannot write <path>: <cause>".
  virtual Outcome encode(const uint8_t* data, size_t size, int width, int height, int32_t format, int64_t pts,
                         std::string* error) = 0;
  // Flushes the codec, writes the trailer and closes the file with the frames written; a file
  // that holds no frame (no decoder reads one) is removed instead (fileRemoved()).
  virtual bool finish(std::string* error) = 0;

  const std::string& encoderName() const { return encoderName_; }
  int64_t framesEncoded() const { return framesEncoded_; }
  bool fileRemoved() const { return fileRemoved_; }

  // Bytes readable after each frame handed to encode (libswscale may read a little ahead).
  static constexpr size_t kInputPadding = 64;

 protected:
  VideoEncoder() = default;
  std::string encoderName_;
  int64_t framesEncoded_ = 0;
  bool fileRemoved_ = false;
};

}  // namespace kv
