#pragma once

#include <QMargins>
#include <functional>
#include <optional>

#include "presentation/theme/control_colors.h"
#include "presentation/widgets/buttons/focusable_button.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv {

struct ThemedTextButtonConfig {
  QString text;
  std::function<void()> onPressed = nullptr;       // absent: disabled
  std::optional<QMargins> padding = std::nullopt;  // default 12 horizontal, 0 vertical
  std::optional<FontIcon> leadingIcon = std::nullopt;
  std::optional<double> width = std::nullopt;
  std::optional<double> height = std::nullopt;
  std::optional<Qt::Alignment> alignment = std::nullopt;
  std::optional<double> fontSize = std::nullopt;  // default 12
  bool isInitiallyHovered = false;
  bool isBackgroundTransparent = false;
};

// A flat, square-cornered text button filled with the theme's button colour.
class ThemedTextButton : public FocusableButton {
  Q_OBJECT
 public:
  explicit ThemedTextButton(ThemedTextButtonConfig config, QWidget* parent = nullptr);

  const ThemedTextButtonConfig& config() const { return config_; }
  void setOnPressed(std::function<void()> onPressed);
  void setButtonText(const QString& text);
  void setLeadingIcon(std::optional<FontIcon> icon);

  bool isButtonEnabled() const { return static_cast<bool>(config_.onPressed); }
  bool isActionable() const override { return isButtonEnabled(); }
  bool isHovered() const { return hovered_; }
  QColor currentFill() const;
  QColor currentTextColor() const { return control_colors::themedTextButtonTextColor(!isButtonEnabled()); }
  QMargins effectivePadding() const { return config_.padding.value_or(QMargins(12, 0, 12, 0)); }
  // The text as painted (cut with an ellipsis when it does not fit).
  QString displayedText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  QColor focusMarkColor() const override { return currentTextColor(); }
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QFont textFont() const;
  QRect contentRect() const;

  ThemedTextButtonConfig config_;
  ThemeColors theme_;
  bool hovered_ = false;
  bool pressed_ = false;
};

// The outlined dialog button with fixed orange-and-white colours, `width` x 45.
class DialogThemedTextButton : public FocusableButton {
  Q_OBJECT
 public:
  static DialogThemedTextButton* styleA(QString text, std::function<void()> onPressed, double width,
                                        QWidget* parent = nullptr);

  void setOnPressed(std::function<void()> onPressed);
  bool isButtonEnabled() const { return static_cast<bool>(onPressed_); }
  bool isActionable() const override { return isButtonEnabled(); }
  control_colors::DialogButtonLook currentLook() const;

 protected:
  QColor focusMarkColor() const override { return currentLook().text; }
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  DialogThemedTextButton(QString text, std::function<void()> onPressed, double width, QWidget* parent);

  std::function<void()> onPressed_;
  bool hovered_ = false;
  bool pressed_ = false;
};

}  // namespace kv
