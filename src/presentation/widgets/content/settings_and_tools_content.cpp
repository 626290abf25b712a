/*
 * Arranges the current section columns beside a camera preview and lets a dragged section be
 * dropped on that preview. The content widget follows two providers: a change of columns runs
 * refresh(), and the dragging flag shows or hides the drop zone lying over the preview. The zone
 * answers the Qt drag events and passes an accepted drop to the layout provider; a resulting
 * change of columns comes back through the subscription. Column widgets are reused once made, and
 * all take their sections through one shared pool.
 */
#include "presentation/widgets/content/settings_and_tools_content.h"

#include <algorithm>
#include <cmath>

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

#include "core/widgets/child_visibility.h"
#include "presentation/providers/layout_provider.h"
#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/content/content_view_factories.h"
#include "presentation/widgets/layout/layout_column.h"
#include "presentation/widgets/layout/layout_section.h"
#include "presentation/widgets/layout/section_drag.h"

namespace kv {

namespace {

QColor orange(double opacity = 1.0) { return withOpacity(argb(colors::kAccentOrange), opacity); }

void performDrop() { ProviderContainer::root().read(layoutProvider)->performDrop(); }

}  // namespace

// ---- preview drop zone ----

CameraPreviewDropZone::CameraPreviewDropZone(std::shared_ptr<DragController> dragController, QWidget* parent)
    : QWidget(parent), dragController_(std::move(dragController)) {
  // Without this Qt delivers no drag or drop events to the widget.
  setAcceptDrops(true);
  setAttribute(Qt::WA_TranslucentBackground);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    presence_ = value.toDouble();
    update();
  });
}

// hovered_ changes at once, while presence_ follows through the animation. A hidden zone, or one
// already at its target, skips the animation.
void CameraPreviewDropZone::setHovered(bool hovered) {
  hovered_ = hovered;
  const double target = hovered ? 1.0 : 0.0;
  fade_.stop();
  if (!isVisible() || presence_ == target) {
    presence_ = target;
    update();
    return;
  }
  // From wherever the fade is now, at the same speed either way.
  fade_.setStartValue(presence_);
  fade_.setEndValue(target);
  // Leaving at presence 0.25 takes 200 * 0.25 = 50 ms. The minimum of 1 keeps a very short
  // distance from being cut to a zero duration.
  fade_.setDuration(std::max(1, static_cast<int>(kFadeMs * std::abs(target - presence_))));
  fade_.start();
}

// Follows hovered_ and not the fade, so it gives the final look at once; paintEvent() scales the
// same colour by presence_.
QColor CameraPreviewDropZone::fill() const { return hovered_ ? orange(0.3) : QColor(Qt::transparent); }

// Both conditions must hold: a drag known to the controller and data that names a section. Files
// or text dragged in from elsewhere are refused.
bool CameraPreviewDropZone::accepts(const QMimeData* data) const {
  return dragController_ && dragController_->isDragging() && sectionFromMimeData(data).has_value();
}

void CameraPreviewDropZone::paintEvent(QPaintEvent*) {
  if (presence_ <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The opacity applies to fill, border and plus together; at presence 0.5 the 0.3 fill is painted
  // at 0.15.
  painter.setOpacity(presence_);
  // A 2-pixel pen is centred on its line, so the inset of 1 keeps the whole border inside the
  // widget: at width 400 it covers 0 to 2 and 398 to 400.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  painter.fillRect(box, orange(0.3));
  painter.setPen(QPen(orange(), 2));
  painter.drawRect(box);
  const QPointF c = box.center();
  // The square caps add half the pen width at each end, so each arm of the plus is 14 + 14 + 4 =
  // 32 pixels long.
  painter.setPen(QPen(orange(), 4, Qt::SolidLine, Qt::SquareCap));
  painter.drawLine(QPointF(c.x() - 14, c.y()), QPointF(c.x() + 14, c.y()));
  painter.drawLine(QPointF(c.x(), c.y() - 14), QPointF(c.x(), c.y() + 14));
}

void CameraPreviewDropZone::dragEnterEvent(QDragEnterEvent* event) {
  if (!accepts(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setHovered(true);
}

void CameraPreviewDropZone::dragMoveEvent(QDragMoveEvent* event) {
  if (!accepts(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void CameraPreviewDropZone::dragLeaveEvent(QDragLeaveEvent* event) {
  setHovered(false);
  event->accept();
}

void CameraPreviewDropZone::dropEvent(QDropEvent* event) {
  // Cleared before the data is checked, because Qt sends no leave event after a drop and the zone
  // would otherwise stay lit.
  setHovered(false);
  if (!accepts(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  ProviderContainer::root().read(layoutProvider)->dropSectionOnCameraPreview();
}

void CameraPreviewDropZone::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A drag can end with the zone still hovered; resetting here keeps the next drag from starting
  // with it lit.
  setHovered(false);
}

// ---- content ----

SettingsAndToolsContent::SettingsAndToolsContent(QWidget* parent) : QWidget(parent) {
  auto& root = ProviderContainer::root();
  std::shared_ptr<LayoutProvider> provider = root.read(layoutProvider);
  dragController_ = root.read(dragControllerProvider);

  parking_ = new QWidget(this);
  parking_->hide();
  // The pool must exist before the first refresh(), which hands it to each new column.
  pool_ = new SectionWidgetPool(dragController_, provider, parking_, this);

  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(16, 4, 16, 4);
  row_->setSpacing(0);

  previewHolder_ = new QWidget(this);
  previewHolder_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* stack = new QVBoxLayout(previewHolder_);
  stack->setContentsMargins(0, 0, 0, 0);
  preview_ = ContentViewFactories::createCameraPreview(previewHolder_);
  stack->addWidget(preview_);
  // Left out of the layout on purpose, so that it can cover the preview instead of sharing the
  // space; placeDropZone() sets its geometry.
  previewDropZone_ = new CameraPreviewDropZone(dragController_, previewHolder_);
  previewDropZone_->hide();

  // Both callbacks use the widgets made above, so the subscriptions come after them.
  columnsSubscription_ =
      root.listen<Columns>(currentColumnsProvider, [this](const Columns&, const Columns&) { refresh(); });
  draggingSubscription_ = root.listen<bool>(isDraggingProvider, [this](const bool&, const bool& dragging) {
    previewDropZone_->setVisible(dragging);
    if (dragging) placeDropZone();
  });
  refresh();
}

SettingsAndToolsContent::~SettingsAndToolsContent() {
  // The callbacks capture a raw this, so the subscriptions are closed before anything they use is
  // destroyed.
  columnsSubscription_.close();
  draggingSubscription_.close();
}

// columns_ may be longer than what is shown, so only the first shownCount_ are returned. The lower
// bound covers the initial -1.
std::vector<LayoutColumn*> SettingsAndToolsContent::shownColumns() const {
  return {columns_.begin(), columns_.begin() + std::max(shownCount_, 0)};
}

// columns_ only ever grows. Going from three columns to two empties and hides the third widget,
// updates the first two and rebuilds the row; going back to three reuses the hidden one.
void SettingsAndToolsContent::refresh() {
  auto& root = ProviderContainer::root();
  const Columns columns = root.read(currentColumnsProvider);
  const int count = static_cast<int>(columns.size());

  // Columns no longer shown let their sections go first, so the shown ones can take them.
  for (int i = count; i < static_cast<int>(columns_.size()); ++i) {
    columns_[static_cast<size_t>(i)]->setColumn(i, {}, columns, performDrop);
    columns_[static_cast<size_t>(i)]->hide();
  }
  for (int i = 0; i < count; ++i) {
    const auto& sections = columns[static_cast<size_t>(i)].sections;
    if (i < static_cast<int>(columns_.size())) {
      columns_[static_cast<size_t>(i)]->setColumn(i, sections, columns, performDrop);
    } else {
      columns_.push_back(new LayoutColumn(i, sections, dragController_, columns, performDrop, pool_, this));
    }
    setChildVisible(columns_[static_cast<size_t>(i)], true);
  }

  // shownCount_ starts at -1, so the first call builds the row even with no columns, which is what
  // puts the preview into it. With an unchanged count the row is left alone.
  if (count != shownCount_) {
    // Deleting a taken layout item frees the item and not its widget, so the columns and the
    // preview survive to be added again.
    shownCount_ = count;
    while (QLayoutItem* item = row_->takeAt(0)) delete item;
    for (int i = 0; i < count; ++i) {
      row_->addWidget(columns_[static_cast<size_t>(i)]);
      row_->addSpacing(8);
    }
    row_->addWidget(previewHolder_, 1);
  }
  // Columns can change during a drag, so the zone is brought into line here as well as in the
  // dragging callback.
  const bool dragging = root.read(isDraggingProvider);
  previewDropZone_->setVisible(dragging);
  if (dragging) placeDropZone();
}

void SettingsAndToolsContent::placeDropZone() {
  previewDropZone_->setGeometry(previewHolder_->rect());
  // Raised because the preview is a sibling in the same holder and could otherwise cover the zone.
  previewDropZone_->raise();
}

void SettingsAndToolsContent::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the zone, so it has to be fitted to the holder again after a resize.
  placeDropZone();
}

}  // namespace kv
