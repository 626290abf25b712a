#include "presentation/widgets/buttons/button_factory.h"

namespace kv {

ActionButton* ButtonFactory::createSvgActionButton(Callback onPressed, const QString& svgName, SvgActionOptions o,
                                                   QWidget* parent) {
  ActionButtonConfig config;
  config.svgName = svgName;
  config.onHovered = std::move(o.onHovered);
  config.onPressed = std::move(onPressed);
  config.iconSize = o.iconSize;
  config.iconColor = Qt::white;
  config.isDisabled = o.isDisabled;
  config.isBackgroundTransparent = o.isBackgroundTransparent;
  config.useIconColorStates = o.useIconColorStates;
  config.isCircular = false;
  config.width = o.width;
  config.height = o.height;
  return new ActionButton(std::move(config), parent);
}

ActionButton* ButtonFactory::createIconActionButton(FontIcon icon, Callback onPressed, IconActionOptions o,
                                                    QWidget* parent) {
  ActionButtonConfig config;
  config.icon = icon;
  config.onPressed = std::move(onPressed);
  config.iconSize = o.iconSize;
  config.iconColor = o.iconColor;
  config.isDisabled = o.isDisabled;
  config.isBackgroundTransparent = o.isBackgroundTransparent;
  config.useIconColorStates = o.useIconColorStates;
  config.isCircular = o.isCircular;
  config.width = o.width;
  config.height = o.height;
  return new ActionButton(std::move(config), parent);
}

InteractiveButton* ButtonFactory::createSvgToggleButton(bool initialState, const QString& normalSvg,
                                                        std::function<void(bool)> onToggle, const QString& selectedSvg,
                                                        ToggleOptions o, QWidget* parent) {
  return new InteractiveButton(normalSvg, selectedSvg, std::move(onToggle), o.iconSize, o.isDisabled, initialState,
                               parent);
}

ThemedTextButton* ButtonFactory::createThemedTextButton(Callback onPressed, const QString& text, TextOptions o,
                                                        QWidget* parent) {
  ThemedTextButtonConfig config;
  config.text = text;
  config.onPressed = std::move(onPressed);
  config.leadingIcon = o.leadingIcon;
  config.width = o.width;
  config.height = o.height;
  config.alignment = o.alignment;
  config.fontSize = o.fontSize;
  config.isBackgroundTransparent = o.isBackgroundTransparent;
  return new ThemedTextButton(std::move(config), parent);
}

namespace {
ThemedTextButton* preset(ButtonFactory::Callback onPressed, const QString& text, double width, double height,
                         double fontSize, std::optional<QMargins> padding, bool initiallyHovered, QWidget* parent) {
  ThemedTextButtonConfig config;
  config.text = text;
  config.onPressed = std::move(onPressed);
  config.padding = padding;
  config.width = width;
  config.height = height;
  config.fontSize = fontSize;
  config.isInitiallyHovered = initiallyHovered;
  return new ThemedTextButton(std::move(config), parent);
}
}  // namespace

ThemedTextButton* ButtonFactory::createSmallThemedTextButton(Callback onPressed, const QString& text,
                                                             bool isInitiallyHovered, QWidget* parent) {
  return preset(std::move(onPressed), text, 55, 35, 10, QMargins(6, 4, 6, 4), isInitiallyHovered, parent);
}

ThemedTextButton* ButtonFactory::createMediumThemedTextButton(Callback onPressed, const QString& text,
                                                              QWidget* parent) {
  return preset(std::move(onPressed), text, 90, 45, 15, std::nullopt, false, parent);
}

ThemedTextButton* ButtonFactory::createLargeThemedTextButton(Callback onPressed, const QString& text, QWidget* parent) {
  return preset(std::move(onPressed), text, 120, 45, 15, std::nullopt, false, parent);
}

ThemedTextButton* ButtonFactory::createFirmwareUpdateButton(Callback onPressed, const QString& text, QWidget* parent) {
  return preset(std::move(onPressed), text, 200, 45, 15, std::nullopt, false, parent);
}

DialogThemedTextButton* ButtonFactory::createDialogButtonStyleA(Callback onPressed, const QString& text, double width,
                                                                QWidget* parent) {
  return DialogThemedTextButton::styleA(text, std::move(onPressed), width, parent);
}

IconButtonStyleSpec ButtonStyles::createIconButtonStyle(bool isCircular, double size) {
  return {isCircular, control_colors::IconButtonStyle::filled, size, 0};
}

IconButtonStyleSpec ButtonStyles::createTransparentButtonStyle(bool isCircular, std::optional<double> iconSize) {
  return {isCircular, control_colors::IconButtonStyle::transparent, iconSize, 0};
}

IconButtonStyleSpec ButtonStyles::createIconColorStateButtonStyle(bool isCircular) {
  return {isCircular, control_colors::IconButtonStyle::iconColorStates, std::nullopt, 0};
}

}  // namespace kv
