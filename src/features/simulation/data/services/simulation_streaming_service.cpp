/*
 * Starts, stops, pauses and resumes camera streams for grid slots and pairs each real stream with
 * a texture. Mock cameras skip both the port and the textures: their entry in mockStreams_ marks
 * them as mock, and its value tells whether they run. For real cameras, start and resume acquire
 * the texture before the stream begins, stop releases it after the stream ends, and pause keeps it
 * for the resume. The service can be destroyed while a coroutine waits, so each one that needs
 * members afterwards copies the shared alive flag first and tests it on return.
 */
#include "features/simulation/data/services/simulation_streaming_service.h"

#include <exception>

#include "core/managers/texture_manager.h"
#include "core/platform/state/provider.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/presentation/providers/camera_stream_provider.h"

namespace kv {

namespace {

const char* const kTag = "SimulationStreamingService";

void logInfo(const std::string& message) { devLogInfo(message, kTag); }

std::string slotText(int slot) { return std::to_string(slot); }

// Gives failures one form, such as "Failed to stop streaming for slot 2: ...", with the cause as
// text. It uses no member, so it can be called after the service is gone.
[[noreturn]] void raise(const std::string& what, int slot, const std::exception_ptr& cause) {
  const std::string message = "Failed to " + what + " streaming for slot " + slotText(slot) + ": " + errorText(cause);
  devLogError(message, kTag);
  throw SimulationStreamingException(message);
}

}  // namespace

SimulationStreamingService::StreamPort SimulationStreamingService::portOf(ProviderContainer& container) {
  // The callbacks keep a plain pointer, so the container must outlive the port. Each call reads
  // the provider anew instead of holding on to one notifier.
  ProviderContainer* c = &container;
  StreamPort port;
  port.startStreaming = [c](CameraEntity camera, std::function<void(int)> onError) {
    return c->read(cameraStreamProvider)->startStreaming(std::move(camera), std::move(onError));
  };
  port.stopStreaming = [c](std::string devicePath) {
    return c->read(cameraStreamProvider)->stopStreaming(std::move(devicePath));
  };
  port.syncState = [c](const std::string& devicePath) { c->read(cameraStreamProvider)->syncState(devicePath); };
  port.isStreaming = [c](const std::string& devicePath) {
    return c->read(cameraStreamProvider)->isStreaming(devicePath);
  };
  return port;
}

SimulationStreamingService::MockCameraPredicate SimulationStreamingService::testCameraNameRule() {
  return [](const CameraEntity& camera) {
    const std::string& name = camera.deviceName();
    // A search limited to position 0 is a prefix test: "Test Camera 2" matches, "My Test Camera"
    // does not.
    return name.rfind("Test Camera", 0) == 0 || name.rfind("Restored Camera", 0) == 0;
  };
}

SimulationStreamingService::SimulationStreamingService(StreamPort port, std::shared_ptr<TextureManager> textures,
                                                       MockCameraPredicate isMockCamera)
    : port_(std::move(port)), textures_(std::move(textures)), isMockCamera_(std::move(isMockCamera)) {}

std::pair<int, int> SimulationStreamingService::textureSizeOf(const CameraEntity& camera) {
  if (auto format = camera.selectedFormat()) return {format->width(), format->height()};
  return {kDefaultTextureWidth, kDefaultTextureHeight};
}

QCoro::Task<std::optional<std::int64_t>> SimulationStreamingService::acquireTexture(const CameraEntity& camera,
                                                                                    bool* took) {
  const std::string path = camera.devicePath();
  *took = false;
  if (heldTextures_.count(path)) {
    // A held texture is reused without a second request, so one release balances it. took stays
    // false here, which tells the caller that the texture is not its own to undo.
    if (auto id = textures_->textureIdFor(path)) co_return id;
    // The manager no longer knows the texture, so the stale mark is dropped and a new one is
    // requested.
    heldTextures_.erase(path);
  }
  const auto [width, height] = textureSizeOf(camera);
  auto alive = alive_;
  // This local copy keeps the manager alive across the wait, even if the service is destroyed
  // meanwhile.
  auto textures = textures_;
  std::optional<std::int64_t> id = co_await textures->getTextureForCamera(path, width, height);
  if (!*alive) {
    // Nobody is left to record the texture as held, so it is given back at once.
    if (id) textures->releaseTexture(path);
    co_return std::nullopt;
  }
  if (id) {
    heldTextures_.insert(path);
    *took = true;
  }
  co_return id;
}

void SimulationStreamingService::releaseTextureOf(const std::string& devicePath) {
  // Releases only what this service holds; a second call for the same path does nothing.
  if (!heldTextures_.erase(devicePath)) return;
  textures_->releaseTexture(devicePath);
}

QCoro::Task<> SimulationStreamingService::startStreaming(int slot, CameraEntity camera,
                                                         std::function<void(int)> onError) {
  const std::string path = camera.devicePath();
  logInfo("Starting streaming for slot " + slotText(slot) + ", camera " + path);
  if (isMockCamera(camera)) {
    // The entry is never erased in these methods, so pause, resume and stop recognise the mock by
    // its path alone, without the name rule.
    mockStreams_[path] = true;
    logInfo("Using mock streaming for test camera " + path);
    logInfo("Mock streaming started successfully for slot " + slotText(slot));
    co_return;
  }
  auto alive = alive_;
  bool took = false;
  try {
    logInfo("Creating texture for slot " + slotText(slot) + ", camera " + path);
    auto id = co_await acquireTexture(camera, &took);
    // Thrown inside the try block, so callers get it as a SimulationStreamingException like other
    // failures. A service destroyed during the wait also ends up here, since acquireTexture then
    // gives no id.
    if (!id) throw Exception("Failed to create texture for slot " + slotText(slot));
    logInfo("Created texture ID " + std::to_string(*id) + " for slot " + slotText(slot));
    auto handler = [slot, onError](int code) {
      logInfo("Streaming error for slot " + slotText(slot) + ": " + std::to_string(code));
      if (onError) onError(code);
    };
    // The callable is copied into the coroutine's frame, so it outlives port_ if the service goes
    // away during the wait.
    auto start = port_.startStreaming;
    co_await start(camera, handler);
    if (!*alive) co_return;
    port_.syncState(path);
    logInfo("Slot " + slotText(slot) + " streaming started successfully");
  } catch (...) {
    auto error = std::current_exception();
    // Undoes only a texture taken by this call. One held from before, for example through a pause,
    // stays held after a failed start.
    if (*alive && took) releaseTextureOf(path);
    raise("start", slot, error);
  }
}

QCoro::Task<> SimulationStreamingService::stopStreamingForCamera(int slot, CameraEntity camera) {
  const std::string path = camera.devicePath();
  logInfo("Stopping streaming for slot " + slotText(slot) + ", camera " + path);
  if (mockStreams_.count(path)) {
    mockStreams_[path] = false;
    logInfo("Mock streaming stopped successfully for slot " + slotText(slot));
    co_return;
  }
  auto alive = alive_;
  try {
    auto stop = port_.stopStreaming;
    co_await stop(path);
    if (!*alive) co_return;
    // Runs after the stop has finished, and the texture is released only after that. If the stop
    // throws, both are skipped and the texture remains held.
    port_.syncState(path);
    logInfo("Releasing texture for slot " + slotText(slot) + ", camera " + path);
    releaseTextureOf(path);
    logInfo("Slot " + slotText(slot) + " streaming stopped successfully");
  } catch (...) {
    raise("stop", slot, std::current_exception());
  }
}

// Leaves the texture in heldTextures_, so resumeStreaming can pick up the same one. No member is
// used after the wait, so no alive flag is needed.
QCoro::Task<> SimulationStreamingService::pauseStreaming(int slot, std::string devicePath) {
  logInfo("Pausing streaming for slot " + slotText(slot) + ", camera " + devicePath);
  if (mockStreams_.count(devicePath)) {
    mockStreams_[devicePath] = false;
    logInfo("Mock camera paused for slot " + slotText(slot));
    co_return;
  }
  try {
    auto stop = port_.stopStreaming;
    co_await stop(devicePath);
    logInfo("Slot " + slotText(slot) + " streaming paused successfully");
  } catch (...) {
    raise("pause", slot, std::current_exception());
  }
}

QCoro::Task<> SimulationStreamingService::resumeStreaming(int slot, CameraEntity camera,
                                                          std::function<void(int)> onError) {
  const std::string path = camera.devicePath();
  logInfo("Resuming streaming for slot " + slotText(slot) + ", camera " + path);
  if (mockStreams_.count(path)) {
    mockStreams_[path] = true;
    logInfo("Mock camera resumed for slot " + slotText(slot));
    co_return;
  }
  auto alive = alive_;
  bool took = false;
  try {
    // After a pause this normally finds the held texture; otherwise it requests a new one, so
    // resume also works without an earlier start.
    auto id = co_await acquireTexture(camera, &took);
    if (!id) throw Exception("Failed to get/create texture for slot " + slotText(slot) + " during resume");
    logInfo("Texture ID " + std::to_string(*id) + " ready for slot " + slotText(slot) + " resume");
    auto handler = [slot, onError](int code) {
      logInfo("Streaming error during resume for slot " + slotText(slot) + ": " + std::to_string(code));
      if (onError) onError(code);
    };
    auto start = port_.startStreaming;
    co_await start(camera, handler);
    if (!*alive) co_return;
    logInfo("Slot " + slotText(slot) + " streaming resumed successfully");
  } catch (...) {
    auto error = std::current_exception();
    if (*alive && took) releaseTextureOf(path);
    raise("resume", slot, error);
  }
}

QCoro::Task<> SimulationStreamingService::restartStreaming(int slot, CameraEntity camera,
                                                           std::function<void(int)> onError) {
  logInfo("Restarting streaming for slot " + slotText(slot) + ", camera " + camera.devicePath());
  auto alive = alive_;
  // A camera that isn't running skips the stop and is simply started. If the stop throws, the
  // start is never reached.
  if (isStreaming(camera.devicePath())) {
    co_await stopStreamingForCamera(slot, camera);
    if (!*alive) co_return;
  }
  co_await startStreaming(slot, std::move(camera), std::move(onError));
}

bool SimulationStreamingService::isStreaming(const std::string& devicePath) const {
  // A mock entry settles the answer even when it is false, so the port is never asked about a
  // paused mock. An unset port callback counts as not streaming.
  if (auto it = mockStreams_.find(devicePath); it != mockStreams_.end()) return it->second;
  return port_.isStreaming && port_.isStreaming(devicePath);
}

}  // namespace kv
