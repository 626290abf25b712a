/*
 * Holds the flag that decides whether the camera selection dialog is shown, reading it from the
 * preference store during construction and writing changes back. Loading ends with isLoading
 * cleared on both paths, but isInitialized becomes true only when a store was opened. Changes are
 * published before they are saved, so a failed write is reported while the new value stays in the
 * state.
 */
#include "features/capture_tools/presentation/providers/camera_selection_dialog_provider.h"

#include "core/platform/preferences/preference_store.h"
#include "core/platform/text_forms.h"
#include "core/services/preference_save_failures.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {
constexpr const char* kTag = "CameraSelectionDialogProvider";
const char* flagText(bool value) { return value ? "true" : "false"; }
}  // namespace

CameraSelectionDialogNotifier::CameraSelectionDialogNotifier(PreferenceStoreOpener openStore)
    : StateNotifier(CameraSelectionDialogState{}), openStore_(std::move(openStore)) {
  load();
}

void CameraSelectionDialogNotifier::load() {
  setState(state().copyWith(std::nullopt, std::nullopt, true));
  try {
    store_ = openStore_();
    if (!store_) throw Exception("preference store unavailable");
  } catch (...) {
    // The null pointer marks memory-only operation: setShouldShowDialog() still publishes a value
    // but skips saving it.
    store_.reset();
    devLogError("Failed to initialize camera selection dialog provider: " + errorText(std::current_exception()), kTag);
    setState(state().copyWith(std::nullopt, false, false));
    return;
  }
  try {
    // A key that is present but yields no boolean is treated as an error, and the flag keeps its
    // current value. An absent key is normal and becomes true below.
    if (store_->containsKey(kShowDialogKey) && !store_->getBool(kShowDialogKey)) {
      throw Exception("The value stored under show_camera_selection_dialog is not a boolean");
    }
    const bool value = store_->getBool(kShowDialogKey).value_or(true);
    setState(state().copyWith(value));
    devLogInfo(std::string("Loaded camera selection dialog setting: shouldShow=") + flagText(value), kTag);
  } catch (...) {
    devLogError("Failed to load camera selection dialog settings: " + errorText(std::current_exception()), kTag);
  }
  // Also reached after a failed read: the store itself is open, so later changes can still be
  // saved.
  setState(state().copyWith(std::nullopt, true, false));
}

QCoro::Task<> CameraSelectionDialogNotifier::setShouldShowDialog(bool value) {
  setState(state().copyWith(value));
  if (!store_) co_return;
  auto saving = store_->setBool(kShowDialogKey, value);
  // The code after this await uses no member, only the parameter, the result and statics, so it
  // does not need the notifier to be alive.
  const Either<PreferenceError, Unit> written = co_await std::move(saving);
  if (written.isLeft()) {
    devLogError("Failed to save camera selection dialog settings: " + written.leftValue().message, kTag);
    PreferenceSaveFailures::instance().report("camera selection dialog settings", written.leftValue().message);
    co_return;
  }
  devLogInfo(std::string("Saved camera selection dialog setting: shouldShow=") + flagText(value), kTag);
}

const NotifierProvider<CameraSelectionDialogNotifier> cameraSelectionDialogProvider(
    "cameraSelectionDialogProvider", [](Ref&) { return std::make_shared<CameraSelectionDialogNotifier>(); });

const Provider<bool> shouldShowCameraSelectionDialogProvider("shouldShowCameraSelectionDialogProvider", [](Ref& ref) {
  return ref.watch(cameraSelectionDialogProvider)->state().shouldShowDialog;
});

}  // namespace kv
