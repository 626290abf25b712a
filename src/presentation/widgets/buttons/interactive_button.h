#pragma once

#include <functional>

#include "presentation/theme/control_colors.h"
#include "presentation/widgets/buttons/focusable_button.h"

namespace kv {

// A two-state SVG toggle: shows `normalSvg` or `selectedSvg` and flips on every press.
class InteractiveButton : public FocusableButton {
  Q_OBJECT
 public:
  InteractiveButton(QString normalSvg, QString selectedSvg, std::function<void(bool)> onToggle, double iconSize,
                    bool isDisabled, bool initialState, QWidget* parent = nullptr);

  bool isSelected() const { return selected_; }
  bool isHovered() const { return hovered_; }
  bool isPressed() const { return pressed_; }
  bool isToggleDisabled() const { return disabled_; }
  bool isActionable() const override { return !disabled_; }
  // A different initial state from the parent resets the selection; the same one keeps it.
  void setInitialState(bool initialState);
  void setIsDisabled(bool disabled);
  void setOnToggle(std::function<void(bool)> onToggle) { onToggle_ = std::move(onToggle); }

  QString currentSvg() const { return selected_ ? selectedSvg_ : normalSvg_; }
  QColor currentIconColor() const;
  QSize sizeHint() const override;

 protected:
  QColor focusMarkColor() const override { return currentIconColor(); }
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void toggleState();

  QString normalSvg_;
  QString selectedSvg_;
  std::function<void(bool)> onToggle_;
  double iconSize_;
  bool disabled_;
  bool initialState_;
  bool selected_;
  bool hovered_ = false;
  bool pressed_ = false;
  ThemeColors theme_;
};

}  // namespace kv
