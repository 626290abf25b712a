/*
 * Checks the functions that turn a control's state into its colours, borders and text styles. They
 * take everything as arguments and keep no state, so each test is a table of inputs with the
 * expected result. The tables mainly fix which condition wins when several hold at once: disabled
 * comes before pressed, and pressed before hovered. The last test repeats a few results for each
 * predefined theme, to tell colours that follow the theme from those that are fixed.
 */
#include <gtest/gtest.h>

#include "presentation/theme/control_colors.h"

// A namespace of its own keeps the using-directive below out of the files compiled with this one.
namespace kv::control_colors_checks {
namespace {

using namespace control_colors;

const ThemeColors& theme() { return PredefinedThemes::oceanBlue(); }
const QColor kGrey = argb(0xFF556069);
const QColor kWhite = argb(0xFFFFFFFF);
// Fully transparent, the result expected where a control paints no fill or overlay.
const QColor kNone(0, 0, 0, 0);
const QColor kCustom = argb(0xFF123456);

// The first value is hovered and the second pressed. press() is pressed without the pointer over
// the control, and hoverPress() sets both, which shows which of the two wins.
Interaction rest() { return {false, false}; }
Interaction hover() { return {true, false}; }
Interaction press() { return {false, true}; }
Interaction hoverPress() { return {true, true}; }

TEST(ControlColorsTest, ActionButtonStyleChoice) {
  EXPECT_EQ(actionButtonStyle(true, true), IconButtonStyle::iconColorStates);  // colour states win
  EXPECT_EQ(actionButtonStyle(true, false), IconButtonStyle::iconColorStates);
  EXPECT_EQ(actionButtonStyle(false, true), IconButtonStyle::transparent);
  EXPECT_EQ(actionButtonStyle(false, false), IconButtonStyle::filled);
}

TEST(ControlColorsTest, ActionButtonIconColour) {
  struct Case {
    bool disabled, colorStates;
    Interaction state;
    QColor expected;
  };
  // Disabled gives grey even with hover and press set. Without colour states the caller's own
  // colour stays through hover and press, and with them that colour is used only at rest.
  const Case cases[] = {
      {true, true, hoverPress(), kGrey},
      {true, false, rest(), kGrey},
      {false, false, hoverPress(), kCustom},  // no colour states: the rest colour always
      {false, false, hover(), kCustom},
      {false, true, hoverPress(), theme().pressedColor},
      {false, true, press(), theme().pressedColor},
      {false, true, hover(), theme().hoverColor},
      {false, true, rest(), kCustom},
  };
  for (const auto& c : cases) {
    // Prints the four inputs on failure, since the rows have no names.
    EXPECT_EQ(actionButtonIconColor(theme(), kCustom, c.disabled, c.colorStates, c.state), c.expected)
        << c.disabled << c.colorStates << c.state.hovered << c.state.pressed;
  }
}

TEST(ControlColorsTest, IconButtonFillAndOverlay) {
  struct Case {
    IconButtonStyle style;
    bool disabled;
    Interaction state;
    QColor fill;
    bool tinted;
  };
  // The filled style shows its state in the fill and never gets a tint. The transparent one keeps
  // an empty fill and is tinted instead. With colour states neither changes, because the icon
  // itself carries the state. A disabled filled button keeps its rest fill and does not turn grey.
  const Case cases[] = {
      {IconButtonStyle::filled, false, rest(), theme().buttonColor, false},
      {IconButtonStyle::filled, false, hover(), theme().hoverColor, false},
      {IconButtonStyle::filled, false, hoverPress(), theme().pressedColor, false},
      {IconButtonStyle::filled, true, hoverPress(), theme().buttonColor, false},
      {IconButtonStyle::transparent, false, rest(), kNone, false},
      {IconButtonStyle::transparent, false, hover(), kNone, true},
      {IconButtonStyle::transparent, false, press(), kNone, true},
      {IconButtonStyle::transparent, true, hover(), kNone, false},
      {IconButtonStyle::iconColorStates, false, hoverPress(), kNone, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    EXPECT_EQ(iconButtonFill(theme(), c.style, c.disabled, c.state), c.fill);
    // Only whether there is a tint is tested, so its exact shade can change without breaking this
    // test.
    EXPECT_EQ(iconButtonOverlay(c.style, c.disabled, c.state).alpha() > 0, c.tinted);
  }
}

TEST(ControlColorsTest, InteractiveButtonIconColour) {
  struct Case {
    bool disabled, selected;
    Interaction state;
    QColor expected;
  };
  // A selected button at rest has the same colour as a hovered one, so the two cannot be told
  // apart. A press still wins over selection.
  const Case cases[] = {
      {true, true, hoverPress(), kGrey},
      {false, true, press(), theme().pressedColor},
      {false, false, press(), theme().pressedColor},
      {false, false, hover(), theme().hoverColor},
      {false, true, rest(), theme().hoverColor},
      {false, false, rest(), kWhite},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(interactiveButtonIconColor(theme(), c.disabled, c.selected, c.state), c.expected);
  }
}

TEST(ControlColorsTest, ThemedTextButtonFillAndText) {
  struct Case {
    bool disabled, transparent, initiallyHovered;
    Interaction state;
    QColor expected;
  };
  // Transparent matters only at rest: hovering or pressing gives such a button the same fills as
  // an ordinary one. Initially hovered also changes just the rest fill, and it loses to
  // transparent when both are set.
  const Case cases[] = {
      {false, false, false, rest(), theme().buttonColor},
      {false, false, false, hover(), theme().hoverColor},
      {false, false, false, hoverPress(), theme().pressedColor},
      {false, true, false, rest(), kNone},
      {false, true, false, hover(), theme().hoverColor},
      {false, true, false, press(), theme().pressedColor},
      {false, false, true, rest(), theme().hoverColor},
      {false, true, true, rest(), kNone},                       // transparency is tested first
      {true, false, false, hoverPress(), theme().buttonColor},  // disabled: rest fill, no states
  };
  for (const auto& c : cases) {
    EXPECT_EQ(themedTextButtonFill(theme(), c.disabled, c.transparent, c.initiallyHovered, c.state), c.expected);
  }
  EXPECT_EQ(themedTextButtonTextColor(true), kGrey);
  EXPECT_EQ(themedTextButtonTextColor(false), argb(0xFFB5CCD8));
}

TEST(ControlColorsTest, DialogButtonKeepsItsFixedColours) {
  const QColor orange = argb(0xFFF56323);
  // Disabled is tested first, so hover and press have no effect on the grey look.
  EXPECT_EQ(dialogButtonLook(true, hoverPress()), (DialogButtonLook{kGrey, kGrey, 0, kNone}));
  EXPECT_EQ(dialogButtonLook(false, hoverPress()), (DialogButtonLook{argb(0xFFC44F1C), kWhite, 0, kNone}));
  EXPECT_EQ(dialogButtonLook(false, hover()), (DialogButtonLook{orange, kWhite, 0, kNone}));
  // At rest the orange and white of the hovered look change places, and this is the only state
  // with a border.
  EXPECT_EQ(dialogButtonLook(false, rest()), (DialogButtonLook{kWhite, orange, 1.5, orange}));
}

TEST(ControlColorsTest, DropdownArrowTextAndItems) {
  // Both flags are set, and the disabled look wins: the arrow is grey and points down as if the
  // list were closed.
  EXPECT_EQ(dropdownArrow(theme(), true, true), (ArrowLook{"move_down", kGrey}));
  EXPECT_EQ(dropdownArrow(theme(), false, true), (ArrowLook{"move_up", theme().hoverColor}));
  EXPECT_EQ(dropdownArrow(theme(), false, false), (ArrowLook{"move_down", kWhite}));
  EXPECT_EQ(dropdownTextColor(true), kGrey);
  EXPECT_EQ(dropdownTextColor(false), argb(0xFFB5CCD8));
  // The same colour as the enabled text, at about half opacity (128 of 255).
  EXPECT_EQ(dropdownBorderColor(), QColor(0xB5, 0xCC, 0xD8, 128));
  EXPECT_EQ(dropdownItemOverlay(theme(), true), theme().hoverColor);
  EXPECT_EQ(dropdownItemOverlay(theme(), false), kNone);
  EXPECT_EQ(dropdownEntryTextColor(true), kWhite);
  EXPECT_EQ(dropdownEntryTextColor(false), kGrey);
}

TEST(ControlColorsTest, RadioTilesAndOptionCards) {
  const QColor text = argb(0xFFB5CCD8);
  struct Case {
    bool enabled, flag;
    QColor mark, overlay;
  };
  // When disabled, both rows give grey for mark and overlay, so the flag no longer shows. When
  // enabled and set, the mark and the overlay take two different theme colours.
  const Case cases[] = {
      {true, true, theme().hoverColor, theme().buttonColor},
      {true, false, text, text},
      {false, true, kGrey, kGrey},
      {false, false, kGrey, kGrey},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(radioTileMarkColor(theme(), c.enabled, c.flag), c.mark);
    EXPECT_EQ(radioTileOverlayColor(theme(), c.enabled, c.flag), c.overlay);
  }
  // Run over each theme because the card mixes both kinds of colour: the orange of the chosen card
  // and the dark blue of the other are fixed, while the rest comes from the theme.
  for (const auto& t : PredefinedThemes::allThemes()) {
    EXPECT_EQ(radioOptionCardLook(t, true), (OptionCardLook{3.5, argb(0xFFF56323), t.primaryColor}));
    EXPECT_EQ(radioOptionCardLook(t, false), (OptionCardLook{1, t.buttonColor, argb(0xFF224E73)}));
  }
}

TEST(ControlColorsTest, FieldsAndPickerRows) {
  const QColor border = argb(0xFF707C8E);
  // The thick border in the theme's colour needs both flags. If either one is missing, the border
  // is the thin plain one.
  EXPECT_EQ(fileSelectorBorder(theme(), true, true), (FieldBorder{3.5, theme().hoverColor}));
  EXPECT_EQ(fileSelectorBorder(theme(), true, false), (FieldBorder{1, border}));
  EXPECT_EQ(fileSelectorBorder(theme(), false, true), (FieldBorder{1, border}));
  EXPECT_EQ(fileSelectorTextStyle(theme(), true), (TextStyle{12, 600, theme().primaryColor}));
  EXPECT_EQ(fileSelectorTextStyle(theme(), false), (TextStyle{12, 400, kGrey}));
  // The width is 2 in both states, so the field's border changes colour but not thickness.
  EXPECT_EQ(fileNameFieldBorder(theme(), true), (FieldBorder{2, theme().primaryColor}));
  EXPECT_EQ(fileNameFieldBorder(theme(), false), (FieldBorder{2, border}));
  // The chosen row uses the hover colour at 20 percent opacity, so what lies behind the row still
  // shows through.
  EXPECT_EQ(pickerRowFill(theme(), true), withOpacity(theme().hoverColor, 0.2));
  EXPECT_EQ(pickerRowFill(theme(), false), kNone);
  EXPECT_EQ(pickerRowWeight(true), 700);
  EXPECT_EQ(pickerRowWeight(false), 400);
}

TEST(ControlColorsTest, ThemedColoursFollowTheTheme) {
  for (const auto& t : PredefinedThemes::allThemes()) {
    SCOPED_TRACE(t.name.toStdString());
    EXPECT_EQ(themedTextButtonFill(t, false, false, false, rest()), t.buttonColor);
    EXPECT_EQ(interactiveButtonIconColor(t, false, true, rest()), t.hoverColor);
    EXPECT_EQ(dropdownArrow(t, false, true).color, t.hoverColor);
    // The dialog button takes no theme at all, so its orange must be the same in each round.
    EXPECT_EQ(dialogButtonLook(false, hover()).fill, argb(0xFFF56323));
  }
}

}  // namespace
}  // namespace kv::control_colors_checks
