#pragma once

// The body of the Settings and Tools tabs: the current tab's section columns, left to right,
// then the main camera preview in the remaining width, with a drop zone over it during a drag.

#include <QVariantAnimation>
#include <QWidget>
#include <memory>
#include <vector>

#include "core/platform/state/provider.h"
#include "presentation/providers/drag_controller.h"

class QHBoxLayout;
class QMimeData;

namespace kv {

class LayoutColumn;
class SectionWidgetPool;

// Lies over the whole preview while a section is dragged; a drop puts the section beside it.
class CameraPreviewDropZone : public QWidget {
  Q_OBJECT
 public:
  CameraPreviewDropZone(std::shared_ptr<DragController> dragController, QWidget* parent);
  bool isHovered() const { return hovered_; }
  // Orange at 0.3 with a 2-pixel orange border and a plus while hovered; else transparent.
  QColor fill() const;
  int borderWidth() const { return hovered_ ? 2 : 0; }
  bool showsPlus() const { return hovered_; }
  // How much of the hovered look is painted: eases to 1 over 200 ms on hover, back to 0 on leave.
  double presence() const { return presence_; }
  static constexpr int kFadeMs = 200;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool accepts(const QMimeData* data) const;
  void setHovered(bool hovered);
  std::shared_ptr<DragController> dragController_;
  bool hovered_ = false;
  double presence_ = 0;
  QVariantAnimation fade_;
};

class SettingsAndToolsContent : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsAndToolsContent(QWidget* parent = nullptr);
  ~SettingsAndToolsContent() override;

  // The shown columns, left to right.
  std::vector<LayoutColumn*> shownColumns() const;
  QWidget* cameraPreview() const { return preview_; }
  CameraPreviewDropZone* previewDropZone() const { return previewDropZone_; }
  SectionWidgetPool* sectionPool() const { return pool_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void placeDropZone();

  std::shared_ptr<DragController> dragController_;
  SectionWidgetPool* pool_ = nullptr;
  QWidget* parking_ = nullptr;
  QHBoxLayout* row_ = nullptr;
  std::vector<LayoutColumn*> columns_;
  int shownCount_ = -1;
  QWidget* previewHolder_ = nullptr;
  QWidget* preview_ = nullptr;
  CameraPreviewDropZone* previewDropZone_ = nullptr;
  ProviderSubscription columnsSubscription_;
  ProviderSubscription draggingSubscription_;
};

}  // namespace kv
