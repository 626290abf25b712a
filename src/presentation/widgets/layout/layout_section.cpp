/*
 * Builds and runs one section of a layout column: a title bar over a collapsible content box that
 * can be dragged, receives other sections and moves by buttons. A press and move on the title bar
 * starts a drag, which the shared drag controller records; its change signal makes each section
 * redraw its own look. Sections under the pointer report an insertion point to that controller,
 * and a drop runs the callback given by the owner. The buttons instead ask the layout provider to
 * move the section. The pool keeps one widget per section type, which needs setPlacement before
 * its column and index mean anything.
 */
#include "presentation/widgets/layout/layout_section.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "core/utils/app_log.h"
#include "presentation/providers/layout_provider.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/theme_binding.h"
#include "presentation/widgets/layout/layout_view_factories.h"
#include "presentation/widgets/layout/section_drag.h"

namespace kv {

namespace {

const char* const kTag = "LayoutSection";
// Painted only through withOpacity, at 0.3 or 0.15, so it darkens whatever lies below instead of
// covering it.
constexpr QRgb kDarkBase = 0xFF242424;
constexpr QRgb kGreyText = 0xFF707C8E;

QString titleOf(SectionType section) { return QString::fromStdString(sectionTitle(section)); }

// The content box: padding 16, filled with the theme's content colour.
class SectionContentArea : public QWidget {
 public:
  explicit SectionContentArea(QWidget* parent) : QWidget(parent) {
    bindTheme(this, [this](const ThemeColors& theme) {
      fill_ = theme.contentSectionColor();
      update();
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), fill_);
  }

 private:
  // Set by the theme callback and only read in paintEvent; a new theme therefore needs the
  // update() call to become visible.
  QColor fill_;
};

}  // namespace

// ---- title bar ----

SectionTitleBar::SectionTitleBar(LayoutSection* section) : QWidget(section), section_(section) {
  setFixedHeight(LayoutSection::kTitleHeight);
  // The bar is painted with translucent colours, so Qt must draw the background behind it first;
  // marking it opaque would leave old pixels showing through.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Runs after every drag controller change, through refreshDragLook, so an unchanged value returns
// before asking for a repaint.
void SectionTitleBar::setPlaceholder(bool placeholder) {
  if (placeholder_ == placeholder) return;
  placeholder_ = placeholder;
  update();
}

void SectionTitleBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QString title = titleOf(section_->section());
  // Both fills use a box 4 pixels shorter at top and bottom, so a 55-pixel bar shows a 47-pixel
  // placeholder. The early return keeps the normal title from being drawn over it.
  if (placeholder_) {
    // The placeholder: a box of the primary colour at 0.3 holding a dimmed title strip.
    const QRect box = rect().adjusted(0, 4, 0, -4);
    painter.fillRect(box, withOpacity(themeColors().primaryColor, 0.3));
    painter.fillRect(box, withOpacity(argb(kDarkBase), 0.3));
    painter.setFont(interFont(14, 500));
    painter.setPen(withOpacity(argb(colors::kWhite), 0.7));
    painter.drawText(box.adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
    return;
  }
  painter.fillRect(rect(), withOpacity(argb(kDarkBase), 0.3));
  const TextStyle& style = AppTheme::headerStyle();
  painter.setFont(style.font());
  painter.setPen(style.color);
  painter.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
}

// Only arms the drag; mouseMoveEvent starts it once the pointer has gone far enough, so a plain
// click never drags. With dragging disabled, or for another button, the event goes on to the base
// class.
void SectionTitleBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && section_->isDragEnabled()) {
    pressed_ = true;
    pressPos_ = event->position().toPoint();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void SectionTitleBar::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
  // The distance is horizontal plus vertical travel: 6 pixels right and 4 down count as 10. It is
  // compared with the platform's drag threshold.
  if ((event->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
  // Cleared before the drag starts, because the release that ends a drag may not reach this
  // widget, and a stale flag would let a later move start a second drag.
  pressed_ = false;
  // The drag runs its own event loop, in which the layout can be rebuilt and this bar destroyed.
  // The guard is checked before any member is touched again.
  QPointer<SectionTitleBar> self(this);
  section_->startDragFromHandle(pressPos_);
  if (self) setCursor(section_->isDragEnabled() ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void SectionTitleBar::mouseReleaseEvent(QMouseEvent* event) {
  pressed_ = false;
  setCursor(section_->isDragEnabled() ? Qt::OpenHandCursor : Qt::ArrowCursor);
  QWidget::mouseReleaseEvent(event);
}

// ---- section ----

LayoutSection::LayoutSection(SectionType section, int columnIndex, int index,
                             std::shared_ptr<DragController> dragController, Columns allColumns,
                             std::function<void()> onMovePerformed, std::shared_ptr<LayoutProvider> layoutProvider,
                             QWidget* parent)
    : QWidget(parent),
      section_(section),
      columnIndex_(columnIndex),
      index_(index),
      dragController_(std::move(dragController)),
      allColumns_(std::move(allColumns)),
      onMovePerformed_(std::move(onMovePerformed)),
      layoutProvider_(std::move(layoutProvider)) {
  setFixedWidth(kWidth);
  setObjectName(QStringLiteral("LayoutSection_%1").arg(static_cast<int>(section)));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  titleBar_ = new SectionTitleBar(this);
  column->addWidget(titleBar_);

  // The button row and the extras are children of the title bar but in no layout there;
  // layoutTitleBarChildren places them by hand.
  buttonRow_ = new QWidget(titleBar_);
  auto* buttons = new QHBoxLayout(buttonRow_);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  ButtonFactory::SvgActionOptions upOptions;
  upOptions.iconSize = 30;
  upOptions.isBackgroundTransparent = true;
  upOptions.useIconColorStates = true;
  // Showing the preview needs a possible move, but clearing it does not. A preview shown before
  // the section reached the top is thus still removed when the pointer leaves.
  upOptions.onHovered = [this](bool hovered) {
    if (!dragController_) return;
    if (hovered && canMoveUp()) {
      dragController_->showMoveUpHover(columnIndex_, index_);
    } else if (!hovered) {
      dragController_->clearMoveHover();
    }
  };
  moveUp_ = ButtonFactory::createSvgActionButton([this]() { handleMoveUp(); }, "move_up", upOptions, buttonRow_);
  // Copies the look of the up button; only the hover callback is replaced, since it needs the last
  // index of the column as well.
  ButtonFactory::SvgActionOptions downOptions = upOptions;
  downOptions.onHovered = [this](bool hovered) {
    if (!dragController_) return;
    if (hovered && canMoveDown()) {
      dragController_->showMoveDownHover(columnIndex_, columnLength() - 1, index_);
    } else if (!hovered) {
      dragController_->clearMoveHover();
    }
  };
  moveDown_ =
      ButtonFactory::createSvgActionButton([this]() { handleMoveDown(); }, "move_down", downOptions, buttonRow_);
  ButtonFactory::ToggleOptions toggleOptions;
  toggleOptions.iconSize = 30;
  // The toggle's selected state means collapsed, hence both negations: an expanded section starts
  // unselected, and selecting it calls setExpanded(false).
  expand_ = ButtonFactory::createSvgToggleButton(
      !expanded_, "open_normal", [this](bool selected) { setExpanded(!selected); }, "open_selected", toggleOptions,
      buttonRow_);
  buttons->addWidget(moveUp_);
  buttons->addWidget(moveDown_);
  buttons->addWidget(expand_);

  // May be null for a section without extras; layoutTitleBarChildren checks for that.
  extras_ = LayoutViewFactories::createSectionExtras(section_, titleBar_);

  contentArea_ = new SectionContentArea(this);
  auto* padding = new QVBoxLayout(contentArea_);
  padding->setContentsMargins(16, 16, 16, 16);
  padding->setSpacing(0);
  contentPanel_ = LayoutViewFactories::createSectionContent(section_, contentArea_);
  if (!contentPanel_) contentPanel_ = new QWidget(contentArea_);
  contentPanel_->setAttribute(Qt::WA_StaticContents);
  padding->addWidget(contentPanel_);
  column->addWidget(contentArea_);

  opacity_ = new QGraphicsOpacityEffect(this);
  opacity_->setOpacity(1.0);
  // Enabled only while this section is dragged; a disabled effect leaves normal painting alone
  // instead of routing it through an offscreen image.
  opacity_->setEnabled(false);
  setGraphicsEffect(opacity_);

  // Animates the height limit rather than the height, so the column layout shrinks or grows the
  // box and moves what stands below it.
  expandAnimation_ = new QPropertyAnimation(contentArea_, "maximumHeight", this);
  expandAnimation_->setDuration(kExpandMs);
  expandAnimation_->setEasingCurve(QEasingCurve::InOutCubic);
  connect(expandAnimation_, &QPropertyAnimation::finished, this, [this]() {
    // Expanded: back to the natural height.
    if (expanded_) contentArea_->setMaximumHeight(QWIDGETSIZE_MAX);
  });

  // Both connections use this object as context. The drag setting is also read once here, because
  // the signal reports only later changes.
  if (dragController_) {
    dragConnection_ = connect(dragController_.get(), &NotifierBase::changed, this, [this]() { refreshDragLook(); });
  }
  if (layoutProvider_) {
    dragEnabled_ = layoutProvider_->isDragEnabled();
    layoutConnection_ = connect(layoutProvider_.get(), &NotifierBase::changed, this,
                                [this]() { setDragEnabled(layoutProvider_->isDragEnabled()); });
  }
  setAcceptDrops(dragEnabled_);
  titleBar_->setCursor(dragEnabled_ ? Qt::OpenHandCursor : Qt::ArrowCursor);
  // These refreshes use the buttons, title bar and opacity effect, so they must stay after all of
  // them have been created.
  refreshMoveButtons();
  refreshAccessibility();
  refreshDragLook();
}

// The handlers use members and child widgets. Disconnecting first keeps a late notification from
// reaching them during destruction; a connection that was never made is simply ignored.
LayoutSection::~LayoutSection() {
  disconnect(dragConnection_);
  disconnect(layoutConnection_);
}

// The new values are stored before the refreshes, which read them: the buttons depend on index and
// column length, and the drag look is looked up by position.
void LayoutSection::setPlacement(int columnIndex, int index, Columns allColumns) {
  columnIndex_ = columnIndex;
  index_ = index;
  allColumns_ = std::move(allColumns);
  refreshMoveButtons();
  refreshDragLook();
}

// An unknown column counts as empty. canMoveDown then compares the index with -1 and stays false,
// as for a fresh pool widget that has no columns yet.
int LayoutSection::columnLength() const {
  if (columnIndex_ < 0 || columnIndex_ >= static_cast<int>(allColumns_.size())) return 0;
  return static_cast<int>(allColumns_[static_cast<size_t>(columnIndex_)].sections.size());
}

double LayoutSection::contentOpacity() const { return opacity_->isEnabled() ? opacity_->opacity() : 1.0; }

void LayoutSection::setDragEnabled(bool enabled) {
  if (dragEnabled_ == enabled) return;
  dragEnabled_ = enabled;
  setAcceptDrops(enabled);
  titleBar_->setCursor(enabled ? Qt::OpenHandCursor : Qt::ArrowCursor);
  refreshAccessibility();
}

// The controller is asked by column and index, not by section type, so a stale placement would dim
// the wrong section. Opacity is set before the effect is enabled.
void LayoutSection::refreshDragLook() {
  const bool dragging =
      dragController_ && dragController_->getSectionState(columnIndex_, index_) == SectionState::dragging;
  opacity_->setOpacity(dragging ? 0.5 : 1.0);
  opacity_->setEnabled(dragging);
  titleBar_->setPlaceholder(dragging);
}

void LayoutSection::refreshMoveButtons() {
  moveUp_->setIsDisabled(!canMoveUp());
  moveDown_->setIsDisabled(!canMoveDown());
  moveUp_->setAccessibleName("Move section up");
  moveUp_->setAccessibleDescription(canMoveUp() ? "Move this section up in the column"
                                                : "Cannot move up - already at top");
  moveDown_->setAccessibleName("Move section down");
  moveDown_->setAccessibleDescription(canMoveDown() ? "Move this section down in the column"
                                                    : "Cannot move down - already at bottom");
}

void LayoutSection::refreshAccessibility() {
  const QString title = titleOf(section_);
  if (dragEnabled_) {
    titleBar_->setAccessibleName("Draggable section: " + title);
    titleBar_->setAccessibleDescription("Hold and drag to reorder this section");
  } else {
    titleBar_->setAccessibleName("Section: " + title);
    titleBar_->setAccessibleDescription("Dragging is disabled when window is too small");
  }
  // The names tell what the next click does, not the present state, so they must be refreshed
  // whenever expanded_ changes.
  expand_->setAccessibleName(expanded_ ? "Collapse section" : "Expand section");
  expand_->setAccessibleDescription(QString("Click to ") + (expanded_ ? "collapse" : "expand") + " this section");
}

void LayoutSection::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutTitleBarChildren();
}

void LayoutSection::layoutTitleBarChildren() {
  const QSize row = buttonRow_->sizeHint();
  const int rowHeight = kTitleHeight - 16;
  // Right-aligned with an 8-pixel margin. In a 490-pixel bar a row 100 wide starts at x 382, and
  // its height is 55 - 16 = 39.
  buttonRow_->setGeometry(titleBar_->width() - 8 - row.width(), 8, row.width(), rowHeight);
  if (extras_) {
    // Space kept free at the right of the extras; one section type reserves more. In a 490-pixel
    // bar the extras get at most 349 pixels, or 214 for that type.
    const int right = section_ == SectionType::ospProfileSettings ? 260 : 125;
    const QSize size = extras_->sizeHint().expandedTo(extras_->minimumSize());
    // The inner maximum stops a narrow bar from giving a negative width.
    const int width = std::min(size.width(), std::max(0, titleBar_->width() - right - 16));
    // A fixed-size extra (the hint icon) is centred in the row's height.
    const int height = extras_->maximumHeight() < rowHeight ? extras_->maximumHeight() : rowHeight;
    // An extra limited to 20 pixels in height lands at y 8 + (39 - 20) / 2 = 17; a taller one
    // fills the row from y 8.
    extras_->setGeometry(titleBar_->width() - right - width, 8 + (rowHeight - height) / 2, width, height);
  }
}

void LayoutSection::setExpanded(bool expanded) {
  if (expanded_ == expanded) return;
  expanded_ = expanded;
  refreshAccessibility();
  const int natural = contentArea_->sizeHint().height();
  // Stopping early does not emit finished, so the handler that lifts the height limit runs only
  // for an animation that reached its end.
  expandAnimation_->stop();
  // Collapsing starts from the height now visible. The limit alone would not do, since it is
  // QWIDGETSIZE_MAX once a section is fully expanded.
  const int from = std::min(contentArea_->height(), contentArea_->maximumHeight());
  expandAnimation_->setStartValue(expanded ? 0 : std::max(from, 0));
  expandAnimation_->setEndValue(expanded ? std::max(natural, 0) : 0);
  expandAnimation_->start();
}

bool LayoutSection::acceptsDrag(const QMimeData* data) const {
  // Checked first because currentDrag is dereferenced below and holds a value only during a drag.
  if (!dragEnabled_ || !dragController_ || !dragController_->isDragging()) return false;
  const auto carried = sectionFromMimeData(data);
  if (!carried) return false;
  const auto& drag = dragController_->state().currentDrag;
  // Both the controller's record and the carried data must name another section, so a section
  // never accepts itself.
  return drag->section != section_ && *carried != section_;
}

// The upper half offers the place before this section, the lower half the place after it. For
// index 2 and height 200, y 99 gives 2 and y 100 gives 3.
int LayoutSection::hoverPositionFor(double y) const { return y < height() / 2.0 ? index_ : index_ + 1; }

void LayoutSection::dragEnterEvent(QDragEnterEvent* event) {
  if (!acceptsDrag(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  dragController_->updateHover(columnIndex_, hoverPositionFor(event->position().y()));
}

void LayoutSection::dragMoveEvent(QDragMoveEvent* event) {
  if (!acceptsDrag(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  dragController_->updateHover(columnIndex_, hoverPositionFor(event->position().y()));
}

void LayoutSection::dragLeaveEvent(QDragLeaveEvent* event) {
  // Outside a drag there is no hover to clear, so the controller is left alone.
  if (dragController_ && dragController_->isDragging()) dragController_->clearHover();
  event->accept();
}

void LayoutSection::dropEvent(QDropEvent* event) {
  if (!acceptsDrag(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The callback receives no position; the insertion point was handed to the controller earlier by
  // the enter and move handlers.
  if (onMovePerformed_) onMovePerformed_();
}

void LayoutSection::startDragFromHandle(QPoint hotSpot) {
  if (!dragEnabled_ || !dragController_) return;
  // A local copy keeps the controller alive while the drag runs, as this section may be destroyed
  // meanwhile. Nothing after executeSectionDrag may use a member.
  auto controller = dragController_;
  controller->startDrag(section_, columnIndex_, index_);
  // The title bar owns the drag object, so it can vanish together with the bar; the guarded
  // pointer makes the deleteLater below conditional on that.
  QPointer<QDrag> drag = new QDrag(titleBar_);
  drag->setMimeData(createSectionMimeData(section_));
  drag->setPixmap(renderDragImage());
  drag->setHotSpot(hotSpot);
  const Qt::DropAction result = executeSectionDrag(*drag);
  // The drag ended; a drop that nothing accepted leaves no drag behind.
  if (result == Qt::IgnoreAction) controller->cancelDrag();
  if (drag) drag->deleteLater();
}

// Draws the title strip anew and grabs only the content panel, so the title bar's placeholder look
// and its buttons stay out of the image.
QPixmap LayoutSection::renderDragImage() const {
  const ThemeColors& theme = themeColors();
  const QString title = titleOf(section_);
  const bool positionText = section_ == SectionType::ospProfileSettings;
  QPixmap body;
  if (!positionText && contentPanel_) body = contentPanel_->grab();
  // A grabbed pixmap is measured in device pixels: 400 at ratio 2 gives a body 200 high. The text
  // variant has a fixed 16, for a box of 55 + 32 + 16 = 103.
  const int bodyHeight = positionText ? 16 : body.height() / std::max<qreal>(body.devicePixelRatio(), 1);
  const int shadow = 12;
  const int height = kTitleHeight + 32 + bodyHeight;
  QPixmap image(kWidth + 2 * shadow, height + 2 * shadow);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect box(shadow, shadow - 4, kWidth, height);
  // A soft shadow of black at 0.3, 4 pixels down.
  for (int i = 8; i > 0; i -= 2) {
    QColor shade(0, 0, 0, static_cast<int>(255 * 0.3 * (1.0 - i / 10.0) / 4));
    painter.fillRect(box.translated(0, 4).adjusted(-i / 2, -i / 2, i / 2, i / 2), shade);
  }
  painter.fillRect(box, theme.primaryColor);
  const QRect strip(box.left(), box.top(), kWidth, kTitleHeight);
  painter.fillRect(strip, withOpacity(argb(kDarkBase), 0.3));
  const TextStyle& style = AppTheme::headerStyle();
  painter.setFont(style.font());
  painter.setPen(style.color);
  painter.drawText(strip.adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
  // QRect::bottom() is the last row inside the strip, so one is added for the body to start right
  // below it without overlap.
  const QRect bodyBox(box.left(), strip.bottom() + 1, kWidth, height - kTitleHeight);
  painter.fillRect(bodyBox, withOpacity(argb(kDarkBase), 0.15));
  const QRect inner = bodyBox.adjusted(16, 16, -16, -16);
  if (positionText) {
    painter.setFont(interFont(12, 400));
    painter.setPen(argb(kGreyText));
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Column %1 \u2022 Position %2").arg(columnIndex_).arg(index_));
  } else if (!body.isNull()) {
    painter.drawPixmap(inner.topLeft(), body);
  }
  return image;
}

void LayoutSection::handleMoveUp() {
  if (index_ <= 0) {
    devLogInfo("Cannot move up: " + toString(section_) + " is already at top", kTag);
    return;
  }
  // The move goes straight to the provider, without onMovePerformed_, which only a drop calls. New
  // indexes arrive through setPlacement.
  if (layoutProvider_) layoutProvider_->moveUp(columnIndex_, index_);
}

void LayoutSection::handleMoveDown() {
  // Checked here too, since the handler is public and can be called without the button and its
  // disabled state.
  if (!canMoveDown()) {
    devLogInfo("Cannot move down: " + toString(section_) + " is already at bottom", kTag);
    return;
  }
  if (layoutProvider_) layoutProvider_->moveDown(columnIndex_, index_);
}

// ---- pool ----

SectionWidgetPool::SectionWidgetPool(std::shared_ptr<DragController> dragController,
                                     std::shared_ptr<LayoutProvider> layoutProvider, QWidget* parking, QObject* parent)
    : QObject(parent),
      dragController_(std::move(dragController)),
      layoutProvider_(std::move(layoutProvider)),
      parking_(parking) {}

LayoutSection* SectionWidgetPool::section(SectionType type) {
  // A destroyed widget also counts as missing, so a new one is made and replaces the empty entry.
  if (auto* found = existing(type)) return found;
  // Not hidden on its own: it appears with whichever column takes it.
  auto* widget = new LayoutSection(type, 0, 0, dragController_, {}, nullptr, layoutProvider_, parking_);
  sections_[type] = widget;
  return widget;
}

// Returns null both for a type never made and for one whose widget has been destroyed, because the
// map holds guarded pointers; unlike section(), it creates nothing.
LayoutSection* SectionWidgetPool::existing(SectionType type) const {
  auto it = sections_.find(type);
  return it == sections_.end() ? nullptr : it->second.data();
}

}  // namespace kv
