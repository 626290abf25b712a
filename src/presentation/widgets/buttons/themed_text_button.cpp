#include "presentation/widgets/buttons/themed_text_button.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "core/widgets/svg_helper.h"

namespace kv {

namespace {
constexpr int kIconGap = 8;
constexpr int kIconSize = 24;
int ceilInt(double v) { return static_cast<int>(std::ceil(v)); }
}  // namespace

ThemedTextButton::ThemedTextButton(ThemedTextButtonConfig config, QWidget* parent)
    : FocusableButton(parent), config_(std::move(config)) {
  setText(config_.text);
  updateFocusPolicy();
  setFont(textFont());
  bindTheme(this, [this](const ThemeColors& theme) {
    theme_ = theme;
    update();
  });
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (config_.onPressed) config_.onPressed();
  });
  if (config_.height) {
    setFixedHeight(ceilInt(*config_.height));
    if (config_.width) {
      setFixedWidth(ceilInt(*config_.width));
    } else {
      setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
  } else if (config_.width) {
    setFixedWidth(ceilInt(*config_.width));  // no caller does this; the width alone is kept
  } else {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  setCursor(isButtonEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ThemedTextButton::setOnPressed(std::function<void()> onPressed) {
  config_.onPressed = std::move(onPressed);
  if (!isButtonEnabled()) pressed_ = false;
  setCursor(isButtonEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  updateFocusPolicy();
  update();
}

void ThemedTextButton::setButtonText(const QString& text) {
  config_.text = text;
  setText(text);
  updateGeometry();
  update();
}

void ThemedTextButton::setLeadingIcon(std::optional<FontIcon> icon) {
  config_.leadingIcon = icon;
  updateGeometry();
  update();
}

QFont ThemedTextButton::textFont() const { return interFont(config_.fontSize.value_or(12), 400); }

QColor ThemedTextButton::currentFill() const {
  return control_colors::themedTextButtonFill(theme_, !isButtonEnabled(), config_.isBackgroundTransparent,
                                              config_.isInitiallyHovered, {hovered_, pressed_});
}

QSize ThemedTextButton::sizeHint() const {
  const QFontMetricsF metrics(textFont());
  const QMargins pad = effectivePadding();
  // Rounded up: a width that only the rounded advance covers cuts the text.
  int contentWidth = ceilInt(metrics.horizontalAdvance(config_.text));
  if (config_.leadingIcon) contentWidth += kIconSize + kIconGap;
  const int w = config_.width ? ceilInt(*config_.width) : contentWidth + pad.left() + pad.right();
  const int h =
      config_.height ? ceilInt(*config_.height) : QFontMetrics(textFont()).height() + pad.top() + pad.bottom() + 8;
  return {w, h};
}

QRect ThemedTextButton::contentRect() const { return rect().marginsRemoved(effectivePadding()); }

QString ThemedTextButton::displayedText() const {
  const QFontMetrics metrics(textFont());
  int available = contentRect().width();
  if (config_.leadingIcon) available -= std::min(kIconSize, contentRect().height()) + kIconGap;
  return metrics.elidedText(config_.text, Qt::ElideRight, std::max(0, available));
}

void ThemedTextButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hovered_ = isButtonEnabled();
  update();
}

void ThemedTextButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hovered_ = false;
  pressed_ = false;
  update();
}

void ThemedTextButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && isButtonEnabled()) {
    pressed_ = true;
    update();
  }
  QAbstractButton::mousePressEvent(event);
}

void ThemedTextButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = false;
    update();
  }
  QAbstractButton::mouseReleaseEvent(event);
}

void ThemedTextButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), currentFill());
  painter.setFont(textFont());
  const QFontMetrics metrics(textFont());
  const QRect content = contentRect();
  const Qt::Alignment alignment = config_.alignment.value_or(Qt::AlignCenter);
  const QString shown = displayedText();
  int contentWidth = metrics.horizontalAdvance(shown);
  const int iconSide = std::min(kIconSize, content.height());
  if (config_.leadingIcon) contentWidth += iconSide + kIconGap;

  int x = content.left();
  if (alignment & Qt::AlignHCenter) x = content.left() + (content.width() - contentWidth) / 2;
  if (alignment & Qt::AlignRight) x = content.right() - contentWidth;
  if (config_.leadingIcon) {
    QRectF iconRect(x, content.center().y() - iconSide / 2.0, iconSide, iconSide);
    SvgHelper::loadSvg(fontIconAsset(*config_.leadingIcon), argb(colors::kText), iconSide, iconSide)
        ->paint(painter, iconRect);
    x += iconSide + kIconGap;
  }
  painter.setPen(currentTextColor());
  painter.drawText(QRect(x, content.top(), content.right() - x + 1, content.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   shown);
  paintFocusMark(painter);
}

DialogThemedTextButton* DialogThemedTextButton::styleA(QString text, std::function<void()> onPressed, double width,
                                                       QWidget* parent) {
  return new DialogThemedTextButton(std::move(text), std::move(onPressed), width, parent);
}

DialogThemedTextButton::DialogThemedTextButton(QString text, std::function<void()> onPressed, double width,
                                               QWidget* parent)
    : FocusableButton(parent), onPressed_(std::move(onPressed)) {
  setText(text);
  updateFocusPolicy();
  setFixedSize(ceilInt(width), 45);
  setFont(interFont(15, 400));
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onPressed_) onPressed_();
  });
}

void DialogThemedTextButton::setOnPressed(std::function<void()> onPressed) {
  onPressed_ = std::move(onPressed);
  if (!onPressed_) pressed_ = false;
  updateFocusPolicy();
  update();
}

control_colors::DialogButtonLook DialogThemedTextButton::currentLook() const {
  return control_colors::dialogButtonLook(!isButtonEnabled(), {hovered_, pressed_});
}

void DialogThemedTextButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  hovered_ = true;
  update();
}

void DialogThemedTextButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hovered_ = false;
  pressed_ = false;
  update();
}

void DialogThemedTextButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && isButtonEnabled()) {
    pressed_ = true;
    update();
  }
  QAbstractButton::mousePressEvent(event);
}

void DialogThemedTextButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = false;
    update();
  }
  QAbstractButton::mouseReleaseEvent(event);
}

void DialogThemedTextButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto look = currentLook();
  painter.fillRect(rect(), look.fill);
  if (look.borderWidth > 0) {
    const double half = look.borderWidth / 2;
    painter.setPen(QPen(look.border, look.borderWidth));
    painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
  }
  painter.setPen(look.text);
  painter.setFont(interFont(15, 400));
  painter.drawText(rect(), Qt::AlignCenter, text());
  paintFocusMark(painter);
}

}  // namespace kv
