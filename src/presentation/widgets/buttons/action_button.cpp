#include "presentation/widgets/buttons/action_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "core/widgets/svg_helper.h"

namespace kv {

ActionButton::ActionButton(ActionButtonConfig config, QWidget* parent)
    : FocusableButton(parent), config_(std::move(config)) {
  setAttribute(Qt::WA_Hover);
  bindTheme(this, [this](const ThemeColors& theme) {
    theme_ = theme;
    update();
  });
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (isClickable()) config_.onPressed();
  });
  applySize();
}

void ActionButton::setOnPressed(std::function<void()> onPressed) {
  config_.onPressed = std::move(onPressed);
  setCursor(isClickable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  updateFocusPolicy();
  update();
}

void ActionButton::setIsDisabled(bool disabled) {
  if (config_.isDisabled == disabled) return;
  config_.isDisabled = disabled;
  setCursor(isClickable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  updateFocusPolicy();
  update();
}

void ActionButton::setSvgName(const QString& name) {
  config_.svgName = name;
  update();
}

void ActionButton::setIconColor(const QColor& color) {
  config_.iconColor = color;
  update();
}

control_colors::IconButtonStyle ActionButton::buttonStyle() const {
  return control_colors::actionButtonStyle(config_.useIconColorStates, config_.isBackgroundTransparent);
}

QColor ActionButton::currentIconColor() const {
  return control_colors::actionButtonIconColor(theme_, config_.iconColor, config_.isDisabled,
                                               config_.useIconColorStates, {hovered_, pressed_});
}

QColor ActionButton::currentFill() const {
  return control_colors::iconButtonFill(theme_, buttonStyle(), config_.isDisabled, {hovered_, pressed_});
}

QSize ActionButton::sizeHint() const {
  const int icon = static_cast<int>(std::ceil(config_.iconSize));
  // The filled style is exactly the icon's square; the others keep the toolkit's 40 px minimum.
  const int inner = buttonStyle() == control_colors::IconButtonStyle::filled ? icon : std::max(icon, 40);
  const int w = config_.width ? static_cast<int>(std::ceil(*config_.width)) : inner;
  const int h = config_.height ? static_cast<int>(std::ceil(*config_.height)) : inner;
  return {w, h};
}

void ActionButton::applySize() {
  const QSize hint = sizeHint();
  if (config_.width) setFixedWidth(hint.width());
  if (config_.height) setFixedHeight(hint.height());
  if (!config_.width && !config_.height) setFixedSize(hint);
  setCursor(isClickable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  updateFocusPolicy();
}

void ActionButton::setPressed(bool pressed) {
  if (pressed_ == pressed) return;
  pressed_ = pressed;
  update();
}

void ActionButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hovered_ = true;
  update();
  if (config_.onHovered) config_.onHovered(true);
}

void ActionButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hovered_ = false;
  pressed_ = false;
  update();
  if (config_.onHovered) config_.onHovered(false);
}

QRectF ActionButton::innerRect() const {
  // The icon button sits centred in the outer box.
  const double innerSide = buttonStyle() == control_colors::IconButtonStyle::filled
                               ? config_.iconSize
                               : std::min<double>(std::max(config_.iconSize, 40.0), std::min(width(), height()));
  QRectF inner(0, 0, std::min<double>(innerSide, width()), std::min<double>(innerSide, height()));
  inner.moveCenter(QRectF(rect()).center());
  return inner;
}

void ActionButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) setPressed(true);
  QAbstractButton::mousePressEvent(event);
}

void ActionButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) setPressed(false);
  QAbstractButton::mouseReleaseEvent(event);
}

void ActionButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto style = buttonStyle();
  const QRectF inner = innerRect();

  QPainterPath shape;
  if (config_.isCircular) {
    shape.addEllipse(inner);
  } else {
    shape.addRect(inner);
  }
  painter.fillPath(shape, currentFill());
  painter.fillPath(shape, control_colors::iconButtonOverlay(style, config_.isDisabled, {hovered_, pressed_}));

  QRectF iconRect(0, 0, config_.iconSize, config_.iconSize);
  iconRect.moveCenter(inner.center());
  const QString asset = config_.svgName ? *config_.svgName : (config_.icon ? fontIconAsset(*config_.icon) : QString());
  if (!asset.isEmpty()) {
    SvgHelper::loadSvg(asset, currentIconColor(), config_.iconSize, config_.iconSize)->paint(painter, iconRect);
  }
  paintFocusMark(painter);
}

}  // namespace kv
