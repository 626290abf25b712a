#include "features/profile_management/presentation/utils/osp_profile_operations.h"

#include <exception>
#include <memory>
#include <vector>

#include "core/app_services/camera_handle_service.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/async.h"
#include "core/platform/state/provider.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/firmware_management/presentation/providers/camera_handle_service_provider.h"
#include "features/profile_management/domain/entities/profile_property_definitions.h"
#include "features/profile_management/presentation/utils/osp_profile_rules.h"
#include "features/property_controls/presentation/providers/property_providers.h"

namespace kv {
namespace {

constexpr const char* kTag = "OSPProfileSettings";

// The holder of `key` as a `Holder`, kept alive while `kept` holds its subscription (an unwatched
// holder would be dropped before its answer arrives).
template <class Holder>
std::shared_ptr<Holder> keptHolder(ProviderContainer* container, const PropertyKey& key,
                                   std::vector<ProviderSubscription>& kept) {
  auto holder = std::dynamic_pointer_cast<Holder>(container->read(propertyProvider(key)));
  if (holder) kept.push_back(container->listen(propertyProvider(key), [] {}));
  return holder;
}

// Starts refreshPropertyOnly on the holder of every key whose holder is a `Holder`, then awaits
// all; logs the outcome under `kind`.
template <class Holder>
QCoro::Task<int> refreshGroup(ProviderContainer* container, std::vector<PropertyKey> keys, std::string kind) {
  try {
    std::vector<ProviderSubscription> kept;
    std::vector<QCoro::Task<>> started;
    for (const PropertyKey& key : keys) {
      if (auto holder = keptHolder<Holder>(container, key, kept)) started.push_back(holder->refreshPropertyOnly());
    }
    for (auto& task : started) co_await std::move(task);
    const int count = static_cast<int>(started.size());
    devLogInfo(
        "Successfully refreshed " + std::to_string(count) + " " + kind + " properties after OSP profile activation",
        kTag);
    co_return count;
  } catch (...) {
    devLogError("Failed to refresh some " + kind +
                    " properties after OSP profile activation: " + errorText(std::current_exception()),
                kTag);
    co_return 0;
  }
}

QCoro::Task<std::optional<std::string>> resetUvc(ProviderContainer* container, CameraEntity camera) {
  std::optional<std::string> failed;
  int count = 0;
  try {
    std::vector<ProviderSubscription> kept;
    for (UvcPropertyType type : osp_panel::uvcResetOrder()) {
      auto holder = keptHolder<UvcPropertyNotifier>(container, uvcKey(camera, type), kept);
      if (!holder) continue;
      co_await holder->resetToDefault();
      if (holder->state().failure) {
        failed = displayName(type) + ": " + holder->state().failure->message();
        break;
      }
      ++count;
    }
  } catch (...) {
    failed = errorText(std::current_exception());
  }
  if (failed) {
    const std::string text = "Failed to reset some UVC properties to default: " + *failed;
    devLogError(text, kTag);
    co_return text;
  }
  devLogInfo("Successfully reset " + std::to_string(count) + " UVC properties to default", kTag);
  co_return std::nullopt;
}

QCoro::Task<std::optional<std::string>> resetIsp(ProviderContainer* container, CameraEntity camera) {
  std::string failed;
  try {
    std::shared_ptr<CameraHandleService> handles = container->read(cameraHandleServiceProvider);
    const std::optional<KyCameraHandle> handle = handles ? handles->getCameraHandle(camera.devicePath()) : std::nullopt;
    if (!handle) {
      const std::string text = "Failed to get camera handle for ISP reset";
      devLogError(text, kTag);
      co_return text;
    }
    const KyStatusResult result = co_await KoviraSDKService::setISPImageProcessingDefault(*handle);
    if (!result.isSuccess()) {
      failed = result.error().value_or("Operation failed");
    } else {
      try {
        int count = 0;
        for (IspPropertyType type : IspSectionConfig::getPropertiesForCamera(camera.isSupportEHDR())) {
          auto holder =
              std::dynamic_pointer_cast<IspPropertyNotifier>(container->read(propertyProvider(ispKey(camera, type))));
          if (!holder) continue;
          spawn(holder->refreshPropertyOnly());
          ++count;
        }
        devLogInfo("Successfully refreshed " + std::to_string(count) + " ISP properties after reset", kTag);
      } catch (...) {
        devLogError("Failed to refresh some ISP properties after reset: " + errorText(std::current_exception()), kTag);
      }
      devLogInfo("Successfully reset ISP properties to default using SDK", kTag);
      co_return std::nullopt;
    }
  } catch (...) {
    failed = errorText(std::current_exception());
  }
  const std::string text = "Failed to reset ISP properties to default: " + failed;
  devLogError(text, kTag);
  co_return text;
}

}  // namespace

QCoro::Task<OspProfileOperations::RefreshCounts> OspProfileOperations::refreshAfterActivation(
    ProviderContainer& container, CameraEntity camera) {
  ProviderContainer* store = &container;
  RefreshCounts counts;
  try {
    std::vector<PropertyKey> uvcKeys;
    for (UvcPropertyType type : ProfilePropertyDefinitions::uvcProperties()) uvcKeys.push_back(uvcKey(camera, type));
    std::vector<PropertyKey> ispKeys;
    for (IspPropertyType type : ProfilePropertyDefinitions::getIspPropertiesForCamera(camera.isSupportEHDR())) {
      ispKeys.push_back(ispKey(camera, type));
    }
    // Both groups start before either is awaited.
    QCoro::Task<int> uvc = refreshGroup<UvcPropertyNotifier>(store, std::move(uvcKeys), "UVC");
    QCoro::Task<int> isp = refreshGroup<IspPropertyNotifier>(store, std::move(ispKeys), "ISP");
    counts.uvc = co_await std::move(uvc);
    counts.isp = co_await std::move(isp);
    devLogInfo("Successfully refreshed UVC and ISP properties after OSP profile activation", kTag);
  } catch (...) {
    devLogError(
        "Failed to refresh some properties after OSP profile activation: " + errorText(std::current_exception()), kTag);
  }
  co_return counts;
}

QCoro::Task<std::optional<std::string>> OspProfileOperations::resetToDefaults(ProviderContainer& container,
                                                                              CameraEntity camera) {
  ProviderContainer* store = &container;
  const std::optional<std::string> uvc = co_await resetUvc(store, camera);
  const std::optional<std::string> isp = co_await resetIsp(store, camera);
  co_return uvc ? uvc : isp;
}

}  // namespace kv
