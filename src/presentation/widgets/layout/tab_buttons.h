#pragma once

// The row of tab buttons in the home screen's header.

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>
#include <vector>

#include "presentation/models/layout_models.h"
#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/buttons/focusable_button.h"

namespace kv {

// The text styles of the tab buttons: AppTheme::contentStyle at weight 500.
struct TabButtonTheme {
  static const TextStyle& normalStyle();    // 0xFF003A66
  static const TextStyle& hoveredStyle();   // white
  static const TextStyle& selectedStyle();  // white
  static const TextStyle& pressedStyle();   // white
};

// What one tab button paints in an interaction state.
struct TabButtonLook {
  QColor fill;
  QColor textColor;
  TextStyle textStyle;
  bool operator==(const TabButtonLook&) const = default;
};
// First that holds: selected, hovered, pressed, otherwise.
TabButtonLook tabButtonLook(bool selected, bool hovered, bool pressed);

// One flat 150 x 33 tab button labelled with its tab; Tab stops on it, Space and Enter choose it.
class SingleTabButton : public FocusableButton {
  Q_OBJECT
 public:
  SingleTabButton(TabType tabType, bool isSelected, std::function<void()> onPressed, QWidget* parent = nullptr);

  TabType tabType() const { return tabType_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  bool isHovered() const { return hovered_; }
  bool isPressedDown() const { return pressed_; }
  TabButtonLook currentLook() const { return tabButtonLook(selected_, hovered_, pressed_); }

  QSize sizeHint() const override { return {150, 33}; }
  bool isActionable() const override { return true; }

 protected:
  QColor focusMarkColor() const override { return currentLook().textColor; }
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TabType tabType_;
  bool selected_;
  bool hovered_ = false;
  bool pressed_ = false;
  std::function<void()> onPressed_;
};

// Settings, Tools and Simulation side by side; reports a new choice through onTabChanged.
class TabButtons : public QWidget {
  Q_OBJECT
 public:
  TabButtons(TabType currentTab, std::function<void(TabType)> onTabChanged, QWidget* parent = nullptr);

  TabType selectedTab() const { return selectedTab_; }
  // The owner shows another tab: it becomes the selected one without a call of onTabChanged.
  void setCurrentTab(TabType tab);
  SingleTabButton* button(TabType tab) const;

 private:
  void handleTabSelection(TabType tab);
  void updateButtons();

  TabType currentTab_;
  TabType selectedTab_;
  std::function<void(TabType)> onTabChanged_;
  std::vector<SingleTabButton*> buttons_;
};

}  // namespace kv
