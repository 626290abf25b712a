#include "core/managers/texture_manager.h"

#include <exception>

#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "video_output/video_output.h"

namespace kv {

namespace {

constexpr const char* kTag = "TextureManager";

void logInfo(const std::string& message) { devLogInfo(message, kTag); }

}  // namespace

TextureManager& TextureManager::instance() {
  static auto* manager = new TextureManager();
  return *manager;
}

std::shared_ptr<TextureManager> TextureManager::shared() {
  return std::shared_ptr<TextureManager>(&instance(), [](TextureManager*) {});
}

TextureManager::TextureManager(Backend backend) : backend_(std::move(backend)) {
  if (!backend_.initialize) backend_.initialize = []() { return VideoOutput::initialize(); };
  if (!backend_.createTexture) {
    backend_.createTexture = [](int uniqueId, int width, int height) {
      return VideoOutput::createTextureForCamera(uniqueId, width, height);
    };
  }
  if (!backend_.delay) backend_.delay = [](int ms) { return kv::delay(ms); };
}

QCoro::Task<std::optional<std::int64_t>> TextureManager::getTextureForCamera(std::string devicePath, int width,
                                                                             int height) {
  if (auto it = textures_.find(devicePath); it != textures_.end()) {
    const int refs = ++refCounts_[devicePath];
    logInfo("Reusing existing texture " + std::to_string(it->second) + " for device path " + devicePath +
            " (refs: " + std::to_string(refs) + ")");
    const std::int64_t textureId = it->second;
    co_return textureId;
  }

  if (pendingCreations_.count(devicePath)) {
    logInfo("Texture creation already pending for device path " + devicePath + ", waiting...");
    std::weak_ptr<bool> alive = alive_;
    auto delay = backend_.delay;
    while (true) {
      co_await delay(kPendingPollMs);
      if (alive.expired()) co_return std::nullopt;
      if (!pendingCreations_.count(devicePath)) break;
    }
    if (auto it = textures_.find(devicePath); it != textures_.end()) {
      ++refCounts_[devicePath];
      const std::int64_t textureId = it->second;
      co_return textureId;
    }
  }

  if (auto it = orphanedTextures_.find(devicePath); it != orphanedTextures_.end()) {
    const std::int64_t textureId = it->second;
    orphanedTextures_.erase(it);
    textures_[devicePath] = textureId;
    refCounts_[devicePath] = 1;
    logInfo("Reusing orphaned texture ID " + std::to_string(textureId) + " for device path " + devicePath +
            " to prevent UI freeze");
    co_return textureId;
  }

  pendingCreations_.insert(devicePath);
  std::weak_ptr<bool> alive = alive_;
  std::optional<std::int64_t> result;
  try {
    logInfo("Creating new texture for device path " + devicePath + " (" + std::to_string(width) + "x" +
            std::to_string(height) + ")");
    const int uniqueId = uniqueIdFor(devicePath);
    auto initialize = backend_.initialize;
    auto create = backend_.createTexture;
    co_await initialize();
    if (alive.expired()) co_return std::nullopt;
    const std::int64_t textureId = co_await create(uniqueId, width, height);
    if (alive.expired()) co_return std::nullopt;
    textures_[devicePath] = textureId;
    refCounts_[devicePath] = 1;
    logInfo("Successfully created texture ID " + std::to_string(textureId) + " for device path " + devicePath +
            " (unique ID: " + std::to_string(uniqueId) + ")");
    result = textureId;
  } catch (...) {
    if (alive.expired()) co_return std::nullopt;
    logInfo("Error creating texture for device path " + devicePath + ": " + errorText(std::current_exception()));
  }
  pendingCreations_.erase(devicePath);
  co_return result;
}

int TextureManager::uniqueIdFor(const std::string& devicePath) {
  if (auto it = uniqueIds_.find(devicePath); it != uniqueIds_.end()) return it->second;
  const int id = nextUniqueId_++;
  uniqueIds_[devicePath] = id;
  logInfo("Assigned unique ID " + std::to_string(id) + " to device path " + devicePath);
  return id;
}

void TextureManager::releaseTexture(const std::string& devicePath) {
  if (!textures_.count(devicePath)) {
    logInfo("No texture to release for device path " + devicePath);
    return;
  }
  int& refs = refCounts_[devicePath];
  const int old = refs;
  refs = std::max(refs - 1, 0);
  logInfo("Released texture reference for device path " + devicePath + " (refs: " + std::to_string(old) + " -> " +
          std::to_string(refs) + ")");
  if (refs < 1) scheduleTextureDestruction(devicePath);
}

void TextureManager::scheduleTextureDestruction(const std::string& devicePath) {
  if (pendingDestructions_.count(devicePath)) {
    logInfo("Texture destruction already pending for device path " + devicePath);
    return;
  }
  auto it = textures_.find(devicePath);
  if (it == textures_.end()) return;
  pendingDestructions_.insert(devicePath);
  logInfo("Skipping native texture destruction for device path " + devicePath + " to prevent UI freeze");
  const std::int64_t textureId = it->second;
  orphanedTextures_[devicePath] = textureId;
  textures_.erase(it);
  refCounts_.erase(devicePath);
  pendingDestructions_.erase(devicePath);
  logInfo("Texture ID " + std::to_string(textureId) + " for device path " + devicePath +
          " marked as orphaned (native texture preserved)");
}

std::optional<int> TextureManager::getUniqueIdForDevicePath(const std::string& devicePath) const {
  if (auto it = uniqueIds_.find(devicePath); it != uniqueIds_.end()) return it->second;
  return std::nullopt;
}

std::optional<std::int64_t> TextureManager::textureIdFor(const std::string& devicePath) const {
  if (auto it = textures_.find(devicePath); it != textures_.end()) return it->second;
  return std::nullopt;
}

int TextureManager::refCount(const std::string& devicePath) const {
  if (auto it = refCounts_.find(devicePath); it != refCounts_.end()) return it->second;
  return 0;
}

}  // namespace kv
