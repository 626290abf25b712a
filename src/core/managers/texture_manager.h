#pragma once

// Native textures per device path: a stable unique id per path (from 1000 on) by which the
// stream worker's uploads address the texture, the native texture id that views show, and a
// use count. A texture is never destroyed: at count 0 it is set aside and handed out again to
// the same path. UI thread only.

#include <qcoro/qcorotask.h>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace kv {

class TextureManager {
 public:
  static constexpr int kFirstUniqueId = 1000;
  static constexpr int kPendingPollMs = 10;

  // The native side: the texture plugin's initialisation and texture creation (unique id,
  // width, height) -> texture id; both may raise. The delay serves the pending-creation poll.
  struct Backend {
    std::function<QCoro::Task<>()> initialize;
    std::function<QCoro::Task<std::int64_t>(int uniqueId, int width, int height)> createTexture;
    std::function<QCoro::Task<>(int ms)> delay;
  };

  // The process-wide instance (never destroyed).
  static TextureManager& instance();
  // The process-wide instance for the service locator (the pointer does not own it).
  static std::shared_ptr<TextureManager> shared();

  // Empty members get the VideoOutput client and kv::delay. Tests make their own instances.
  explicit TextureManager(Backend backend = Backend());

  // The texture id of the path (one more user), or nothing when creation failed.
  QCoro::Task<std::optional<std::int64_t>> getTextureForCamera(std::string devicePath, int width, int height);
  // One user fewer; at 0 the texture is set aside for the path's next request.
  void releaseTexture(const std::string& devicePath);
  // The unique id already given to the path; never hands out a new one.
  std::optional<int> getUniqueIdForDevicePath(const std::string& devicePath) const;

  // Native texture ids of the textures in use, by device path.
  const std::map<std::string, std::int64_t>& textures() const { return textures_; }
  std::optional<std::int64_t> textureIdFor(const std::string& devicePath) const;
  int refCount(const std::string& devicePath) const;
  bool isOrphaned(const std::string& devicePath) const { return orphanedTextures_.count(devicePath) != 0; }
  bool isCreationPending(const std::string& devicePath) const { return pendingCreations_.count(devicePath) != 0; }

 private:
  void scheduleTextureDestruction(const std::string& devicePath);
  int uniqueIdFor(const std::string& devicePath);

  Backend backend_;
  std::map<std::string, std::int64_t> textures_;
  std::map<std::string, int> refCounts_;
  std::set<std::string> pendingCreations_;
  std::set<std::string> pendingDestructions_;
  std::map<std::string, int> uniqueIds_;
  int nextUniqueId_ = kFirstUniqueId;
  std::map<std::string, std::int64_t> orphanedTextures_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kv
