#pragma once

#include <functional>
#include <optional>

#include "presentation/theme/control_colors.h"
#include "presentation/widgets/buttons/focusable_button.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv {

// The settings of an ActionButton, in the order the views give them.
struct ActionButtonConfig {
  std::optional<FontIcon> icon = std::nullopt;    // drawn when svgName is absent
  std::optional<QString> svgName = std::nullopt;  // wins over icon
  std::function<void(bool)> onHovered = nullptr;
  std::function<void()> onPressed = nullptr;  // absent: the button cannot be clicked
  double iconSize = 42;
  QColor iconColor = Qt::white;
  bool isDisabled = false;
  bool isBackgroundTransparent = false;
  bool useIconColorStates = false;
  bool isCircular = false;
  std::optional<double> width = std::nullopt;
  std::optional<double> height = std::nullopt;
};

// An icon button showing an SVG asset or a font icon, with its own hover and press tracking.
// Follows the current theme.
class ActionButton : public FocusableButton {
  Q_OBJECT
 public:
  explicit ActionButton(ActionButtonConfig config, QWidget* parent = nullptr);

  const ActionButtonConfig& config() const { return config_; }
  void setOnPressed(std::function<void()> onPressed);
  void setIsDisabled(bool disabled);
  void setSvgName(const QString& name);
  void setIconColor(const QColor& color);

  bool isHovered() const { return hovered_; }
  bool isPressed() const { return pressed_; }
  // What is painted now.
  QColor currentIconColor() const;
  QColor currentFill() const;
  control_colors::IconButtonStyle buttonStyle() const;
  // True when a click runs onPressed.
  bool isClickable() const { return !config_.isDisabled && static_cast<bool>(config_.onPressed); }
  bool isActionable() const override { return isClickable(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  QColor focusMarkColor() const override { return currentIconColor(); }
  QRectF focusMarkArea() const override { return innerRect(); }
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The icon button inside the outer box.
  QRectF innerRect() const;
  void applySize();
  void setPressed(bool pressed);

  ActionButtonConfig config_;
  ThemeColors theme_;
  bool hovered_ = false;
  bool pressed_ = false;
};

}  // namespace kv
