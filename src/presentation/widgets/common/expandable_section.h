#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "presentation/theme/theme_colors.h"

namespace kv {

class ElidedLabel;
class SvgIcon;

// A collapsible group: a white triangle (down while open, right while closed) before the
// title, and one content view shown while open. Opened and closed by the user only.
class ExpandableSection : public QWidget {
  Q_OBJECT
 public:
  ExpandableSection(QString title, QWidget* child, bool initiallyExpanded,
                    std::optional<TextStyle> titleStyle = std::nullopt, double iconSize = 18,
                    QMargins childrenPadding = QMargins(), QWidget* parent = nullptr);

  bool isExpanded() const { return expanded_; }
  QWidget* header() const { return header_; }
  QWidget* child() const { return child_; }
  // "arrow_drop_down" while open, "arrow_right" while closed.
  QString triangleIcon() const;
  void setExpanded(bool expanded);

 Q_SIGNALS:
  void expansionChanged(bool expanded);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* header_ = nullptr;
  SvgIcon* triangle_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* child_ = nullptr;
  bool expanded_;
};

// An information icon that shows a small box beside itself while the pointer rests on it.
class CustomHoverTooltip : public QWidget {
  Q_OBJECT
 public:
  CustomHoverTooltip(QString message, QString iconSvg, double iconSize, QColor iconColor, QPointF offset,
                     QWidget* parent = nullptr);
  // The one in use: "OSP: On Sensor Profile", info icon 30 in 0xFFF56323, offset (10, -4).
  static CustomHoverTooltip* ospTooltip(QWidget* parent = nullptr);
  ~CustomHoverTooltip() override;

  bool isHovered() const { return hovered_; }
  // The box while shown (it ignores the pointer), else null.
  QWidget* tooltipBox() const;
  const QString& message() const { return message_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void showBox();
  void hideBox();

  QString message_;
  QString iconSvg_;
  double iconSize_;
  QColor iconColor_;
  QPointF offset_;
  bool hovered_ = false;
  QPointer<QWidget> box_;
};

}  // namespace kv
