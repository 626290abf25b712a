#include "features/camera_management/presentation/widgets/camera_selection_helper.h"

#include <QRegularExpression>

#include "core/utils/shown_camera_name.h"

#include "features/camera_management/presentation/widgets/camera_selection_button.h"
#include "presentation/theme/theme_colors.h"

namespace kv {

std::map<QString, QString> CameraSelectionHelper::parseCameraInfo(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral(R"(^(.+?)\s*\((.+?)\)$)"));
  const auto match = pattern.match(text);
  if (!match.hasMatch()) return {{"deviceName", text}, {"cameraId", QString()}};
  const QString name = match.captured(1).trimmed();
  const QString id = match.captured(2).trimmed();
  return {{"deviceName", match.hasCaptured(1) ? name : QStringLiteral("Unknown Device")},
          {"cameraId", match.hasCaptured(2) ? id : QString()}};
}

CameraSelectionButton* CameraSelectionHelper::fromCameraString(const QString& text, std::function<void()> onPressed,
                                                               QWidget* parent) {
  const auto info = parseCameraInfo(shownCameraName(text));
  return new CameraSelectionButton(info.at("deviceName"), info.at("cameraId"), CameraButtonState::normal,
                                   std::move(onPressed), parent);
}

CameraButtonState CameraSelectionHelper::displayedState(CameraButtonState state, bool isPressed, bool isHovered) {
  if (state == CameraButtonState::disabled) return CameraButtonState::disabled;
  if (isPressed) return CameraButtonState::selected;
  if (isHovered) return CameraButtonState::hovered;
  return CameraButtonState::normal;
}

CameraButtonLook CameraSelectionHelper::lookOf(CameraButtonState displayed) {
  switch (displayed) {
    case CameraButtonState::normal:
      return {"camera_button", std::nullopt};
    case CameraButtonState::hovered:
      return {"camera_button_hovered", std::nullopt};
    case CameraButtonState::selected:
      return {"camera_button_pressed", std::nullopt};
    case CameraButtonState::disabled:
      return {"camera_button", argb(colors::kDisabled)};
  }
  return {"camera_button", std::nullopt};
}

}  // namespace kv
