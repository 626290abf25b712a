/*
 * Defines the three colour themes and builds fonts, text styles and the palette from them. Themes
 * and shared styles are function-local statics, made on first use, so they can refer to each other
 * without depending on start-up order. ThemeData::fromColors takes only the primary colour from a
 * theme, and palette then spreads the result over the Qt roles.
 */
#include "presentation/theme/theme_colors.h"

#include <QFontDatabase>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Fills the struct by position, so the order must match the members of ThemeColors. Base colour,
// content opacity and text colour are the same in each theme.
ThemeColors makeTheme(const char* name, QRgb primary, QRgb button, QRgb hover, QRgb pressed) {
  return ThemeColors{name,         argb(primary), argb(0xFF242424), 0.15,
                     argb(button), argb(hover),   argb(pressed),    argb(0xFFB5CCD8)};
}

}  // namespace

QColor withOpacity(const QColor& color, double opacity) {
  QColor c = color;
  // Replaces the old alpha instead of multiplying it. Out-of-range opacity is clamped: 0.15 gives
  // 38.25, stored as 38, and 1.7 gives 255.
  c.setAlpha(static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0)));
  return c;
}

QColor ThemeColors::contentSectionColor() const { return withOpacity(argb(0xFF242424), 0.15); }
QColor ThemeColors::titleBarColor() const { return withOpacity(argb(0xFF242424), 0.3); }

const ThemeColors& PredefinedThemes::oceanBlue() {
  static const ThemeColors theme = makeTheme("Ocean Blue", 0xFF003A66, 0xFF224E73, 0xFFF56323, 0xFFC44F1C);
  return theme;
}
const ThemeColors& PredefinedThemes::dreamPurple() {
  static const ThemeColors theme = makeTheme("Dream Purple", 0xFF4C266E, 0xFF6A1B9A, 0xFFAB47BC, 0xFF8E24AA);
  return theme;
}
const ThemeColors& PredefinedThemes::mountainGreen() {
  static const ThemeColors theme = makeTheme("Mountain Green", 0xFF2E3D39, 0xFF394B46, 0xFF63935D, 0xFF486A44);
  return theme;
}
const std::vector<ThemeColors>& PredefinedThemes::allThemes() {
  static const std::vector<ThemeColors> themes{oceanBlue(), dreamPurple(), mountainGreen()};
  return themes;
}

QFont interFont(double pixelSize, int weight) {
  // Asked once and kept, so Inter must be registered before the first call, or the fallback stays
  // for the rest of the run.
  static const bool hasInter = QFontDatabase::families().contains("Inter");
  QFont font;
  if (hasInter) {
    font.setFamilies({"Inter"});
  } else {
    font.setStyleHint(QFont::SansSerif);
    font.setFamilies({"DejaVu Sans", "Sans Serif"});
  }
  // Without shaping: Inter's contextual alternates would draw the letter x of "1920 x 1080" as a
  // multiplication sign. Latin text needs no shaping.
  font.setStyleStrategy(QFont::PreferNoShaping);
  // Qt takes whole pixel sizes above zero: 12.5 becomes 13, and 0.2 is raised to 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
  // Qt accepts weights from 1 to 1000 only.
  font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
  return font;
}

TextStyle AppTheme::contentStyle() { return TextStyle{15, 500, argb(colors::kText)}; }
const TextStyle& AppTheme::headerStyle() {
  static const TextStyle style{17, 700, argb(colors::kText)};
  return style;
}

TextStyle ControlModeTheme::contentStyle() { return AppTheme::contentStyle(); }
const TextStyle& ControlModeTheme::subtitleStyle() {
  static const TextStyle style{15, 600, argb(colors::kText)};
  return style;
}
const TextStyle& ControlModeTheme::propertyValueStyle() {
  static const TextStyle style{15, 300, argb(colors::kText)};
  return style;
}

QColor CameraInfoTheme::borderColor() { return argb(colors::kBorderGrey); }

ThemeData ThemeData::fromColors(const ThemeColors& colors) {
  ThemeData data;
  data.primaryColor = colors.primaryColor;
  data.scaffoldBackgroundColor = colors.primaryColor;
  data.bodyLarge = TextStyle{15, 400, argb(colors::kText)};
  data.headlineLarge = TextStyle{16, 700, argb(colors::kWhite)};
  return data;
}

// Roles not set here keep the values of a default-constructed palette.
QPalette ThemeData::palette() const {
  QPalette palette;
  palette.setColor(QPalette::Window, scaffoldBackgroundColor);
  palette.setColor(QPalette::Base, scaffoldBackgroundColor);
  palette.setColor(QPalette::Button, primaryColor);
  palette.setColor(QPalette::Highlight, primaryColor);
  palette.setColor(QPalette::WindowText, bodyLarge.color);
  palette.setColor(QPalette::Text, bodyLarge.color);
  palette.setColor(QPalette::ButtonText, bodyLarge.color);
  return palette;
}

}  // namespace kv
