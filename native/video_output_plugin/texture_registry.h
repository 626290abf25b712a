#pragma once

// Textures by id and by camera id, each holding its latest RGBA frame, and the listeners that
// are told when a frame is stored. Thread-safe.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "kv_video_output_host.h"

namespace kv {

// One uploaded frame. Like a GPU texture, an upload only takes the camera's bytes; they are
// converted to RGBA once, by the first reader that needs the pixels. A frame of the camera SDK
// is kept where it is (the SDK holds it for this frame), any other is copied.
class TextureFrame {
 public:
  int32_t width = 0;
  int32_t height = 0;
  uint64_t sequence = 0;

  TextureFrame() = default;
  TextureFrame(const TextureFrame&) = delete;
  TextureFrame& operator=(const TextureFrame&) = delete;
  ~TextureFrame();

  // Takes a frame that passed the size check; `shareable` lets it keep an SDK frame's bytes.
  // MJPG is decoded at once, so a frame that does not decode is refused here. False when it
  // cannot be converted (or is an SDK frame shorter than `byteCount`).
  bool assign(const uint8_t* data, size_t byteCount, int32_t width, int32_t height, int32_t format, bool shareable);
  // The RGBA pixels (width * height * 4 bytes), converted on first use; the source bytes are
  // let go then.
  const std::vector<uint8_t>& rgba() const;
  // Lets go of the source bytes; only for a frame that nobody reads any more.
  void releaseSource();

 private:
  void dropSourceLocked() const;

  // The bytes to convert, until converted: an SDK frame held for this frame, or copy_.
  mutable const uint8_t* source_ = nullptr;
  mutable size_t sourceSize_ = 0;
  mutable bool sourceKept_ = false;
  std::vector<uint8_t> copy_;
  int32_t format_ = 0;
  mutable std::mutex convertMutex_;
  mutable bool converted_ = false;
  mutable std::vector<uint8_t> rgba_;
};

// A copy of one uploaded frame scaled to a size a view asked for: premultiplied RGBA, made on the
// uploading thread so that a view only has to draw it.
struct ScaledFrame {
  int32_t width = 0;
  int32_t height = 0;
  uint64_t sequence = 0;
  std::vector<uint8_t> rgba;
};

class TextureRegistry {
 public:
  static TextureRegistry& instance();

  // The camera's texture id, created on first request (ids start at 1); 0 for a negative camera id or size.
  int64_t createTextureForCamera(int32_t cameraId, int32_t width, int32_t height);

  // Stores a frame for the camera's texture (converted when first read), then tells its listeners.
  // False (and nothing stored) for an unknown camera or a frame that does not convert.
  bool uploadFrame(int32_t cameraId, const uint8_t* data, size_t byteCount, int32_t width, int32_t height,
                   int32_t format);
  // The same for a frame held in a descriptor, which stays open.
  bool uploadDescriptor(int32_t cameraId, int fd, int32_t width, int32_t height, int32_t format);

  // The latest frame of a texture; nullptr when unknown or none yet. `known` tells which.
  std::shared_ptr<const TextureFrame> latestFrame(int64_t textureId, bool* known = nullptr);

  int64_t addListener(int64_t textureId, KvFrameAvailableFn callback, void* context);
  void removeListener(int64_t listenerId);

  // Asks the listener's texture, which must exist, for a scaled copy of each uploaded frame
  // (0 x 0 asks for none); a size no listener asks for any more is dropped with its copy.
  // False for an unknown listener or texture or a size out of range.
  bool setScaledSize(int64_t listenerId, int32_t width, int32_t height);
  // The latest scaled copy of that size; nullptr when none is asked for or made yet.
  std::shared_ptr<const ScaledFrame> latestScaledFrame(int64_t textureId, int32_t width, int32_t height);

 private:
  struct Texture;
  struct Listener {
    int64_t id;
    int64_t textureId;
    KvFrameAvailableFn callback;
    void* context;
    int32_t scaledWidth = 0;
    int32_t scaledHeight = 0;
  };

  TextureRegistry() = default;
  std::shared_ptr<Texture> textureOfCamera(int32_t cameraId);
  std::shared_ptr<Texture> textureById(int64_t textureId);
  bool store(Texture& texture, const uint8_t* data, size_t byteCount, int32_t width, int32_t height, int32_t format,
             bool shareable);
  void notify(int64_t textureId, uint64_t sequence);
  void prepareScaledCopies(Texture& texture, const TextureFrame& frame);
  // With listenerMutex_ held.
  void changeScaledRequest(const Listener& listener, int delta);

  std::mutex mutex_;
  int64_t nextTextureId_ = 1;
  std::map<int64_t, std::shared_ptr<Texture>> textures_;
  std::map<int32_t, std::shared_ptr<Texture>> texturesByCamera_;

  // Held while callbacks run, so a removal waits for a running callback.
  std::mutex listenerMutex_;
  int64_t nextListenerId_ = 1;
  std::vector<Listener> listeners_;
};

}  // namespace kv
