/*
 * Lays out a switch and three buttons in one row and turns each press into a coroutine that works
 * on the main camera. What is drawn is computed afresh from the selected camera and the streaming
 * flags: a subscription to each provider calls refresh(), which sets the switch and binds or
 * unbinds the handlers. Each button action takes the ready camera, awaits operations held in env_
 * and reports through a snackbar. The widget can be destroyed during an await, so the actions copy
 * what they need from env_ beforehand and test a QPointer on resuming, before they use members
 * again.
 */
#include "features/profile_management/presentation/widgets/osp_profile_settings_content.h"

#include <QHBoxLayout>
#include <QPointer>
#include <exception>

#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/profile_management/domain/usecases/activate_osp_profile_use_case.h"
#include "features/profile_management/presentation/providers/profile_providers.h"
#include "features/profile_management/presentation/utils/profile_button_rules.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/common/animated_switch.h"
#include "presentation/widgets/common/snackbar_service.h"

namespace kv {
namespace {

constexpr const char* kTag = "OSPProfileSettings";

QString messageText(const std::string& value) { return QString::fromStdString(value); }

// The flag setter reports no outcome; the camera control holder publishes the camera it changed,
// and only when the change succeeded.
QCoro::Task<Result<CameraEntity>> setFlagOfMainCamera(ProviderContainer& store, KyOspProfileFlag flag) {
  // The shared pointer keeps the notifier alive across the await, so the listener is removed from
  // the same object it was added to.
  std::shared_ptr<CameraControlNotifier> control = store.read(cameraControlProvider);
  auto changed = std::make_shared<std::optional<CameraEntity>>();
  // Registered before the flag is set, since a camera published during the await would otherwise
  // be missed. The callback owns a share of the result, and when several cameras are published the
  // last one stays.
  const int listener = control->listen([changed](const auto&, const auto& next) {
    if (next.hasData() && next.value()) *changed = next.value();
  });
  co_await store.read(selectedCameraProvider)->setOspProfileFlag(flag);
  control->removeListener(listener);
  // A published camera counts only if it carries the requested flag. Asking for enabled and
  // receiving a camera that still says disabled gives the failure below, just as receiving no
  // camera does.
  if (*changed && (*changed)->ospProfileFlag() == flag) co_return success(**changed);
  co_return failure<CameraEntity>(CameraFailure("Failed to set OSP profile flag to " + toString(flag)));
}

// Each operation is filled in separately, so a caller can replace one and keep the rest. The
// container is left as it is here; the constructor resolves a null one.
OSPProfileSettingsContent::Environment withDefaults(OSPProfileSettingsContent::Environment env) {
  if (!env.setFlag) env.setFlag = setFlagOfMainCamera;
  if (!env.publishCamera) {
    env.publishCamera = [](ProviderContainer& store, const CameraEntity& camera) {
      store.read(selectedCameraProvider)->updateCameraState(camera);
    };
  }
  if (!env.refreshAfterActivation) {
    env.refreshAfterActivation = [](ProviderContainer& store, const CameraEntity& camera) {
      return OspProfileOperations::refreshAfterActivation(store, camera);
    };
  }
  if (!env.resetToDefaults) {
    env.resetToDefaults = [](ProviderContainer& store, const CameraEntity& camera) {
      return OspProfileOperations::resetToDefaults(store, camera);
    };
  }
  return env;
}

}  // namespace

OSPProfileSettingsContent::OSPProfileSettingsContent(Environment environment, QWidget* parent)
    : QWidget(parent), env_(withDefaults(std::move(environment))) {
  // Has to be settled before the subscriptions and refresh() below, which dereference it.
  if (!env_.container) env_.container = &ProviderContainer::root();
  // The callbacks hold this guarded pointer instead of the raw one. It turns null when the widget
  // is destroyed, so a late notification does nothing.
  QPointer<OSPProfileSettingsContent> self(this);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  switch_ = new AnimatedSwitch({}, this);
  row->addWidget(switch_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  // The buttons start without an action; refresh() gives them one when the panel's state allows
  // it.
  auto button = [&](const QString& label) {
    auto* b = ButtonFactory::createSmallThemedTextButton(nullptr, label, false, this);
    row->addWidget(b);
    return b;
  };
  activate_ = button("Activate");
  save_ = button("Save");
  clear_ = button("Clear");

  cameraSubscription_ = env_.container->listen(selectedCameraProvider, [self] {
    if (self) self->refresh();
  });
  streamSubscription_ = env_.container->listen(cameraStreamProvider, [self] {
    if (self) self->refresh();
  });
  // Needs the switch and all three buttons to exist, so it runs last.
  refresh();
}

std::optional<CameraEntity> OSPProfileSettingsContent::readyCamera() const {
  return profile_panel::readyCamera(env_.container->read(selectedCameraProvider)->state());
}

// Reads the camera from the provider again, so it tells what the store holds now and not what a
// setter returned. Without a camera it is false.
bool OSPProfileSettingsContent::flagSaved() const {
  const std::optional<CameraEntity> camera = env_.container->read(selectedCameraProvider)->camera();
  return camera && camera->ospProfileFlag() == KyOspProfileFlag::enabledAndSave;
}

OspPanelControls OSPProfileSettingsContent::controls() const {
  const SelectedCameraValue camera = env_.container->read(selectedCameraProvider)->state();
  const StreamingFlags& streams = env_.container->read(cameraStreamProvider)->state();
  bool streaming = false;
  if (camera.hasData() && camera.value()) {
    // Flags are kept per device path. A path with no entry counts as not streaming, as does a
    // state without a camera, where the lookup is skipped.
    const auto found = streams.find(camera.value()->devicePath());
    streaming = found != streams.end() && found->second;
  }
  return osp_panel::controls(camera, streaming);
}

void OSPProfileSettingsContent::refresh() {
  const OspPanelControls shown = controls();
  QPointer<OSPProfileSettingsContent> self(this);
  // An unusable switch gets an empty callback, so moving it cannot reach switchChanged().
  switch_->setConfig({.value = shown.switchOn,
                      .onChanged = shown.switchUsable ? std::function<void(bool)>([self](bool on) {
                        if (self) self->switchChanged(on);
                      })
                                                      : std::function<void(bool)>()});
  const QString hint = shown.streamingHint ? QString(osp_panel::kStreamingHint) : QString();
  // Takes the action as a member pointer so that one piece of code serves the three buttons. With
  // buttons off the handler is an empty function, and the tool tip is set on every pass so that an
  // old streaming hint is cleared once it no longer applies.
  auto bind = [&](ThemedTextButton* button, QCoro::Task<> (OSPProfileSettingsContent::*action)()) {
    button->setOnPressed(shown.buttons ? std::function<void()>([self, action] {
      // The press handler returns at once; spawn() runs the coroutine on its own, which is why
      // each action has to handle its own errors and the widget's lifetime.
      if (self) spawn(((*self).*action)());
    })
                                       : std::function<void()>());
    button->setToolTip(hint);
  };
  bind(activate_, &OSPProfileSettingsContent::activateProfile);
  bind(save_, &OSPProfileSettingsContent::saveProfile);
  bind(clear_, &OSPProfileSettingsContent::clearProfile);
}

void OSPProfileSettingsContent::switchChanged(bool on) {
  if (!readyCamera()) return;
  // The lambda captures nothing and receives its values as parameters. Parameters are copied into
  // the coroutine frame, while captures would vanish with the temporary lambda at the first
  // suspension.
  spawn([](ProviderContainer* store, auto setFlag, KyOspProfileFlag flag) -> QCoro::Task<> {
    co_await setFlag(*store, flag);
  }(env_.container, env_.setFlag, on ? KyOspProfileFlag::enabled : KyOspProfileFlag::disabled));
}

QCoro::Task<> OSPProfileSettingsContent::activateProfile() {
  QPointer<OSPProfileSettingsContent> self(this);
  devLogInfo("OSP Profile Activate pressed", kTag);
  try {
    const std::optional<CameraEntity> camera = readyCamera();
    if (!camera) {
      SnackbarService::showError(this, "Camera must be initialized before activating OSP profile");
      co_return;
    }
    // Taken into locals now, because env_ belongs to the widget and may be gone after the first
    // await.
    ProviderContainer* store = env_.container;
    auto publish = env_.publishCamera;
    auto refreshProperties = env_.refreshAfterActivation;
    auto useCase = store->read(activateOspProfileUseCaseProvider);
    const Result<CameraEntity> activated = co_await useCase->call(*camera);
    if (!self) co_return;
    if (activated.isLeft()) {
      SnackbarService::showError(self,
                                 "Failed to activate OSP profile: " + messageText(activated.leftValue().message()));
      co_return;
    }
    // The activated camera reaches the store before its properties are read again, so the store
    // already has it if that refresh throws.
    publish(*store, activated.rightValue());
    co_await refreshProperties(*store, activated.rightValue());
    if (!self) co_return;
    SnackbarService::showSuccess(self, "OSP profile activated successfully");
  } catch (...) {
    // Logged even when the widget is gone; only the snackbar depends on it.
    const std::string error = errorText(std::current_exception());
    devLogError("OSP Profile activation failed with error: " + error, kTag);
    if (self) SnackbarService::showError(self, "Unexpected error during OSP profile activation: " + messageText(error));
  }
}

// Success and the not-ready case return early. A reported failure and an exception both leave
// their text in `error` and meet at the single report at the end.
QCoro::Task<> OSPProfileSettingsContent::saveProfile() {
  QPointer<OSPProfileSettingsContent> self(this);
  devLogInfo("OSP Profile Save pressed", kTag);
  std::string error;
  try {
    if (!readyCamera()) {
      SnackbarService::showError(this, "Camera must be initialized before saving OSP profile");
      co_return;
    }
    ProviderContainer* store = env_.container;
    auto setFlag = env_.setFlag;
    const Result<CameraEntity> changed = co_await setFlag(*store, KyOspProfileFlag::enabledAndSave);
    if (!self) co_return;
    // Green only once the camera keeps its settings.
    if (changed.isRight() && flagSaved()) {
      devLogInfo("OSP Profile saved successfully", kTag);
      SnackbarService::showSuccess(self, "OSP profile saved successfully");
      co_return;
    }
    // Two cases end here: the setter failed and its message is used, or it succeeded while the
    // provider's camera carries another flag, for which a fixed text is used.
    error = changed.isLeft() ? changed.leftValue().message() : "OSP profile flag is not EnabledAndSave";
  } catch (...) {
    error = errorText(std::current_exception());
  }
  devLogError("OSP Profile save failed with error: " + error, kTag);
  if (self) SnackbarService::showError(self, "Unexpected error during OSP profile save: " + messageText(error));
}

QCoro::Task<> OSPProfileSettingsContent::clearProfile() {
  QPointer<OSPProfileSettingsContent> self(this);
  devLogInfo("OSP Profile Clear pressed", kTag);
  std::string error;
  try {
    const std::optional<CameraEntity> camera = readyCamera();
    if (!camera) {
      SnackbarService::showError(this, "Camera must be initialized before clearing OSP profile");
      co_return;
    }
    ProviderContainer* store = env_.container;
    auto setFlag = env_.setFlag;
    auto reset = env_.resetToDefaults;
    // The flag change follows even when the reset reports a failure. No widget check is needed
    // between the two awaits, since only locals are used there.
    const std::optional<std::string> resetFailure = co_await reset(*store, *camera);
    const Result<CameraEntity> changed = co_await setFlag(*store, KyOspProfileFlag::enabledAndSave);
    if (!self) co_return;
    // Green only when the resets and the flag change all succeeded.
    if (!resetFailure && changed.isRight() && flagSaved()) {
      devLogInfo("OSP Profile cleared successfully", kTag);
      SnackbarService::showSuccess(self, "OSP profile cleared successfully");
      co_return;
    }
    // The reset came first, so its failure is the one shown. If the flag change failed as well,
    // that second message is dropped.
    if (resetFailure) {
      error = *resetFailure;
    } else {
      error = changed.isLeft() ? changed.leftValue().message() : "OSP profile flag is not EnabledAndSave";
    }
  } catch (...) {
    error = errorText(std::current_exception());
  }
  devLogError("OSP Profile clear failed with error: " + error, kTag);
  if (self) SnackbarService::showError(self, "Unexpected error during OSP profile clear: " + messageText(error));
}

}  // namespace kv
