/*
 * Builds the mode toggle of a control section and carries out the choice made on it. Each
 * state-driven model pairs the key to watch with a closure that reads the holder's state afresh on
 * every call and hands it to stateDrivenConfig, which decides enablement and selection. A choice
 * looks its holder up again and hands the write to spawn instead of awaiting it. Manual exposure
 * takes a longer path: the live exposure time and gain are read and written through their holders
 * first, and then the mode is written and the dependent properties are re-read.
 */
#include "features/property_controls/presentation/strategies/mode_toggle_strategies.h"

#include <QTimer>
#include <algorithm>
#include <array>

#include "core/app_services/camera_handle_service.h"
#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/firmware_management/presentation/providers/camera_handle_service_provider.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "features/property_controls/presentation/providers/realtime_exposure_gain_provider.h"
#include "features/property_controls/presentation/utils/live_value_reads.h"
#include "kovirasdk/ky_enums.h"

namespace kv {

namespace {

constexpr const char* kExposureTag = "IspExposureModeToggleStrategy";
constexpr const char* kStrategyTag = "ModeToggleStrategy";
constexpr int kMinPreservedGain = 1;
constexpr int kMaxPreservedGain = 64;
// How long a preserved value waits for its holder's first load (the bound of an ISP write).
constexpr int kPreservedHolderLoadMs = 2000;

// The order must match the labels "Auto", "Manual" given in the model, since the toggle's index
// picks the entry: index 1 writes manualTemperatureWb.
constexpr std::array<KyAwbModeStatus, 2> kWhiteBalanceChoices = {KyAwbModeStatus::autoWb,
                                                                 KyAwbModeStatus::manualTemperatureWb};
// Same order as the labels "Auto", "AGC", "Manual". It serves both ways: from the index chosen to
// the mode written, and from the mode read to the index selected.
constexpr std::array<KyAeModeStatus, 3> kExposureChoices = {KyAeModeStatus::autoExp, KyAeModeStatus::autoGain,
                                                            KyAeModeStatus::manualExp};

// The watched holder's state as a toggle reads it; a holder of the other kind counts as empty.
struct HolderView {
  bool isLoading = false;
  std::optional<BasePropertyEntity> property;
};

HolderView viewOf(ProviderContainer& ref, const PropertyKey& key) {
  auto holder = ref.read(propertyProvider(key));
  // A missing holder takes this way out too. The empty view is not loading and has no property, so
  // its toggle comes out disabled but not busy.
  if (!holder || holder->isUvc() != key.isUvc()) return {};
  return {holder->state().isLoading, holder->state().property};
}

// The common rules: enabled when not loading and the property is present; a selection and an
// action only while enabled; a report without an index does nothing.
ModeToggleButtonConfig stateDrivenConfig(const HolderView& view, std::vector<QString> labels,
                                         const std::function<int(const BasePropertyEntity&)>& selectedIndex,
                                         std::function<void(int)> onChoice) {
  const bool enabled = !view.isLoading && view.property.has_value();
  std::optional<int> selected;
  std::function<void(std::optional<int>)> onToggle;
  // While disabled, both stay empty: the property is not dereferenced without a value, and the
  // config gets no callback to run.
  if (enabled) {
    selected = selectedIndex(*view.property);
    onToggle = [onChoice = std::move(onChoice)](std::optional<int> index) {
      if (index) onChoice(*index);
    };
  }
  return ModeToggleButtonFactory::standard(selected, enabled, view.isLoading, std::move(labels), std::move(onToggle));
}

// Null when the key's holder is missing or not a `Holder`, so a caller must check the result
// before using it.
template <class Holder>
std::shared_ptr<Holder> holderOf(ProviderContainer& ref, const PropertyKey& key) {
  return std::dynamic_pointer_cast<Holder>(ref.read(propertyProvider(key)));
}

// Starts the re-read without waiting for it; a key whose holder is not an ISP one is skipped.
void refreshIsp(ProviderContainer& ref, const CameraEntity& camera, IspPropertyType type) {
  if (auto holder = holderOf<IspPropertyNotifier>(ref, ispKey(camera, type))) spawn(holder->refreshPropertyOnly());
}

// Waits while the holder loads, at most `timeoutMs`; resumes from the event loop, never inside the
// holder's publication of a state.
QCoro::Task<> whileLoading(std::shared_ptr<BasePropertyNotifier> holder, int timeoutMs) {
  // Without this check, a loaded holder that publishes nothing more would keep the caller waiting
  // for the full timeout.
  if (!holder->state().isLoading) co_return;
  Completer<void> done;
  const int listener = holder->listen([done](const BasePropertyState&, const BasePropertyState& next) {
    // The zero timer puts the completion off to a later turn of the event loop. Completing here
    // directly could resume the coroutine, which removes this very listener, while the holder is
    // still going through its listeners.
    if (!next.isLoading) QTimer::singleShot(0, [done]() mutable { done.complete(); });
  });
  // The second way out of the wait. After a timeout the holder may still be loading; the caller is
  // not told which of the two ended the wait.
  QTimer::singleShot(timeoutMs, [done]() mutable { done.complete(); });
  co_await done;
  holder->removeListener(listener);
}

// Writes `value` through the key's holder once it has loaded. A holder that no view shows (the gain
// in Auto) is made here and kept while it loads and writes; a view made meanwhile takes it over.
QCoro::Task<> preserveThroughHolder(ProviderContainer* ref, IspPropertyKey key, int value) {
  // Held in a local until the coroutine ends, so the holder stays in use across both awaits. The
  // callback is empty because only the lifetime matters here.
  ProviderSubscription kept = ref->listen(propertyProvider(key), [] {});
  auto holder = holderOf<IspPropertyNotifier>(*ref, key);
  if (!holder) co_return;
  co_await whileLoading(holder, kPreservedHolderLoadMs);
  // Also reached when the wait timed out, so the write does not depend on the load having
  // finished.
  co_await holder->updateValue(value);
}

// Runs the steps of an exposure choice in a fixed order. The values have to be kept before the
// mode is written, while the camera still reports what the automatic mode chose. `camera` and
// `holder` are taken by value, so both stay valid across the await.
QCoro::Task<> applyExposureMode(ProviderContainer* ref, CameraEntity camera,
                                std::shared_ptr<IspPropertyNotifier> holder, KyAeModeStatus choice) {
  if (choice == KyAeModeStatus::manualExp) {
    // A failure in here is logged and not raised, so the mode is still written when the values
    // could not be kept.
    co_await IspExposureModeToggleStrategy::preserveExposureAndGain(*ref, camera);
  }
  // Not awaited: the re-reads below are started without waiting for this write to finish.
  spawn(holder->updateValue(value(choice)));
  devLogInfo("Exposure mode toggled to " + toString(choice), kExposureTag);
  for (IspPropertyType type : {IspPropertyType::exposureTime, IspPropertyType::exposureMinTime,
                               IspPropertyType::exposureMaxTime, IspPropertyType::exposureGain}) {
    refreshIsp(*ref, camera, type);
  }
}

}  // namespace

// The closures copy the key and the container pointer and do not capture the strategy, so the
// model may outlive the strategy but not the container.
std::optional<ModeToggleModel> UvcModeToggleStrategy::model(ProviderContainer& ref, const CameraEntity& camera) const {
  const UvcPropertyKey key = uvcKey(camera, type_);
  ProviderContainer* container = &ref;
  return ModeToggleModel{{key}, [container, key]() {
                           return stateDrivenConfig(
                               viewOf(*container, key), {"Auto", "Manual"},
                               [](const BasePropertyEntity& p) { return p.mode() == PropertyMode::auto_ ? 0 : 1; },
                               [container, key](int index) {
                                 auto holder = holderOf<UvcPropertyNotifier>(*container, key);
                                 if (!holder) return;
                                 // Index 0 writes auto and any other index manual, the mirror of
                                 // the selection rule above.
                                 spawn(holder->setMode(index == 0 ? PropertyMode::auto_ : PropertyMode::manual));
                               });
                         }};
}

// The selection follows the first property alone, while a choice goes to the whole group. Members
// whose mode differs from the first are therefore not visible in the toggle until a choice writes
// the same mode to them all.
std::optional<ModeToggleModel> UvcGroupModeToggleStrategy::model(ProviderContainer& ref,
                                                                 const CameraEntity& camera) const {
  const std::vector<UvcPropertyType> types = properties(group_);
  // Must come before front(), which is undefined on an empty vector.
  if (types.empty()) return std::nullopt;
  const UvcPropertyKey shown = uvcKey(camera, types.front());
  ProviderContainer* container = &ref;
  return ModeToggleModel{{shown}, [container, shown, camera, types]() {
                           return stateDrivenConfig(
                               viewOf(*container, shown), {"Auto", "Manual"},
                               [](const BasePropertyEntity& p) { return p.mode() == PropertyMode::auto_ ? 0 : 1; },
                               [container, camera, types](int index) {
                                 const PropertyMode mode = index == 0 ? PropertyMode::auto_ : PropertyMode::manual;
                                 // Each property is looked up on its own, so one without a UVC
                                 // holder is skipped and the others still get the mode.
                                 for (UvcPropertyType type : types) {
                                   if (auto holder = holderOf<UvcPropertyNotifier>(*container, uvcKey(camera, type))) {
                                     spawn(holder->setMode(mode));
                                   }
                                 }
                               });
                         }};
}

std::optional<ModeToggleModel> IspWhiteBalanceModeToggleStrategy::model(ProviderContainer& ref,
                                                                        const CameraEntity& camera) const {
  const IspPropertyKey key = ispKey(camera, IspPropertyType::whiteBalanceMode);
  ProviderContainer* container = &ref;
  return ModeToggleModel{{key}, [container, key]() {
                           return stateDrivenConfig(
                               viewOf(*container, key), {"Auto", "Manual"},
                               [](const BasePropertyEntity& p) {
                                 // Any mode that does not decode to autoWb is shown as "Manual".
                                 const KyAwbModeStatus current = kyAwbModeStatusFromValue(p.value());
                                 return current == KyAwbModeStatus::autoWb ? 0 : 1;
                               },
                               [container, key](int index) {
                                 // The array's operator[] does not check its index, so the range
                                 // is tested first.
                                 if (index < 0 || index >= static_cast<int>(kWhiteBalanceChoices.size())) return;
                                 auto holder = holderOf<IspPropertyNotifier>(*container, key);
                                 if (!holder) return;
                                 spawn(holder->updateValue(value(kWhiteBalanceChoices[static_cast<size_t>(index)])));
                                 // The temperature is re-read because the mode change concerns it;
                                 // this starts without awaiting the mode write above.
                                 refreshIsp(*container, key.camera(), IspPropertyType::whiteBalanceTemperature);
                               });
                         }};
}

std::optional<ModeToggleModel> IspExposureModeToggleStrategy::model(ProviderContainer& ref,
                                                                    const CameraEntity& camera) const {
  const IspPropertyKey key = ispKey(camera, IspPropertyType::exposureMode);
  ProviderContainer* container = &ref;
  return ModeToggleModel{
      {key}, [container, key]() {
        return stateDrivenConfig(
            viewOf(*container, key), {"Auto", "AGC", "Manual"},
            [](const BasePropertyEntity& p) {
              const KyAeModeStatus current = kyAeModeStatusFromValue(p.value());
              const auto it = std::find(kExposureChoices.begin(), kExposureChoices.end(), current);
              // The offset in the array is the label's index: manualExp is found at offset 2 and
              // selects "Manual".
              return static_cast<int>(it - kExposureChoices.begin());
            },
            [container, key](int index) {
              if (index < 0 || index >= static_cast<int>(kExposureChoices.size())) return;
              auto holder = holderOf<IspPropertyNotifier>(*container, key);
              if (!holder) return;
              // The holder found now is passed along, so the mode goes to this same holder even if
              // preserving the values takes a while.
              spawn(applyExposureMode(container, key.camera(), holder, kExposureChoices[static_cast<size_t>(index)]));
            });
      }};
}

// Each read is bounded like the live poll's, so a camera that stops answering cannot hold the
// mode change back for long.
QCoro::Task<> IspExposureModeToggleStrategy::preserveExposureAndGain(ProviderContainer& ref, CameraEntity camera) {
  ProviderContainer* container = &ref;
  try {
    std::shared_ptr<CameraHandleService> handles = container->read(cameraHandleServiceProvider);
    std::optional<KyCameraHandle> handle = handles ? handles->getCameraHandle(camera.devicePath()) : std::nullopt;
    // Leaves both holders as they were; the caller goes on to write the mode.
    if (!handle) {
      devLogError("Cannot preserve exposure/gain: Camera handle not available", kStrategyTag);
      co_return;
    }
    const int timeoutMs = container->read(liveReadTimingProvider).readTimeoutMs;
    const KyResult<int> exposure = co_await readCurrentExposure(*handle, timeoutMs);
    const KyResult<int> gain = co_await readCurrentGain(*handle, timeoutMs);
    // Both values or none: both reads finish before the first write, so a failure of either one
    // changes neither holder.
    if (!exposure.isSuccess() || !gain.isSuccess()) {
      devLogError("Failed to get current exposure/gain values", kExposureTag);
      if (!exposure.isSuccess()) devLogError("Exposure error: " + exposure.error().value_or("null"), kExposureTag);
      if (!gain.isSuccess()) devLogError("Gain error: " + gain.error().value_or("null"), kExposureTag);
      co_return;
    }
    devLogInfo(
        "Current values - Exposure: " + std::to_string(*exposure.data()) + ", Gain: " + std::to_string(*gain.data()),
        kExposureTag);
    // The gain write starts only after this one has finished, and an exception raised here skips
    // it.
    co_await preserveThroughHolder(container, ispKey(camera, IspPropertyType::exposureTime), *exposure.data());
    // A gain read as 0 is written as 1, and one read as 80 as 64; 20 stays 20.
    const int preservedGain = std::clamp(*gain.data(), kMinPreservedGain, kMaxPreservedGain);
    co_await preserveThroughHolder(container, ispKey(camera, IspPropertyType::exposureGain), preservedGain);
    devLogInfo("Preserved exposure and gain values for manual mode", kExposureTag);
  } catch (...) {
    // The error ends here, which lets applyExposureMode continue with the mode write.
    devLogError("Error preserving exposure/gain values: " + errorText(std::current_exception()), kExposureTag);
  }
}

// With no watched keys, no holder's change rebuilds this toggle. The labels are copied to a local
// so that the closure owns them and does not need the strategy.
std::optional<ModeToggleModel> DisabledModeToggleStrategy::model(ProviderContainer&, const CameraEntity&) const {
  std::vector<QString> labels = labels_;
  return ModeToggleModel{
      {}, [labels]() { return ModeToggleButtonFactory::standard(std::nullopt, false, false, labels, nullptr); }};
}

}  // namespace kv
