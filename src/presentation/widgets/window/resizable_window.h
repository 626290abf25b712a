#pragma once

// Embedded Linux: the window frame the application draws itself, a 4 px border with eight resize
// handles around the content, and the top 50 px of the content moving the window.

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>

#include "core/app_services/window_manager.h"

namespace kv {

class ResizableWindow;

// One of the eight handles: white, orange while the pointer is over it.
class ResizeHandle : public QWidget {
  Q_OBJECT
 public:
  ResizeHandle(ResizeDirection direction, ResizableWindow* frame);
  ResizeDirection direction() const { return direction_; }
  bool isHovered() const { return hovered_; }
  QColor currentColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  ResizeDirection direction_;
  ResizableWindow* frame_;
  bool hovered_ = false;
};

class ResizableWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBorder = 4;
  static constexpr int kEdgeThickness = 4;
  static constexpr int kCornerSize = 8;
  static constexpr int kDragStripHeight = 50;
  static constexpr QRgb kBorderColor = 0xFF2A2A2A;
  static constexpr QRgb kHoverColor = 0xFFF56323;

  // Null manager: WindowManager::instance().
  explicit ResizableWindow(QWidget* child, std::shared_ptr<WindowManager> manager = nullptr, QWidget* parent = nullptr);
  ~ResizableWindow() override;

  QWidget* child() const { return child_; }
  // The area that holds the border and the child: (0, 0) and the size the window manager holds.
  QRect contentArea() const;
  const std::array<ResizeHandle*, 8>& handles() const { return handles_; }
  ResizeHandle* handle(ResizeDirection direction) const;
  const std::shared_ptr<WindowManager>& windowManager() const { return manager_; }

  void startResize(ResizeDirection direction);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void relayout();
  bool isInChild(QObject* object) const;

  QWidget* child_;
  std::shared_ptr<WindowManager> manager_;
  std::array<ResizeHandle*, 8> handles_{};
  QMetaObject::Connection connection_;
  bool pressInStrip_ = false;
  bool dragStarted_ = false;
  QPointF pressAt_;
  quint64 pressTimestamp_ = 0;
};

}  // namespace kv
