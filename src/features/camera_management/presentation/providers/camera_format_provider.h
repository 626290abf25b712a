#pragma once

#include <qcoro/qcorotask.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/state/async_value.h"
#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"

namespace kv {

class CameraRepository;
class EnhancedCameraConnectionNotifier;
class SetFormatUseCase;

// Re-reads the camera's properties after its stream has restarted with a new format; may raise.
using FormatChangePropertyRefresh =
    std::function<QCoro::Task<>(ProviderContainer& container, CameraEntity camera, std::string logTag)>;

// The property refresh the format holder runs (default: CameraPropertyRefreshUtils).
extern const Provider<FormatChangePropertyRefresh> formatChangePropertyRefreshProvider;

// Changes the main camera's stream format and publishes the updated camera. Remembers, per
// device path, a change made while the camera was not streaming.
class CameraFormatNotifier : public StateNotifier<AsyncValue<std::optional<CameraEntity>>> {
  Q_OBJECT
 public:
  CameraFormatNotifier(std::shared_ptr<SetFormatUseCase> setFormat, std::shared_ptr<CameraRepository> repository,
                       std::shared_ptr<EnhancedCameraConnectionNotifier> connection, ProviderContainer& container);

  QCoro::Task<> setFormat(int formatIndex);
  bool hasFormatChangedWhileNotStreaming(const std::string& devicePath) const;
  void resetFormatChangeFlag(const std::string& devicePath);

 private:
  QCoro::Task<CameraEntity> updateBeforeRestart(CameraEntity camera, int formatIndex);
  QCoro::Task<CameraEntity> storeFormat(CameraEntity camera, int formatIndex, bool logFailure);
  void publish(const CameraEntity& camera);

  std::shared_ptr<SetFormatUseCase> setFormat_;
  std::shared_ptr<CameraRepository> repository_;
  std::shared_ptr<EnhancedCameraConnectionNotifier> connection_;
  ProviderContainer* container_;
  std::map<std::string, bool> formatChangedWhileNotStreaming_;
};

extern const NotifierProvider<CameraFormatNotifier> cameraFormatProvider;

}  // namespace kv
