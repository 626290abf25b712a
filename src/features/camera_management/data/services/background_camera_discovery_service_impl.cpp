#include "features/camera_management/data/services/background_camera_discovery_service_impl.h"

#include <exception>

#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/domain/usecases/camera_usecases.h"

namespace kv {

namespace {
constexpr const char* kTag = "BackgroundCameraDiscovery";
}

BackgroundCameraDiscoveryServiceImpl::BackgroundCameraDiscoveryServiceImpl(
    std::shared_ptr<DiscoverCamerasUseCase> discoverCameras, PeriodicTimerFactory timerFactory)
    : discoverCameras_(std::move(discoverCameras)),
      timerFactory_(timerFactory ? std::move(timerFactory) : PeriodicTimerFactory(&makeQtPeriodicTimer)) {}

BackgroundCameraDiscoveryServiceImpl::~BackgroundCameraDiscoveryServiceImpl() {
  *alive_ = false;
  if (timer_) timer_->stop();
}

QCoro::Task<> BackgroundCameraDiscoveryServiceImpl::start(BackgroundDiscoveryConfig config, ResultCallback onResult,
                                                          ErrorCallback onError) {
  if (isRunning_) {
    devLogWarning("Service already running, ignoring start request", kTag);
    co_return;
  }
  std::weak_ptr<bool> alive = alive_;
  try {
    devLogInfo("Starting background camera discovery service", kTag);
    config_ = config;
    onResult_ = std::move(onResult);
    onError_ = std::move(onError);
    isRunning_ = true;
    ++run_;
    timer_ = timerFactory_();
    timer_->start(config.intervalMs, [this, alive]() {
      if (!alive.expired()) spawn(performDiscovery());
    });
    co_await performDiscovery();
    if (alive.expired()) co_return;
    LogData data = {{"intervalMs", config.intervalMs}};
    devLogInfo("Service started successfully", kTag, data);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (!alive.expired()) {
      devLogError("Failed to start service", kTag, errorText(error));
      cleanup();
    }
    std::rethrow_exception(error);
  }
}

QCoro::Task<> BackgroundCameraDiscoveryServiceImpl::stop() {
  if (!isRunning_) co_return;
  devLogInfo("Stopping background camera discovery service", kTag);
  cleanup();
  devLogInfo("Service stopped successfully", kTag);
}

void BackgroundCameraDiscoveryServiceImpl::cleanup() {
  isRunning_ = false;
  ++run_;
  if (timer_) timer_->stop();
  timer_.reset();
  config_.reset();
  onResult_ = nullptr;
  onError_ = nullptr;
}

QCoro::Task<> BackgroundCameraDiscoveryServiceImpl::performDiscovery() {
  std::weak_ptr<bool> alive = alive_;
  const int run = run_;
  auto useCase = discoverCameras_;
  std::optional<Result<CameraDiscoveryEntity>> result;
  std::string exception;
  try {
    result = co_await useCase->call();
  } catch (...) {
    exception = errorText(std::current_exception());
  }
  if (alive.expired() || run != run_) co_return;
  if (!result) {
    devLogError("Discovery exception", kTag, exception);
    if (onError_) onError_("Discovery exception: " + exception);
    co_return;
  }
  if (result->isRight()) {
    if (onResult_) onResult_(result->rightValue());
  } else if (onError_) {
    onError_("Discovery failed: " + result->leftValue().message());
  }
}

}  // namespace kv
