#pragma once

#include <QWidget>
#include <optional>

#include "presentation/theme/theme_colors.h"

class QLabel;

namespace kv {

// Gives a label the font and colour of a text style.
void applyTextStyle(QLabel* label, const TextStyle& style);

// One line of text in a text style, cut with an ellipsis when it does not fit.
class ElidedLabel : public QWidget {
  Q_OBJECT
 public:
  explicit ElidedLabel(QString text = QString(), TextStyle style = AppTheme::contentStyle(), QWidget* parent = nullptr);

  void setText(const QString& text);
  void setTextStyle(const TextStyle& style);
  void setAlignment(Qt::Alignment alignment);
  const QString& text() const { return text_; }
  const TextStyle& textStyle() const { return style_; }
  // The text as painted at the current width.
  QString displayedText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  TextStyle style_;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

// An SVG asset drawn at a size (its own size when none is given), optionally tinted.
class SvgIcon : public QWidget {
  Q_OBJECT
 public:
  explicit SvgIcon(QString name, std::optional<QColor> color = std::nullopt, std::optional<QSizeF> size = std::nullopt,
                   QWidget* parent = nullptr);
  void setSvg(const QString& name, std::optional<QColor> color);
  const QString& svgName() const { return name_; }
  const std::optional<QColor>& color() const { return color_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  std::optional<QColor> color_;
  std::optional<QSizeF> size_;
};

}  // namespace kv
