/*
 * Draws a row of tab buttons and keeps exactly the chosen one highlighted. A click travels from
 * SingleTabButton through its callback to TabButtons, which updates the selection, repaints the
 * buttons and then informs the owner. The buttons hold no selection logic of their own: they store
 * flags, and tabButtonLook turns those into colours.
 */
#include "presentation/widgets/layout/tab_buttons.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace kv {

namespace {

TextStyle tabStyle(QRgb color) { return AppTheme::contentStyle().withWeight(500).withColor(argb(color)); }

}  // namespace

const TextStyle& TabButtonTheme::normalStyle() {
  static const TextStyle style = tabStyle(0xFF003A66);
  return style;
}
const TextStyle& TabButtonTheme::hoveredStyle() {
  static const TextStyle style = tabStyle(colors::kWhite);
  return style;
}
const TextStyle& TabButtonTheme::selectedStyle() {
  static const TextStyle style = tabStyle(colors::kWhite);
  return style;
}
const TextStyle& TabButtonTheme::pressedStyle() {
  static const TextStyle style = tabStyle(colors::kWhite);
  return style;
}

// The order of the tests is the priority. A button that is both hovered and pressed gets the
// hovered look, so the pressed branch applies only when the pointer is not registered as hovering.
TabButtonLook tabButtonLook(bool selected, bool hovered, bool pressed) {
  const QColor orange = argb(colors::kAccentOrange);
  const QColor white = argb(colors::kWhite);
  if (selected) return {orange, white, TabButtonTheme::selectedStyle()};
  if (hovered) return {orange, white, TabButtonTheme::hoveredStyle()};
  if (pressed) return {orange, white, TabButtonTheme::normalStyle()};
  return {white, argb(0xFF003A66), TabButtonTheme::normalStyle()};
}

SingleTabButton::SingleTabButton(TabType tabType, bool isSelected, std::function<void()> onPressed, QWidget* parent)
    : FocusableButton(parent), tabType_(tabType), selected_(isSelected), onPressed_(std::move(onPressed)) {
  setText(QString::fromStdString(tabLabel(tabType)));
  updateFocusPolicy();
  setFixedSize(150, 33);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this]() {
    if (onPressed_) onPressed_();
  });
}

void SingleTabButton::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void SingleTabButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TabButtonLook look = currentLook();
  painter.fillRect(rect(), look.fill);
  // Only the font comes from the style; the text colour is taken from the look's textColor, not
  // from the style's own colour.
  QFont font = look.textStyle.font();
  painter.setFont(font);
  painter.setPen(look.textColor);
  painter.drawText(rect(), Qt::AlignCenter, text());
  paintFocusMark(painter);
}

void SingleTabButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  FocusableButton::enterEvent(event);
}

void SingleTabButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  FocusableButton::leaveEvent(event);
}

void SingleTabButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    update();
  }
  FocusableButton::mousePressEvent(event);
}

void SingleTabButton::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared for whichever mouse button is released, while only the left one sets it.
  pressed_ = false;
  update();
  FocusableButton::mouseReleaseEvent(event);
}

TabButtons::TabButtons(TabType currentTab, std::function<void(TabType)> onTabChanged, QWidget* parent)
    : QWidget(parent), currentTab_(currentTab), selectedTab_(currentTab), onTabChanged_(std::move(onTabChanged)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Each tab takes 10 + 150 + 10 = 170 pixels, so neighbours stand 20 apart and the row's ends
  // keep 10.
  for (TabType tab : kAllTabs) {
    row->addSpacing(10);
    auto* button = new SingleTabButton(
        tab, tab == selectedTab_, [this, tab]() { handleTabSelection(tab); }, this);
    row->addWidget(button);
    row->addSpacing(10);
    buttons_.push_back(button);
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TabButtons::setCurrentTab(TabType tab) {
  if (tab == currentTab_) return;
  currentTab_ = tab;
  selectedTab_ = tab;
  updateButtons();
}

// Indexes by enum value, which requires kAllTabs to list the tabs in enum order starting at 0;
// at() throws for a value outside the list.
SingleTabButton* TabButtons::button(TabType tab) const { return buttons_.at(static_cast<size_t>(tab)); }

// A click moves selectedTab_ and leaves currentTab_, the tab last given by the owner, as it is.
// The buttons are updated before the callback, so the owner already sees the new selection when it
// reacts.
void TabButtons::handleTabSelection(TabType tab) {
  if (tab == selectedTab_) return;
  selectedTab_ = tab;
  updateButtons();
  if (onTabChanged_) onTabChanged_(tab);
}

void TabButtons::updateButtons() {
  for (auto* button : buttons_) button->setSelected(button->tabType() == selectedTab_);
}

}  // namespace kv
