#pragma once

#include <QColor>
#include <QWidget>
#include <optional>
#include <vector>

#include "features/property_controls/presentation/widgets/mode_toggle_button_config.h"

namespace kv {

class SvgLoadingIndicator;

// How one entry of the toggle looks in a state.
struct CircleIndicatorLook {
  QColor border;
  QColor dot;
  bool dotFilled = true;
  QColor label;
  bool operator==(const CircleIndicatorLook&) const = default;
};

// One entry of a ModeToggleButton: a ring around a dot, then the label.
class CircleIndicator : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kDefaultIconSize = 15;
  static constexpr double kRingWidth = 2.5;
  static constexpr double kRingPadding = 3;
  static constexpr int kGap = 8;

  // The hover effect shows only on an enabled, unselected entry under the pointer; the dot is
  // orange only when selected.
  static CircleIndicatorLook lookFor(bool selected, bool enabled, bool hovered);

  CircleIndicator(QString label, double fontSize, double iconSize, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setSelected(bool selected);
  void setIndicatorEnabled(bool enabled);
  void setSizes(double fontSize, double iconSize);

  const QString& label() const { return label_; }
  bool isSelected() const { return selected_; }
  bool isIndicatorEnabled() const { return enabled_; }
  bool isHovered() const { return hovered_; }
  CircleIndicatorLook currentLook() const { return lookFor(selected_, enabled_, hovered_); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 Q_SIGNALS:
  // A click, or Space or Enter while it has the keyboard.
  void tapped();
  // Left (-1) or Right (+1) while it has the keyboard.
  void stepRequested(int step);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QFont labelFont() const;
  double ringDiameter() const { return iconSize_ + 2 * kRingPadding + 2 * kRingWidth; }

  QString label_;
  double fontSize_;
  double iconSize_;
  bool selected_ = false;
  bool enabled_ = false;
  bool hovered_ = false;
  bool pressed_ = false;
};

// A segmented control of round indicators with labels; while loading a progress circle shows
// below it. Rebuilt in place by setConfig. While enabled, Tab stops on each entry, Left and Right
// move between them, Space and Enter choose the entry with the keyboard.
class ModeToggleButton : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kEntryHeight = 35;

  explicit ModeToggleButton(ModeToggleButtonConfig config, QWidget* parent = nullptr);

  void setConfig(ModeToggleButtonConfig config);
  const ModeToggleButtonConfig& config() const { return config_; }

  int entryCount() const { return static_cast<int>(entries_.size()); }
  CircleIndicator* entry(int index) const { return entries_.at(static_cast<size_t>(index)); }
  // The entry shown as chosen: the config's only while enabled.
  std::optional<int> shownSelection() const;
  bool isLoadingShown() const;
  SvgLoadingIndicator* loadingIndicator() const { return spinner_; }

 private:
  void rebuildEntries();
  void refresh();
  void handleTap(int index);
  void moveKeyboard(int from, int step);

  ModeToggleButtonConfig config_;
  QWidget* segments_ = nullptr;
  std::vector<CircleIndicator*> entries_;
  QWidget* loadingRow_ = nullptr;
  SvgLoadingIndicator* spinner_ = nullptr;
};

}  // namespace kv
