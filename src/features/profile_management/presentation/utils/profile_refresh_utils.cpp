#include "features/profile_management/presentation/utils/profile_refresh_utils.h"

#include <vector>

#include "core/platform/state/provider.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/profile_management/domain/entities/profile_property_definitions.h"
#include "features/property_controls/presentation/providers/property_providers.h"

namespace kv {
namespace {

constexpr const char* kTag = "ProfileRefreshUtils";

// Starts refreshPropertyOnly on the holder of every key whose holder is a `Holder`, then awaits all.
template <class Holder>
QCoro::Task<int> refreshAll(ProviderContainer& container, std::vector<PropertyKey> keys) {
  std::vector<QCoro::Task<>> started;
  for (const PropertyKey& key : keys) {
    std::shared_ptr<BasePropertyNotifier> holder = container.read(propertyProvider(key));
    if (auto typed = std::dynamic_pointer_cast<Holder>(holder)) started.push_back(typed->refreshPropertyOnly());
  }
  for (auto& task : started) co_await std::move(task);
  co_return static_cast<int>(started.size());
}

}  // namespace

QCoro::Task<int> ProfileRefreshUtils::refreshPropertiesByMode(ProviderContainer& container, CameraEntity camera) {
  const bool isp = camera.controlMode() == ControlMode::isp;
  const std::string kind = isp ? "ISP" : "UVC";
  std::string error;
  try {
    std::vector<PropertyKey> keys;
    int count = 0;
    if (isp) {
      for (IspPropertyType type : ProfilePropertyDefinitions::getIspPropertiesForCamera(camera.isSupportEHDR())) {
        keys.push_back(ispKey(camera, type));
      }
      count = co_await refreshAll<IspPropertyNotifier>(container, std::move(keys));
    } else {
      for (UvcPropertyType type : ProfilePropertyDefinitions::uvcProperties()) keys.push_back(uvcKey(camera, type));
      count = co_await refreshAll<UvcPropertyNotifier>(container, std::move(keys));
    }
    devLogInfo("Successfully refreshed " + std::to_string(count) + " " + kind + " properties after profile activation",
               kTag);
    co_return count;
  } catch (...) {
    error = errorText(std::current_exception());
  }
  devLogError("Failed to refresh some " + kind + " properties after profile activation: " + error, kTag);
  co_return 0;
}

}  // namespace kv
