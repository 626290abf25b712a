/*
 * Brings property holders and camera back in line around streaming, in two directions. The refresh
 * chooses ISP or UVC by the camera's control mode, and refreshKind builds the keys for
 * refreshAllProperties, which starts all reads before awaiting the first. The write-back goes the
 * other way, sending values from the holders to the camera one at a time. A refresh error is
 * logged by refreshKind and again by its caller before it is raised to the outside.
 */
#include "features/property_controls/presentation/utils/camera_property_refresh_utils.h"

#include <vector>

#include "core/platform/state/provider.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/property_controls/presentation/providers/property_providers.h"

namespace kv {
namespace {

constexpr const char* kPreviewTag = "CameraPreviewSection";

// UvcPropertyGroup.allProperties without the disabled types.
std::vector<UvcPropertyType> refreshedUvcTypes() {
  std::vector<UvcPropertyType> out;
  for (UvcPropertyType type : uvcAllProperties()) {
    if (!isDisabled(type)) out.push_back(type);
  }
  return out;
}

// Starts refreshPropertyOnly on the holder of every key whose holder is a `Holder`, then awaits all.
template <class Holder>
QCoro::Task<int> refreshAllProperties(ProviderContainer& container, std::vector<PropertyKey> keys) {
  std::vector<QCoro::Task<>> started;
  for (const PropertyKey& key : keys) {
    std::shared_ptr<BasePropertyNotifier> holder = container.read(propertyProvider(key));
    // A holder of another kind casts to null, so it is neither started nor counted.
    if (auto typed = std::dynamic_pointer_cast<Holder>(holder)) started.push_back(typed->refreshPropertyOnly());
  }
  // Awaits in the order of starting; an error raised by a task leaves the loop here and no count
  // is returned. The count is that of matching holders and can be lower than the number of keys.
  for (auto& task : started) co_await std::move(task);
  co_return static_cast<int>(started.size());
}

QCoro::Task<> refreshKind(ProviderContainer& container, CameraEntity camera, std::string logTag, bool isp) {
  const std::string kind = isp ? "ISP" : "UVC";
  // `camera` is taken by value and lives in the coroutine frame, so this reference stays valid
  // across the awaits.
  const std::string& path = camera.devicePath();
  devLogInfo("Refreshing " + kind + " properties for camera " + path, logTag);
  std::exception_ptr error;
  try {
    std::vector<PropertyKey> keys;
    int count = 0;
    if (isp) {
      for (IspPropertyType type : IspSectionConfig::getPropertiesForCamera(camera.isSupportEHDR())) {
        keys.push_back(ispKey(camera, type));
      }
      count = co_await refreshAllProperties<IspPropertyNotifier>(container, std::move(keys));
    } else {
      for (UvcPropertyType type : refreshedUvcTypes()) keys.push_back(uvcKey(camera, type));
      count = co_await refreshAllProperties<UvcPropertyNotifier>(container, std::move(keys));
    }
    devLogInfo("Successfully refreshed " + std::to_string(count) + " " + kind + " properties for camera " + path,
               logTag);
    // Success leaves here, so the code after the catch block runs only with `error` set.
    co_return;
  } catch (...) {
    error = std::current_exception();
  }
  devLogError("Failed to refresh " + kind + " properties for camera " + path + ": " + errorText(error), logTag);
  std::rethrow_exception(error);
}

// Writes the held value of one ISP property back; a missing value writes nothing, a failure is only logged.
QCoro::Task<> reapplyOne(ProviderContainer& container, CameraEntity camera, IspPropertyType type) {
  const std::string name = displayName(type);
  std::string error;
  try {
    auto holder =
        std::dynamic_pointer_cast<IspPropertyNotifier>(container.read(propertyProvider(ispKey(camera, type))));
    if (!holder || !holder->state().property) co_return;
    // Read once before the await, so the value logged is the value written even if the holder's
    // state changes meanwhile.
    const int value = holder->state().property->value();
    devLogInfo("Re-applying " + name + " with value: " + std::to_string(value), kPreviewTag);
    co_await holder->updateValue(value);
    co_return;
  } catch (...) {
    // Only the text is kept, as the error goes no further and the caller moves on to its next
    // property.
    error = errorText(std::current_exception());
  }
  devLogError("Failed to re-apply " + name + ": " + error, kPreviewTag);
}

}  // namespace

QCoro::Task<> CameraPropertyRefreshUtils::refreshPropertiesAfterStreaming(ProviderContainer& container,
                                                                          CameraEntity camera, std::string logTag) {
  const std::string path = camera.devicePath();
  devLogInfo("Refreshing properties after streaming for camera " + path + " (" +
                 controlModeLogText(camera.controlMode()) + ")",
             logTag);
  std::exception_ptr error;
  try {
    // Any control mode other than isp is refreshed as UVC.
    const bool isp = camera.controlMode() == ControlMode::isp;
    co_await refreshKind(container, camera, logTag, isp);
    devLogInfo("Successfully refreshed properties after streaming for camera " + path, logTag);
    co_return;
  } catch (...) {
    error = std::current_exception();
  }
  devLogError("Failed to refresh properties after streaming for camera " + path + ": " + errorText(error), logTag);
  std::rethrow_exception(error);
}

QCoro::Task<> CameraPropertyRefreshUtils::reapplyIspPropertiesBeforeStreaming(ProviderContainer& container,
                                                                              CameraEntity camera) {
  const std::string path = camera.devicePath();
  devLogInfo("Re-applying ISP properties before streaming for camera " + path, kPreviewTag);
  std::exception_ptr error;
  try {
    auto mode = std::dynamic_pointer_cast<IspPropertyNotifier>(
        container.read(propertyProvider(ispKey(camera, IspPropertyType::exposureMode))));
    // A held mode of 0 skips the two time limits, and so does a mode holder without a value yet.
    // The quality below is written in either case.
    if (mode && mode->state().property && mode->state().property->value() == 1) {
      co_await reapplyOne(container, camera, IspPropertyType::exposureMinTime);
      co_await reapplyOne(container, camera, IspPropertyType::exposureMaxTime);
    }
    // Still runs when a limit above failed, because reapplyOne logs its own failures and returns
    // normally.
    co_await reapplyOne(container, camera, IspPropertyType::jpegQuality);
    devLogInfo("Successfully re-applied ISP properties before streaming for camera " + path, kPreviewTag);
    co_return;
  } catch (...) {
    error = std::current_exception();
  }
  devLogError("Failed to re-apply ISP properties before streaming for camera " + path + ": " + errorText(error),
              kPreviewTag);
  // Failed writes do not arrive here; what does is an error from outside reapplyOne's own
  // handling, such as one raised while reading the mode holder.
  std::rethrow_exception(error);
}

}  // namespace kv
