/*
 * Turns a control's state flags and the theme into the colours, borders and weights to paint. The
 * functions keep no state; nearly all test their conditions in order of precedence and return at
 * the first match, so reordering the tests changes the look. For icon buttons, actionButtonStyle
 * picks the style that iconButtonFill and iconButtonOverlay then take.
 */
#include "presentation/theme/control_colors.h"

namespace kv::control_colors {

namespace {
const QColor kTransparent(0, 0, 0, 0);
QColor disabledGrey() { return argb(colors::kDisabled); }
}  // namespace

// Colour states win when both flags are set, so such a button gets no overlay tint.
IconButtonStyle actionButtonStyle(bool useIconColorStates, bool isBackgroundTransparent) {
  if (useIconColorStates) return IconButtonStyle::iconColorStates;
  if (isBackgroundTransparent) return IconButtonStyle::transparent;
  return IconButtonStyle::filled;
}

QColor actionButtonIconColor(const ThemeColors& theme, const QColor& iconColor, bool isDisabled,
                             bool useIconColorStates, Interaction state) {
  // Tested first, so a disabled icon is grey in all styles and ignores the pointer.
  if (isDisabled) return disabledGrey();
  if (!useIconColorStates) return iconColor;
  if (state.pressed) return theme.pressedColor;
  if (state.hovered) return theme.hoverColor;
  return iconColor;
}

QColor iconButtonFill(const ThemeColors& theme, IconButtonStyle style, bool isDisabled, Interaction state) {
  if (style != IconButtonStyle::filled) return kTransparent;
  // A button is usually hovered while it is pressed, so pressed has to be tested before hovered.
  if (!isDisabled && state.pressed) return theme.pressedColor;
  if (!isDisabled && state.hovered) return theme.hoverColor;
  return theme.buttonColor;
}

QColor iconButtonOverlay(IconButtonStyle style, bool isDisabled, Interaction state) {
  if (style != IconButtonStyle::transparent || isDisabled) return kTransparent;
  // White at alpha 26 of 255 is about 10 %, and 20 of 255 about 8 %.
  if (state.pressed) return QColor(255, 255, 255, 26);
  if (state.hovered) return QColor(255, 255, 255, 20);
  return kTransparent;
}

QColor interactiveButtonIconColor(const ThemeColors& theme, bool isDisabled, bool isSelected, Interaction state) {
  if (isDisabled) return disabledGrey();
  if (state.pressed) return theme.pressedColor;
  // A selected button looks hovered all the time, yet still shows a press.
  if (state.hovered || isSelected) return theme.hoverColor;
  return argb(colors::kWhite);
}

QColor themedTextButtonFill(const ThemeColors& theme, bool isDisabled, bool isBackgroundTransparent,
                            bool isInitiallyHovered, Interaction state) {
  if (!isDisabled && state.pressed) return theme.pressedColor;
  if (!isDisabled && state.hovered) return theme.hoverColor;
  // Comes after the pointer states, so a transparent button fills in under the pointer, but before
  // the initial hover, which it therefore never shows.
  if (isBackgroundTransparent) return kTransparent;
  if (isInitiallyHovered) return theme.hoverColor;
  return theme.buttonColor;
}

QColor themedTextButtonTextColor(bool isDisabled) { return argb(isDisabled ? colors::kDisabled : colors::kText); }

DialogButtonLook dialogButtonLook(bool isDisabled, Interaction state) {
  const QColor white = argb(colors::kWhite);
  if (isDisabled) return {disabledGrey(), disabledGrey(), 0, kTransparent};
  if (state.pressed) return {argb(colors::kPressedOrange), white, 0, kTransparent};
  if (state.hovered) return {argb(colors::kAccentOrange), white, 0, kTransparent};
  // Only the resting button has a border. The other looks pass width 0 and swap the white fill for
  // a solid colour.
  return {white, argb(colors::kAccentOrange), 1.5, argb(colors::kAccentOrange)};
}

ArrowLook dropdownArrow(const ThemeColors& theme, bool isDisabled, bool isMenuOpen) {
  if (isDisabled) return {"move_down", disabledGrey()};
  if (isMenuOpen) return {"move_up", theme.hoverColor};
  return {"move_down", argb(colors::kWhite)};
}

QColor dropdownTextColor(bool isDisabled) { return argb(isDisabled ? colors::kDisabled : colors::kText); }

// Half of 255 is 127.5, which withOpacity rounds to alpha 128.
QColor dropdownBorderColor() { return withOpacity(argb(colors::kText), 0.5); }

QColor dropdownItemOverlay(const ThemeColors& theme, bool hovered) { return hovered ? theme.hoverColor : kTransparent; }

QColor dropdownEntryTextColor(bool selectable) { return argb(selectable ? colors::kWhite : colors::kDisabled); }

QColor radioTileMarkColor(const ThemeColors& theme, bool enabled, bool checked) {
  // A disabled tile is grey even when checked, so the colour alone does not tell the choice.
  if (!enabled) return disabledGrey();
  return checked ? theme.hoverColor : argb(colors::kText);
}

QColor radioTileOverlayColor(const ThemeColors& theme, bool enabled, bool hovered) {
  if (!enabled) return disabledGrey();
  return hovered ? theme.buttonColor : argb(colors::kText);
}

OptionCardLook radioOptionCardLook(const ThemeColors& theme, bool selected) {
  if (selected) return {3.5, argb(colors::kAccentOrange), theme.primaryColor};
  return {1, theme.buttonColor, argb(colors::kItemText)};
}

FieldBorder fileSelectorBorder(const ThemeColors& theme, bool enabled, bool focused) {
  // Focus counts only on an enabled field; a disabled one keeps the thin grey border.
  if (enabled && focused) return {3.5, theme.hoverColor};
  return {1, argb(colors::kBorderGrey)};
}

TextStyle fileSelectorTextStyle(const ThemeColors& theme, bool enabled) {
  if (enabled) return {12, 600, theme.primaryColor};
  return {12, 400, disabledGrey()};
}

FieldBorder fileNameFieldBorder(const ThemeColors& theme, bool focused) {
  return {2, focused ? theme.primaryColor : argb(colors::kBorderGrey)};
}

QColor pickerRowFill(const ThemeColors& theme, bool selected) {
  // 0.2 of 255 gives alpha 51, so what lies behind the row shows through.
  return selected ? withOpacity(theme.hoverColor, 0.2) : kTransparent;
}

int pickerRowWeight(bool selected) { return selected ? 700 : 400; }

}  // namespace kv::control_colors
