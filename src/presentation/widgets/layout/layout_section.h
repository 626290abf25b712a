#pragma once

// One section of a layout column: a 55-pixel title bar (drag handle, move and expand buttons,
// extras) over the section's content panel. The whole section is a drop target. A section widget
// lives as long as its column view and is moved between columns, never recreated.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "presentation/models/layout_models.h"
#include "presentation/providers/drag_controller.h"

class QMimeData;
class QPropertyAnimation;
class QGraphicsOpacityEffect;

namespace kv {

class ActionButton;
class InteractiveButton;
class LayoutProvider;
class LayoutSection;

// The title bar of a section; while dragging is enabled it is the drag handle.
class SectionTitleBar : public QWidget {
  Q_OBJECT
 public:
  explicit SectionTitleBar(LayoutSection* section);
  // True while the section is the one being dragged: drawn as the placeholder.
  bool showsPlaceholder() const { return placeholder_; }
  void setPlaceholder(bool placeholder);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  LayoutSection* section_;
  bool placeholder_ = false;
  bool pressed_ = false;
  QPoint pressPos_;
};

class LayoutSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 490;
  static constexpr int kTitleHeight = 55;
  static constexpr int kExpandMs = 300;

  LayoutSection(SectionType section, int columnIndex, int index, std::shared_ptr<DragController> dragController,
                Columns allColumns, std::function<void()> onMovePerformed,
                std::shared_ptr<LayoutProvider> layoutProvider, QWidget* parent = nullptr);
  ~LayoutSection() override;

  SectionType section() const { return section_; }
  int columnIndex() const { return columnIndex_; }
  int index() const { return index_; }
  const Columns& allColumns() const { return allColumns_; }
  // Where the section stands now; the column view calls this on every rebuild.
  void setPlacement(int columnIndex, int index, Columns allColumns);
  void setOnMovePerformed(std::function<void()> onMovePerformed) { onMovePerformed_ = std::move(onMovePerformed); }

  bool isDragEnabled() const { return dragEnabled_; }
  bool isExpanded() const { return expanded_; }
  // The number of sections of this section's column in allColumns.
  int columnLength() const;
  bool canMoveUp() const { return index_ > 0; }
  bool canMoveDown() const { return index_ < columnLength() - 1; }

  SectionTitleBar* titleBar() const { return titleBar_; }
  ActionButton* moveUpButton() const { return moveUp_; }
  ActionButton* moveDownButton() const { return moveDown_; }
  InteractiveButton* expandButton() const { return expand_; }
  QWidget* contentArea() const { return contentArea_; }
  QWidget* contentPanel() const { return contentPanel_; }
  QWidget* extras() const { return extras_; }
  // 0.5 while the section is being dragged, else 1.
  double contentOpacity() const;

  // Whether a section carried by `data` may be dropped here.
  bool acceptsDrag(const QMimeData* data) const;
  // The insertion point offered for a pointer at `y` in the section's own box.
  int hoverPositionFor(double y) const;

  // Starts a drag of this section from its title bar (pointer at `hotSpot` in the bar); runs the
  // drag and cancels it when nothing accepted the drop. Does nothing while dragging is disabled.
  void startDragFromHandle(QPoint hotSpot);
  // The image that follows the pointer during a drag.
  QPixmap renderDragImage() const;

  void handleMoveUp();
  void handleMoveDown();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setDragEnabled(bool enabled);
  void refreshDragLook();
  void refreshMoveButtons();
  void refreshAccessibility();
  void layoutTitleBarChildren();
  void setExpanded(bool expanded);

  SectionType section_;
  int columnIndex_;
  int index_;
  std::shared_ptr<DragController> dragController_;
  Columns allColumns_;
  std::function<void()> onMovePerformed_;
  std::shared_ptr<LayoutProvider> layoutProvider_;

  bool dragEnabled_ = true;
  bool expanded_ = true;
  SectionTitleBar* titleBar_ = nullptr;
  QWidget* buttonRow_ = nullptr;
  ActionButton* moveUp_ = nullptr;
  ActionButton* moveDown_ = nullptr;
  InteractiveButton* expand_ = nullptr;
  QWidget* extras_ = nullptr;
  QWidget* contentArea_ = nullptr;
  QWidget* contentPanel_ = nullptr;
  QGraphicsOpacityEffect* opacity_ = nullptr;
  QPropertyAnimation* expandAnimation_ = nullptr;
  QMetaObject::Connection dragConnection_;
  QMetaObject::Connection layoutConnection_;
};

// The long-lived section widgets of one content area, made on first use.
class SectionWidgetPool : public QObject {
  Q_OBJECT
 public:
  SectionWidgetPool(std::shared_ptr<DragController> dragController, std::shared_ptr<LayoutProvider> layoutProvider,
                    QWidget* parking, QObject* parent = nullptr);
  // The one widget of `section`; created parented to the parking widget when missing.
  LayoutSection* section(SectionType section);
  LayoutSection* existing(SectionType section) const;
  const std::shared_ptr<DragController>& dragController() const { return dragController_; }
  const std::shared_ptr<LayoutProvider>& layoutProvider() const { return layoutProvider_; }
  QWidget* parking() const { return parking_; }

 private:
  std::shared_ptr<DragController> dragController_;
  std::shared_ptr<LayoutProvider> layoutProvider_;
  QPointer<QWidget> parking_;
  std::map<SectionType, QPointer<LayoutSection>> sections_;
};

}  // namespace kv
