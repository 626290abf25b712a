// The four frame symbols of the camera SDK library, served from the shared camera model.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kv_channel_server.h"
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
};

bool takeFault(Model& model, Camera* camera, int mask, FrameFault* fault) {
  return model.takeFrameFault(camera, mask, fault);
}

// Waits for the next frame of the camera's stream at its rate (or at once when unpaced).
// kOk, kFailed on time-out, kNoDevice when the stream ends meanwhile.
int waitForFrame(Model& model, std::unique_lock<std::mutex>& lock, Camera& camera, int timeoutMs, int64_t* index) {
  if (!camera.plugged || camera.retired || !camera.open || !camera.streaming) return kNoDevice;
  const uint64_t generation = camera.generation;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  const auto period = std::chrono::nanoseconds(1'000'000'000LL / std::max(1, camera.stream.framerate));
  auto ended = [&] { return camera.generation != generation; };
  for (;;) {
    if (ended()) return kNoDevice;
    const auto now = Clock::now();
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
    const bool unpacedBefore = model.unpaced;
    auto wake = [&] { return ended() || model.unpaced != unpacedBefore; };
    if (due > deadline) {
      model.changed.wait_until(lock, deadline, wake);
      if (ended()) return kNoDevice;
      if (model.unpaced != unpacedBefore) continue;
      return kFailed;
    }
    model.changed.wait_until(lock, due, wake);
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
  int64_t index = 0;
  const int waited = waitForFrame(model, lock, *camera, timeoutMs, &index);
  if (waited != kOk) {
    *size = waited;
    return nullptr;
  }
  const FrameOrder order = orderFor(*camera, format, index);
  lock.unlock();

  std::shared_ptr<const std::vector<uint8_t>> jpeg;
  const size_t bytes = frameSize(order, &jpeg);
  auto* buffer = bytes ? static_cast<uint8_t*>(std::malloc(bytes)) : nullptr;
  if (!buffer) {
    *size = kFailed;
    return nullptr;
  }
  render(order, jpeg, buffer);
  lock.lock();
  model.buffers.insert(buffer);
  const int64_t claimed =
      static_cast<int64_t>(bytes) + (faulted && fault.kind == KVSIM_FRAME_OVERSIZE ? fault.value : 0);
  *size = static_cast<int32_t>(std::min<int64_t>(claimed, INT32_MAX));
  return buffer;
}

KV_EXPORT void freeImageBuffer(uint8_t* buffer) {
  if (!buffer) return;
  auto& model = Model::instance();
  std::lock_guard lock(model.mutex);
  if (model.buffers.erase(buffer)) {
    std::free(buffer);
  } else {
    ++model.badReleases;
  }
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
  const int waited = waitForFrame(model, lock, *camera, timeoutMs, &index);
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
