// The four frame symbols of the camera SDK library, served from the shared camera model, and the
// holds that let another library keep a byte frame without copying it (kv_shared_frame_buffer.h).

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "kv_channel_server.h"
#include "kv_shared_frame_buffer.h"
#include "kvsim_control.h"
#include "sim_model.h"

namespace kv::sim {

namespace {

constexpr int kByteFaults =
    (1 << KVSIM_FRAME_CODE) | (1 << KVSIM_FRAME_OVERSIZE) | (1 << KVSIM_FRAME_ZERO_WITH_POINTER);
constexpr int kDmaFaults = (1 << KVSIM_FRAME_CODE) | (1 << KVSIM_FRAME_DMA_CALL_STATUS);

// What a granted frame looks like; taken under the lock, rendered after it.
struct FrameOrder {
  int format = 0;
  int width = 0;
  int height = 0;
  int64_t index = 0;
  int quality = 85;
  FrameLook look;
  bool operator==(const FrameOrder&) const = default;
};

bool takeFault(Model& model, Camera* camera, int mask, FrameFault* fault) {
  return model.takeFrameFault(camera, mask, fault);
}

// Not a status of the SDK: the next frame is still ahead (see waitForFrame).
constexpr int kFrameAhead = 1;

// Waits for the next frame of the stream of `generation` at its rate (or at once when unpaced).
// The frames are due on a fixed grid from the stream's start, so late callers do not shift later
// frames. kOk, kFailed on time-out (at `deadline`), kNoDevice when the stream ends meanwhile.
// With `returnAhead`, a frame that is due later (before the deadline) gives kFrameAhead and its
// likely index at once, so that the caller can render it before it is due and wait again.
int waitForFrame(Model& model, std::unique_lock<std::mutex>& lock, Camera& camera, uint64_t generation,
                 Clock::time_point deadline, bool returnAhead, int64_t* index) {
  auto ended = [&] { return camera.generation != generation; };
  if (ended() || !camera.plugged || camera.retired || !camera.open || !camera.streaming) return kNoDevice;
  const auto period = std::chrono::nanoseconds(1'000'000'000LL / std::max(1, camera.stream.framerate));
  for (;;) {
    if (ended()) return kNoDevice;
    const auto now = model.now();
    int64_t next = camera.lastFrame + 1;
    auto due = now;
    if (!model.unpaced) {
      // A caller that fell behind gets the newest frame; the ones in between are dropped.
      const int64_t elapsed = (now - camera.streamStart) / period;
      next = std::max(next, elapsed);
      due = camera.streamStart + next * period;
    }
    if (due <= now) {
      camera.lastFrame = next;
      ++camera.framesServed;
      *index = next;
      return kOk;
    }
    if (due > deadline && now >= deadline) return kFailed;
    if (returnAhead && due <= deadline) {
      *index = next;
      return kFrameAhead;
    }
    const bool unpacedBefore = model.unpaced;
    ++model.waitingFrameCalls;
    model.waitUntil(lock, std::min(due, deadline), [&] { return ended() || model.unpaced != unpacedBefore; });
    --model.waitingFrameCalls;
  }
}

FrameOrder orderFor(const Camera& camera, int format, int64_t index) {
  FrameOrder order;
  order.format = format;
  order.width = camera.stream.width;
  order.height = camera.stream.height;
  order.index = index;
  if (camera.config.hasIsp && camera.config.isp[isp::jpegQuality].supported) {
    order.quality = camera.isp[isp::jpegQuality].value;
  }
  order.look = camera.look();
  return order;
}

// Renders a frame into `out` (size bytes) when out is given; returns the byte count, 0 on failure.
size_t frameSize(const FrameOrder& order, std::shared_ptr<const std::vector<uint8_t>>* jpeg) {
  if (order.format == kMjpg) {
    *jpeg = renderJpeg(order.width, order.height, order.index, order.quality, order.look);
    return *jpeg ? (*jpeg)->size() : 0;
  }
  return rawFrameSize(order.format, order.width, order.height);
}

void render(const FrameOrder& order, const std::shared_ptr<const std::vector<uint8_t>>& jpeg, uint8_t* out) {
  if (order.format == kMjpg) {
    std::memcpy(out, jpeg->data(), jpeg->size());
  } else {
    renderRaw(order.format, order.width, order.height, order.index, order.look, out);
  }
}

// A byte frame rendered into its own buffer, freed unless handed out. Rendered while the frame
// is still ahead, it is ready when due.
class RenderedFrame {
 public:
  RenderedFrame() = default;
  RenderedFrame(const RenderedFrame&) = delete;
  RenderedFrame& operator=(const RenderedFrame&) = delete;
  ~RenderedFrame() { std::free(buffer_); }

  // Renders the frame unless it was rendered for the same order; false on failure.
  bool render(const FrameOrder& order) {
    if (buffer_ && order == order_) return true;
    std::shared_ptr<const std::vector<uint8_t>> jpeg;
    const size_t bytes = frameSize(order, &jpeg);
    if (bytes != bytes_) {
      std::free(std::exchange(buffer_, nullptr));
      buffer_ = bytes ? static_cast<uint8_t*>(std::malloc(bytes)) : nullptr;
      bytes_ = buffer_ ? bytes : 0;
    }
    if (!buffer_) return false;
    sim::render(order, jpeg, buffer_);
    order_ = order;
    return true;
  }
  size_t bytes() const { return bytes_; }
  uint8_t* handOut() {
    bytes_ = 0;
    return std::exchange(buffer_, nullptr);
  }

 private:
  FrameOrder order_;
  uint8_t* buffer_ = nullptr;
  size_t bytes_ = 0;
};

// Forgets a frame's memory that nobody holds any more; true when the caller is to free it.
// The application's hold is checked by the caller.
bool dropUnheld(Model& model, const void* data) {
  auto it = model.frameMemory.find(data);
  if (it == model.frameMemory.end()) return true;
  if (it->second.otherHolders > 0) return false;
  model.frameMemory.erase(it);
  return true;
}

uint8_t* zeroSizeScratch() {
  static uint8_t* scratch = static_cast<uint8_t*>(std::calloc(64, 1));
  return scratch;
}

}  // namespace

}  // namespace kv::sim

using namespace kv::sim;

KV_EXPORT uint8_t* getImageFromCamera(int32_t handleId, int32_t* size, int32_t timeoutMs, int32_t format, int32_t width,
                                      int32_t height) {
  if (!size) return nullptr;
  auto& model = Model::instance();
  std::unique_lock lock(model.mutex);
  int s = kOk;
  auto camera = model.cameraOf(handleId, &s, nullptr);
  if (!camera) {
    *size = kNoDevice;
    return nullptr;
  }
  FrameFault fault;
  const bool faulted = takeFault(model, camera.get(), kByteFaults, &fault);
  if (faulted && fault.kind == KVSIM_FRAME_CODE) {
    *size = fault.value;
    return nullptr;
  }
  if (faulted && fault.kind == KVSIM_FRAME_ZERO_WITH_POINTER) {
    *size = 0;
    return zeroSizeScratch();
  }
  if (!camera->open || !camera->streaming) {
    *size = kNoDevice;
    return nullptr;
  }
  if (format < kYuy2 || format > kMjpg || width != camera->stream.width || height != camera->stream.height) {
    *size = kInvalidArgument;
    return nullptr;
  }
  const uint64_t generation = camera->generation;
  const auto deadline = model.now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  RenderedFrame frame;
  int64_t index = 0;
  int waited = waitForFrame(model, lock, *camera, generation, deadline, true, &index);
  if (waited == kFrameAhead) {
    // Rendered while the frame is still ahead, so it is handed out when due; any setting that
    // changes meanwhile is caught below.
    const FrameOrder planned = orderFor(*camera, format, index);
    lock.unlock();
    frame.render(planned);
    lock.lock();
    waited = waitForFrame(model, lock, *camera, generation, deadline, false, &index);
  }
  if (waited != kOk) {
    *size = waited;
    return nullptr;
  }
  const FrameOrder order = orderFor(*camera, format, index);
  lock.unlock();

  if (!frame.render(order)) {
    *size = kFailed;
    return nullptr;
  }
  const size_t bytes = frame.bytes();
  uint8_t* buffer = frame.handOut();
  lock.lock();
  model.buffers.insert(buffer);
  model.frameMemory[buffer] = Model::FrameMemory{bytes, 0};
  const int64_t claimed =
      static_cast<int64_t>(bytes) + (faulted && fault.kind == KVSIM_FRAME_OVERSIZE ? fault.value : 0);
  *size = static_cast<int32_t>(std::min<int64_t>(claimed, INT32_MAX));
  return buffer;
}

KV_EXPORT void freeImageBuffer(uint8_t* buffer) {
  if (!buffer) return;
  auto& model = Model::instance();
  std::unique_lock lock(model.mutex);
  if (!model.buffers.erase(buffer)) {
    ++model.badReleases;
    return;
  }
  if (!dropUnheld(model, buffer)) return;
  lock.unlock();
  std::free(buffer);
}

KV_EXPORT int kv_frame_buffer_retain(const uint8_t* data, size_t byteCount) {
  if (!data) return 0;
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  // Only a frame the application holds now: one it has freed may already be gone.
  if (!model.buffers.count(const_cast<uint8_t*>(data))) return 0;
  auto it = model.frameMemory.find(data);
  if (it == model.frameMemory.end()) return 0;
  if (byteCount > it->second.size) return -1;
  ++it->second.otherHolders;
  return 1;
}

KV_EXPORT void kv_frame_buffer_release(const uint8_t* data) {
  if (!data) return;
  auto& model = Model::instance();
  std::unique_lock lock(model.mutex);
  auto it = model.frameMemory.find(data);
  if (it == model.frameMemory.end() || it->second.otherHolders <= 0) {
    ++model.badReleases;
    return;
  }
  --it->second.otherHolders;
  if (model.buffers.count(const_cast<uint8_t*>(data)) || !dropUnheld(model, data)) return;
  lock.unlock();
  std::free(const_cast<uint8_t*>(data));
}

KV_EXPORT int32_t getImageDMAFromCamera(int32_t handleId, int32_t* fd, int32_t* status, int32_t timeoutMs) {
  if (!fd || !status) return kInvalidArgument;
  *fd = -1;
  auto& model = Model::instance();
  std::unique_lock lock(model.mutex);
  int s = kOk;
  auto camera = model.cameraOf(handleId, &s, nullptr);
  if (!camera) {
    *status = kNoDevice;
    return kOk;
  }
  if (!camera->config.isMipi()) {
    *status = kNotSupported;
    return kNotSupported;
  }
  FrameFault fault;
  if (takeFault(model, camera.get(), kDmaFaults, &fault)) {
    *status = fault.value;
    return fault.kind == KVSIM_FRAME_DMA_CALL_STATUS ? (fault.value != 0 ? fault.value : kFailed) : kOk;
  }
  int64_t index = 0;
  const auto deadline = model.now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  const int waited = waitForFrame(model, lock, *camera, camera->generation, deadline, false, &index);
  if (waited != kOk) {
    *status = waited;
    return kOk;
  }
  const FrameOrder order = orderFor(*camera, camera->stream.format, index);
  lock.unlock();

  std::shared_ptr<const std::vector<uint8_t>> jpeg;
  const size_t bytes = frameSize(order, &jpeg);
  // Rendered aside and written in one go: far cheaper than faulting in a fresh shared mapping.
  thread_local std::vector<uint8_t> scratch;
  int descriptor = bytes ? memfd_create("kvsim-dma-frame", MFD_CLOEXEC) : -1;
  bool written = false;
  if (descriptor >= 0) {
    const uint8_t* data = nullptr;
    if (order.format == kMjpg) {
      data = jpeg->data();
    } else {
      scratch.resize(bytes);
      render(order, jpeg, scratch.data());
      data = scratch.data();
    }
    size_t done = 0;
    while (done < bytes) {
      const ssize_t n = pwrite(descriptor, data + done, bytes - done, static_cast<off_t>(done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    written = done == bytes;
  }
  if (!written) {
    if (descriptor >= 0) close(descriptor);
    *status = kFailed;
    return kFailed;
  }
  lock.lock();
  model.fds[descriptor] = handleId;
  *fd = descriptor;
  *status = kOk;
  return kOk;
}

KV_EXPORT int32_t releaseImageFd(int32_t handleId, int32_t fd) {
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  auto it = model.fds.find(fd);
  if (it == model.fds.end() || it->second != handleId) {
    ++model.badReleases;
    return kFailed;
  }
  close(fd);
  model.fds.erase(it);
  return kOk;
}
