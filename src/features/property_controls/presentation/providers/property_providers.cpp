#include "features/property_controls/presentation/providers/property_providers.h"

#include <stdexcept>

#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/presentation/providers/camera_providers.h"

namespace kv {
namespace {

constexpr const char* kTag = "BasePropertyProvider";
constexpr const char* kUnexpectedTag = "BasePropertyProviders";
constexpr const char* kNoResponse = "Camera did not respond. This may be a hardware issue. Please try again.";

bool containsText(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

Provider<std::shared_ptr<UvcPropertyUseCases>> uvcPropertyUseCasesProvider(
    "uvcPropertyUseCasesProvider", [](Ref&) -> std::shared_ptr<UvcPropertyUseCases> {
      throw std::logic_error("UvcPropertyUseCases must be provided at app startup");
    });
Provider<std::shared_ptr<IspPropertyUseCases>> ispPropertyUseCasesProvider(
    "ispPropertyUseCasesProvider", [](Ref&) -> std::shared_ptr<IspPropertyUseCases> {
      throw std::logic_error("IspPropertyUseCases must be provided at app startup");
    });

Provider<std::optional<CameraEntity>> propertyMainCameraProvider("propertyMainCameraProvider",
                                                                 [](Ref& ref) -> std::optional<CameraEntity> {
                                                                   return ref.watch(selectedCameraProvider)->camera();
                                                                 });

ProviderFamily<NotifierProvider<BasePropertyNotifier>, PropertyKey> propertyProvider(
    "propertyProvider", [](const PropertyKey& key) {
      return [key](Ref& ref) -> std::shared_ptr<BasePropertyNotifier> {
        // The holder is marked disposed before its container goes, so the container outlives every
        // call made while the holder is mounted.
        ProviderContainer* container = &ref.container();
        auto mainCamera = [container]() { return container->read(propertyMainCameraProvider); };
        std::shared_ptr<BasePropertyNotifier> notifier;
        if (key.isUvc()) {
          notifier = std::make_shared<UvcPropertyNotifier>(ref.read(uvcPropertyUseCasesProvider), key, mainCamera);
        } else {
          notifier = std::make_shared<IspPropertyNotifier>(ref.read(ispPropertyUseCasesProvider), key, mainCamera);
        }
        notifier->start();
        return notifier;
      };
    });

void BasePropertyNotifier::start() { spawn(load()); }

QCoro::Task<std::optional<BasePropertyEntity>> BasePropertyNotifier::readValue() {
  auto self = shared_from_this();
  std::optional<Result<BasePropertyEntity>> read;
  std::string unexpected;
  try {
    read = co_await useCases_->get->call(key_.camera(), key_.type());
  } catch (...) {
    unexpected = errorText(std::current_exception());
  }
  if (!mounted()) co_return std::nullopt;
  if (!read) {
    devLogError("❌ " + name() + ": Unexpected error - " + unexpected, kUnexpectedTag);
    BasePropertyState next = state();
    next.isLoading = false;
    next.failure = ServerFailure("Unexpected error: " + unexpected);
    setState(std::move(next));
    co_return std::nullopt;
  }
  if (read->isLeft()) {
    devLogError("❌ " + name() + ": Property load failed - " + read->leftValue().message(), kTag);
    BasePropertyState next = state();
    next.isLoading = false;
    next.failure = read->leftValue();
    setState(std::move(next));
    co_return std::nullopt;
  }
  const BasePropertyEntity& entity = read->rightValue();
  devLogInfo("✅ " + name() + ": Property loaded - value=" + std::to_string(entity.value()) +
                 ", mode=" + toString(entity.mode()),
             kTag);
  co_return entity;
}

QCoro::Task<> BasePropertyNotifier::load() {
  auto self = shared_from_this();
  {
    BasePropertyState next = state();
    next.isLoading = true;
    next.failure.reset();
    setState(std::move(next));
  }
  std::optional<BasePropertyEntity> entity = co_await readValue();
  if (!entity || !mounted()) co_return;
  std::optional<Result<PropertyRangeEntity>> range;
  std::string unexpected;
  try {
    range = co_await useCases_->range->call(key_.camera(), key_.type());
  } catch (...) {
    unexpected = errorText(std::current_exception());
  }
  if (!mounted()) co_return;
  BasePropertyState next = state();
  next.isLoading = false;
  next.property = *entity;
  if (!range) {
    devLogError("❌ " + name() + ": Range load error - " + unexpected, kUnexpectedTag);
    next.failure = ServerFailure("Range load error: " + unexpected);
  } else if (range->isLeft()) {
    devLogError("❌ " + name() + ": Range load failed - " + range->leftValue().message(), kTag);
    next.failure = range->leftValue();
  } else {
    const PropertyRangeEntity& r = range->rightValue();
    devLogInfo("✅ " + name() + ": Range loaded - min=" + std::to_string(r.min) + ", max=" + std::to_string(r.max) +
                   ", default=" + std::to_string(r.defaultValue),
               kTag);
    next.range = r;
    next.failure.reset();
  }
  setState(std::move(next));
}

QCoro::Task<> BasePropertyNotifier::refreshPropertyOnly() {
  auto self = shared_from_this();
  {
    BasePropertyState next = state();
    next.isLoading = true;
    next.failure.reset();
    setState(std::move(next));
  }
  std::optional<BasePropertyEntity> entity = co_await readValue();
  if (!entity || !mounted()) co_return;
  BasePropertyState next = state();
  next.isLoading = false;
  next.property = *entity;
  next.failure.reset();
  setState(std::move(next));
}

bool BasePropertyNotifier::hasMainCamera() const {
  if (!mounted() || !mainCamera_) return false;
  try {
    return mainCamera_().has_value();
  } catch (...) {
    return false;
  }
}

QCoro::Task<> BasePropertyNotifier::updateValue(int value) {
  if (!state().property || !hasMainCamera()) co_return;
  co_await write(state().property->copyWith(std::nullopt, value));
}

QCoro::Task<> BasePropertyNotifier::setMode(PropertyMode mode) {
  if (!state().property || !hasMainCamera()) co_return;
  co_await write(createPropertyWithUpdatedValues(*state().property, mode));
}

// The optimistic write, to the camera of the key. Only the latest write's answer counts: an older
// one that succeeds or fails after a newer write has started changes nothing. A failure of the
// latest write restores the previous entity; the holder then re-reads what the camera holds.
QCoro::Task<> BasePropertyNotifier::write(BasePropertyEntity next) {
  auto self = shared_from_this();
  const int serial = ++writeSerial_;
  const BasePropertyEntity old = *state().property;
  {
    BasePropertyState shown = state();
    shown.property = next;
    setState(std::move(shown));
  }
  std::optional<Result<Unit>> written;
  std::string unexpected;
  try {
    written = co_await useCases_->set->call(key_.camera(), next);
  } catch (...) {
    unexpected = errorText(std::current_exception());
  }
  if (!mounted() || serial != writeSerial_) co_return;
  BasePropertyState after = state();
  if (written && written->isRight()) {
    after.failure.reset();
    setState(std::move(after));
    co_return;
  }
  std::string message;
  if (written) {
    message = containsText(written->leftValue().message(), "Timeout") ? kNoResponse : written->leftValue().message();
  } else {
    message = containsText(unexpected, "timeout") || containsText(unexpected, "Timeout")
                  ? kNoResponse
                  : "Unexpected error: " + unexpected;
  }
  after.property = old;
  after.failure = CameraFailure(message);
  setState(std::move(after));
  // Re-read what the camera holds; the write's failure stays shown. A write started meanwhile
  // keeps its own value.
  std::optional<BasePropertyEntity> held = co_await readValue();
  if (!held || !mounted() || serial != writeSerial_) co_return;
  BasePropertyState reread = state();
  reread.property = *held;
  setState(std::move(reread));
}

// Writes the camera's default with mode auto to the key's camera, then re-reads.
QCoro::Task<> BasePropertyNotifier::resetToDefault() {
  if (!hasMainCamera()) co_return;
  auto self = shared_from_this();
  std::optional<BasePropertyEntity> entity;
  if (state().range && state().property) {
    entity = state().property->copyWith(PropertyMode::auto_, state().range->defaultValue);
  }
  {
    BasePropertyState next = state();
    next.isLoading = true;
    setState(std::move(next));
  }
  std::optional<Result<Unit>> done;
  std::string unexpected;
  try {
    if (entity) {
      done = co_await useCases_->set->call(key_.camera(), *entity);
    } else {
      done = co_await useCases_->reset->call(key_.camera(), key_.type());
    }
  } catch (...) {
    unexpected = errorText(std::current_exception());
  }
  if (!mounted()) co_return;
  if (!done) done = failure<Unit>(ServerFailure("Unexpected error: " + unexpected));
  if (done->isLeft()) {
    BasePropertyState next = state();
    next.isLoading = false;
    next.failure = done->leftValue();
    setState(std::move(next));
    co_return;
  }
  spawn(refreshPropertyOnly());
}

ProviderFamily<Provider<std::optional<UnifiedPropertyState>>, PropertyKey> unifiedPropertyStateProvider(
    "unifiedPropertyStateProvider",
    [](const PropertyKey& key) {
      return [key](Ref& ref) -> std::optional<UnifiedPropertyState> {
        auto holder = ref.watch(propertyProvider(key));
        if (!holder || holder->isUvc() != key.isUvc()) return std::nullopt;
        UnifiedPropertyState unified{holder->state(), key.type(), key.camera(), holder->state().isEnabled()};
        if (key.isUvc() && key.uvcType() == UvcPropertyType::gain) {
          try {
            auto exposure = ref.watch(propertyProvider(uvcKey(key.camera(), UvcPropertyType::exposure)));
            if (exposure && exposure->state().property && exposure->state().property->mode() == PropertyMode::auto_) {
              unified.enabled = false;
            }
          } catch (...) {
          }
        }
        if (!key.isUvc() && key.ispType() == IspPropertyType::jpegQuality) {
          try {
            std::optional<CameraEntity> main = ref.watch(propertyMainCameraProvider);
            if (main && main->devicePath() == key.devicePath()) {
              if (auto format = main->selectedFormat(); format && format->format() != KyImageFormat::mjpg) {
                unified.enabled = false;
              }
            }
          } catch (...) {
          }
        }
        return unified;
      };
    },
    false);

}  // namespace kv
