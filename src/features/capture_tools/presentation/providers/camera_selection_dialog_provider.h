#pragma once

#include <qcoro/qcorotask.h>
#include <memory>
#include <optional>

#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "core/services/preference_store_opener.h"

namespace kv {

struct CameraSelectionDialogState {
  bool shouldShowDialog = true;
  bool isInitialized = false;
  bool isLoading = false;

  CameraSelectionDialogState copyWith(std::optional<bool> shouldShowDialog = std::nullopt,
                                      std::optional<bool> isInitialized = std::nullopt,
                                      std::optional<bool> isLoading = std::nullopt) const {
    return {shouldShowDialog.value_or(this->shouldShowDialog), isInitialized.value_or(this->isInitialized),
            isLoading.value_or(this->isLoading)};
  }
  bool operator==(const CameraSelectionDialogState&) const = default;
};

// Whether the camera selection dialog opens at start-up ("show_camera_selection_dialog").
class CameraSelectionDialogNotifier : public StateNotifier<CameraSelectionDialogState> {
  Q_OBJECT
 public:
  static constexpr const char* kShowDialogKey = "show_camera_selection_dialog";

  // Reads the preference at once.
  explicit CameraSelectionDialogNotifier(PreferenceStoreOpener openStore = defaultPreferenceStoreOpener());

  // Publishes the value at once, then stores it (held in memory only without a store).
  QCoro::Task<> setShouldShowDialog(bool value);
  QCoro::Task<> enableDialog() { return setShouldShowDialog(true); }
  QCoro::Task<> disableDialog() { return setShouldShowDialog(false); }

 private:
  void load();

  PreferenceStoreOpener openStore_;
  std::shared_ptr<PreferenceStore> store_;
};

extern const NotifierProvider<CameraSelectionDialogNotifier> cameraSelectionDialogProvider;
// The current state's shouldShowDialog.
extern const Provider<bool> shouldShowCameraSelectionDialogProvider;

}  // namespace kv
