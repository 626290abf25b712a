/*
 * Draws a row of round indicators with labels and turns clicks and keys on them into one callback.
 * The entries hold display state only and report taps and arrow steps by signal; the owning button
 * maps these to an index, filters them and calls the config's onToggle. A tap doesn't move the
 * selection by itself: a new choice shows only once setConfig brings another selectedIndex.
 * setConfig stores the config, rebuilds the entries if the labels differ, then pushes sizes,
 * selection and enabled state into them.
 */
#include "features/property_controls/presentation/widgets/mode_toggle_button.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/widgets/svg_helper.h"
#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/common/focus_mark.h"

namespace kv {

namespace {
constexpr QRgb kHoverOrange = 0xFFFF763A;
constexpr int kLoadingGap = 8;
constexpr int kEntryPadding = 8;
}  // namespace

// Selection wins over hover: selected and hovered gives the filled accent dot, while enabled,
// hovered and unselected gives the thin hover circle.
CircleIndicatorLook CircleIndicator::lookFor(bool selected, bool enabled, bool hovered) {
  const bool hoverEffect = enabled && !selected && hovered;
  CircleIndicatorLook look;
  // Either flag keeps the ring in the text color, so only an entry that is both unselected and
  // disabled turns grey; the label follows the same test.
  look.border = argb(selected || enabled ? colors::kText : colors::kDisabled);
  if (selected) {
    look.dot = argb(colors::kAccentOrange);
  } else if (hoverEffect) {
    look.dot = argb(kHoverOrange);
  } else {
    look.dot = Qt::transparent;
  }
  // Also true for the transparent dot, where it has no effect because paintEvent skips a dot of
  // zero alpha.
  look.dotFilled = !hoverEffect;
  look.label = !selected && !enabled ? argb(colors::kDisabled) : ControlModeTheme::contentStyle().color;
  return look;
}

CircleIndicator::CircleIndicator(QString label, double fontSize, double iconSize, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), fontSize_(fontSize), iconSize_(iconSize) {
  setAccessibleName(label_);
  // Matches enabled_, which starts false; setIndicatorEnabled returns early on an equal value, so
  // the two must agree from the start.
  setFocusPolicy(Qt::NoFocus);
}

void CircleIndicator::setLabel(const QString& label) {
  if (label_ == label) return;
  label_ = label;
  setAccessibleName(label_);
  // The label's width is part of sizeHint, so layouts have to ask for it again.
  updateGeometry();
  update();
}

void CircleIndicator::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void CircleIndicator::setIndicatorEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // enterEvent ignores a disabled entry, so with this reset hovered_ is true only while enabled.
  if (!enabled_) hovered_ = false;
  setCursor(enabled_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // TabFocus leaves out focus by click, so the mouse doesn't move the keyboard's place.
  setFocusPolicy(enabled_ ? Qt::TabFocus : Qt::NoFocus);
  update();
}

void CircleIndicator::setSizes(double fontSize, double iconSize) {
  if (fontSize_ == fontSize && iconSize_ == iconSize) return;
  fontSize_ = fontSize;
  iconSize_ = iconSize;
  updateGeometry();
  update();
}

QFont CircleIndicator::labelFont() const {
  TextStyle style = ControlModeTheme::contentStyle();
  return style.withSize(fontSize_).font();
}

QSize CircleIndicator::sizeHint() const {
  const QFontMetricsF metrics(labelFont());
  // With iconSize 15 the ring is 15 + 6 + 5 = 26; a label 30 wide gives 26 + 8 + 30 = 64, and the
  // padding on both sides makes 80.
  const double content = ringDiameter() + kGap + metrics.horizontalAdvance(label_);
  const double height = std::max(ringDiameter(), metrics.height());
  return {static_cast<int>(std::ceil(content)) + 2 * kEntryPadding, static_cast<int>(std::ceil(height))};
}

void CircleIndicator::paintEvent(QPaintEvent*) {
  const CircleIndicatorLook look = currentLook();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QFont font = labelFont();
  const QFontMetricsF metrics(font);
  const double ring = ringDiameter();
  const double textWidth = metrics.horizontalAdvance(label_);
  const double contentWidth = ring + kGap + textWidth;
  // Centers ring and label as one group: content 64 in a width of 84 starts at 10. In an entry
  // that is too narrow it starts at 0, so the label is cut and not the ring.
  const double left = std::max(0.0, (width() - contentWidth) / 2.0);
  const double centerY = height() / 2.0;

  // The ring, its pen inside the ring's bounds.
  QRectF ringRect(left + kRingWidth / 2, centerY - ring / 2 + kRingWidth / 2, ring - kRingWidth, ring - kRingWidth);
  painter.setPen(QPen(look.border, kRingWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(ringRect);

  // The dot: a disc, or a thin circle under the hover effect, drawn like the round icon glyph.
  const double dot = iconSize_ * 20.0 / 24.0;
  const QPointF center(left + ring / 2, centerY);
  if (look.dot.alpha() > 0) {
    if (look.dotFilled) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(look.dot);
      painter.drawEllipse(center, dot / 2, dot / 2);
    } else {
      // A pen straddles its path, so the radius shrinks by half the stroke to keep the outer edge
      // where the filled dot has it: iconSize 15 gives a dot of 12.5, a stroke of 1.25 and a
      // radius of 5.625.
      const double stroke = iconSize_ * 2.0 / 24.0;
      painter.setPen(QPen(look.dot, stroke));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(center, dot / 2 - stroke / 2, dot / 2 - stroke / 2);
    }
  }

  // The focus mark lies in the padding around the ring and the label.
  if (hasFocus()) focus_mark::paint(painter, QRectF(rect()), argb(colors::kText));

  painter.setFont(font);
  painter.setPen(look.label);
  // The width is held at 0 or more, as the ring and gap alone can exceed a narrow entry.
  const QRectF textRect(left + ring + kGap, 0, std::max(0.0, width() - left - ring - kGap), height());
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(label_, Qt::ElideRight, textRect.width()));
}

void CircleIndicator::keyPressEvent(QKeyEvent* event) {
  // Keypad Enter arrives with KeypadModifier, so that one is let through; other combinations go to
  // the base class.
  if (event->modifiers() & ~Qt::KeypadModifier) return QWidget::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      // A held key is accepted but taps once, whereas the arrows below repeat and walk along the
      // entries.
      if (enabled_ && !event->isAutoRepeat()) Q_EMIT tapped();
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
      event->accept();
      Q_EMIT stepRequested(event->key() == Qt::Key_Left ? -1 : 1);
      return;
    default:
      return QWidget::keyPressEvent(event);
  }
}

void CircleIndicator::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void CircleIndicator::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void CircleIndicator::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (!enabled_) return;
  hovered_ = true;
  update();
}

void CircleIndicator::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // Nothing to repaint if the pointer came in while the entry was disabled.
  if (!hovered_) return;
  hovered_ = false;
  update();
}

void CircleIndicator::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  event->accept();
}

void CircleIndicator::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared before the button test, so the release of any button ends the press.
  const bool wasPressed = pressed_;
  pressed_ = false;
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  event->accept();
  // Releasing outside the entry cancels the tap. Clicks are emitted without a look at enabled_;
  // handleTap drops them while the control is disabled.
  if (wasPressed && rect().contains(event->position().toPoint())) Q_EMIT tapped();
}

// ---- ModeToggleButton ----

ModeToggleButton::ModeToggleButton(ModeToggleButtonConfig config, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  segments_ = new QWidget(this);
  auto* row = new QHBoxLayout(segments_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  column->addWidget(segments_, 0, Qt::AlignLeft);

  loadingRow_ = new QWidget(this);
  auto* loading = new QVBoxLayout(loadingRow_);
  // The gap belongs to the row that gets hidden, so it takes no room when nothing is loading.
  loading->setContentsMargins(0, kLoadingGap, 0, 0);
  loading->setSpacing(0);
  spinner_ = new SvgLoadingIndicator(loadingRow_);
  spinner_->setFixedSize(16, 16);
  loading->addWidget(spinner_, 0, Qt::AlignLeft);
  column->addWidget(loadingRow_, 0, Qt::AlignLeft);

  // Comes last because it uses segments_ and loadingRow_.
  setConfig(std::move(config));
}

void ModeToggleButton::setConfig(ModeToggleButtonConfig config) {
  // Must be compared before config_ is replaced. Unchanged labels keep the same widgets, and with
  // them focus, hover and a press in progress.
  const bool sameEntries = config.labels == config_.labels && !entries_.empty();
  config_ = std::move(config);
  if (!sameEntries) rebuildEntries();
  refresh();
}

// Leaves the new entries unsized, unselected and disabled, so refresh() has to follow.
void ModeToggleButton::rebuildEntries() {
  auto* row = static_cast<QHBoxLayout*>(segments_->layout());
  // The keyboard stays on the place of its entry.
  int keyboardOn = -1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    // Read before the old entries are hidden, since hiding a widget takes its focus away.
    if (entries_[i]->hasFocus()) keyboardOn = static_cast<int>(i);
  }
  // An entry may be the sender of the tap that led here.
  for (auto* entry : entries_) {
    row->removeWidget(entry);
    entry->hide();
    entry->deleteLater();
  }
  entries_.clear();
  for (size_t i = 0; i < config_.labels.size(); ++i) {
    auto* entry = new CircleIndicator(config_.labels[i], 0, 0, segments_);
    const int index = static_cast<int>(i);
    connect(entry, &CircleIndicator::tapped, this, [this, index]() { handleTap(index); });
    connect(entry, &CircleIndicator::stepRequested, this, [this, index](int step) { moveKeyboard(index, step); });
    row->addWidget(entry);
    entries_.push_back(entry);
  }
  if (keyboardOn >= 0 && !entries_.empty()) {
    // With fewer entries the focus goes to the last one: place 2 with two labels left becomes
    // min(2, 1) = 1.
    entries_[static_cast<size_t>(std::min(keyboardOn, entryCount() - 1))]->setFocus(Qt::OtherFocusReason);
  }
}

void ModeToggleButton::moveKeyboard(int from, int step) {
  // Stops at the ends instead of wrapping: from 0, a step of -1 stays at 0 and the focus isn't
  // touched.
  const int to = std::clamp(from + step, 0, entryCount() - 1);
  if (to != from) entries_[static_cast<size_t>(to)]->setFocus(Qt::TabFocusReason);
}

void ModeToggleButton::refresh() {
  const double fontSize = config_.fontSize.value_or(ControlModeTheme::contentStyle().size);
  const double iconSize = config_.iconSize.value_or(CircleIndicator::kDefaultIconSize);
  const std::optional<int> selected = shownSelection();
  for (size_t i = 0; i < entries_.size(); ++i) {
    CircleIndicator* entry = entries_[i];
    entry->setSizes(fontSize, iconSize);
    entry->setSelected(selected && *selected == static_cast<int>(i));
    entry->setIndicatorEnabled(config_.isEnabled);
    // Asked after setSizes, because the hint depends on both sizes. A hint of 80 by 26 with a
    // config width of 84 gives an entry of 84 by 35.
    const QSize natural = entry->sizeHint();
    entry->setFixedSize(std::max(natural.width(), static_cast<int>(std::ceil(config_.width))),
                        std::max(natural.height(), kEntryHeight));
  }
  loadingRow_->setVisible(config_.isLoading);
  adjustSize();
}

std::optional<int> ModeToggleButton::shownSelection() const {
  // The config keeps its index while disabled, so the choice shows again once a config enables the
  // control.
  if (!config_.isEnabled) return std::nullopt;
  return config_.selectedIndex;
}

// isHidden() tells the row's own flag, so the answer holds even while the window isn't shown.
bool ModeToggleButton::isLoadingShown() const { return !loadingRow_->isHidden(); }

// The chosen entry reaches onToggle only while enabled; choosing the entry already chosen
// changes nothing.
void ModeToggleButton::handleTap(int index) {
  if (!config_.isEnabled || !config_.onToggle) return;
  if (shownSelection() == index) return;
  // Called through a copy, since the callback may lead to setConfig, which replaces
  // config_.onToggle while it is still running.
  auto onToggle = config_.onToggle;
  onToggle(index);
}

}  // namespace kv
