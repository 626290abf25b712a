#pragma once

// One column of the current layout: a fixed-width scrolling stack of section views with drop
// zones between them and, in the first column, the camera information panel on top.

#include <QFrame>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "presentation/models/drag_models.h"
#include "presentation/models/layout_models.h"
#include "presentation/providers/drag_controller.h"

class QMimeData;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace kv {

class LayoutColumn;
class LayoutSection;
class SectionWidgetPool;

// What a drop zone draws; pure functions of the drag state below.
struct DropZoneLook {
  int height = 4;
  QColor fill = Qt::transparent;
  int borderWidth = 0;
  QColor border = Qt::transparent;
  bool plusIcon = false;
  // The large zone's "Drop sections here" box.
  bool box = false;
  QColor textColor;
  int textWeight = 400;
  bool operator==(const DropZoneLook&) const = default;
};

// The regular zone at `position` of `column`.
DropZoneLook regularDropZoneLook(bool isDragging, const std::optional<IndicatorPosition>& indicator, int column,
                                 int position);
// The large zone; `draggedOver` while a dragged section is over it.
DropZoneLook largeDropZoneLook(bool isDragging, const std::optional<IndicatorPosition>& indicator, int column,
                               int position, bool draggedOver);

// The column frame's border: none while idle, half-opacity orange for the drag's source column,
// full orange for the hovered column.
struct ColumnDecoration {
  int borderWidth = 0;
  QColor border = Qt::transparent;
  bool operator==(const ColumnDecoration&) const = default;
};
ColumnDecoration columnDecoration(ColumnState state);

enum class DropZoneKind { regular, large };

class SectionDropZone : public QWidget {
  Q_OBJECT
 public:
  SectionDropZone(LayoutColumn* column, int position);

  int position() const { return position_; }
  DropZoneKind kind() const { return kind_; }
  void setKind(DropZoneKind kind);
  bool isDraggedOver() const { return draggedOver_; }
  // What the zone draws now (its height animates towards look().height).
  DropZoneLook look() const;
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool accepts(const QMimeData* data) const;

  LayoutColumn* column_;
  int position_;
  DropZoneKind kind_ = DropZoneKind::regular;
  bool draggedOver_ = false;
  QVariantAnimation* heightAnimation_ = nullptr;
};

class LayoutColumn : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kWidth = 490;

  // `pool` holds the section widgets shared by the columns of one content area; without one the
  // column keeps its own.
  LayoutColumn(int columnIndex, std::vector<SectionType> sections, std::shared_ptr<DragController> dragController,
               Columns allColumns, std::function<void()> onMovePerformed, SectionWidgetPool* pool = nullptr,
               QWidget* parent = nullptr);
  ~LayoutColumn() override;

  // The owner shows new values; the section widgets are kept and moved.
  void setColumn(int columnIndex, std::vector<SectionType> sections, Columns allColumns,
                 std::function<void()> onMovePerformed);

  int columnIndex() const { return columnIndex_; }
  const std::vector<SectionType>& sections() const { return sections_; }
  const std::shared_ptr<DragController>& dragController() const { return dragController_; }
  const std::function<void()>& onMovePerformed() const { return onMovePerformed_; }

  // The shown section widget of `section`, or nullptr when the column does not show it.
  LayoutSection* sectionWidget(SectionType section) const;
  // The shown zones, top to bottom.
  std::vector<SectionDropZone*> shownZones() const;
  // The shown zone at `position`, or nullptr.
  SectionDropZone* zoneAt(int position) const;
  QWidget* cameraInformation() const { return cameraInformation_; }
  QScrollArea* scrollArea() const { return scroll_; }
  ColumnDecoration decoration() const;

  // False in the source column directly before or after the dragged section, and without a drag.
  bool canAcceptDrop(int position) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  SectionDropZone* zone(int position, DropZoneKind kind);
  bool movePreviewAt(int position) const;
  bool nextToDragged(int position) const;

  int columnIndex_;
  std::vector<SectionType> sections_;
  std::shared_ptr<DragController> dragController_;
  Columns allColumns_;
  std::function<void()> onMovePerformed_;
  SectionWidgetPool* pool_ = nullptr;
  QPointer<SectionWidgetPool> poolGuard_;
  std::unique_ptr<SectionWidgetPool> ownPool_;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* stack_ = nullptr;
  QWidget* cameraInformation_ = nullptr;
  std::map<int, SectionDropZone*> zones_;
  std::vector<QPointer<LayoutSection>> shownSections_;
  QMetaObject::Connection dragConnection_;
};

}  // namespace kv
