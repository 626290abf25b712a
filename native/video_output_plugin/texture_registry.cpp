/*
 * Keeps the newest frame of each camera's texture and tells listeners when it changes. An upload
 * finds the texture, and store takes the bytes into a frame, makes it the latest, prepares the
 * scaled copies asked for and then calls the listeners. Readers share frames through shared_ptr,
 * and a replaced frame is recycled only when its use count shows that no reader is left. The
 * registry's maps, each texture, each frame's conversion and the listener list have separate
 * mutexes; the listener lock may be held while the others are taken, not the reverse.
 */
#include "texture_registry.h"

#include <algorithm>
#include <atomic>

#include "frame_format.h"
#include "mapped_descriptor.h"
#include "rgba_converter.h"
#include "shared_frames.h"

namespace kv {

namespace {

// Two sides at this limit already make a copy of 16384 * 16384 * 4 bytes, which is 1 GiB.
constexpr int32_t kMaxScaledSide = 16384;

// The source pixel a quarter and three quarters into each target pixel, per axis.
void quarterTaps(int sourceSize, int targetSize, std::vector<int>& first, std::vector<int>& second) {
  first.resize(size_t(targetSize));
  second.resize(size_t(targetSize));
  // Scaling 8 pixels to 2 gives the pairs 1, 3 and 5, 7; scaling 2 to 4 repeats pixels as 0, 0, 0,
  // 0, 1, 1, 1, 1. The largest tap is below sourceSize, as (4 * target - 1) / (4 * target) is less
  // than one.
  for (int i = 0; i < targetSize; ++i) {
    first[size_t(i)] = int((int64_t(4 * i + 1) * sourceSize) / (4 * int64_t(targetSize)));
    second[size_t(i)] = int((int64_t(4 * i + 3) * sourceSize) / (4 * int64_t(targetSize)));
  }
}

// Each target pixel averages four source pixels spread over its area, so the cost follows the
// target's size (like a smooth draw, which filters two by two); alpha is premultiplied after.
// libyuv's ARGB scaling is not used: its bilinear filter darkens colours slightly.
void scaleRgbaInto(const TextureFrame& source, const std::vector<uint8_t>& sourceRgba, ScaledFrame& target) {
  const int tw = target.width, th = target.height;
  target.rgba.resize(size_t(tw) * th * 4);
  // Without source pixels the taps would index an empty buffer, so the copy becomes fully
  // transparent instead.
  if (source.width <= 0 || source.height <= 0) {
    std::fill(target.rgba.begin(), target.rgba.end(), uint8_t{0});
    return;
  }
  std::vector<int> left, right, top, bottom;
  quarterTaps(source.width, tw, left, right);
  quarterTaps(source.height, th, top, bottom);
  const size_t stride = size_t(source.width) * 4;
  uint8_t* out = target.rgba.data();
  for (int y = 0; y < th; ++y) {
    const uint8_t* upper = sourceRgba.data() + size_t(top[size_t(y)]) * stride;
    const uint8_t* lower = sourceRgba.data() + size_t(bottom[size_t(y)]) * stride;
    for (int x = 0; x < tw; ++x, out += 4) {
      const size_t l = size_t(left[size_t(x)]) * 4, r = size_t(right[size_t(x)]) * 4;
      // Adding 2 rounds to nearest: 10, 10, 11 and 11 sum to 42, and 44 / 4 gives 11.
      for (int c = 0; c < 4; ++c) out[c] = uint8_t((upper[l + c] + upper[r + c] + lower[l + c] + lower[r + c] + 2) / 4);
      const unsigned alpha = out[3];
      if (alpha == 255) continue;
      // Adding 127 rounds the product: colour 200 at alpha 128 gives 25727 / 255, which is 100.
      // Alpha 255 would change nothing, hence the skip above.
      for (int c = 0; c < 3; ++c) out[c] = uint8_t((out[c] * alpha + 127) / 255);
    }
  }
}

}  // namespace

// Both registry maps point to the same object. The ids are set before it enters the maps and stay
// fixed; the mutex guards the frames, the sequence and the scaled copies.
struct TextureRegistry::Texture {
  // One entry serves every listener that wants the same size: two views asking for 640 x 360 share
  // it with requests at 2.
  struct ScaledCopy {
    int32_t width = 0;
    int32_t height = 0;
    int requests = 0;  // listeners asking for this size
    std::shared_ptr<ScaledFrame> latest;
    std::shared_ptr<ScaledFrame> spare;
  };

  int64_t id = 0;
  int32_t cameraId = 0;
  std::mutex mutex;
  std::shared_ptr<TextureFrame> latest;
  // The frame replaced last; its buffer is reused once no reader holds it.
  std::shared_ptr<TextureFrame> spare;
  uint64_t sequence = 0;
  std::vector<ScaledCopy> scaledCopies;

  // Call with the mutex held and don't keep the pointer beyond it, since adding or erasing a size
  // moves the vector's elements.
  ScaledCopy* scaledCopy(int32_t width, int32_t height) {
    for (ScaledCopy& copy : scaledCopies) {
      if (copy.width == width && copy.height == height) return &copy;
    }
    return nullptr;
  }
};

TextureFrame::~TextureFrame() { dropSourceLocked(); }

bool TextureFrame::assign(const uint8_t* data, size_t byteCount, int32_t frameWidth, int32_t frameHeight,
                          int32_t format, bool shareable) {
  std::lock_guard lock(convertMutex_);
  // A recycled frame may still hold an SDK frame, which has to be given back before source_ is
  // overwritten.
  dropSourceLocked();
  width = frameWidth;
  height = frameHeight;
  format_ = format;
  // rgba_ keeps its old pixels for the sake of its storage; this flag stops rgba() from returning
  // them as the new picture.
  converted_ = false;
  // An SDK frame is held (which also proves its length), any other is taken as it comes.
  const FrameHold hold = shareable ? retainSharedFrame(data, byteCount) : FrameHold::notShared;
  if (hold == FrameHold::tooShort) return false;
  if (format == media::kMjpg) {
    rgba_.resize(media::rgbaByteCount(width, height));
    converted_ = media::convertToRgba(data, byteCount, width, height, format, rgba_.data(), rgba_.size());
    // The pixels are already decoded, or the frame is refused, so the hold isn't needed past this
    // point.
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

// Runs under convertMutex_, or in the destructor, where no other user is left. Clearing
// sourceKept_ makes a second call harmless, so each hold is released once.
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

// The lock spans the conversion, so readers arriving together wait and share one result. The
// reference is good for as long as the caller holds the frame, because a held frame is not
// recycled.
const std::vector<uint8_t>& TextureFrame::rgba() const {
  std::lock_guard lock(convertMutex_);
  if (!converted_) {
    rgba_.resize(media::rgbaByteCount(width, height));
    // The size was checked at upload, so only a broken frame fails; it shows black.
    if (!source_ || !media::convertToRgba(source_, sourceSize_, width, height, format_, rgba_.data(), rgba_.size())) {
      std::fill(rgba_.begin(), rgba_.end(), uint8_t{0});
    }
    // Set after a failure too, so a broken frame is not tried again on each read.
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
  // The lock covers both lookup and insertion, so simultaneous requests for one camera can't
  // create two textures. A repeated request gets the existing id whatever its size.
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
  // The mapping lives until store has returned, by which time the bytes have been copied or
  // decoded.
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
    // A count of 1 under the lock means only the texture holds it, and readers are never handed a
    // spare. Moving it out also keeps a concurrent upload from taking the same frame.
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
    // Kept for its buffers, unless another upload has filled the slot meanwhile.
    if (!texture.spare) texture.spare = std::move(frame);
    return false;
  }
  uint64_t sequence;
  std::shared_ptr<TextureFrame> replaced;
  bool scaledCopiesWanted;
  {
    std::lock_guard lock(texture.mutex);
    // Numbering and publishing share one lock, so the latest frame has the highest sequence even
    // when uploads overlap.
    sequence = ++texture.sequence;
    frame->sequence = sequence;
    replaced = std::move(texture.latest);
    texture.latest = frame;
    scaledCopiesWanted = !texture.scaledCopies.empty();
  }
  // Ready before the listeners are told, so a view drawing on the call draws this frame.
  if (scaledCopiesWanted) prepareScaledCopies(texture, *frame);
  // This reference would count as a reader and keep an overlapping upload from returning this
  // frame's source early.
  frame.reset();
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

// Works in three steps: takes the sizes and free buffers under the lock, scales without it so that
// readers aren't held up, then publishes under it again.
void TextureRegistry::prepareScaledCopies(Texture& texture, const TextureFrame& frame) {
  struct Job {
    std::shared_ptr<ScaledFrame> target;
    int32_t width;
    int32_t height;
  };
  std::vector<Job> jobs;
  {
    std::lock_guard lock(texture.mutex);
    for (Texture::ScaledCopy& copy : texture.scaledCopies) {
      std::shared_ptr<ScaledFrame> target;
      if (copy.spare && copy.spare.use_count() == 1) target = std::move(copy.spare);
      jobs.push_back({std::move(target), copy.width, copy.height});
    }
  }
  // The last reader's release of a reused buffer happens before it is written again.
  std::atomic_thread_fence(std::memory_order_acquire);
  // Converts here on the uploading thread, which also lets go of the frame's source bytes.
  const std::vector<uint8_t>& rgba = frame.rgba();
  for (Job& job : jobs) {
    if (!job.target) job.target = std::make_shared<ScaledFrame>();
    job.target->width = job.width;
    job.target->height = job.height;
    job.target->sequence = frame.sequence;
    scaleRgbaInto(frame, rgba, *job.target);
  }
  std::lock_guard lock(texture.mutex);
  for (Job& job : jobs) {
    // A size dropped meanwhile takes no copy; a later frame's copy stays (latest wins).
    Texture::ScaledCopy* copy = texture.scaledCopy(job.width, job.height);
    // If frame 8 was published while frame 7 was being scaled, the copy of 7 is discarded.
    if (!copy || (copy->latest && copy->latest->sequence > job.target->sequence)) continue;
    copy->spare = std::move(copy->latest);
    copy->latest = std::move(job.target);
  }
}

bool TextureRegistry::setScaledSize(int64_t listenerId, int32_t width, int32_t height) {
  const bool none = width == 0 && height == 0;
  if (!none && (width <= 0 || height <= 0 || width > kMaxScaledSide || height > kMaxScaledSide)) return false;
  std::lock_guard lock(listenerMutex_);
  auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) { return l.id == listenerId; });
  if (it == listeners_.end() || !textureById(it->textureId)) return false;
  // Going on would drop a sole request and its finished copy, leaving nothing to draw until the
  // next upload.
  if (it->scaledWidth == width && it->scaledHeight == height) return true;
  // Must come before the new size is written, as the old request is found by the size stored in
  // the listener.
  changeScaledRequest(*it, -1);
  it->scaledWidth = width;
  it->scaledHeight = height;
  changeScaledRequest(*it, +1);
  return true;
}

// A listener without a size counts for nothing, so callers needn't check. From two requests for a
// size, the first removal leaves 1 and keeps the copy; the second reaches 0 and erases it.
void TextureRegistry::changeScaledRequest(const Listener& listener, int delta) {
  if (listener.scaledWidth <= 0 || listener.scaledHeight <= 0) return;
  auto texture = textureById(listener.textureId);
  if (!texture) return;
  std::shared_ptr<ScaledFrame> latest, spare;  // a dropped copy goes after the lock is let go
  std::lock_guard lock(texture->mutex);
  Texture::ScaledCopy* copy = texture->scaledCopy(listener.scaledWidth, listener.scaledHeight);
  if (!copy) {
    if (delta > 0)
      texture->scaledCopies.push_back({listener.scaledWidth, listener.scaledHeight, delta, nullptr, nullptr});
    return;
  }
  copy->requests += delta;
  if (copy->requests > 0) return;
  latest = std::move(copy->latest);
  spare = std::move(copy->spare);
  std::erase_if(texture->scaledCopies, [](const Texture::ScaledCopy& c) { return c.requests <= 0; });
}

// Matches the size exactly. A newly requested size has no copy until the next upload, because the
// request itself scales nothing.
std::shared_ptr<const ScaledFrame> TextureRegistry::latestScaledFrame(int64_t textureId, int32_t width,
                                                                      int32_t height) {
  auto texture = textureById(textureId);
  if (!texture) return nullptr;
  std::lock_guard lock(texture->mutex);
  Texture::ScaledCopy* copy = texture->scaledCopy(width, height);
  return copy ? copy->latest : nullptr;
}

// Holding the returned pointer keeps the frame from being reused; its pixels may still be
// unconverted until rgba() is called.
std::shared_ptr<const TextureFrame> TextureRegistry::latestFrame(int64_t textureId, bool* known) {
  auto texture = textureById(textureId);
  if (known) *known = texture != nullptr;
  if (!texture) return nullptr;
  std::lock_guard lock(texture->mutex);
  return texture->latest;
}

// The texture id isn't checked here, and 0 is free to mean refusal since ids start at 1. The
// context must stay valid until removeListener returns.
int64_t TextureRegistry::addListener(int64_t textureId, KvFrameAvailableFn callback, void* context) {
  if (!callback) return 0;
  std::lock_guard lock(listenerMutex_);
  int64_t id = nextListenerId_++;
  listeners_.push_back({id, textureId, callback, context});
  return id;
}

void TextureRegistry::removeListener(int64_t listenerId) {
  std::lock_guard lock(listenerMutex_);
  for (const Listener& listener : listeners_) {
    // The request is given up while the listener, and with it the size to look for, still exists.
    if (listener.id == listenerId) changeScaledRequest(listener, -1);
  }
  std::erase_if(listeners_, [listenerId](const Listener& l) { return l.id == listenerId; });
}

// Callbacks run under listenerMutex_, which isn't recursive, so they must not upload, add or
// remove listeners, or set a scaled size. Reading the latest frame or scaled copy is possible, as
// store holds no texture lock here.
void TextureRegistry::notify(int64_t textureId, uint64_t sequence) {
  std::lock_guard lock(listenerMutex_);
  for (const Listener& listener : listeners_) {
    if (listener.textureId == textureId) listener.callback(listener.context, textureId, sequence);
  }
}

}  // namespace kv
