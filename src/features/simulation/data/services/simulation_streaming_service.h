#pragma once

// Starts, stops, pauses, resumes and restarts the stream of one grid slot through the stream
// state holder and the texture manager. Each slot camera holds one texture reference from its
// start to its stop: a pause keeps it, a resume takes none while it is held, and a failed start
// or resume gives back what it took. Cameras the mock predicate accepts stream only as an entry
// of the mock map. UI thread only.

#include <qcoro/qcorotask.h>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/simulation/data/services/simulation_streaming_exception.h"

namespace kv {

class CameraStreamNotifier;
class ProviderContainer;
class TextureManager;

class SimulationStreamingService {
 public:
  static constexpr int kDefaultTextureWidth = 640;
  static constexpr int kDefaultTextureHeight = 480;

  // What the service uses of the stream state holder.
  struct StreamPort {
    std::function<QCoro::Task<>(CameraEntity camera, std::function<void(int)> onError)> startStreaming;
    std::function<QCoro::Task<>(std::string devicePath)> stopStreaming;
    std::function<void(const std::string& devicePath)> syncState;
    std::function<bool(const std::string& devicePath)> isStreaming;
  };
  using MockCameraPredicate = std::function<bool(const CameraEntity& camera)>;

  // The port over the stream state holder of `container` (read at each call).
  static StreamPort portOf(ProviderContainer& container);
  // Device names beginning with "Test Camera" or "Restored Camera".
  static MockCameraPredicate testCameraNameRule();

  SimulationStreamingService(StreamPort port, std::shared_ptr<TextureManager> textures,
                             MockCameraPredicate isMockCamera = MockCameraPredicate());
  ~SimulationStreamingService() { *alive_ = false; }
  SimulationStreamingService(const SimulationStreamingService&) = delete;
  SimulationStreamingService& operator=(const SimulationStreamingService&) = delete;

  // Texture, then stream start; `onError` hears stream errors later.
  QCoro::Task<> startStreaming(int slot, CameraEntity camera, std::function<void(int)> onError);
  // Stream stop, state sync, texture given back.
  QCoro::Task<> stopStreamingForCamera(int slot, CameraEntity camera);
  // Stream stop; the texture stays.
  QCoro::Task<> pauseStreaming(int slot, std::string devicePath);
  // Stream start with the paused texture; `onError` hears stream errors later.
  QCoro::Task<> resumeStreaming(int slot, CameraEntity camera, std::function<void(int)> onError = nullptr);
  // Stop when streaming, then start.
  QCoro::Task<> restartStreaming(int slot, CameraEntity camera, std::function<void(int)> onError);
  bool isStreaming(const std::string& devicePath) const;

  // Gives back the texture reference of a camera whose stream ended without a stop (gone).
  void releaseTextureOf(const std::string& devicePath);
  bool isMockCamera(const CameraEntity& camera) const { return isMockCamera_ && isMockCamera_(camera); }
  bool holdsTexture(const std::string& devicePath) const { return heldTextures_.count(devicePath) != 0; }
  // The texture manager whose textures the slots stream into.
  TextureManager& textureManager() const { return *textures_; }

  static std::pair<int, int> textureSizeOf(const CameraEntity& camera);

 private:
  // The texture id for the path, taking a reference unless one is held; `took` tells which.
  QCoro::Task<std::optional<std::int64_t>> acquireTexture(const CameraEntity& camera, bool* took);

  StreamPort port_;
  std::shared_ptr<TextureManager> textures_;
  MockCameraPredicate isMockCamera_;
  std::map<std::string, bool> mockStreams_;
  std::set<std::string> heldTextures_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kv
