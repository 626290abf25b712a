#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <vector>

namespace kv {

// The colour set of one theme.
struct ThemeColors {
  QString name;
  QColor primaryColor;
  QColor baseColor;
  double contentOpacity = 0.15;
  QColor buttonColor;
  QColor hoverColor;
  QColor pressedColor;
  QColor textColor;

  bool operator==(const ThemeColors&) const = default;

  // 0xFF242424 at opacity 0.15: the background of layout sections and panels.
  QColor contentSectionColor() const;
  // 0xFF242424 at opacity 0.3: the background of section title bars.
  QColor titleBarColor() const;
};

// The three themes of the application, "Ocean Blue" first.
struct PredefinedThemes {
  static const ThemeColors& oceanBlue();
  static const ThemeColors& dreamPurple();
  static const ThemeColors& mountainGreen();
  static const std::vector<ThemeColors>& allThemes();
};

// A colour from a 32-bit ARGB value.
inline QColor argb(QRgb value) { return QColor::fromRgba(value); }
// `color` with its alpha replaced by `opacity` (0..1).
QColor withOpacity(const QColor& color, double opacity);

// The typeface of the application; falls back to the plain sans-serif face when Inter is missing.
QFont interFont(double pixelSize, int weight);

// A text style: "Inter" at a size (logical pixels) and weight ("wght" axis), in a colour.
struct TextStyle {
  double size = 15;
  int weight = 400;
  QColor color;

  QFont font() const { return interFont(size, weight); }
  TextStyle withWeight(int w) const { return {size, w, color}; }
  TextStyle withSize(double s) const { return {s, weight, color}; }
  TextStyle withColor(QColor c) const { return {size, weight, std::move(c)}; }
  bool operator==(const TextStyle&) const = default;
};

// Fixed styles shared by every theme.
struct AppTheme {
  static TextStyle contentStyle();        // 15, 500, 0xFFB5CCD8 (made on each use)
  static const TextStyle& headerStyle();  // 17, 700, 0xFFB5CCD8
};

struct ControlModeTheme {
  static TextStyle contentStyle();               // same as AppTheme::contentStyle
  static const TextStyle& subtitleStyle();       // 15, 600
  static const TextStyle& propertyValueStyle();  // 15, 300
};

struct CameraInfoTheme {
  static QColor borderColor();  // 0xFF707C8E
};

// Fixed colours of the shared controls.
namespace colors {
inline constexpr QRgb kText = 0xFFB5CCD8;
inline constexpr QRgb kDisabled = 0xFF556069;
inline constexpr QRgb kAccentOrange = 0xFFF56323;
inline constexpr QRgb kPressedOrange = 0xFFC44F1C;
inline constexpr QRgb kBorderGrey = 0xFF707C8E;
inline constexpr QRgb kItemText = 0xFF224E73;
inline constexpr QRgb kErrorRed = 0xFFF44336;
inline constexpr QRgb kSuccessGreen = 0xFF4CAF50;
inline constexpr QRgb kWhite = 0xFFFFFFFF;
}  // namespace colors

// The application-wide look built from a theme (palette and base font of the root view).
struct ThemeData {
  bool useMaterial3 = true;
  QString fontFamily = "Inter";
  QColor primaryColor;
  QColor scaffoldBackgroundColor;
  TextStyle bodyLarge;      // 15, 400, 0xFFB5CCD8
  TextStyle headlineLarge;  // 16, 700, white

  static ThemeData fromColors(const ThemeColors& colors);
  QPalette palette() const;
};

}  // namespace kv
