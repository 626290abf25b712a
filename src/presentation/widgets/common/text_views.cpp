#include "presentation/widgets/common/text_views.h"

#include <QLabel>

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

#include "core/widgets/svg_helper.h"

namespace kv {

void applyTextStyle(QLabel* label, const TextStyle& style) {
  label->setFont(style.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, style.color);
  label->setPalette(palette);
}

ElidedLabel::ElidedLabel(QString text, TextStyle style, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), style_(std::move(style)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

void ElidedLabel::setTextStyle(const TextStyle& style) {
  style_ = style;
  updateGeometry();
  update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

QString ElidedLabel::displayedText() const {
  return QFontMetrics(style_.font()).elidedText(text_, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics metrics(style_.font());
  return {metrics.horizontalAdvance(text_) + 1, metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QFontMetrics(style_.font()).height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(style_.font());
  painter.setPen(style_.color);
  painter.drawText(rect(), static_cast<int>(alignment_), displayedText());
}

SvgIcon::SvgIcon(QString name, std::optional<QColor> color, std::optional<QSizeF> size, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), color_(std::move(color)), size_(size) {
  setFixedSize(sizeHint());
}

void SvgIcon::setSvg(const QString& name, std::optional<QColor> color) {
  if (name == name_ && color == color_) return;
  name_ = name;
  color_ = std::move(color);
  if (!size_) setFixedSize(sizeHint());
  update();
}

QSize SvgIcon::sizeHint() const {
  QSizeF size = size_ ? *size_ : SvgHelper::loadSvg(name_)->preferredSize();
  if (size.isEmpty()) size = QSizeF(24, 24);
  return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void SvgIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  auto view = color_ ? SvgHelper::loadSvg(name_, color_, height(), width()) : SvgHelper::loadSvg(name_);
  view->paint(painter, rect());
}

}  // namespace kv
