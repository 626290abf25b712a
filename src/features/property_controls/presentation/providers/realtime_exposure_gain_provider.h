#pragma once

#include <qcoro/qcorotask.h>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"

class QTimer;

namespace kv {

// What the camera chose itself in auto exposure: its current exposure time (microseconds) and gain.
struct RealtimeExposureGainState {
  std::optional<int> exposureTime;
  std::optional<int> gain;
  bool isLoading = false;
  std::optional<std::string> error;

  // `error` and `isLoading` are always replaced; the values only when given.
  RealtimeExposureGainState copyWith(std::optional<std::string> nextError, bool nextIsLoading,
                                     std::optional<int> nextExposureTime = std::nullopt,
                                     std::optional<int> nextGain = std::nullopt) const;
  bool operator==(const RealtimeExposureGainState&) const = default;
};

// The period of the live poll and the bound on each of its reads (also the bound on the reads
// that keep the picture when the ISP exposure turns manual). Tests shorten them.
struct LiveReadTiming {
  int pollPeriodMs = 2000;
  int readTimeoutMs = 500;
};
extern const Provider<LiveReadTiming> liveReadTimingProvider;

// Asks the camera for its current exposure and gain at once and then every period, and stops for
// good once the camera is gone. Nothing is published or logged after disposal.
class RealtimeExposureGainNotifier : public StateNotifier<RealtimeExposureGainState>,
                                     public std::enable_shared_from_this<RealtimeExposureGainNotifier> {
  Q_OBJECT
 public:
  // `container` outlives the holder while it is mounted.
  RealtimeExposureGainNotifier(ProviderContainer& container, std::optional<CameraEntity> camera, LiveReadTiming timing);
  ~RealtimeExposureGainNotifier() override;

  // Starts the poll when there is a camera and no timer runs yet; called once after construction.
  void start();
  // Stops the poll and reports "Camera disconnected".
  void handleCameraDisconnection();
  // Stops the timer; called on disposal.
  void dispose();

  const std::optional<CameraEntity>& camera() const { return camera_; }
  bool isPolling() const { return timer_ != nullptr; }

 private:
  QCoro::Task<> poll();
  void stopTimer();
  void stopAsDisconnected();
  void logWhileMounted(const std::string& message) const;

  ProviderContainer* container_;
  std::optional<CameraEntity> camera_;
  LiveReadTiming timing_;
  QTimer* timer_ = nullptr;  // a child; none once stopped
  bool stopped_ = false;
};

// A camera value as a family key: equal when the whole camera value is equal.
struct CameraValueKey {
  CameraValueKey(std::optional<CameraEntity> value)
      : camera(std::move(value)) {}                                 // NOLINT(google-explicit-constructor)
  CameraValueKey(CameraEntity value) : camera(std::move(value)) {}  // NOLINT(google-explicit-constructor)

  std::optional<CameraEntity> camera;
  bool operator==(const CameraValueKey&) const = default;
  bool operator<(const CameraValueKey& other) const;
};

// One holder per camera value; a camera whose fields change gets a new holder. Auto-disposed.
// It stops its poll when the main camera goes from its device path to none.
extern const ProviderFamily<NotifierProvider<RealtimeExposureGainNotifier>, CameraValueKey>
    realtimeExposureGainProvider;

}  // namespace kv
