#include "features/camera_management/presentation/widgets/control_mode_toggle.h"

#include <QHBoxLayout>
#include <QPointer>

#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/property_controls/presentation/widgets/mode_toggle_button.h"

namespace kv {

ControlModeToggleLook ControlModeToggle::lookFor(const AsyncValue<std::optional<CameraEntity>>& mainCamera) {
  ControlModeToggleLook look;
  if (mainCamera.hasError()) return look;
  look.shown = true;
  std::optional<CameraEntity> camera;
  if (mainCamera.hasData()) camera = mainCamera.value();
  if (!camera) {
    look.identity = "control_mode_disabled";
    return look;
  }
  const ControlMode mode = camera->controlMode();
  look.identity = QString::fromStdString("control_mode_" + mode.name());
  look.enabled = camera->interfaceType() != KyCameraInterfaceType::mipiCsi2;
  if (look.enabled) look.selectedIndex = mode == ControlMode::uvc ? 0 : 1;
  return look;
}

ControlModeToggle::ControlModeToggle(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QPointer<ControlModeToggle> self(this);
  cameraSubscription_ = ProviderContainer::root().listen(selectedCameraProvider, [self]() {
    if (self) self->refresh();
  });
  refresh();
}

bool ControlModeToggle::isSwitchShown() const { return button_ && !button_->isHidden(); }

QSize ControlModeToggle::sizeHint() const { return button_ ? button_->sizeHint() : QSize(0, 0); }

void ControlModeToggle::refresh() {
  const ControlModeToggleLook look = lookFor(ProviderContainer::root().read(selectedCameraProvider)->state());
  if (!look.shown) {
    // Absent, with its place kept so that the title bar keeps its layout.
    if (!button_) replaceButton("control_mode_disabled", ModeToggleButtonFactory::controlMode(std::nullopt, false, {}));
    button_->hide();
    return;
  }
  std::function<void(std::optional<int>)> onToggle;
  if (look.enabled) {
    // Not awaited: the switch follows when the main camera is published with its new mode.
    onToggle = [](std::optional<int> index) {
      if (!index || (*index != 0 && *index != 1)) return;
      ProviderContainer::root()
          .read(selectedCameraProvider)
          ->setControlMode(*index == 0 ? ControlMode::uvc : ControlMode::isp);
    };
  }
  ModeToggleButtonConfig config = ModeToggleButtonFactory::controlMode(look.selectedIndex, look.enabled, onToggle);
  if (button_ && button_->objectName() == look.identity) {
    button_->setConfig(std::move(config));
  } else {
    replaceButton(look.identity, std::move(config));
  }
  button_->show();
}

void ControlModeToggle::replaceButton(const QString& identity, ModeToggleButtonConfig config) {
  // The keyboard goes on on the same entry of the new switch.
  int keyboardOn = -1;
  for (int i = 0; button_ && i < button_->entryCount(); ++i) {
    if (button_->entry(i)->hasFocus()) keyboardOn = i;
  }
  if (button_) {
    // The old switch may be the sender of the tap that changed the mode.
    layout()->removeWidget(button_);
    button_->hide();
    button_->deleteLater();
  }
  button_ = new ModeToggleButton(std::move(config), this);
  button_->setObjectName(identity);
  layout()->addWidget(button_);
  updateGeometry();
  if (keyboardOn >= 0 && keyboardOn < button_->entryCount()) {
    button_->show();
    button_->entry(keyboardOn)->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace kv
