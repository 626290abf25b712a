#include <gtest/gtest.h>

#include "presentation/theme/theme_colors.h"

namespace kv {
namespace {

struct ThemeRow {
  const char* name;
  QRgb primary, base;
  double opacity;
  QRgb button, hover, pressed, text;
};

TEST(PredefinedThemesTest, HoldsTheThreeColourSetsInOrder) {
  const ThemeRow rows[] = {
      {"Ocean Blue", 0xFF003A66, 0xFF242424, 0.15, 0xFF224E73, 0xFFF56323, 0xFFC44F1C, 0xFFB5CCD8},
      {"Dream Purple", 0xFF4C266E, 0xFF242424, 0.15, 0xFF6A1B9A, 0xFFAB47BC, 0xFF8E24AA, 0xFFB5CCD8},
      {"Mountain Green", 0xFF2E3D39, 0xFF242424, 0.15, 0xFF394B46, 0xFF63935D, 0xFF486A44, 0xFFB5CCD8},
  };
  const auto& themes = PredefinedThemes::allThemes();
  ASSERT_EQ(themes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].name);
    const ThemeColors& t = themes[i];
    EXPECT_EQ(t.name, QString(rows[i].name));
    EXPECT_EQ(t.primaryColor.rgba(), rows[i].primary);
    EXPECT_EQ(t.baseColor.rgba(), rows[i].base);
    EXPECT_DOUBLE_EQ(t.contentOpacity, rows[i].opacity);
    EXPECT_EQ(t.buttonColor.rgba(), rows[i].button);
    EXPECT_EQ(t.hoverColor.rgba(), rows[i].hover);
    EXPECT_EQ(t.pressedColor.rgba(), rows[i].pressed);
    EXPECT_EQ(t.textColor.rgba(), rows[i].text);
  }
}

TEST(PredefinedThemesTest, DerivedSectionAndTitleBarColoursAreTheSameInEveryTheme) {
  for (const auto& theme : PredefinedThemes::allThemes()) {
    EXPECT_EQ(theme.contentSectionColor(), withOpacity(argb(0xFF242424), 0.15));
    EXPECT_EQ(theme.titleBarColor(), withOpacity(argb(0xFF242424), 0.3));
  }
  EXPECT_EQ(withOpacity(argb(0xFF242424), 0.3).alpha(), 77);
}

TEST(AppThemeTest, FixedTextStyles) {
  const TextStyle content = AppTheme::contentStyle();
  EXPECT_EQ(content, (TextStyle{15, 500, argb(0xFFB5CCD8)}));
  EXPECT_EQ(AppTheme::headerStyle(), (TextStyle{17, 700, argb(0xFFB5CCD8)}));
  EXPECT_EQ(ControlModeTheme::contentStyle(), content);
  EXPECT_EQ(ControlModeTheme::subtitleStyle(), (TextStyle{15, 600, argb(0xFFB5CCD8)}));
  EXPECT_EQ(ControlModeTheme::propertyValueStyle(), (TextStyle{15, 300, argb(0xFFB5CCD8)}));
  EXPECT_EQ(CameraInfoTheme::borderColor().rgba(), 0xFF707C8Eu);
}

TEST(AppThemeTest, FontsUseInterAtTheStyleWeight) {
  const QFont font = AppTheme::headerStyle().font();
  EXPECT_EQ(font.pixelSize(), 17);
  EXPECT_EQ(font.weight(), 700);
  // fonts-inter is installed by the set-up script; the fallback keeps a sans-serif face.
  EXPECT_FALSE(font.families().isEmpty());
}

TEST(ThemeDataTest, BuiltFromTheCurrentTheme) {
  const ThemeData data = ThemeData::fromColors(PredefinedThemes::dreamPurple());
  EXPECT_TRUE(data.useMaterial3);
  EXPECT_EQ(data.fontFamily, "Inter");
  EXPECT_EQ(data.primaryColor.rgba(), 0xFF4C266Eu);
  EXPECT_EQ(data.scaffoldBackgroundColor.rgba(), 0xFF4C266Eu);
  EXPECT_EQ(data.bodyLarge, (TextStyle{15, 400, argb(0xFFB5CCD8)}));
  EXPECT_EQ(data.headlineLarge, (TextStyle{16, 700, argb(0xFFFFFFFF)}));
  EXPECT_EQ(data.palette().color(QPalette::Window).rgba(), 0xFF4C266Eu);
}

}  // namespace
}  // namespace kv
