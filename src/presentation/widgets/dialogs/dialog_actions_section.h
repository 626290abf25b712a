#pragma once

#include <QWidget>
#include <functional>

#include "core/platform/state/provider.h"
#include "features/camera_management/presentation/providers/add_camera_dialog_state.h"

namespace kv {

class ThemedTextButton;

// The full-width "Confirm" of the add and edit camera dialog, enabled only while the dialog's
// choice can be confirmed with its camera ready.
class DialogActionsSection : public QWidget {
  Q_OBJECT
 public:
  DialogActionsSection(AddCameraDialogState state, std::function<void()> onConfirm, QWidget* parent = nullptr);

  // A rebuild by the dialog.
  void setState(AddCameraDialogState state);
  ThemedTextButton* confirmButton() const { return confirm_; }

 private:
  void refresh();

  AddCameraDialogState state_;
  std::function<void()> onConfirm_;
  ThemedTextButton* confirm_ = nullptr;
  ProviderSubscription readySubscription_;
};

}  // namespace kv
