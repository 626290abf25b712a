#include "texture_registry.h"

#include <algorithm>
#include <atomic>

#include "frame_format.h"
#include "mapped_descriptor.h"
#include "rgba_converter.h"
#include "shared_frames.h"

namespace kv {

struct TextureRegistry::Texture {
  int64_t id = 0;
  int32_t cameraId = 0;
  std::mutex mutex;
  std::shared_ptr<TextureFrame> latest;
  // The frame replaced last; its buffer is reused once no reader holds it.
  std::shared_ptr<TextureFrame> spare;
  uint64_t sequence = 0;
};

TextureFrame::~TextureFrame() { dropSourceLocked(); }

bool TextureFrame::assign(const uint8_t* data, size_t byteCount, int32_t frameWidth, int32_t frameHeight,
                          int32_t format, bool shareable) {
  std::lock_guard lock(convertMutex_);
  dropSourceLocked();
  width = frameWidth;
  height = frameHeight;
  format_ = format;
  converted_ = false;
  // An SDK frame is held (which also proves its length), any other is taken as it comes.
  const FrameHold hold = shareable ? retainSharedFrame(data, byteCount) : FrameHold::notShared;
  if (hold == FrameHold::tooShort) return false;
  if (format == media::kMjpg) {
    rgba_.resize(media::rgbaByteCount(width, height));
    converted_ = media::convertToRgba(data, byteCount, width, height, format, rgba_.data(), rgba_.size());
    if (hold == FrameHold::kept) releaseSharedFrame(data);
    return converted_;
  }
  if (hold == FrameHold::kept) {
    source_ = data;
    sourceKept_ = true;
  } else {
    copy_.assign(data, data + byteCount);
    source_ = copy_.data();
  }
  sourceSize_ = byteCount;
  return true;
}

void TextureFrame::dropSourceLocked() const {
  if (sourceKept_) releaseSharedFrame(source_);
  sourceKept_ = false;
  source_ = nullptr;
  sourceSize_ = 0;
}

void TextureFrame::releaseSource() {
  std::lock_guard lock(convertMutex_);
  dropSourceLocked();
}

const std::vector<uint8_t>& TextureFrame::rgba() const {
  std::lock_guard lock(convertMutex_);
  if (!converted_) {
    rgba_.resize(media::rgbaByteCount(width, height));
    // The size was checked at upload, so only a broken frame fails; it shows black.
    if (!source_ || !media::convertToRgba(source_, sourceSize_, width, height, format_, rgba_.data(), rgba_.size())) {
      std::fill(rgba_.begin(), rgba_.end(), uint8_t{0});
    }
    converted_ = true;
    dropSourceLocked();
  }
  return rgba_;
}

TextureRegistry& TextureRegistry::instance() {
  static auto* registry = new TextureRegistry();
  return *registry;
}

int64_t TextureRegistry::createTextureForCamera(int32_t cameraId, int32_t width, int32_t height) {
  if (cameraId < 0 || width < 0 || height < 0) return 0;
  std::lock_guard lock(mutex_);
  if (auto it = texturesByCamera_.find(cameraId); it != texturesByCamera_.end()) return it->second->id;
  auto texture = std::make_shared<Texture>();
  texture->id = nextTextureId_++;
  texture->cameraId = cameraId;
  textures_[texture->id] = texture;
  texturesByCamera_[cameraId] = texture;
  return texture->id;
}

std::shared_ptr<TextureRegistry::Texture> TextureRegistry::textureOfCamera(int32_t cameraId) {
  std::lock_guard lock(mutex_);
  auto it = texturesByCamera_.find(cameraId);
  return it == texturesByCamera_.end() ? nullptr : it->second;
}

std::shared_ptr<TextureRegistry::Texture> TextureRegistry::textureById(int64_t textureId) {
  std::lock_guard lock(mutex_);
  auto it = textures_.find(textureId);
  return it == textures_.end() ? nullptr : it->second;
}

bool TextureRegistry::uploadFrame(int32_t cameraId, const uint8_t* data, size_t byteCount, int32_t width,
                                  int32_t height, int32_t format) {
  if (!data) return false;
  auto texture = textureOfCamera(cameraId);
  if (!texture) return false;
  return store(*texture, data, byteCount, width, height, format, true);
}

bool TextureRegistry::uploadDescriptor(int32_t cameraId, int fd, int32_t width, int32_t height, int32_t format) {
  auto texture = textureOfCamera(cameraId);
  if (!texture) return false;
  auto mapping = media::MappedDescriptor::map(fd);
  if (!mapping) return false;
  auto byteCount = mapping->frameByteCount(format, width, height);
  if (!byteCount) return false;
  // The descriptor's memory is the SDK's again once released: copy it.
  return store(*texture, mapping->data(), *byteCount, width, height, format, false);
}

bool TextureRegistry::store(Texture& texture, const uint8_t* data, size_t byteCount, int32_t width, int32_t height,
                            int32_t format, bool shareable) {
  if (!media::acceptableByteCount(format, width, height, byteCount)) return false;
  std::shared_ptr<TextureFrame> frame;
  {
    std::lock_guard lock(texture.mutex);
    if (texture.spare && texture.spare.use_count() == 1) frame = std::move(texture.spare);
  }
  if (frame) {
    // The last reader's release happens before this reuse of its buffer.
    std::atomic_thread_fence(std::memory_order_acquire);
  } else {
    frame = std::make_shared<TextureFrame>();
  }
  // A refused frame holds nothing of the SDK's (assign lets go before it refuses).
  if (!frame->assign(data, byteCount, width, height, format, shareable)) {
    std::lock_guard lock(texture.mutex);
    if (!texture.spare) texture.spare = std::move(frame);
    return false;
  }
  uint64_t sequence;
  std::shared_ptr<TextureFrame> replaced;
  {
    std::lock_guard lock(texture.mutex);
    sequence = ++texture.sequence;
    frame->sequence = sequence;
    replaced = std::move(texture.latest);
    texture.latest = std::move(frame);
  }
  notify(texture.id, sequence);
  if (replaced) {
    // Out of the texture, so no new reader can take it; without a reader its source can go
    // back to the SDK now rather than at its reuse.
    if (replaced.use_count() == 1) {
      std::atomic_thread_fence(std::memory_order_acquire);
      replaced->releaseSource();
    }
    std::lock_guard lock(texture.mutex);
    texture.spare = std::move(replaced);
  }
  return true;
}

std::shared_ptr<const TextureFrame> TextureRegistry::latestFrame(int64_t textureId, bool* known) {
  auto texture = textureById(textureId);
  if (known) *known = texture != nullptr;
  if (!texture) return nullptr;
  std::lock_guard lock(texture->mutex);
  return texture->latest;
}

int64_t TextureRegistry::addListener(int64_t textureId, KvFrameAvailableFn callback, void* context) {
  if (!callback) return 0;
  std::lock_guard lock(listenerMutex_);
  int64_t id = nextListenerId_++;
  listeners_.push_back({id, textureId, callback, context});
  return id;
}

void TextureRegistry::removeListener(int64_t listenerId) {
  std::lock_guard lock(listenerMutex_);
  std::erase_if(listeners_, [listenerId](const Listener& l) { return l.id == listenerId; });
}

void TextureRegistry::notify(int64_t textureId, uint64_t sequence) {
  std::lock_guard lock(listenerMutex_);
  for (const Listener& listener : listeners_) {
    if (listener.textureId == textureId) listener.callback(listener.context, textureId, sequence);
  }
}

}  // namespace kv
