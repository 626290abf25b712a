#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/interactive_button.h"
#include "presentation/widgets/buttons/themed_text_button.h"

namespace kv {

// Named arguments of the factory, with their defaults.
struct ButtonFactorySvgActionOptions {
  std::optional<double> height = std::nullopt;
  double iconSize = 42;
  bool isBackgroundTransparent = false;
  bool isDisabled = false;
  std::function<void(bool)> onHovered = nullptr;
  bool useIconColorStates = false;
  std::optional<double> width = std::nullopt;
};

struct ButtonFactoryIconActionOptions {
  std::optional<double> height = std::nullopt;
  QColor iconColor = Qt::white;
  double iconSize = 42;
  bool isBackgroundTransparent = false;
  bool isCircular = false;
  bool isDisabled = false;
  bool useIconColorStates = false;
  std::optional<double> width = std::nullopt;
};

struct ButtonFactoryToggleOptions {
  double iconSize = 42;
  bool isDisabled = false;
};

struct ButtonFactoryTextOptions {
  std::optional<Qt::Alignment> alignment = std::nullopt;
  std::optional<double> fontSize = std::nullopt;
  std::optional<double> height = std::nullopt;
  bool isBackgroundTransparent = false;
  std::optional<FontIcon> leadingIcon = std::nullopt;
  std::optional<double> width = std::nullopt;
};

// The only way views make buttons: fixed sizes and defaults of each kind.
class ButtonFactory {
 public:
  using Callback = std::function<void()>;

  using SvgActionOptions = ButtonFactorySvgActionOptions;
  static ActionButton* createSvgActionButton(Callback onPressed, const QString& svgName,
                                             SvgActionOptions options = SvgActionOptions(), QWidget* parent = nullptr);

  using IconActionOptions = ButtonFactoryIconActionOptions;
  static ActionButton* createIconActionButton(FontIcon icon, Callback onPressed,
                                              IconActionOptions options = IconActionOptions(),
                                              QWidget* parent = nullptr);

  using ToggleOptions = ButtonFactoryToggleOptions;
  static InteractiveButton* createSvgToggleButton(bool initialState, const QString& normalSvg,
                                                  std::function<void(bool)> onToggle, const QString& selectedSvg,
                                                  ToggleOptions options = ToggleOptions(), QWidget* parent = nullptr);

  using TextOptions = ButtonFactoryTextOptions;
  static ThemedTextButton* createThemedTextButton(Callback onPressed, const QString& text,
                                                  TextOptions options = TextOptions(), QWidget* parent = nullptr);
  // 55 x 35, font 10, padding 6 horizontal and 4 vertical.
  static ThemedTextButton* createSmallThemedTextButton(Callback onPressed, const QString& text,
                                                       bool isInitiallyHovered = false, QWidget* parent = nullptr);
  // 90 x 45, font 15.
  static ThemedTextButton* createMediumThemedTextButton(Callback onPressed, const QString& text,
                                                        QWidget* parent = nullptr);
  // 120 x 45, font 15.
  static ThemedTextButton* createLargeThemedTextButton(Callback onPressed, const QString& text,
                                                       QWidget* parent = nullptr);
  // 200 x 45, font 15.
  static ThemedTextButton* createFirmwareUpdateButton(Callback onPressed, const QString& text,
                                                      QWidget* parent = nullptr);
  // `width` x 45, fixed orange-and-white colours.
  static DialogThemedTextButton* createDialogButtonStyleA(Callback onPressed, const QString& text, double width,
                                                          QWidget* parent = nullptr);
};

// The three shared icon-button styles, as data the icon buttons paint from.
struct IconButtonStyleSpec {
  bool isCircular = false;
  control_colors::IconButtonStyle kind = control_colors::IconButtonStyle::filled;
  std::optional<double> fixedSize;  // a square, when set
  int padding = 0;
};

class ButtonStyles {
 public:
  // Fill pressed > hovered > button colour; a fixed square of `size`.
  static IconButtonStyleSpec createIconButtonStyle(bool isCircular, double size);
  // Transparent fill; a fixed square of `iconSize` when given.
  static IconButtonStyleSpec createTransparentButtonStyle(bool isCircular,
                                                          std::optional<double> iconSize = std::nullopt);
  // Transparent fill and no hover or press tint.
  static IconButtonStyleSpec createIconColorStateButtonStyle(bool isCircular);
};

}  // namespace kv
