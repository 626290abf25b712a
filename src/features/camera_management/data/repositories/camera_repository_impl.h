#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "features/camera_management/data/datasources/camera_details_remote_data_source.h"
#include "features/camera_management/data/datasources/camera_remote_data_source.h"
#include "features/camera_management/data/models/camera_model.h"
#include "features/camera_management/domain/repositories/camera_repository.h"

namespace kv {

// The cache of camera models, keyed by device path, in insertion order.
class CameraModelCache {
 public:
  const CameraModel* find(const std::string& key) const;
  // Replaces the entry of `key` in place, or appends a new one.
  void put(const std::string& key, CameraModel model);
  bool remove(const std::string& key);
  const std::vector<std::pair<std::string, CameraModel>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, CameraModel>> entries_;
};

class CameraRepositoryImpl : public CameraRepository {
 public:
  CameraRepositoryImpl(std::shared_ptr<CameraRemoteDataSource> remote,
                       std::shared_ptr<CameraDetailsRemoteDataSource> details);

  QCoro::Task<Result<CameraDiscoveryEntity>> discoverCameras() override;
  // The key is the device path CameraUtils reads from the entry; an entry without one, and a camera
  // the SDK gives no valid handle, fail without caching anything.
  QCoro::Task<Result<CameraEntity>> initializeCamera(int deviceIndex,
                                                     std::optional<CameraDiscoveryEntity> discovery) override;
  QCoro::Task<Result<CameraEntity>> openCamera(CameraEntity camera) override;
  QCoro::Task<Result<CameraEntity>> getCameraInfo(CameraEntity camera) override;
  QCoro::Task<Result<CameraEntity>> getCameraDetails(CameraEntity camera) override;
  QCoro::Task<Result<CameraEntity>> updateCameraFormatInfo(CameraEntity camera,
                                                           std::vector<CameraFormatEntity> formatList,
                                                           std::optional<int> selectedIndex) override;
  QCoro::Task<Result<CameraEntity>> closeCamera(CameraEntity camera) override;
  QCoro::Task<Result<Unit>> releaseCamera(CameraEntity camera) override;
  QCoro::Task<Result<CameraEntity>> setOSPProfileFlag(CameraEntity camera, KyOspProfileFlag flag) override;
  QCoro::Task<Result<CameraEntity>> updateCameraControlMode(CameraEntity camera, ControlMode mode) override;

  void clearCacheByDevicePath(const std::string& devicePath) override;
  std::optional<KyCameraHandle> getCachedCameraHandle(const std::string& devicePath) const override;
  void debugCameraCache() const override;

  // The cached device paths, in insertion order.
  std::vector<std::string> cachedDevicePaths() const;

 private:
  // Shared with running operations, so that they never touch a repository that has gone.
  struct State {
    std::shared_ptr<CameraRemoteDataSource> remote;
    std::shared_ptr<CameraDetailsRemoteDataSource> details;
    CameraModelCache cache;
  };
  static void debugCache(const State& state);
  std::shared_ptr<State> state_;
};

}  // namespace kv
