#include "presentation/widgets/buttons/interactive_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "core/widgets/svg_helper.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv {

InteractiveButton::InteractiveButton(QString normalSvg, QString selectedSvg, std::function<void(bool)> onToggle,
                                     double iconSize, bool isDisabled, bool initialState, QWidget* parent)
    : FocusableButton(parent),
      normalSvg_(std::move(normalSvg)),
      selectedSvg_(std::move(selectedSvg)),
      onToggle_(std::move(onToggle)),
      iconSize_(iconSize),
      disabled_(isDisabled),
      initialState_(initialState),
      selected_(initialState) {
  updateFocusPolicy();
  setFixedSize(sizeHint());
  setCursor(disabled_ ? Qt::ArrowCursor : Qt::PointingHandCursor);
  bindTheme(this, [this](const ThemeColors& theme) {
    theme_ = theme;
    update();
  });
  connect(this, &QAbstractButton::clicked, this, [this] { toggleState(); });
}

void InteractiveButton::setInitialState(bool initialState) {
  if (initialState == initialState_) return;
  initialState_ = initialState;
  selected_ = initialState;
  update();
}

void InteractiveButton::setIsDisabled(bool disabled) {
  disabled_ = disabled;
  setCursor(disabled_ ? Qt::ArrowCursor : Qt::PointingHandCursor);
  updateFocusPolicy();
  update();
}

void InteractiveButton::toggleState() {
  if (disabled_) return;
  selected_ = !selected_;
  update();
  if (onToggle_) onToggle_(selected_);
}

QColor InteractiveButton::currentIconColor() const {
  return control_colors::interactiveButtonIconColor(theme_, disabled_, selected_, {hovered_, pressed_});
}

QSize InteractiveButton::sizeHint() const {
  const int side = std::max(40, static_cast<int>(std::ceil(iconSize_)));
  return {side, side};
}

void InteractiveButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hovered_ = true;
  update();
}

void InteractiveButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hovered_ = false;
  pressed_ = false;
  update();
}

void InteractiveButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    update();
  }
  QAbstractButton::mousePressEvent(event);
}

void InteractiveButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = false;
    update();
  }
  QAbstractButton::mouseReleaseEvent(event);
}

void InteractiveButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The transparent style's light tint on hover and press.
  painter.fillRect(rect(), control_colors::iconButtonOverlay(control_colors::IconButtonStyle::transparent, disabled_,
                                                             {hovered_, pressed_}));
  QRectF iconRect(0, 0, iconSize_, iconSize_);
  iconRect.moveCenter(QRectF(rect()).center());
  SvgHelper::loadSvg(currentSvg(), currentIconColor(), iconSize_, iconSize_)->paint(painter, iconRect);
  paintFocusMark(painter);
}

}  // namespace kv
