#include "presentation/widgets/layout/layout_column.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/platform/state/provider.h"
#include "core/widgets/child_visibility.h"
#include "presentation/providers/layout_provider.h"
#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/common/focus_mark_ring.h"
#include "presentation/widgets/layout/layout_section.h"
#include "presentation/widgets/layout/layout_view_factories.h"
#include "presentation/widgets/layout/section_drag.h"

namespace kv {

namespace {

constexpr QRgb kGrey = 0xFF707C8E;
constexpr int kAnimationMs = 200;

QColor accentOrange(double opacity = 1.0) { return withOpacity(argb(colors::kAccentOrange), opacity); }

bool indicatorAt(const std::optional<IndicatorPosition>& indicator, int column, int position) {
  return indicator && indicator->column == column && indicator->index == position;
}

void paintPlus(QPainter& painter, const QRectF& rect, double size, const QColor& color) {
  const QPointF c = rect.center();
  const double arm = size * 7.0 / 24.0;  // the glyph's arms within its 24-unit box
  QPen pen(color, size / 12.0, Qt::SolidLine, Qt::SquareCap);
  painter.setPen(pen);
  painter.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
  painter.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
}

}  // namespace

DropZoneLook regularDropZoneLook(bool isDragging, const std::optional<IndicatorPosition>& indicator, int column,
                                 int position) {
  DropZoneLook look;
  const bool here = indicatorAt(indicator, column, position);
  if (isDragging) {
    look.height = 90;
    look.fill = accentOrange(here ? 0.6 : 0.3);
    look.borderWidth = 2;
    look.border = accentOrange(0.3);
    look.plusIcon = here && !indicator->isMoveOperation;
  } else {
    look.height = 4;
    look.fill = here && indicator->isMoveOperation ? accentOrange() : QColor(Qt::transparent);
  }
  return look;
}

DropZoneLook largeDropZoneLook(bool isDragging, const std::optional<IndicatorPosition>& indicator, int column,
                               int position, bool draggedOver) {
  DropZoneLook look;
  const bool here = indicatorAt(indicator, column, position);
  const bool movePreviewHere = here && indicator->isMoveOperation;
  if (!isDragging && !movePreviewHere) return look;  // an empty 4-pixel strip
  look.box = true;
  look.height = 200;
  look.fill = accentOrange(0.2);
  if (here || draggedOver) {
    look.borderWidth = 2;
    look.border = accentOrange();
    look.textColor = argb(colors::kWhite);
    look.textWeight = 600;
  } else {
    look.borderWidth = 1;
    look.border = accentOrange(0.5);
    look.textColor = argb(kGrey);
    look.textWeight = 400;
  }
  return look;
}

ColumnDecoration columnDecoration(ColumnState state) {
  switch (state) {
    case ColumnState::idle:
      return {};
    case ColumnState::dragging:
      return {2, accentOrange(0.5)};
    case ColumnState::hovering:
      return {2, accentOrange()};
  }
  return {};
}

// ---- drop zone ----

SectionDropZone::SectionDropZone(LayoutColumn* column, int position)
    : QWidget(nullptr), column_(column), position_(position) {
  setAcceptDrops(true);
  setFixedHeight(4);
  heightAnimation_ = new QVariantAnimation(this);
  heightAnimation_->setDuration(kAnimationMs);
  connect(heightAnimation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setFixedHeight(value.toInt()); });
}

void SectionDropZone::setKind(DropZoneKind kind) {
  if (kind_ == kind) return;
  kind_ = kind;
  refresh();
}

DropZoneLook SectionDropZone::look() const {
  const auto& controller = column_->dragController();
  const bool dragging = controller && controller->isDragging();
  std::optional<IndicatorPosition> indicator;
  if (controller) indicator = controller->state().indicatorPosition;
  if (kind_ == DropZoneKind::large)
    return largeDropZoneLook(dragging, indicator, column_->columnIndex(), position_, draggedOver_);
  return regularDropZoneLook(dragging, indicator, column_->columnIndex(), position_);
}

void SectionDropZone::refresh() {
  const int target = look().height;
  const int current =
      heightAnimation_->state() == QAbstractAnimation::Running ? heightAnimation_->endValue().toInt() : height();
  if (target != current) {
    heightAnimation_->stop();
    if (isVisible()) {
      heightAnimation_->setStartValue(height());
      heightAnimation_->setEndValue(target);
      heightAnimation_->start();
    } else {
      setFixedHeight(target);
    }
  }
  update();
}

void SectionDropZone::paintEvent(QPaintEvent*) {
  const DropZoneLook l = look();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Margins 8 left and right, 4 above and below (the 4-pixel line fills its height).
  QRectF box = rect();
  if (height() > 8)
    box = box.adjusted(8, 4, -8, -4);
  else if (!l.box)
    box = box.adjusted(8, 0, -8, 0);
  const double radius = l.box ? 8 : 4;
  QPainterPath path;
  path.addRoundedRect(
      box.adjusted(l.borderWidth / 2.0, l.borderWidth / 2.0, -l.borderWidth / 2.0, -l.borderWidth / 2.0), radius,
      radius);
  painter.fillPath(path, l.fill);
  if (l.borderWidth > 0) {
    painter.setPen(QPen(l.border, l.borderWidth));
    painter.drawPath(path);
  }
  if (l.plusIcon) paintPlus(painter, box, 48, accentOrange());
  if (l.box && height() > 40) {
    painter.setFont(interFont(14, l.textWeight));
    painter.setPen(l.textColor);
    painter.drawText(box, Qt::AlignCenter, "Drop sections here");
  }
}

bool SectionDropZone::accepts(const QMimeData* data) const {
  return sectionFromMimeData(data).has_value() && column_->canAcceptDrop(position_);
}

void SectionDropZone::dragEnterEvent(QDragEnterEvent* event) {
  if (!accepts(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  draggedOver_ = true;
  column_->dragController()->updateHover(column_->columnIndex(), position_);
  update();
}

void SectionDropZone::dragMoveEvent(QDragMoveEvent* event) {
  if (!accepts(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  column_->dragController()->updateHover(column_->columnIndex(), position_);
}

void SectionDropZone::dragLeaveEvent(QDragLeaveEvent* event) {
  draggedOver_ = false;
  const auto& controller = column_->dragController();
  if (controller && controller->isDragging()) controller->clearHover();
  update();
  event->accept();
}

void SectionDropZone::dropEvent(QDropEvent* event) {
  draggedOver_ = false;
  if (!accepts(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  if (column_->onMovePerformed()) column_->onMovePerformed()();
}

// ---- column ----

LayoutColumn::LayoutColumn(int columnIndex, std::vector<SectionType> sections,
                           std::shared_ptr<DragController> dragController, Columns allColumns,
                           std::function<void()> onMovePerformed, SectionWidgetPool* pool, QWidget* parent)
    : QFrame(parent),
      columnIndex_(columnIndex),
      sections_(std::move(sections)),
      dragController_(std::move(dragController)),
      allColumns_(std::move(allColumns)),
      onMovePerformed_(std::move(onMovePerformed)),
      pool_(pool),
      poolGuard_(pool) {
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(2, 2, 2, 2);
  frame->setSpacing(0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // On the scroll bar alone: a style sheet on the area would restyle every section inside it.
  scroll_->verticalScrollBar()->setStyleSheet(
      "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
      "QScrollBar::handle:vertical { background: #707C8E; border-radius: 4px; min-height: 24px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
  scroll_->viewport()->setAutoFillBackground(false);
  // Tab stops on the column too, whose arrow and page keys scroll it: the mark goes around it.
  new FocusMarkRing(scroll_, [] { return argb(colors::kText); });
  content_ = new QWidget;
  stack_ = new QVBoxLayout(content_);
  stack_->setContentsMargins(0, 0, 8, 0);
  stack_->setSpacing(0);
  scroll_->setWidget(content_);
  // setWidget turns the background fill on: the column shows the theme's background behind it.
  content_->setAutoFillBackground(false);
  frame->addWidget(scroll_);
  setFixedWidth(kWidth + 8 + 8 + 4);

  if (!pool_) {
    std::shared_ptr<LayoutProvider> provider = ProviderContainer::root().read(layoutProvider);
    ownPool_ = std::make_unique<SectionWidgetPool>(dragController_, provider, content_);
    pool_ = ownPool_.get();
  }
  if (dragController_) {
    dragConnection_ = connect(dragController_.get(), &NotifierBase::changed, this, [this]() { rebuild(); });
  }
  rebuild();
}

LayoutColumn::~LayoutColumn() {
  disconnect(dragConnection_);
  // Shared section widgets outlive the column: they go back to the pool's parking place.
  if (!ownPool_ && poolGuard_ && poolGuard_->parking()) {
    for (auto& section : shownSections_) {
      if (section && section->parentWidget() == content_) {
        section->hide();
        section->setParent(poolGuard_->parking());
      }
    }
  }
}

void LayoutColumn::setColumn(int columnIndex, std::vector<SectionType> sections, Columns allColumns,
                             std::function<void()> onMovePerformed) {
  columnIndex_ = columnIndex;
  sections_ = std::move(sections);
  allColumns_ = std::move(allColumns);
  onMovePerformed_ = std::move(onMovePerformed);
  rebuild();
}

bool LayoutColumn::nextToDragged(int position) const {
  if (!dragController_ || !dragController_->isDragging()) return false;
  const auto& drag = *dragController_->state().currentDrag;
  return drag.sourceColumn == columnIndex_ && (position == drag.sourceIndex || position == drag.sourceIndex + 1);
}

bool LayoutColumn::canAcceptDrop(int position) const {
  return dragController_ && dragController_->isDragging() && !nextToDragged(position);
}

bool LayoutColumn::movePreviewAt(int position) const {
  if (!dragController_) return false;
  const auto& indicator = dragController_->state().indicatorPosition;
  return indicatorAt(indicator, columnIndex_, position) && indicator->isMoveOperation;
}

SectionDropZone* LayoutColumn::zone(int position, DropZoneKind kind) {
  auto it = zones_.find(position);
  SectionDropZone* found = nullptr;
  if (it == zones_.end()) {
    found = new SectionDropZone(this, position);
    found->setParent(content_);
    found->setAcceptDrops(true);  // again once inside the window, so its drop site is registered
    zones_[position] = found;
  } else {
    found = it->second;
  }
  found->setKind(kind);
  return found;
}

void LayoutColumn::rebuild() {
  while (QLayoutItem* item = stack_->takeAt(0)) delete item;

  const bool dragging = dragController_ && dragController_->isDragging();
  const bool hovering = dragController_ && dragController_->isHovering();
  std::optional<DragOperation> drag;
  if (dragging) drag = dragController_->state().currentDrag;

  if (columnIndex_ == 0) {
    if (!cameraInformation_) cameraInformation_ = LayoutViewFactories::createCameraInformation(content_);
    stack_->addWidget(cameraInformation_);
    setChildVisible(cameraInformation_, true);
    stack_->addSpacing(8);
  } else if (cameraInformation_) {
    cameraInformation_->hide();
  }

  std::vector<SectionDropZone*> usedZones;
  auto addZone = [&](int position, DropZoneKind kind) {
    SectionDropZone* z = zone(position, kind);
    stack_->addWidget(z);
    usedZones.push_back(z);
  };
  // A smart zone: the regular one while only a move preview stands there, else the large one.
  auto smartKind = [&](int position) {
    return movePreviewAt(position) && !dragging ? DropZoneKind::regular : DropZoneKind::large;
  };

  std::vector<QPointer<LayoutSection>> shown;
  const int count = static_cast<int>(sections_.size());
  if (columnIndex_ == 0 && count == 0) {
    addZone(0, smartKind(0));
  } else {
    if (!nextToDragged(0) && (dragging || hovering || movePreviewAt(0))) addZone(0, DropZoneKind::regular);
    for (int i = 0; i < count; ++i) {
      LayoutSection* section = pool_->section(sections_[static_cast<size_t>(i)]);
      section->setPlacement(columnIndex_, i, allColumns_);
      section->setOnMovePerformed(onMovePerformed_);
      stack_->addWidget(section);
      setChildVisible(section, true);
      shown.emplace_back(section);
      const bool skip =
          drag && drag->sourceColumn == columnIndex_ && (drag->sourceIndex == i || drag->sourceIndex == i + 1);
      if (!skip) addZone(i + 1, i == count - 1 ? smartKind(i + 1) : DropZoneKind::regular);
    }
  }
  stack_->addStretch(1);

  // Sections that left the column and zones not used now are hidden, never destroyed.
  for (auto& previous : shownSections_) {
    if (!previous || previous->parentWidget() != content_) continue;
    if (std::find(shown.begin(), shown.end(), previous) == shown.end()) previous->hide();
  }
  shownSections_ = std::move(shown);
  for (auto& [position, z] : zones_) {
    if (std::find(usedZones.begin(), usedZones.end(), z) == usedZones.end()) {
      z->hide();
    } else {
      setChildVisible(z, true);
      z->refresh();
    }
  }
  update();
}

LayoutSection* LayoutColumn::sectionWidget(SectionType section) const {
  for (const auto& shown : shownSections_) {
    if (shown && shown->section() == section && shown->parentWidget() == content_) return shown;
  }
  return nullptr;
}

std::vector<SectionDropZone*> LayoutColumn::shownZones() const {
  std::vector<SectionDropZone*> out;
  for (int i = 0; i < stack_->count(); ++i) {
    if (auto* z = qobject_cast<SectionDropZone*>(stack_->itemAt(i)->widget())) out.push_back(z);
  }
  return out;
}

SectionDropZone* LayoutColumn::zoneAt(int position) const {
  for (auto* z : shownZones()) {
    if (z->position() == position) return z;
  }
  return nullptr;
}

ColumnDecoration LayoutColumn::decoration() const {
  return columnDecoration(dragController_ ? dragController_->getColumnState(columnIndex_) : ColumnState::idle);
}

void LayoutColumn::paintEvent(QPaintEvent*) {
  const ColumnDecoration d = decoration();
  if (d.borderWidth == 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(d.border, d.borderWidth));
  const double inset = d.borderWidth / 2.0;
  painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 8, 8);
}

}  // namespace kv
