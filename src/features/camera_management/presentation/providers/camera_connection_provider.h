#pragma once

// The connection state of the main camera: the selection, the two ways of clearing it, and the
// watch over the selected camera (background discovery, a check every 2 s and a listener on the
// discovered entries).

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/async.h"
#include "core/platform/state/async_value.h"
#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_discovery_entity.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/camera_management/domain/services/periodic_timer.h"

namespace kv {

class BackgroundCameraDiscoveryService;
class CameraConnectionMonitorService;
class CameraDiscoveryNotifier;
class CloseCameraUseCase;
class ReleaseCameraUseCase;
class SelectCameraUseCase;

// The fields a copy replaces; an absent member keeps the old value. selectedCamera and
// lastDiscovery can be set to absent explicitly (an inner nullopt).
struct EnhancedCameraConnectionChanges {
  std::optional<std::optional<CameraEntity>> selectedCamera = std::nullopt;
  std::optional<std::optional<CameraDiscoveryEntity>> lastDiscovery = std::nullopt;
  std::optional<bool> isMonitoring = std::nullopt;
  std::optional<bool> isBackgroundDiscoveryRunning = std::nullopt;
  std::optional<QDateTime> lastConnectionCheck = std::nullopt;
  std::optional<std::string> lastError = std::nullopt;
};

// Only selectedCamera is read elsewhere; the other fields record what the holder has done.
// Every change is published (the state has no value equality).
struct EnhancedCameraConnectionState {
  std::optional<CameraEntity> selectedCamera{};
  std::optional<CameraDiscoveryEntity> lastDiscovery{};
  bool isMonitoring = false;
  bool isBackgroundDiscoveryRunning = false;
  std::optional<QDateTime> lastConnectionCheck{};
  std::optional<std::string> lastError{};

  EnhancedCameraConnectionState copyWith(const EnhancedCameraConnectionChanges& changes) const;
};

using CameraConnectionValue = AsyncValue<EnhancedCameraConnectionState>;

class EnhancedCameraConnectionNotifier : public StateNotifier<CameraConnectionValue> {
  Q_OBJECT
 public:
  static constexpr int kConnectionCheckIntervalMs = 2000;

  struct Dependencies {
    std::shared_ptr<CameraConnectionMonitorService> monitor;
    std::shared_ptr<BackgroundCameraDiscoveryService> discoveryService;
    std::shared_ptr<SelectCameraUseCase> selectCamera;
    std::shared_ptr<CloseCameraUseCase> closeCamera;
    std::shared_ptr<ReleaseCameraUseCase> releaseCamera;
    std::shared_ptr<CameraDiscoveryNotifier> discovery;
    // The 2 s check's timer (default: a QTimer).
    PeriodicTimerFactory timerFactory;
  };

  // `container` holds the stream state, the repository and the selected index; it outlives the
  // holder. Nothing starts before start().
  EnhancedCameraConnectionNotifier(Dependencies dependencies, ProviderContainer& container);
  ~EnhancedCameraConnectionNotifier() override;

  // Starts the background discovery and then the 2 s check (not awaited), and installs the
  // disconnection listener.
  void start();

  // Makes the discovery's deviceIndex-th camera the selected camera, after closing and releasing
  // the previous one. A selection that starts while another runs waits for it first.
  QCoro::Task<> selectCamera(int deviceIndex);
  // Closes and releases the selected camera and clears the selection.
  QCoro::Task<> clearSelection();
  // Stops the selected camera's stream and clears the selection; the camera stays open.
  QCoro::Task<> clearSelectionLightweight();
  // Makes `camera` the selected camera without any SDK work.
  void syncSelectedCamera(std::optional<CameraEntity> camera);
  void dispose();

  // The selected camera of a data state; none while loading or in error.
  std::optional<CameraEntity> selectedCamera() const;

 private:
  QCoro::Task<> initializeMonitoring();
  QCoro::Task<> startBackgroundDiscovery();
  void startConnectionMonitoring();
  void stopMonitoring();
  void stopBackgroundDiscovery();
  void initializeDisconnectionListener();
  void handleDiscoveryResult(const CameraDiscoveryEntity& discovery);
  void handleDiscoveryError(const std::string& error);
  QCoro::Task<> checkSelectedCameraConnection();
  void handleCameraDisconnection(const std::string& devicePath);
  void clearCameraSelection();
  QCoro::Task<> runSelection(int deviceIndex);
  void updateState(const EnhancedCameraConnectionChanges& changes);

  Dependencies deps_;
  ProviderContainer* container_;
  std::unique_ptr<PeriodicTimer> checkTimer_;
  ProviderSubscription disconnectionListener_;
  // The end of the latest selection; the next one waits for it.
  std::shared_ptr<Completer<void>> selectionTail_;
  bool disposed_ = false;
};

// The holder as cameraConnectionProvider builds it (from the entries of camera_service_providers.h
// and cameraDiscoveryProvider), started; `timerFactory` gives its 2 s check's timer.
std::shared_ptr<EnhancedCameraConnectionNotifier> createCameraConnectionNotifier(
    Ref& ref, PeriodicTimerFactory timerFactory = PeriodicTimerFactory());

extern const NotifierProvider<EnhancedCameraConnectionNotifier> cameraConnectionProvider;
// A second name of cameraConnectionProvider.
extern const NotifierProvider<EnhancedCameraConnectionNotifier>& enhancedCameraConnectionProvider;

// True when the two discoveries have the same entries in the same order.
bool areDiscoveryResultsEqual(const CameraDiscoveryEntity& previous, const CameraDiscoveryEntity& next);

}  // namespace kv
