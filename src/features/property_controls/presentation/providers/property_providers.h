#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/platform/state/provider.h"
#include "features/property_controls/domain/usecases/property_usecases.h"

namespace kv {

// The immutable state of one property holder.
struct BasePropertyState {
  bool isLoading = false;
  std::optional<BasePropertyEntity> property;
  std::optional<PropertyRangeEntity> range;
  std::optional<Failure> failure;

  // A property is present, not disabled and not in auto mode.
  bool isEnabled() const { return property && !property->isDisabled() && property->mode() != PropertyMode::auto_; }
  bool operator==(const BasePropertyState&) const = default;
};

// One property of one camera: loads on start, writes optimistically, re-reads and resets.
// Reads and writes go to the camera of its key; writes and resets need a main camera.
class BasePropertyNotifier : public StateNotifier<BasePropertyState>,
                             public std::enable_shared_from_this<BasePropertyNotifier> {
 public:
  using MainCamera = std::function<std::optional<CameraEntity>()>;

  // `mainCamera` gives the current main camera; without one the holder never writes.
  BasePropertyNotifier(std::shared_ptr<BasePropertyUseCases> useCases, PropertyKey key,
                       MainCamera mainCamera = MainCamera())
      : StateNotifier(BasePropertyState{}),
        useCases_(std::move(useCases)),
        key_(std::move(key)),
        mainCamera_(std::move(mainCamera)) {}

  const PropertyKey& key() const { return key_; }
  bool isUvc() const { return key_.isUvc(); }

  // Starts the first load; called once after construction.
  void start();
  QCoro::Task<> load();
  QCoro::Task<> updateValue(int value);
  QCoro::Task<> setMode(PropertyMode mode);
  QCoro::Task<> resetToDefault();
  QCoro::Task<> refreshPropertyOnly();

 protected:
  virtual BasePropertyEntity createPropertyWithUpdatedValues(const BasePropertyEntity& old, PropertyMode mode) const {
    return old.copyWith(mode, std::nullopt);
  }

 private:
  QCoro::Task<std::optional<BasePropertyEntity>> readValue();
  QCoro::Task<> write(BasePropertyEntity next);
  bool hasMainCamera() const;
  std::string name() const { return displayName(key_.type()); }

  std::shared_ptr<BasePropertyUseCases> useCases_;
  PropertyKey key_;
  MainCamera mainCamera_;
  int writeSerial_ = 0;
};

class UvcPropertyNotifier : public BasePropertyNotifier {
 public:
  using BasePropertyNotifier::BasePropertyNotifier;
};
class IspPropertyNotifier : public BasePropertyNotifier {
 public:
  using BasePropertyNotifier::BasePropertyNotifier;

 protected:
  BasePropertyEntity createPropertyWithUpdatedValues(const BasePropertyEntity& old, PropertyMode) const override {
    return old;
  }
};

// Fail when read without the start-up override.
extern Provider<std::shared_ptr<UvcPropertyUseCases>> uvcPropertyUseCasesProvider;
extern Provider<std::shared_ptr<IspPropertyUseCases>> ispPropertyUseCasesProvider;

// One holder per camera and property; equal keys share one holder. Auto-disposed.
extern ProviderFamily<NotifierProvider<BasePropertyNotifier>, PropertyKey> propertyProvider;

// The main camera as the property views see it: selectedCameraProvider's camera (none while loading or in error).
extern Provider<std::optional<CameraEntity>> propertyMainCameraProvider;

// The read-only view of a property's state with defaults and enabled rules.
struct UnifiedPropertyState {
  BasePropertyState state;
  PropertyType type;
  CameraEntity camera;
  bool enabled = false;

  bool isUvc() const { return kv::isUvc(type); }
  std::string displayName() const { return kv::displayName(type); }
  int value() const { return state.property ? state.property->value() : 0; }
  int min() const { return state.range ? state.range->min : 0; }
  int max() const { return state.range ? state.range->max : 100; }
  int step() const { return state.range ? state.range->step : 1; }
  int defaultValue() const { return state.range ? state.range->defaultValue : 0; }
  bool isAuto() const { return state.property && state.property->mode() == PropertyMode::auto_; }
  bool isLoading() const { return state.isLoading; }
  const std::optional<Failure>& failure() const { return state.failure; }
  bool hasValidData() const { return state.property && state.range; }
  bool isEnabled() const { return enabled; }
  bool operator==(const UnifiedPropertyState&) const = default;
};

// Not disposed automatically; none when the holder's state is of the other kind.
extern ProviderFamily<Provider<std::optional<UnifiedPropertyState>>, PropertyKey> unifiedPropertyStateProvider;

}  // namespace kv
