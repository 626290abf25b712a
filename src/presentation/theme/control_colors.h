#pragma once

#include <QColor>
#include <QString>

#include "presentation/theme/theme_colors.h"

// Colour-by-state rules of the shared controls: small pure functions that the views paint with.
namespace kv::control_colors {

// Pointer state of a control.
struct Interaction {
  bool hovered = false;
  bool pressed = false;
};

// --- ActionButton ---

// Which of the three icon-button styles an ActionButton uses (first match).
enum class IconButtonStyle { iconColorStates, transparent, filled };
IconButtonStyle actionButtonStyle(bool useIconColorStates, bool isBackgroundTransparent);

// Icon colour: disabled grey; without colour states the rest colour; else pressed, hovered, rest.
QColor actionButtonIconColor(const ThemeColors& theme, const QColor& iconColor, bool isDisabled,
                             bool useIconColorStates, Interaction state);

// Fill of an icon button: filled style pressed > hovered > button colour (disabled keeps the
// rest fill); the other two styles are transparent.
QColor iconButtonFill(const ThemeColors& theme, IconButtonStyle style, bool isDisabled, Interaction state);

// Hover and press tint over an icon button: the transparent style keeps the toolkit's light
// tint; the colour-state style and the filled style have none.
QColor iconButtonOverlay(IconButtonStyle style, bool isDisabled, Interaction state);

// --- InteractiveButton ---

// disabled grey > pressed > hovered or selected > white.
QColor interactiveButtonIconColor(const ThemeColors& theme, bool isDisabled, bool isSelected, Interaction state);

// --- ThemedTextButton ---

// pressed > hovered > transparent > initially hovered > button colour; a disabled button has no
// hover or press state.
QColor themedTextButtonFill(const ThemeColors& theme, bool isDisabled, bool isBackgroundTransparent,
                            bool isInitiallyHovered, Interaction state);
// 0xFF556069 when disabled, else 0xFFB5CCD8.
QColor themedTextButtonTextColor(bool isDisabled);

// --- DialogThemedTextButton (fixed colours, not themed) ---

struct DialogButtonLook {
  QColor fill;
  QColor text;
  double borderWidth = 0;  // 0: no border
  QColor border;
  bool operator==(const DialogButtonLook&) const = default;
};
DialogButtonLook dialogButtonLook(bool isDisabled, Interaction state);

// --- ThemedDropdown ---

struct ArrowLook {
  QString svgName;
  QColor color;
  bool operator==(const ArrowLook&) const = default;
};
// disabled: "move_down" grey; open: "move_up" hover colour; else "move_down" white.
ArrowLook dropdownArrow(const ThemeColors& theme, bool isDisabled, bool isMenuOpen);
// Text of the closed button and of the hint.
QColor dropdownTextColor(bool isDisabled);
// 0xFFB5CCD8 at 50 %.
QColor dropdownBorderColor();
// Overlay of a menu item: the hover colour while hovered, none otherwise.
QColor dropdownItemOverlay(const ThemeColors& theme, bool hovered);
// Text of a menu entry that may be disabled (the camera list): white or grey.
QColor dropdownEntryTextColor(bool selectable);

// --- Radio choices (configuration tiles and option cards) ---

// Radio mark of a configuration tile.
QColor radioTileMarkColor(const ThemeColors& theme, bool enabled, bool checked);
// Overlay of a configuration tile's radio mark.
QColor radioTileOverlayColor(const ThemeColors& theme, bool enabled, bool hovered);

struct OptionCardLook {
  double borderWidth = 1;
  QColor border;
  QColor label;
  bool operator==(const OptionCardLook&) const = default;
};
// Selected: 3.5 px orange border, label in the primary colour; else 1 px button colour, 0xFF224E73.
OptionCardLook radioOptionCardLook(const ThemeColors& theme, bool selected);

// --- Text fields ---

struct FieldBorder {
  double width = 1;
  QColor color;
  bool operator==(const FieldBorder&) const = default;
};
// File selector field: 3.5 px hover colour when focused, else 1 px 0xFF707C8E.
FieldBorder fileSelectorBorder(const ThemeColors& theme, bool enabled, bool focused);
// File selector text: weight 600 in the primary colour when enabled, else 400 grey.
TextStyle fileSelectorTextStyle(const ThemeColors& theme, bool enabled);
// File name field of the save picker: 2 px primary colour when focused, else 2 px 0xFF707C8E.
FieldBorder fileNameFieldBorder(const ThemeColors& theme, bool focused);

// --- File picker list ---

// Row fill: the hover colour at 20 % for the selected file, else none.
QColor pickerRowFill(const ThemeColors& theme, bool selected);
// Name weight: 700 for the selected file, else 400.
int pickerRowWeight(bool selected);

}  // namespace kv::control_colors
