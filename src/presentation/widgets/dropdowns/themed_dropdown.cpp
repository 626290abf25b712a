#include "presentation/widgets/dropdowns/themed_dropdown.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/widgets/svg_helper.h"
#include "presentation/widgets/common/focus_mark.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv {

namespace {

int ceilToInt(double v) { return static_cast<int>(std::ceil(v)); }

QString rgbaText(const QColor& c) {
  return QString("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// One row of the open menu: 12/4 padding, the hover colour as overlay.
class DropdownMenuRow : public QWidget {
 public:
  DropdownMenuRow(const DropdownItemView& item, int index, double height, const ThemeColors& theme,
                  std::function<void(int)> onPick, QWidget* parent)
      : QWidget(parent), index_(index), enabled_(item.enabled), theme_(theme), onPick_(std::move(onPick)) {
    setFixedHeight(ceilToInt(height));
    setAttribute(Qt::WA_Hover);
    setCursor(enabled_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);
    if (item.text) {
      TextStyle style = item.textStyle.value_or(AppTheme::contentStyle());
      if (item.textColor) style.color = *item.textColor;
      layout->addWidget(new ElidedLabel(*item.text, style, this), 1);
    } else if (item.build) {
      layout->addWidget(item.build(this), 1);
    }
  }
  bool isHovered() const { return hovered_; }
  bool isPickable() const { return enabled_; }
  void setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    update();
  }

 protected:
  void enterEvent(QEnterEvent*) override {
    hovered_ = true;
    update();
  }
  void leaveEvent(QEvent*) override {
    hovered_ = false;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && enabled_ && rect().contains(event->position().toPoint())) onPick_(index_);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), control_colors::dropdownItemOverlay(theme_, (hovered_ || highlighted_) && enabled_));
  }

 private:
  int index_;
  bool enabled_;
  bool hovered_ = false;
  bool highlighted_ = false;
  ThemeColors theme_;
  std::function<void(int)> onPick_;
};

}  // namespace

ThemedDropdownBase::ThemedDropdownBase(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_Hover);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 4, 12, 4);
  layout->setSpacing(0);
  spinner_ = new SvgLoadingIndicator(this);
  spinner_->setFixedSize(16, 16);
  layout->addWidget(spinner_);
  layout->addSpacing(8);
  label_ = new ElidedLabel({}, AppTheme::contentStyle(), this);
  layout->addWidget(label_, 1);
  textEnd_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  layout->addSpacerItem(textEnd_);
  arrowIcon_ = new SvgIcon("move_down", Qt::white, std::nullopt, this);
  layout->addWidget(arrowIcon_);
  bindTheme(this, [this](const ThemeColors& theme) {
    theme_ = theme;
    refresh();
  });
}

void ThemedDropdownBase::applyLook(Look look) {
  look_ = std::move(look);
  setFixedHeight(ceilToInt(look_.height));
  if (look_.width) {
    setFixedWidth(ceilToInt(*look_.width));
  } else {
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  if (!canOpen()) closeMenu();
}

void ThemedDropdownBase::applyEntries(std::vector<DropdownItemView> items, bool hasItems, bool hasValue,
                                      QString valueText, bool hasOnChanged) {
  items_ = std::move(items);
  hasItems_ = hasItems;
  hasValue_ = hasValue;
  valueText_ = std::move(valueText);
  hasOnChanged_ = hasOnChanged;
  if (!canOpen()) closeMenu();
  refresh();
}

bool ThemedDropdownBase::canOpen() const {
  return hasItems_ && !items_.empty() && !look_.isDisabled && !look_.isLoading;
}

QString ThemedDropdownBase::shownText() const {
  if (hasValue_) return valueText_;
  return look_.hint.value_or(QString());
}

bool ThemedDropdownBase::showsLoadingMark() const { return look_.isLoading && (hasValue_ || look_.hint.has_value()); }

control_colors::ArrowLook ThemedDropdownBase::arrow() const {
  return control_colors::dropdownArrow(theme_, look_.isDisabled, menuOpen_);
}

QSize ThemedDropdownBase::sizeHint() const {
  return {look_.width ? ceilToInt(*look_.width) : 200, ceilToInt(look_.height)};
}

void ThemedDropdownBase::refresh() {
  spinner_->setVisible(showsLoadingMark());
  if (auto* layout = qobject_cast<QHBoxLayout*>(this->layout())) {
    if (auto* gap = layout->itemAt(1)->spacerItem()) {
      gap->changeSize(showsLoadingMark() ? 8 : 0, 0);
    }
    // The text ends `textEndInset` before the right edge, or at the arrow when that comes first.
    const int arrowEnd = layout->contentsMargins().right() + arrowIcon_->width();
    textEnd_->changeSize(std::max(0, ceilToInt(look_.textEndInset) - arrowEnd), 0, QSizePolicy::Fixed,
                         QSizePolicy::Minimum);
    layout->invalidate();
  }
  TextStyle style = hasValue_ ? AppTheme::contentStyle() : AppTheme::contentStyle().withWeight(400);
  style.color = control_colors::dropdownTextColor(look_.isDisabled);
  label_->setTextStyle(style);
  label_->setText(shownText());
  const auto arrowLook = arrow();
  arrowIcon_->setSvg(arrowLook.svgName, arrowLook.color);
  setCursor(canOpen() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(canOpen() ? Qt::TabFocus : Qt::NoFocus);
  update();
}

void ThemedDropdownBase::openMenu() { showMenu(false); }

void ThemedDropdownBase::showMenu(bool fromKeyboard) {
  if (!canOpen() || menuOpen_) return;
  menu_ = new DropdownMenu(items_, width(), look_.height, menuMaxHeight(), theme_, this);
  connect(menu_, &DropdownMenu::rowPicked, this, [this](int index) {
    closeMenu();
    picked(index);
  });
  connect(menu_, &DropdownMenu::closed, this, [this] {
    if (menu_) menu_->deleteLater();
    menu_.clear();
    setMenuOpen(false);
  });
  menu_->move(mapToGlobal(QPoint(0, height())));
  menu_->show();
  if (fromKeyboard) menu_->highlightRow(std::max(0, currentIndex()));
  setMenuOpen(true);
}

void ThemedDropdownBase::closeMenu() {
  if (menu_) menu_->hide();  // hiding reports the close
}

void ThemedDropdownBase::setMenuOpen(bool open) {
  if (menuOpen_ == open) return;
  menuOpen_ = open;
  refresh();
  Q_EMIT menuOpenChanged(open);
}

void ThemedDropdownBase::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) openMenu();
}

void ThemedDropdownBase::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool alt = event->modifiers().testFlag(Qt::AltModifier);
  if (key == Qt::Key_Space || key == Qt::Key_F4 || (alt && (key == Qt::Key_Down || key == Qt::Key_Up))) {
    if (!event->isAutoRepeat()) showMenu(true);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ThemedDropdownBase::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void ThemedDropdownBase::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void ThemedDropdownBase::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), theme_.buttonColor);
  painter.setPen(QPen(control_colors::dropdownBorderColor(), 1));
  painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  if (hasFocus()) focus_mark::paint(painter, QRectF(rect()), control_colors::dropdownTextColor(look_.isDisabled));
}

DropdownMenu::DropdownMenu(const std::vector<DropdownItemView>& items, double width, double itemHeight,
                           double maxHeight, const ThemeColors& theme, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setObjectName("dropdownMenu");
  const QColor border = control_colors::dropdownBorderColor();
  setStyleSheet(QString("QFrame#dropdownMenu { background: %1; border: 1px solid %2; }"
                        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }"
                        "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
                        "QScrollBar::handle:vertical { background: %3; border-radius: 3px; min-height: 20px; }"
                        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                    .arg(rgbaText(theme.buttonColor), rgbaText(border), rgbaText(withOpacity(theme.hoverColor, 0.9))));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(1, 1, 1, 1);
  scroll_ = new QScrollArea(this);
  scroll_->setFocusPolicy(Qt::NoFocus);  // the keys go to the menu
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll_);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (size_t i = 0; i < items.size(); ++i) {
    auto* row = new DropdownMenuRow(
        items[i], static_cast<int>(i), itemHeight, theme, [this](int index) { Q_EMIT rowPicked(index); }, content);
    rows_.push_back(row);
    column->addWidget(row);
  }
  column->addStretch();
  scroll_->setWidget(content);
  outer->addWidget(scroll_);
  const double listHeight = itemHeight * static_cast<double>(items.size());
  setFixedSize(ceilToInt(width), ceilToInt(std::min(listHeight, maxHeight)) + 2);
}

void DropdownMenu::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  Q_EMIT closed();
}

int DropdownMenu::nextEnabledRow(int from, int step) const {
  for (int i = from + step; i >= 0 && i < rowCount(); i += step) {
    if (static_cast<DropdownMenuRow*>(rows_[static_cast<size_t>(i)])->isPickable()) return i;
  }
  return -1;
}

void DropdownMenu::setHighlighted(int index) {
  if (index < 0) return;
  if (highlighted_ >= 0) static_cast<DropdownMenuRow*>(rows_[static_cast<size_t>(highlighted_)])->setHighlighted(false);
  highlighted_ = index;
  auto* row = static_cast<DropdownMenuRow*>(rows_[static_cast<size_t>(index)]);
  row->setHighlighted(true);
  scroll_->ensureWidgetVisible(row, 0, 0);
}

void DropdownMenu::highlightRow(int index) {
  int row = nextEnabledRow(index - 1, 1);
  if (row < 0) row = nextEnabledRow(index, -1);
  setHighlighted(row);
}

void DropdownMenu::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Down:
      setHighlighted(nextEnabledRow(highlighted_, 1));
      break;
    case Qt::Key_Up:
      setHighlighted(nextEnabledRow(highlighted_ < 0 ? rowCount() : highlighted_, -1));
      break;
    case Qt::Key_Home:
      setHighlighted(nextEnabledRow(-1, 1));
      break;
    case Qt::Key_End:
      setHighlighted(nextEnabledRow(rowCount(), -1));
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (highlighted_ >= 0 && !event->isAutoRepeat()) Q_EMIT rowPicked(highlighted_);
      break;
    default:
      QFrame::keyPressEvent(event);  // Escape closes the pop-up
      return;
  }
  event->accept();
}

}  // namespace kv
