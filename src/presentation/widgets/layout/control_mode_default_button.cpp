#include "presentation/widgets/layout/control_mode_default_button.h"

#include <QHBoxLayout>
#include <QPointer>
#include <variant>

#include "core/platform/async.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/layout/control_mode_default_reset.h"

namespace kv {

ControlModeDefaultButton::ControlModeDefaultButton(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ButtonFactory::TextOptions options;
  options.fontSize = 9;
  options.height = 30;
  options.width = 58;
  button_ = ButtonFactory::createThemedTextButton(nullptr, "Default", options, this);
  layout->addWidget(button_, 0, Qt::AlignVCenter);
  QPointer<ControlModeDefaultButton> self(this);
  cameraSubscription_ = ProviderContainer::root().listen(selectedCameraProvider, [self]() {
    if (self) self->refresh();
  });
  refresh();
}

void ControlModeDefaultButton::refresh() {
  const SelectedCameraValue value = ProviderContainer::root().read(selectedCameraProvider)->state();
  const bool ready = value.hasData() && value.value() && value.value()->isInitialized();
  if (!ready) {
    button_->setOnPressed(nullptr);
    return;
  }
  QPointer<ControlModeDefaultButton> self(this);
  button_->setOnPressed([self]() {
    if (self) spawn(self->handleDefaultReset());
  });
}

QCoro::Task<> ControlModeDefaultButton::handleDefaultReset() {
  QPointer<ControlModeDefaultButton> self(this);
  resetting_ = true;
  const ResetResult result = co_await ControlModeDefaultReset::perform(ProviderContainer::root());
  if (!self) co_return;
  resetting_ = false;
  if (!isVisible()) co_return;
  if (const auto* success = std::get_if<ResetSuccess>(&result)) {
    SnackbarService::showSuccess(this, QString::fromStdString(success->message));
  } else {
    SnackbarService::showError(this, QString::fromStdString(std::get<ResetFailure>(result).message));
  }
}

}  // namespace kv
