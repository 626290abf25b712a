/*
 * Keeps one Confirm button in step with the providers: refresh() reads the camera-ready flag,
 * hands it to the dialog notifier's validity check and gives the button either the confirm
 * callback or no handler.
 */
#include "presentation/widgets/dialogs/dialog_actions_section.h"

#include <QHBoxLayout>

#include "features/camera_management/presentation/providers/add_camera_dialog_provider.h"
#include "features/camera_management/presentation/providers/dialog_camera_provider.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/buttons/themed_text_button.h"

namespace kv {

DialogActionsSection::DialogActionsSection(AddCameraDialogState state, std::function<void()> onConfirm, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), onConfirm_(std::move(onConfirm)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  confirm_ = ButtonFactory::createThemedTextButton(nullptr, "Confirm", {.fontSize = 14, .height = 35}, this);
  confirm_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row->addWidget(confirm_);
  // The callback ignores both values it is given, because refresh() reads the flag again from the
  // container.
  readySubscription_ = ProviderContainer::root().listen<bool>(isDialogCameraReadyProvider,
                                                              [this](const bool&, const bool&) { refresh(); });
  // The button was created without a handler, so this call sets its first real state instead of
  // waiting for the flag to change.
  refresh();
}

void DialogActionsSection::setState(AddCameraDialogState state) {
  state_ = std::move(state);
  refresh();
}

void DialogActionsSection::refresh() {
  auto& root = ProviderContainer::root();
  const bool ready = root.read(isDialogCameraReadyProvider);
  const bool confirmable = root.read(addCameraDialogNotifierProvider)->isValidForConfirmation(ready);
  confirm_->setOnPressed(confirmable ? onConfirm_ : nullptr);
}

}  // namespace kv
