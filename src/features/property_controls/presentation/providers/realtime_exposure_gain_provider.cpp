#include "features/property_controls/presentation/providers/realtime_exposure_gain_provider.h"

#include <QTimer>
#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "core/app_services/camera_handle_service.h"
#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/firmware_management/presentation/providers/camera_handle_service_provider.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "features/property_controls/presentation/utils/live_value_reads.h"

namespace kv {

namespace {

constexpr const char* kTag = "RealtimeExposureGainProvider";
constexpr const char* kDisconnected = "Camera disconnected";

bool containsAnyWord(std::string text, std::initializer_list<const char*> words) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::any_of(words.begin(), words.end(),
                     [&](const char* word) { return text.find(word) != std::string::npos; });
}

std::string errorOf(const KyResult<int>& result) { return result.error().value_or("null"); }

// Every field of a camera in one text, for a total order of camera values.
std::string orderingText(const CameraEntity& camera) {
  const CameraFields& f = camera.fields();
  std::string text;
  const auto add = [&](const std::string& part) {
    text += part;
    text += '\x1f';
  };
  const auto addOptional = [&](const std::optional<std::string>& part) { add(part ? "1" + *part : "0"); };
  const auto addNumber = [&](long long number) { add(std::to_string(number)); };
  add(f.deviceName);
  add(f.devicePath);
  addOptional(f.displayName);
  addNumber(static_cast<int>(f.interfaceType));
  addNumber(f.isKoviraCamera);
  addNumber(f.isInitialized);
  addNumber(f.isOpen);
  addNumber(static_cast<int>(f.controlMode));
  addNumber(static_cast<long long>(f.formatList.size()));
  for (const auto& format : f.formatList) {
    addNumber(format.mediatypeIdx());
    addNumber(format.width());
    addNumber(format.height());
    addNumber(format.framerate());
    addNumber(static_cast<int>(format.format()));
  }
  add(f.selectedFormatIndex ? "1" + std::to_string(*f.selectedFormatIndex) : "0");
  addNumber(static_cast<int>(f.ospProfileFlag));
  addOptional(f.productName);
  addOptional(f.uid);
  addOptional(f.vendorId);
  addOptional(f.productId);
  add(f.usbSpeed ? "1" + std::to_string(static_cast<int>(*f.usbSpeed)) : "0");
  addOptional(f.uvcModule);
  addOptional(f.sensorModule);
  addNumber(f.isOnSimulation);
  addNumber(camera.isModel());
  return text;
}

}  // namespace

RealtimeExposureGainState RealtimeExposureGainState::copyWith(std::optional<std::string> nextError, bool nextIsLoading,
                                                              std::optional<int> nextExposureTime,
                                                              std::optional<int> nextGain) const {
  RealtimeExposureGainState next = *this;
  next.error = std::move(nextError);
  next.isLoading = nextIsLoading;
  if (nextExposureTime) next.exposureTime = nextExposureTime;
  if (nextGain) next.gain = nextGain;
  return next;
}

const Provider<LiveReadTiming> liveReadTimingProvider("liveReadTimingProvider", [](Ref&) { return LiveReadTiming{}; });

RealtimeExposureGainNotifier::RealtimeExposureGainNotifier(ProviderContainer& container,
                                                           std::optional<CameraEntity> camera, LiveReadTiming timing)
    : StateNotifier(RealtimeExposureGainState{}), container_(&container), camera_(std::move(camera)), timing_(timing) {}

RealtimeExposureGainNotifier::~RealtimeExposureGainNotifier() = default;

void RealtimeExposureGainNotifier::start() {
  if (!camera_ || timer_ || stopped_) return;
  timer_ = new QTimer(this);
  timer_->setInterval(timing_.pollPeriodMs);
  connect(timer_, &QTimer::timeout, this, [this]() { spawn(poll()); });
  timer_->start();
  spawn(poll());
}

void RealtimeExposureGainNotifier::stopTimer() {
  stopped_ = true;
  if (!timer_) return;
  timer_->stop();
  timer_->deleteLater();
  timer_ = nullptr;
}

void RealtimeExposureGainNotifier::dispose() { stopTimer(); }

void RealtimeExposureGainNotifier::logWhileMounted(const std::string& message) const {
  if (mounted()) devLogInfo(message, kTag);
}

void RealtimeExposureGainNotifier::stopAsDisconnected() {
  stopTimer();
  setState(state().copyWith(kDisconnected, false));
}

void RealtimeExposureGainNotifier::handleCameraDisconnection() {
  if (!mounted()) return;
  logWhileMounted("RealtimeExposureGainNotifier: Handling camera disconnection");
  stopAsDisconnected();
}

// Polls overlap when a read outlasts the period; their results arrive in the order the reads
// answer. A result that arrives after the poll stopped is dropped: stopped is final.
QCoro::Task<> RealtimeExposureGainNotifier::poll() {
  auto self = shared_from_this();
  if (!camera_) {
    stopTimer();
    co_return;
  }
  if (stopped_ || !mounted()) co_return;
  const std::string devicePath = camera_->devicePath();
  const int timeoutMs = timing_.readTimeoutMs;
  std::string raised;
  try {
    std::shared_ptr<CameraHandleService> handles = container_->read(cameraHandleServiceProvider);
    std::optional<KyCameraHandle> handle = handles ? handles->getCameraHandle(devicePath) : std::nullopt;
    if (!handle || !handles->validateHandle(*handle)) {
      stopAsDisconnected();
      co_return;
    }
    if (!state().exposureTime && !state().gain) setState(state().copyWith(std::nullopt, true));
    const KyResult<int> exposure = co_await readCurrentExposure(*handle, timeoutMs);
    if (stopped_ || !mounted()) co_return;
    const KyResult<int> gain = co_await readCurrentGain(*handle, timeoutMs);
    if (stopped_ || !mounted()) co_return;
    if (exposure.isSuccess() && gain.isSuccess()) {
      setState(state().copyWith(std::nullopt, false, *exposure.data(), *gain.data()));
      co_return;
    }
    std::string text = "Failed to get current values";
    if (!exposure.isSuccess()) text += " - Exposure: " + errorOf(exposure);
    if (!gain.isSuccess()) text += " - Gain: " + errorOf(gain);
    if (containsAnyWord(text, {"disconnected", "timeout", "invalidated"})) {
      logWhileMounted("RealtimeExposureGainNotifier: Camera disconnection detected in error message");
      stopAsDisconnected();
    } else {
      setState(state().copyWith(text, false));
    }
    co_return;
  } catch (...) {
    raised = errorText(std::current_exception());
  }
  if (stopped_ || !mounted()) co_return;
  if (containsAnyWord(raised, {"disconnected", "timeout", "invalidated", "device", "handle"})) {
    logWhileMounted("RealtimeExposureGainNotifier: Camera disconnection detected in exception: " + raised);
    stopAsDisconnected();
  } else {
    setState(state().copyWith("Error getting exposure/gain values: " + raised, false));
  }
}

bool CameraValueKey::operator<(const CameraValueKey& other) const {
  if (!camera || !other.camera) return !camera && other.camera;
  if (*camera == *other.camera) return false;
  return orderingText(*camera) < orderingText(*other.camera);
}

const ProviderFamily<NotifierProvider<RealtimeExposureGainNotifier>, CameraValueKey> realtimeExposureGainProvider(
    "realtimeExposureGainProvider", [](const CameraValueKey& key) {
      return [key](Ref& ref) {
        auto notifier = std::make_shared<RealtimeExposureGainNotifier>(ref.container(), key.camera,
                                                                       ref.read(liveReadTimingProvider));
        std::weak_ptr<RealtimeExposureGainNotifier> weak = notifier;
        std::shared_ptr<ProviderSubscription> deselection;
        if (key.camera) {
          const std::string devicePath = key.camera->devicePath();
          deselection = std::make_shared<ProviderSubscription>(ref.container().listen<std::optional<CameraEntity>>(
              propertyMainCameraProvider,
              [weak, devicePath](const std::optional<CameraEntity>& previous, const std::optional<CameraEntity>& next) {
                if (!previous || previous->devicePath() != devicePath || next) return;
                auto holder = weak.lock();
                if (!holder || !holder->mounted()) return;
                devLogInfo("Camera " + devicePath + " disconnected, stopping timer", kTag);
                holder->handleCameraDisconnection();
              }));
        }
        ref.onDispose([weak, deselection]() {
          if (deselection) deselection->close();
          if (auto holder = weak.lock()) holder->dispose();
        });
        notifier->start();
        return notifier;
      };
    });

}  // namespace kv
