#pragma once

// The camera use cases: small classes with one operation each, returning a Result; none lets an
// exception out.

#include <qcoro/qcorotask.h>
#include <memory>
#include <optional>
#include <string>

#include "core/errors/failures.h"
#include "features/camera_management/domain/entities/camera_discovery_entity.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/camera_management/domain/entities/control_mode.h"
#include "features/camera_management/domain/repositories/camera_format_repository.h"
#include "features/camera_management/domain/repositories/camera_repository.h"
#include "features/camera_management/domain/services/camera_streaming_service.h"
#include "kovirasdk/ky_enums.h"

namespace kv {

class DiscoverCamerasUseCase {
 public:
  explicit DiscoverCamerasUseCase(std::shared_ptr<CameraRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<Result<CameraDiscoveryEntity>> call();

 private:
  std::shared_ptr<CameraRepository> repository_;
};

class InitializeCameraUseCase {
 public:
  explicit InitializeCameraUseCase(std::shared_ptr<CameraRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<Result<CameraEntity>> call(int deviceIndex, std::optional<CameraDiscoveryEntity> discovery);

 private:
  std::shared_ptr<CameraRepository> repository_;
};

class OpenCameraUseCase {
 public:
  explicit OpenCameraUseCase(std::shared_ptr<CameraRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<Result<CameraEntity>> call(CameraEntity camera);

 private:
  std::shared_ptr<CameraRepository> repository_;
};

// Makes a camera ready for streaming: initialise (a cached camera is reused), open unless open,
// read information, details and formats, choose the optimal format and store list and index.
// The first failure is returned as it is; earlier steps are not undone.
class SelectCameraUseCase {
 public:
  SelectCameraUseCase(std::shared_ptr<CameraRepository> repository, std::shared_ptr<CameraFormatRepository> formats)
      : repository_(std::move(repository)), formats_(std::move(formats)) {}
  QCoro::Task<Result<CameraEntity>> call(int deviceIndex, std::optional<CameraDiscoveryEntity> discovery);

 private:
  std::shared_ptr<CameraRepository> repository_;
  std::shared_ptr<CameraFormatRepository> formats_;
};

// The selection of the grid's camera dialog: as SelectCameraUseCase, and the chosen format is also
// set in the camera. A camera without formats fails.
class DialogCameraSelectionUseCase {
 public:
  DialogCameraSelectionUseCase(std::shared_ptr<CameraRepository> repository,
                               std::shared_ptr<CameraFormatRepository> formats)
      : repository_(std::move(repository)), formats_(std::move(formats)) {}
  QCoro::Task<Result<CameraEntity>> call(int deviceIndex, std::optional<CameraDiscoveryEntity> discovery);

 private:
  std::shared_ptr<CameraRepository> repository_;
  std::shared_ptr<CameraFormatRepository> formats_;
};

// Stops the camera's stream when it streams (a failed stop keeps the camera open), then closes it.
class CloseCameraUseCase {
 public:
  CloseCameraUseCase(std::shared_ptr<CameraRepository> repository, std::shared_ptr<CameraStreamingService> streaming)
      : repository_(std::move(repository)), streaming_(std::move(streaming)) {}
  QCoro::Task<Result<CameraEntity>> call(CameraEntity camera);

 private:
  std::shared_ptr<CameraRepository> repository_;
  std::shared_ptr<CameraStreamingService> streaming_;
};

// Releases the SDK handle and drops the camera from the cache.
class ReleaseCameraUseCase {
 public:
  explicit ReleaseCameraUseCase(std::shared_ptr<CameraRepository> repository) : repository_(std::move(repository)) {}
  QCoro::Task<Result<Unit>> call(CameraEntity camera);

 private:
  std::shared_ptr<CameraRepository> repository_;
};

class SetOspProfileFlagUseCase {
 public:
  explicit SetOspProfileFlagUseCase(std::shared_ptr<CameraRepository> repository)
      : repository_(std::move(repository)) {}
  QCoro::Task<Result<CameraEntity>> call(CameraEntity camera, KyOspProfileFlag flag);

 private:
  std::shared_ptr<CameraRepository> repository_;
};

// A copy of the camera (of the same kind) with another control mode; no SDK call, no cache change.
class ToggleControlModeUseCase {
 public:
  explicit ToggleControlModeUseCase(std::shared_ptr<CameraRepository> repository)
      : repository_(std::move(repository)) {}
  Result<CameraEntity> setControlMode(const CameraEntity& camera, ControlMode mode) const;

 private:
  std::shared_ptr<CameraRepository> repository_;  // kept for the wiring; not used
};

// Loads and activates a routing file for MIPI cameras (the SDK reads the file itself).
class SetYamlRoutesUseCase {
 public:
  QCoro::Task<Result<Unit>> call(std::string yamlPath);
};

// Holds the format repository for the select use cases' wiring.
class GetFormatListUseCase {
 public:
  explicit GetFormatListUseCase(std::shared_ptr<CameraFormatRepository> formats) : formats_(std::move(formats)) {}
  QCoro::Task<Result<std::vector<CameraFormatEntity>>> call(CameraEntity camera);

 private:
  std::shared_ptr<CameraFormatRepository> formats_;
};

}  // namespace kv
